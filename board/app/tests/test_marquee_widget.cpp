// The marquee on a PC with two monitors of different pixel ratios (the offscreen platform given a screen
// at ratio 1 and one at ratio 2): its text is rendered for the monitor it is shown on.
#include "board_ui/marquee_widget.h"

#include "board_paint/fonts.h"
#include "test_support/offscreen_screens.h"
#include "test_support/review_pictures.h"
#include "test_support/waits.h"

#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace qlkb::board;

class TestMarqueeWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qlkb::paint::installFontSubstitutions();
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::screens().at(1)->devicePixelRatio(), 2.0);
    }

    void textFollowsThePixelRatioOfItsMonitor()
    {
        QWidget board;
        board.setGeometry(100, 100, 800, 160);
        MarqueeWidget marquee(&board);
        marquee.setGeometry(0, 20, 800, 120);
        ElementFont font = designElementFont(u"Marquee");
        font.font.size = 28;
        font.effect.angle = 8;
        marquee.setElementFont(font);
        marquee.setText(QString::fromUtf8("今日安全生产 Safety first"));
        marquee.setScrolling(MarqueeWidget::Mode::Still, 1, 100);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board, qlkb::test::kWaitMs));
        QCOMPARE(marquee.textImage().pixelRatio(), 1.0);
        const QSize logical = marquee.textImage().size();
        const qint64 pixelsAtOne = marquee.textImage().cachedPixels();
        QVERIFY(pixelsAtOne > 0);

        // To the second monitor, as the board's monitor switch sends it.
        board.windowHandle()->setScreen(QGuiApplication::screens().at(1));
        board.move(QGuiApplication::screens().at(1)->geometry().topLeft() + QPoint(100, 100));
        QTRY_COMPARE_WITH_TIMEOUT(board.devicePixelRatio(), 2.0, qlkb::test::kWaitMs);
        board.update();
        QTRY_COMPARE_WITH_TIMEOUT(marquee.textImage().pixelRatio(), 2.0, qlkb::test::kWaitMs);
        // The same size on the board, but for the effect's margins, a few device pixels.
        const QSize size = marquee.textImage().size();
        QVERIFY2(std::abs(size.width() - logical.width()) <= 4 &&
                     std::abs(size.height() - logical.height()) <= 4,
                 qPrintable(QStringLiteral("%1 x %2 at ratio 2, %3 x %4 at 1")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(logical.width())
                                .arg(logical.height())));
        const qint64 pixelsAtTwo = marquee.textImage().cachedPixels();
        QVERIFY2(
            pixelsAtTwo > 3.5 * pixelsAtOne && pixelsAtTwo < 4.5 * pixelsAtOne,
            qPrintable(
                QStringLiteral("%1 device pixels at ratio 2, %2 at 1").arg(pixelsAtTwo).arg(pixelsAtOne)));

        // What shows is the text at ratio 2, pixel for pixel.
        const QImage shown = marquee.grab().toImage();
        QCOMPARE(shown.size(), marquee.size() * 2);
        MarqueeText expected;
        expected.set(marquee.text(), font, 2);
        QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(2);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            expected.paint(painter, QPoint(0, (marquee.height() - expected.size().height()) / 2),
                           marquee.rect());
        }
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied).copy(), drawn.copy());
        qlkb::test::grabForReview(&board, QStringLiteral("marquee_ratio_2_monitor"));
    }
};

int main(int argc, char **argv)
{
    // Two monitors side by side, the second at twice the pixel density.
    qputenv("QT_SCREEN_SCALE_FACTORS", "one=1;two=2");
    return qlkb::test::runOnOffscreenScreens<TestMarqueeWidget>(
        argc, argv, R"([{"name": "one", "x": 0, "y": 0, "width": 1920, "height": 1080},
                        {"name": "two", "x": 1920, "y": 0, "width": 1920, "height": 1080}])");
}

#include "test_marquee_widget.moc"
