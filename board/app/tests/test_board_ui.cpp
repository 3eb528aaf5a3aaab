// The board's windows without a server: the board window and its menu, the text elements, the marquee and
// the font-and-effect dialog. With QLKB_GRAB_DIR set, each window is also saved there as a PNG.
#include "board_ui/board_window.h"
#include "board_ui/effect_label.h"
#include "board_ui/element_text.h"
#include "board_ui/font_effect_dialog.h"
#include "board_ui/login_dialog.h"
#include "board_ui/marquee_text.h"
#include "board_ui/marquee_widget.h"

#include "board_paint/color.h"
#include "board_paint/fonts.h"
#include "board_ui/board_screens.h"
#include "board_ui/totals_screen.h"
#include "test_support/modal_dialogs.h"
#include "test_support/review_pictures.h"
#include "test_support/test_fonts.h"
#include "test_support/waits.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <numeric>

using namespace qlkb::board;

namespace {

// A 16 x 16 tile of vertical stripes 4 pixels wide: (x / 4) % 2 is 0 for x 0 to 3 (blue), 1 for x
// 4 to 7 (orange), and so on. The texture test measures these widths.
QImage stripes()
{
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, (x / 4) % 2 ? qRgb(255, 160, 0) : qRgb(40, 40, 200));
    return image;
}

// Saves `image` as <name>.png in $QLKB_GRAB_DIR, when that is set, for a look by eye.
void saveForReview(const QImage &image, QString name)
{
    // Without the variable nothing is written, so normal runs leave no files behind.
    const QString dir = qEnvironmentVariable("QLKB_GRAB_DIR");
    if (dir.isEmpty())
        return;
    // Every character that is not a letter, digit or hyphen becomes an underscore, so a data tag
    // can serve as a file name: "turned -25°, mirrored, with shadow" gives
    // "turned_-25___mirrored__with_shadow".
    for (QChar &c : name) {
        if (!c.isLetterOrNumber() && c != u'-')
            c = u'_';
    }
    image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

class TestBoardUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The environment variable below points into this directory, so it must have been created.
        QVERIFY(m_config.isValid());
        // Set before any widget exists, so configuration that follows XDG_CONFIG_HOME lands in the
        // temporary directory, which is removed with the test object.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        qlkb::paint::installFontSubstitutions();
        QApplication::setFont(qlkb::test::testFont(12)); // the widgets' own text
    }

    void loginDialogEscapeEndsTheProgramAndTheCloseBoxRemembersTheAddress()
    {
        qlkb::net::BoardSession session;
        BoardConnection connection(session);
        // Primes the stored address, so the first dialog's field shows it and the Escape case can
        // prove it was left alone.
        rememberServerAddress(QStringLiteral("192.0.2.1"));
        {
            LoginDialog dialog(connection);
            dialog.show();
            QCOMPARE(dialog.addressEdit().text(), QString("192.0.2.1"));
            QCOMPARE(dialog.addressEdit().toolTip(), QString::fromUtf8("本机可以用127.0.0.1代替"));
            dialog.addressEdit().setText(QStringLiteral("192.0.2.2"));
            // Escape must quit without storing the edited address; the close box below stores it.
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QCOMPARE(dialog.result(), LoginDialog::kQuitProgram);
            QCOMPARE(rememberedServerAddress(), QString("192.0.2.1"));
        }
        {
            LoginDialog dialog(connection);
            dialog.show();
            dialog.addressEdit().setText(QStringLiteral("192.0.2.3"));
            // Rejecting through the close box stores what is in the field, unlike Escape above.
            dialog.close(); // the close box
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(rememberedServerAddress(), QString("192.0.2.3"));
            qlkb::test::grabForReview(&dialog, "login_dialog");
        }
        QCOMPARE(connection.flagText(), QString("0"));
    }

    void menuHoldsTheBoardCommandsWithTheirShortcuts()
    {
        BoardWindow window;
        // The rows of this table are in menu order; the comparison at the end fails if the menu's
        // commands are reordered.
        const struct
        {
            BoardCommand command;
            const char *caption;
            QKeySequence shortcut;
            bool visible;
        } commands[] = {
            {BoardCommand::Edit, "编辑", QKeySequence(Qt::CTRL | Qt::Key_E), false},
            {BoardCommand::Settings, "设置", QKeySequence(Qt::CTRL | Qt::Key_S), true},
            {BoardCommand::Adjust, "调整", QKeySequence(Qt::CTRL | Qt::Key_A), true},
            {BoardCommand::Minimize, "最小化", QKeySequence(Qt::CTRL | Qt::Key_M), true},
            {BoardCommand::Help, "帮助", QKeySequence(Qt::Key_F1), true},
            {BoardCommand::About, "关于", QKeySequence(Qt::CTRL | Qt::Key_F1), true},
            {BoardCommand::Close, "关闭", QKeySequence(Qt::CTRL | Qt::Key_X), true},
            {BoardCommand::Identify, "验证身份", QKeySequence(), false},
            {BoardCommand::Marquee, "跑马灯消息", QKeySequence(), false},
            {BoardCommand::ChangePassword, "修改密码", QKeySequence(), false},
            {BoardCommand::ManageUsers, "用户管理", QKeySequence(), false},
            {BoardCommand::Rotate, "翻屏/刷新", QKeySequence(Qt::CTRL | Qt::Key_F), true},
            {BoardCommand::NextScreen, "下一屏", QKeySequence(Qt::CTRL | Qt::Key_N), true},
        };
        QList<QAction *> order;
        // Separators are skipped, so adding or moving separators in the menu does not change the
        // order checked here.
        for (QAction *action : window.menu().actions())
            if (!action->isSeparator())
                order << action;
        QList<QAction *> expected;
        for (const auto &c : commands) {
            QAction &action = window.command(c.command);
            expected << &action;
            QCOMPARE(action.text(), QString::fromUtf8(c.caption));
            QCOMPARE(action.shortcut(), c.shortcut);
            QCOMPARE(action.isVisible(), c.visible);
        }
        QCOMPARE(order, expected);
        // Rotate starts checked and Adjust unchecked, before any user action.
        QVERIFY(window.command(BoardCommand::Rotate).isChecked());
        QVERIFY(!window.command(BoardCommand::Adjust).isChecked());
    }

    void rightClickAnywhereOpensTheMenu()
    {
        BoardWindow window;
        window.coverPrimaryScreen();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, qlkb::test::kWaitMs));
        window.title(2).setText(QStringLiteral("title 2"));
        window.title(2).move(400, 50);
        // One spot on the bare window, one on a title label and one at the centre of the screens
        // widget, so right-clicks that land on child widgets must still reach the menu.
        const QPoint spots[] = {QPoint(20, 20), window.title(2).geometry().center(),
                                window.screens().geometry().center()};
        for (const QPoint spot : spots) {
            // Clicking the window handle at a window position delivers the event to whichever
            // child lies under that point.
            QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, spot);
            QTRY_VERIFY_WITH_TIMEOUT(window.menu().isVisible(), qlkb::test::kWaitMs);
            // The menu is closed and confirmed hidden each round; otherwise the next round's wait
            // would pass at once on the menu still open.
            window.menu().close();
            QTRY_VERIFY_WITH_TIMEOUT(!window.menu().isVisible(), qlkb::test::kWaitMs);
        }
    }

    void boardCoversThePrimaryScreenAndCtrlXCloses()
    {
        BoardWindow window;
        window.coverPrimaryScreen();
        // The geometry is already set before show: the primary screen's full size at the origin.
        QCOMPARE(window.geometry(), QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, qlkb::test::kWaitMs));
        window.title(1).setText(QString::fromUtf8("青岚生产看板"));
        window.title(1).move(600, 40);
        qlkb::test::grabForReview(&window, "board_window");
        QTest::keyClick(&window, Qt::Key_X, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), qlkb::test::kWaitMs);
    }

    void fontDialogOnlyInAdjustMode()
    {
        BoardWindow window;
        QSignalSpy wanted(&window, &BoardWindow::fontEditRequested);
        window.show();
        QTest::mouseDClick(&window.title(2), Qt::LeftButton);
        // Outside adjust mode a double-click on a label must not ask for its font.
        QCOMPARE(wanted.count(), 0);
        window.command(BoardCommand::Adjust).setChecked(true);
        QTest::mouseDClick(&window.title(2), Qt::LeftButton);
        QTest::mouseDClick(&window.marquee(), Qt::LeftButton);
        QCOMPARE(wanted.count(), 2);
        // Each signal carries the widget that was double-clicked, in click order.
        QCOMPARE(wanted.at(0).first().value<QWidget *>(), &window.title(2));
        QCOMPARE(wanted.at(1).first().value<QWidget *>(), &window.marquee());
    }

    // The totals numbers sit on the screens, which take no input: a double-click on a number still asks
    // for its font (in adjust mode), one beside the numbers does not.
    void totalsNumbersOpenTheirFontDialogInAdjustMode()
    {
        BoardWindow window;
        // Fixed window and screens geometry, so the totals screen's mapping to window coordinates
        // does not depend on the test machine's screen.
        window.setGeometry(0, 0, 1600, 1000);
        window.screens().setGeometry(100, 100, 1200, 800);
        window.screens().showScreen(2);
        window.screens().totals().setTotals({QStringLiteral("12345"), QStringLiteral("678"), 5});
        QSignalSpy wanted(&window, &BoardWindow::totalsFontEditRequested);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, qlkb::test::kWaitMs));
        qlkb::board::screens::TotalsScreen &totals = window.screens().totals();
        // Scans the totals screen in 4-pixel steps for the first point that numberAt reports as
        // `number`, then returns that point plus (8, 8) in window coordinates, so the click lands
        // inside the number rather than on its edge. (-1, -1) means not found, which the check
        // below catches.
        const auto centreOf = [&](qlkb::board::screens::TotalsNumber number) {
            for (int y = 0; y < totals.height(); y += 4)
                for (int x = 0; x < totals.width(); x += 4)
                    if (totals.numberAt({x, y}) == number)
                        return totals.mapTo(&window, QPoint(x, y) + QPoint(8, 8));
            return QPoint(-1, -1);
        };
        const QPoint ordered = centreOf(qlkb::board::screens::TotalsNumber::Ordered);
        const QPoint done = centreOf(qlkb::board::screens::TotalsNumber::Done);
        QVERIFY(ordered.x() >= 0 && done.x() >= 0);

        // Clicked on the window, not on the totals screen, because the screens take no input; the
        // window itself must find the number under the point.
        QTest::mouseDClick(&window, Qt::LeftButton, {}, ordered);
        // Not in adjust mode yet, so nothing is asked for.
        QCOMPARE(wanted.count(), 0);
        window.command(BoardCommand::Adjust).setChecked(true);
        QTest::mouseDClick(&window, Qt::LeftButton, {}, ordered);
        QTest::mouseDClick(&window, Qt::LeftButton, {}, done);
        QTest::mouseDClick(&window, Qt::LeftButton, {},
                           totals.mapTo(&window, QPoint(5, 5))); // the gauge side
        // Two numbers hit, the gauge-side click ignored: exactly two requests.
        QCOMPARE(wanted.count(), 2);
        // The signal names the element of each number, here in click order.
        QCOMPARE(wanted.at(0).first().toString(), QStringLiteral("TotalOrder"));
        QCOMPARE(wanted.at(1).first().toString(), QStringLiteral("TotalQualify"));
        qlkb::test::grabForReview(&window, "totals_adjust");
    }

    void labelsSizeToTheirTextAndDrawEveryEffect()
    {
        EffectLabel label(QStringLiteral("title1"));
        label.setText(QString::fromUtf8("青岚生产看板"));
        // The label has already resized itself to its text.
        const QSize plain = label.size();
        QVERIFY(plain.width() > 100);
        ElementFont bigger = label.elementFont();
        bigger.font.size = 96;
        bigger.effect.texture = true; // on, but without a picture: drawn with the plain fill
        label.setElementFont(bigger);
        // Size 96 must widen the label: the label resizes to its text when the font changes.
        QVERIFY(label.width() > plain.width());
        QVERIFY(!label.grab().isNull());
        // Setting the same font again with a picture makes the texture draw with the stripes.
        bigger.texturePicture = stripes();
        label.setElementFont(bigger);
        qlkb::test::grabForReview(&label, "label_texture");
    }

    void marqueeScrollsInItsDirectionAndStandsStillWhenEmpty()
    {
        QWidget board;
        board.resize(800, 100);
        MarqueeWidget marquee(&board);
        marquee.setGeometry(0, 0, 800, 60);
        // Text set before scrolling starts, so the scroll runs over real content.
        marquee.setText(QString::fromUtf8("今日安全生产"));
        marquee.setScrolling(MarqueeWidget::Mode::RightToLeft, 5, 10);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board, qlkb::test::kWaitMs));
        // Read after the window is exposed; right to left means the offset falls.
        const int start = marquee.offset();
        QTRY_VERIFY_WITH_TIMEOUT(marquee.offset() < start, qlkb::test::kWaitMs);

        marquee.setScrolling(MarqueeWidget::Mode::LeftToRight, 5, 10);
        // Switching direction keeps scrolling from the current offset, now rising.
        const int leftStart = marquee.offset();
        QTRY_VERIFY_WITH_TIMEOUT(marquee.offset() > leftStart, qlkb::test::kWaitMs);

        marquee.setScrolling(MarqueeWidget::Mode::Still, 5, 10);
        // Still puts the offset back to 0 at once, with no timer tick needed.
        QCOMPARE(marquee.offset(), 0);
        // A marquee of the same pace started after it: once that one has moved three steps, a timer of the
        // still one would have fired as often.
        MarqueeWidget pace(&board);
        pace.setGeometry(0, 60, 800, 40);
        pace.setText(QString::fromUtf8("今日安全生产"));
        pace.setScrolling(MarqueeWidget::Mode::RightToLeft, 5, 10);
        pace.show();
        const int paceStart = pace.offset();
        // Three steps of 5 pixels, the step given to setScrolling.
        QTRY_VERIFY_WITH_TIMEOUT(pace.offset() <= paceStart - 3 * 5, qlkb::test::kWaitMs);
        // Still at 0 after that time, so switching to Still stopped the first marquee's movement,
        // not only reset it once.
        QCOMPARE(marquee.offset(), 0);
        qlkb::test::grabForReview(&board, "marquee");
    }

    // A text too long to cache whole is drawn from pieces that line up with the whole text: the same pixels
    // as one image of it, gradient included, across the seams; turned, the pieces lie along the whole
    // text's turned baseline; at a pixel ratio of 2, as sharp as the text rendered at twice the size.
    void longMarqueeTextInPiecesLooksLikeTheWholeText_data()
    {
        QTest::addColumn<int>("gradualStyle");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<int>("angle");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("sentences");
        // Level rows use 20 sentences; turned rows use 2 to 4, so the turned whole text still fits
        // the single reference image.
        QTest::newRow("gradient left to right") << 0 << false << false << 0 << 1.0 << 20;
        QTest::newRow("gradient right to left") << 1 << false << false << 0 << 1.0 << 20;
        QTest::newRow("gradient from the centre") << 4 << false << false << 0 << 1.0 << 20;
        QTest::newRow("mirrored, with shadow") << 0 << true << true << 0 << 1.0 << 20;
        QTest::newRow("turned 10°") << 0 << false << false << 10 << 1.0 << 4;
        QTest::newRow("turned -25°, mirrored, with shadow") << 0 << true << true << -25 << 1.0 << 3;
        QTest::newRow("turned 160°, gradient from the centre") << 4 << false << false << 160 << 1.0 << 3;
        QTest::newRow("ratio 2") << 0 << false << true << 0 << 2.0 << 8;
        QTest::newRow("ratio 1.5, turned 20°") << 0 << false << true << 20 << 1.5 << 3;
        QTest::newRow("ratio 2, turned 30°") << 1 << false << true << 30 << 2.0 << 2;
    }

    void longMarqueeTextInPiecesLooksLikeTheWholeText()
    {
        QFETCH(int, gradualStyle);
        QFETCH(bool, mirrored);
        QFETCH(bool, shadow);
        QFETCH(int, angle);
        QFETCH(qreal, ratio);
        QFETCH(int, sentences);
        // Starts from the marquee's design font so that only the effects set below differ between
        // rows.
        ElementFont font = designElementFont(u"Marquee");
        font.font.size = 96;
        font.effect.gradual = true;
        font.effect.gradualStartColor = 255;    // red
        font.effect.gradualEndColor = 0xFF0000; // blue
        font.effect.gradualStyle = gradualStyle;
        font.effect.horzMirror = mirrored;
        font.effect.shadow = shadow;
        font.effect.shadowOffsetX = 8;
        font.effect.shadowOffsetY = 5;
        font.effect.angle = angle;
        QString text;
        // Latin only: one font, so the whole text and its pieces take their glyphs from the same face; short
        // enough for the whole text to fit one image (turned, too big for the marquee's cache of the whole
        // text, not for the effect's own limit).
        for (int i = 0; i < sentences; ++i)
            text += QStringLiteral("Safety first, quality %1. ").arg(i);
        MarqueeText pieces;
        pieces.set(text, font, ratio);
        // The text must be split, into more than 2 pieces, so at least two seams are compared.
        QVERIFY(!pieces.isWhole());
        QVERIFY(pieces.pieceCount() > 2);

        // The whole text in device pixels: the font and the shadow's offset scaled by the ratio.
        QFont deviceFont = toQFont(font.font);
        // The reference is rendered directly at device size, as if the font were ratio times
        // larger.
        deviceFont.setPointSizeF(deviceFont.pointSizeF() * ratio);
        qlkb::paint::TextEffect deviceEffect = toPaintEffect(font);
        // Shadow offsets are whole pixels, so they are scaled and rounded, e.g. 5 at ratio 1.5
        // gives qRound(7.5) = 8.
        deviceEffect.shadowOffsetX = qRound(deviceEffect.shadowOffsetX * ratio);
        deviceEffect.shadowOffsetY = qRound(deviceEffect.shadowOffsetY * ratio);
        const QImage whole = qlkb::paint::renderEffectText(
            text, deviceFont, qlkb::paint::boardColor(font.font.color), deviceEffect);
        QVERIFY(!whole.isNull());
        // The pieces' size is in painter pixels: the device size divided by the ratio and rounded
        // up, e.g. a 3001-pixel-wide whole at ratio 2 gives 1501.
        QCOMPARE(pieces.size(), QSize(qCeil(whole.width() / ratio), qCeil(whole.height() / ratio)));
        // Same device size as the reference, so the two can be compared pixel for pixel.
        QImage drawn(whole.size(), QImage::Format_ARGB32_Premultiplied);
        // With the ratio on the image, the painter works in the same logical pixels as
        // pieces.size() and paint().
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            // In screen-wide steps, as the marquee shows it.
            for (int x = 0; x < pieces.size().width(); x += 1920)
                pieces.paint(painter, QPoint(0, 0), QRect(x, 0, 1920, pieces.size().height()));
        }
        // Back to ratio 1 so scaling and pixel reads below work in device pixels.
        drawn.setDevicePixelRatio(1);
        const QString tag = QString::fromUtf8(QTest::currentDataTag());
        saveForReview(drawn, QStringLiteral("marquee_pieces_") + tag);
        saveForReview(whole, QStringLiteral("marquee_whole_") + tag);
        // Pieces start on whole pixels, the glyphs of the whole text anywhere in between: compared in
        // blocks of 4 x 4 pixels, where a sub-pixel shift fades and a lost or doubled glyph does not.
        const QSize blocks = whole.size() / 4;
        const QImage a = whole.scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage b = drawn.scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        qint64 differing = 0;
        int worst = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
                worst = std::max(worst, d);
                // A block counts as different when any channel differs by more than 48 of 255.
                differing += d > 48;
            }
        }
        // Fewer than 1 block in 1000 may differ: with 500 x 60 = 30000 blocks, up to 29.
        QVERIFY2(differing * 1000 < qint64(a.width()) * a.height(),
                 qPrintable(QStringLiteral("%1 blocks differ, worst by %2").arg(differing).arg(worst)));
        // Painting the full length must not leave the cache above this bound, however long the
        // text.
        QVERIFY(pieces.cachedPixels() <= MarqueeText::kCachedPieces * 3 * MarqueeText::kPiecePixels);
    }

    // At a pixel ratio of 2 a short text is one image of twice the pixels each way, the text as rendered at
    // twice the size, while it keeps its size in the painter's pixels; a shadow further off than the
    // effect allows in device pixels keeps its place.
    void marqueeTextIsRenderedAtThePixelRatio_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("shadowOffset");
        QTest::newRow("level") << 0 << 3;
        QTest::newRow("turned 30°") << 30 << 3;
        QTest::newRow("turned -90°") << -90 << 10;
        QTest::newRow("shadow 15 pixels off") << 0 << 15;
    }

    void marqueeTextIsRenderedAtThePixelRatio()
    {
        QFETCH(int, angle);
        QFETCH(int, shadowOffset);
        ElementFont font = designElementFont(u"Marquee");
        font.font.size = 36;
        font.effect.angle = angle;
        font.effect.shadow = true;
        font.effect.shadowOffsetX = shadowOffset;
        font.effect.shadowOffsetY = -shadowOffset;
        font.effect.gradual = true;
        font.effect.gradualStartColor = 255;
        font.effect.gradualEndColor = 0xFF0000;
        const QString text = QStringLiteral("Safety first 安全第一");
        MarqueeText single;
        single.set(text, font, 1);
        MarqueeText twice;
        twice.set(text, font, 2);
        // This short text stays one image even at ratio 2.
        QVERIFY(twice.isWhole());
        QCOMPARE(twice.pixelRatio(), 2.0);
        // The size in painter pixels matches ratio 1 within 2 pixels, allowing for rounding of the
        // scaled font's metrics.
        QVERIFY2(std::abs(twice.size().width() - single.size().width()) <= 2 &&
                     std::abs(twice.size().height() - single.size().height()) <= 2,
                 qPrintable(QStringLiteral("%1 x %2 at ratio 2, %3 x %4 at 1")
                                .arg(twice.size().width())
                                .arg(twice.size().height())
                                .arg(single.size().width())
                                .arg(single.size().height())));

        // Twice the size in device pixels, painted at ratio 2, so the text fills it at its native
        // resolution.
        QImage drawn(twice.size() * 2, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(2);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            twice.paint(painter, QPoint(0, 0), QRect(QPoint(0, 0), twice.size()));
        }
        drawn.setDevicePixelRatio(1);
        saveForReview(drawn, QStringLiteral("marquee_ratio_2_") + QString::fromUtf8(QTest::currentDataTag()));
        // Offsets 3 and 10 double to 6 and 20 and are compared exactly; 15 doubles to 30 and only
        // gets the size checks above.
        if (shadowOffset * 2 > 20)
            return; // drawn from a finer image than 1x, scaled to the device: no exact counterpart
        QFont deviceFont = toQFont(font.font);
        deviceFont.setPointSizeF(deviceFont.pointSizeF() * 2);
        qlkb::paint::TextEffect deviceEffect = toPaintEffect(font);
        deviceEffect.shadowOffsetX *= 2;
        deviceEffect.shadowOffsetY *= 2;
        const QImage device = qlkb::paint::renderEffectText(
            text, deviceFont, qlkb::paint::boardColor(font.font.color), deviceEffect);
        // The cache is exactly one image of the reference's area, so the text was rendered at
        // device resolution, not upscaled.
        QCOMPARE(twice.cachedPixels(), qint64(device.width()) * device.height());
        // Only the reference's area is compared, since the drawn image can be larger by the
        // rounding up of the size.
        QCOMPARE(drawn.copy(QRect(QPoint(0, 0), device.size())), device);
    }

    // A tiled texture keeps its size on the board at a pixel ratio of 2: stripes 4 pixels wide are 8 device
    // pixels wide.
    void marqueeTextureKeepsItsSizeAtThePixelRatio()
    {
        ElementFont font = designElementFont(u"Marquee");
        font.font.size = 72;
        font.effect.texture = true;
        font.effect.textureMode = 0;
        font.texturePicture = stripes();
        for (const qreal ratio : {1.0, 2.0}) {
            MarqueeText text;
            // Solid squares, so the middle row crosses long filled stretches where stripes can be
            // measured.
            text.set(QString::fromUtf8("■■■"), font, ratio);
            // In device pixels, so at ratio 2 each 4-pixel stripe should cover 8 columns here.
            QImage drawn(text.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            drawn.setDevicePixelRatio(ratio);
            drawn.fill(Qt::transparent);
            {
                QPainter painter(&drawn);
                text.paint(painter, QPoint(0, 0), QRect(QPoint(0, 0), text.size()));
            }
            // Runs of one stripe colour along the middle row; those that a glyph's edge cuts are left out.
            const int y = drawn.height() / 2;
            QList<int> runs;
            int run = 0;
            // Starting outside, with the first run marked cut, so the run at a glyph's left edge
            // is never counted.
            int colour = -1; // -1 outside the glyphs
            bool cut = true;
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb p = drawn.pixel(x, y);
                // Partly transparent pixels (glyph edges and gaps) count as outside; opaque ones
                // are classed as blue if blue beats red, else orange.
                const int c = qAlpha(p) < 255 ? -1 : qBlue(p) > qRed(p) ? 1 : 0;
                if (c == colour) {
                    ++run;
                    continue;
                }
                // A run is counted only when it lies between two opaque stripes and did not start
                // at a glyph edge, so only stripes whole in both directions count.
                if (colour >= 0 && c >= 0 && !cut)
                    runs.append(run);
                // The next run is cut if it starts right after an outside stretch.
                cut = colour < 0;
                colour = c;
                run = 1;
            }
            // Enough full stripes that the mean is not skewed by a single odd run.
            QVERIFY(runs.size() > 10);
            const double mean = std::accumulate(runs.begin(), runs.end(), 0.0) / runs.size();
            // Mean stripe width 4 device pixels at ratio 1, 8 at ratio 2, within one pixel.
            QVERIFY2(std::abs(mean - 4 * ratio) < 1,
                     qPrintable(QStringLiteral("%1 at %2").arg(mean).arg(ratio)));
        }
    }

    // However long the message, the marquee holds a few pieces, not an image of the whole text, and shows
    // it: in a big font (gigabytes as one image), in a small one (too wide for one image), and in a script
    // whose letters all join, so that no boundary cuts cleanly.
    void longMarqueeTextKeepsItsMemoryBoundedAndShows()
    {
        const QString welcome = QString::fromUtf8("欢迎参观 安全生产 质量第一 ");
        const QString joined = QString::fromUtf8("بسم");
        const struct
        {
            int pointSize;
            QString text;
            int repeats;
        } cases[] = {{200, welcome, 2000}, {8, welcome, 400}, {48, joined, 5000}};
        for (const auto &c : cases) {
            QWidget board;
            board.resize(1920, 300);
            MarqueeWidget marquee(&board);
            marquee.setGeometry(0, 0, 1920, 300);
            ElementFont font = designElementFont(u"Marquee");
            font.font.size = c.pointSize;
            font.effect.shadow = true;
            font.effect.blur = 10;
            marquee.setElementFont(font);
            marquee.setText(c.text.repeated(c.repeats));
            // The laid-out text is wider than 32767 pixels in every case.
            QVERIFY(marquee.textImage().size().width() > 32767);
            // Still, so the grab below shows one fixed frame.
            marquee.setScrolling(MarqueeWidget::Mode::Still, 1, 100);
            board.show();
            QVERIFY(QTest::qWaitForWindowExposed(&board, qlkb::test::kWaitMs));
            const QImage shown = board.grab().toImage();
            int inkedColumns = 0;
            // Every second column is sampled and compared against the top-left pixel as
            // background; one differing pixel marks the column inked.
            for (int x = 0; x < shown.width(); x += 2) {
                bool inked = false;
                for (int y = 0; y < shown.height() && !inked; ++y)
                    inked = shown.pixelColor(x, y) != shown.pixelColor(0, 0);
                inkedColumns += inked;
            }
            // More than 100 of the 960 sampled columns must show ink, so the marquee drew text,
            // not an empty frame.
            QVERIFY2(inkedColumns > 100, qPrintable(QString::number(c.pointSize)));
            QVERIFY(marquee.textImage().cachedPixels() > 0);
            // A 16 MiB pixel cap on the cache, whatever the text's size.
            QVERIFY(marquee.textImage().cachedPixels() <= 16ll * 1024 * 1024);
            qlkb::test::grabForReview(&board, QStringLiteral("marquee_long_%1pt").arg(c.pointSize));
        }
    }

    // A long turned text scrolls across a screen-wide marquee from a few pieces at a time, and what shows
    // lies on the turned line through the middle of the whole text.
    void longTurnedMarqueeTextKeepsItsMemoryBoundedAndShows_data()
    {
        QTest::addColumn<int>("angle");
        QTest::newRow("30°") << 30;
        QTest::newRow("90°") << 90;
        QTest::newRow("-5°") << -5;
    }

    void longTurnedMarqueeTextKeepsItsMemoryBoundedAndShows()
    {
        QFETCH(int, angle);
        ElementFont font = designElementFont(u"Marquee");
        font.font.size = 120;
        font.effect.angle = angle;
        font.effect.shadow = true;
        MarqueeText text;
        text.set(QString::fromUtf8("欢迎参观 安全生产 质量第一 ").repeated(600), font, 1);
        QVERIFY(!text.isWhole());
        const QSize screen(1920, 300);
        // Negative for a text wider than the screen: it puts the centre of the whole text at the
        // screen's centre.
        const QPoint middle((screen.width() - text.size().width()) / 2,
                            (screen.height() - text.size().height()) / 2);
        // Eleven positions from -2400 to 2400, so pieces are fetched and dropped while the cache
        // bound is checked at each.
        for (int dx = -2400; dx <= 2400; dx += 480) {
            QImage shown(screen, QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::white);
            {
                QPainter painter(&shown);
                text.paint(painter, middle + QPoint(dx, 0), shown.rect());
            }
            QVERIFY(text.cachedPixels() <= MarqueeText::kCachedPieces * 3 * MarqueeText::kPiecePixels);
            if (dx != 0)
                continue;
            saveForReview(shown, QStringLiteral("marquee_long_turned_") +
                                     QString::fromUtf8(QTest::currentDataTag()));
            qint64 inked = 0;
            QPointF sum;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    // Any non-white pixel is ink, shadow included.
                    if (shown.pixel(x, y) != qRgb(255, 255, 255)) {
                        ++inked;
                        sum += QPointF(x, y);
                    }
                }
            }
            QVERIFY(inked > 5000);
            // Checked only at dx 0: the ink's centre must lie within 100 pixels of the screen's
            // centre (960, 150), so the shown pieces sit on the whole text's turned line, not
            // drifted off it.
            const QPointF centroid = sum / inked;
            QVERIFY2(std::abs(centroid.x() - screen.width() / 2) < 100 &&
                         std::abs(centroid.y() - screen.height() / 2) < 100,
                     qPrintable(QStringLiteral("ink around %1, %2").arg(centroid.x()).arg(centroid.y())));
        }
    }

    void fontDialogEditsACopy()
    {
        ElementFont start = designElementFont(u"title1");
        start.font.name = QString::fromUtf8("宋体");
        FontEffectDialog dialog(start, QString::fromUtf8("青岚生产看板"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, qlkb::test::kWaitMs));
        auto *outline = dialog.findChild<QCheckBox *>(); // the first check box: 显示阴影
        QVERIFY(outline);
        outline->setChecked(!start.effect.shadow);
        dialog.setTexturePicture(stripes());
        // value() reflects the edit at once, without closing the dialog.
        QCOMPARE(dialog.value().effect.shadow, !start.effect.shadow);
        QVERIFY(!dialog.value().texturePicture.isNull());
        qlkb::test::grabForReview(&dialog, "font_effect_dialog");
        // An empty picture clears the texture in the value.
        dialog.setTexturePicture(QImage());
        QVERIFY(dialog.value().texturePicture.isNull());
    }

    // The system font dialog confirmed: unchanged, the stored family name, size and style stay exactly as
    // they were (the dialog knows only the installed family drawn for 宋体); a change takes only what was
    // changed.
    void fontDialogKeepsTheStoredFontUnlessChanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("style");  // bold 1, italic 2, underline 4, strike-out 8
        QTest::addColumn<int>("change"); // 0 none, 1 size to 60, 2 family to Noto Sans CJK SC
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<int>("expectedSize");
        const QString song = QString::fromUtf8("宋体");
        QTest::newRow("宋体 48 bold, unchanged") << song << 48 << 1 << 0 << song << 48;
        QTest::newRow("黑体 36 italic underline, unchanged")
            << QString::fromUtf8("黑体") << 36 << 6 << 0 << QString::fromUtf8("黑体") << 36;
        QTest::newRow("楷体_GB2312 20 plain, unchanged")
            << QString::fromUtf8("楷体_GB2312") << 20 << 0 << 0 << QString::fromUtf8("楷体_GB2312") << 20;
        QTest::newRow("a family not installed, unchanged")
            << QStringLiteral("Tahoma") << 12 << 9 << 0 << QStringLiteral("Tahoma") << 12;
        QTest::newRow("宋体 48 bold, size changed") << song << 48 << 1 << 1 << song << 60;
        QTest::newRow("宋体 48 bold, family changed")
            << song << 48 << 1 << 2 << QStringLiteral("Noto Sans CJK SC") << 48;
    }
    void fontDialogKeepsTheStoredFontUnlessChanged()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(int, style);
        QFETCH(int, change);
        QFETCH(QString, expectedName);
        QFETCH(int, expectedSize);
        ElementFont start = designElementFont(u"title1");
        start.font.name = name;
        start.font.size = size;
        // Decodes the row's bit mask, e.g. 6 gives italic and underline, 9 gives bold and
        // strike-out.
        start.font.style = FontStyle{bool(style & 1), bool(style & 2), bool(style & 4), bool(style & 8)};
        FontEffectDialog dialog(start, QString::fromUtf8("青岚生产看板"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, qlkb::test::kWaitMs));
        QPushButton *fontButton = nullptr;
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
            if (button->text() == QString::fromUtf8("字体..."))
                fontButton = button;
        QVERIFY(fontButton);
        bool answered = false;
        // Registered before the click because the button opens the font dialog modally; the
        // handler runs inside that dialog and accepts it.
        qlkb::test::whenShown<QFontDialog>([&](QFontDialog &fonts) {
            QFont font = fonts.currentFont();
            if (change == 1)
                font.setPointSize(60);
            else if (change == 2)
                font.setFamily(QStringLiteral("Noto Sans CJK SC"));
            // The current font is set back even unchanged, so the unchanged rows still go through
            // the path that reads the dialog's answer.
            fonts.setCurrentFont(font);
            answered = true;
            fonts.accept();
        });
        fontButton->click();
        // Proves the handler ran, so the checks below see the dialog's answer and not the
        // untouched start value.
        QVERIFY(answered);
        const StoredFont &result = dialog.value().font;
        QCOMPARE(result.name, expectedName);
        QCOMPARE(result.size, expectedSize);
        // Style and colour stay as stored in every row, even when the size or family changed.
        QCOMPARE(result.style, start.font.style);
        QCOMPARE(result.color, start.font.color);
    }

private:
    // Lives as long as the test object, so the config path set in initTestCase stays valid for
    // every test.
    QTemporaryDir m_config;
};

QTEST_MAIN(TestBoardUi)
#include "test_board_ui.moc"
