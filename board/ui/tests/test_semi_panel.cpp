#include "board_ui/board_screens.h"
#include "board_ui/panel_refresh.h"
#include "board_ui/semi_panel.h"

#include "board_paint/color.h"
#include "board_paint/fonts.h"
#include "test_support/test_fonts.h"
#include "test_support/waits.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qlkb::board::screens;
using qlkb::paint::PanelBevel;

namespace {

QImage filled(QSize size, QColor colour)
{
    QImage image(size, qlkb::paint::kPanelImageFormat);
    image.fill(colour);
    return image;
}

// What the refresh did: captures taken and repaints asked for.
struct Calls
{
    int captures = 0;
    int repaints = 0;
};

// A board window stand-in that paints a solid colour under its children.
class Backdrop : public QWidget
{
public:
    explicit Backdrop(QColor colour) : m_colour(colour) {}
    QColor m_colour;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }
};

} // namespace

class SemiPanelTest : public QObject
{
    Q_OBJECT

private slots:
    // The fonts as the board has them; the widgets' own text in the tests' font.
    void initTestCase()
    {
        qlkb::paint::installFontSubstitutions();
        QApplication::setFont(qlkb::test::testFont(12));
    }

    void repaintsOnlyWhenTheCaptureChanged()
    {
        Calls calls;
        QImage next = filled({40, 20}, Qt::blue);
        PanelRefresh refresh(
            [&] {
                ++calls.captures;
                return next;
            },
            [&] { ++calls.repaints; });
        refresh.refresh();
        QCOMPARE(calls.repaints, 1); // the first capture differs from none
        refresh.refresh();
        QCOMPARE(calls.repaints, 1);
        next.setPixelColor(39, 19, Qt::red); // the last byte of the last row
        refresh.refresh();
        QCOMPARE(calls.repaints, 2);
        next = filled({41, 20}, Qt::red);
        refresh.refresh();
        QCOMPARE(calls.repaints, 3);
        QCOMPARE(refresh.background(), next);
        QCOMPARE(calls.captures, 4);
    }

    void nothingToCaptureKeepsNothingAndPaintsNothing()
    {
        Calls calls;
        PanelRefresh refresh(
            [&] {
                ++calls.captures;
                return QImage();
            },
            [&] { ++calls.repaints; });
        refresh.refresh();
        QCOMPARE(calls.captures, 1);
        QCOMPARE(calls.repaints, 0);
        QVERIFY(refresh.background().isNull());
    }

    void skippedWhileAPaintOrACaptureRuns()
    {
        Calls calls;
        PanelRefresh *self = nullptr;
        int step = 0;
        PanelRefresh refresh(
            [&] {
                ++calls.captures;
                self->refresh(); // nested inside a capture
                return filled({10, 10}, step == 0 ? Qt::blue : Qt::red);
            },
            [&] { ++calls.repaints; });
        self = &refresh;
        {
            const PanelRefresh::Hold paint(refresh);
            const PanelRefresh::Hold nested(refresh);
            refresh.refresh();
        }
        QCOMPARE(calls.captures, 0);
        refresh.refresh();
        QCOMPARE(calls.captures, 1);
        QCOMPARE(calls.repaints, 1);
        QVERIFY(!refresh.isHeld());
    }

    // The first refresh is posted by start(), not left to the timer: with an interval of an hour it runs
    // on the next turn of the event loop.
    void refreshesAtOnceWhenStarted()
    {
        Calls calls;
        QObject owner;
        PanelRefresh refresh(
            [&calls] {
                ++calls.captures;
                return filled({4, 4}, Qt::blue);
            },
            [&calls] { ++calls.repaints; }, &owner, std::chrono::hours(1));
        refresh.start();
        refresh.start();             // already running: no second timer, no second first refresh
        QCOMPARE(calls.captures, 0); // posted, not run inside start()
        QCoreApplication::processEvents();
        QCOMPARE(calls.captures, 1);
        QCOMPARE(calls.repaints, 1);
        QCoreApplication::processEvents();
        QCOMPARE(calls.captures, 1);
    }

    // Then on the timer, until its owner goes: a refresh of the same pace started after it has ticked three
    // times by then, which the timer of a refresh still alive would have matched.
    void refreshesOnTheTimerAndStopsWithItsOwner()
    {
        static constexpr std::chrono::milliseconds interval(20);
        const auto counting = [](std::shared_ptr<Calls> calls, QObject *owner) {
            return new PanelRefresh(
                [calls] {
                    ++calls->captures;
                    return filled({4, 4}, Qt::blue);
                },
                [calls] { ++calls->repaints; }, owner, interval);
        };
        auto calls = std::make_shared<Calls>();
        auto owner = std::make_unique<QObject>();
        QPointer<PanelRefresh> refresh = counting(calls, owner.get());
        refresh->start();
        QTRY_VERIFY_WITH_TIMEOUT(calls->captures >= 3, qlkb::test::kWaitMs);
        QCOMPARE(calls->repaints, 1); // the same capture each time
        owner.reset();
        QVERIFY(refresh.isNull());
        const int taken = calls->captures;

        auto pace = std::make_shared<Calls>();
        QObject paceOwner;
        counting(pace, &paceOwner)->start();
        QTRY_VERIFY_WITH_TIMEOUT(pace->captures >= 4, qlkb::test::kWaitMs); // the posted one and 3 ticks
        QCOMPARE(calls->captures, taken);
    }

    void defaultsOfANewPanel()
    {
        SemiPanel panel;
        QCOMPARE(panel.size(), QSize(185, 41));
        QCOMPARE(panel.panelWidth(), 185);
        QCOMPARE(panel.semiPercent(), 45);
        QCOMPARE(panel.bevelOuter(), PanelBevel::Raised);
        QCOMPARE(panel.bevelInner(), PanelBevel::None);
        QCOMPARE(panel.bevelWidth(), 1);
        QCOMPARE(panel.color1(), std::int64_t(static_cast<std::int32_t>(0xFF00000Fu)));
        QCOMPARE(panel.font().family(), QStringLiteral("Times New Roman"));
        QVERIFY(panel.captionFixed());
        QVERIFY(panel.backgroundRefresh().isRunning());
    }

    void settersKeepTheirRanges()
    {
        SemiPanel panel;
        panel.setSemiPercent(101);
        panel.setSemiPercent(-1);
        QCOMPARE(panel.semiPercent(), 45);
        panel.setSemiPercent(0);
        QCOMPARE(panel.semiPercent(), 0);
        panel.setSemiPercent(100);
        QCOMPARE(panel.semiPercent(), 100);

        const struct
        {
            int set, kept;
        } angles[] = {{3600, 0}, {1800, 1800}, {-1800, 1800}, {5400, 1800}, {-1799, -1799}};
        for (const auto &a : angles) {
            panel.setGradientAngle(a.set);
            QCOMPARE(panel.gradientAngle(), a.kept);
        }

        panel.setPanelWidth(-5);
        QCOMPARE(panel.panelWidth(), 185);
        panel.setPanelWidth(0); // kept, the outline stays
        QCOMPARE(panel.panelWidth(), 0);
        QCOMPARE(panel.width(), 185);
        panel.setPanelWidth(std::numeric_limits<int>::max());
        QCOMPARE(panel.panelWidth(), kMaxPanelSide);

        panel.setBevelWidth(std::numeric_limits<int>::max());
        panel.setBorderWidth(std::numeric_limits<int>::max());
        panel.setBevelWidthInner(-3);
        QCOMPARE(panel.bevelWidth(), kMaxPanelBand);
        QCOMPARE(panel.borderWidth(), kMaxPanelBand);
        QCOMPARE(panel.bevelWidthInner(), 0);
        panel.setBevelWidth(0);
        QCOMPARE(panel.bevelWidth(), 1);
    }

    void turningCarriesAFixedCaptionAlong()
    {
        SemiPanel panel;
        panel.setAngle(900);
        QCOMPARE(panel.captionAngle(), 900);
        QCOMPARE(panel.size(), QSize(41, 185));
        panel.setAngle(1700);
        panel.setAngle(1900); // -1700: the caption turns back by 3400, not normalised
        QCOMPARE(panel.angle(), -1700);
        QCOMPARE(panel.captionAngle(), 1700 - 3400);
        panel.setCaptionFixed(false);
        panel.setAngle(0);
        QCOMPARE(panel.captionAngle(), -1700);
    }

    void aWindowResizedFromOutside()
    {
        SemiPanel panel;
        panel.show();
        panel.resize(300, 50);
        QCOMPARE(panel.panelWidth(), 300);
        QCOMPARE(panel.panelHeight(), 50);
        panel.setAngle(900);
        panel.resize(60, 400);
        QCOMPARE(panel.panelWidth(), 400);
        QCOMPARE(panel.panelHeight(), 60);
        panel.setAngle(450);
        const QSize turned = panel.size();
        panel.resize(300, 300);
        QCOMPARE(panel.panelWidth(), 400);
        QCOMPARE(panel.panelHeight(), 60);
        QCOMPARE(panel.size(), turned);
    }

    void captureHoldsWhatTheAncestorsPaintBeneath()
    {
        Backdrop window(Qt::blue);
        window.resize(300, 200);
        auto *middle = new QWidget(&window); // paints nothing itself
        middle->setGeometry(20, 20, 260, 160);
        auto *panel = new SemiPanel(middle);
        panel->move(10, 10);
        auto *sibling = new Backdrop(Qt::green); // a widget of its own, not part of the capture
        sibling->setParent(middle);
        sibling->setGeometry(0, 0, 260, 160);
        sibling->lower();
        window.show();
        const QImage capture = panel->captureBackground();
        QCOMPARE(capture.size(), panel->size());
        QCOMPARE(capture.pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(capture.pixelColor(184, 40), QColor(Qt::blue));
        QVERIFY(SemiPanel().captureBackground().isNull());
    }

    // A turned round panel covers only its outline: the corners of its window show the board as it is.
    void aRoundPanelIsCutToItsOutline()
    {
        Backdrop window(QColor(0, 0, 255));
        window.resize(400, 400);
        auto *panel = new SemiPanel(&window);
        panel->setPanelKind(qlkb::paint::PanelKind::Ellipse);
        panel->setPanelWidth(300);
        panel->setPanelHeight(150);
        panel->setAngle(450);
        panel->setColor(0xFFFFFF);
        panel->setColor1(0xFFFFFF);
        panel->setSemiPercent(50);
        panel->move(20, 20);
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(panel->backgroundRefresh().background().size(), panel->size(),
                                  qlkb::test::kWaitMs);
        const QImage image = window.grab().toImage();
        QVERIFY(image.save(QDir(pictureFolder()).filePath(QStringLiteral("round-panel.png"))));
        const QRect box = panel->geometry();
        QCOMPARE(image.pixelColor(box.topLeft() + QPoint(3, 3)), QColor(0, 0, 255));
        QCOMPARE(image.pixelColor(box.bottomRight() - QPoint(3, 3)), QColor(0, 0, 255));
        // White at half over blue in the middle: 255 + (0 - 255) * 50 / 100, truncated toward zero.
        QCOMPARE(image.pixelColor(box.center()), QColor(128, 128, 255));
    }

    // The board's totals panel over a blue board: 80 % of the blue shows through a grey face.
    void totalsScreenLetsTheBoardShowThrough()
    {
        Backdrop window(QColor(0, 0, 255));
        window.resize(1000, 600);
        auto *screens = new BoardScreens(&window);
        screens->setGeometry(20, 30, 960, 540);
        screens->showScreen(2);
        window.show();
        auto &panel = static_cast<SemiPanel &>(screens->totalsPanel());
        QCOMPARE(panel.semiPercent(), 80);
        QCOMPARE(panel.size(), QSize(960, 540)); // the grid rectangle, not its own design size
        QTRY_COMPARE_WITH_TIMEOUT(panel.backgroundRefresh().background().size(), panel.size(),
                                  qlkb::test::kWaitMs);
        const QImage image = window.grab().toImage();
        QVERIFY(image.save(QDir(pictureFolder()).filePath(QStringLiteral("totals-panel.png"))));

        // The totals screen draws its gauge and marks on the left. Face channels run from the button-shadow
        // to the button-face grey (160..240): a fifth of that in red, and blue close to the board's.
        int through = 0, all = 0;
        for (int y = 40; y < 560; y += 4) {
            for (int x = 650; x < 970; x += 4) { // right of the gauge and the totals
                const QColor c = image.pixelColor(x, y);
                ++all;
                if (c.red() >= 30 && c.red() <= 50 && c.blue() >= 230)
                    ++through;
            }
        }
        QVERIFY2(through > all * 0.8, qPrintable(QStringLiteral("%1 of %2").arg(through).arg(all)));
        QCOMPARE(image.pixelColor(10, 10), QColor(0, 0, 255)); // outside the panel
        // The face darkens towards the top.
        QVERIFY(image.pixelColor(25, 32).red() < image.pixelColor(25, 566).red());
    }

private:
    // Where the pictures go: QLKB_SCREENS_PNG_DIR, else a temporary folder.
    QString pictureFolder() const
    {
        const QString folder = qEnvironmentVariableIsSet("QLKB_SCREENS_PNG_DIR")
                                   ? qEnvironmentVariable("QLKB_SCREENS_PNG_DIR")
                                   : m_dir.path();
        QDir().mkpath(folder);
        return folder;
    }

    QTemporaryDir m_dir;
};

QTEST_MAIN(SemiPanelTest)
#include "test_semi_panel.moc"
