// The board's windows without a server: the board window and its menu, the text elements, the marquee and
// the font-and-effect dialog. With QLKB_GRAB_DIR set, each window is also saved there as a PNG.
#include "ui/board_window.h"
#include "ui/effect_label.h"
#include "ui/font_effect_dialog.h"
#include "ui/login_dialog.h"
#include "ui/marquee_widget.h"

#include "paint/fonts.h"
#include "screens_ui/BoardScreens.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qlkb::board;

namespace {

void grab(QWidget &widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("QLKB_GRAB_DIR");
    if (!dir.isEmpty())
        widget.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QImage stripes()
{
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, (x / 4) % 2 ? qRgb(255, 160, 0) : qRgb(40, 40, 200));
    return image;
}

} // namespace

class TestBoardUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        qlkb::paint::installFontSubstitutions();
    }

    void loginDialogEscapeEndsTheProgramAndTheCloseBoxRemembersTheAddress()
    {
        qlkb::net::BoardSession session;
        BoardConnection connection(session);
        rememberServerAddress(QStringLiteral("192.0.2.1"));
        {
            LoginDialog dialog(connection);
            dialog.show();
            QCOMPARE(dialog.addressEdit().text(), QString("192.0.2.1"));
            QCOMPARE(dialog.addressEdit().toolTip(), QString::fromUtf8("本机可以用127.0.0.1代替"));
            dialog.addressEdit().setText(QStringLiteral("192.0.2.2"));
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QCOMPARE(dialog.result(), LoginDialog::QuitProgram);
            QCOMPARE(rememberedServerAddress(), QString("192.0.2.1"));
        }
        {
            LoginDialog dialog(connection);
            dialog.show();
            dialog.addressEdit().setText(QStringLiteral("192.0.2.3"));
            dialog.close(); // the close box
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(rememberedServerAddress(), QString("192.0.2.3"));
            grab(dialog, "login_dialog");
        }
        QCOMPARE(connection.flagText(), QString("0"));
    }

    void menuHoldsTheBoardCommandsWithTheirShortcuts()
    {
        BoardWindow window;
        const struct
        {
            const char *name;
            const char *caption;
            QKeySequence shortcut;
            bool visible;
        } commands[] = {
            {"N_edit", "编辑", QKeySequence(Qt::CTRL | Qt::Key_E), false},
            {"N_set", "设置", QKeySequence(Qt::CTRL | Qt::Key_S), true},
            {"N_adjust", "调整", QKeySequence(Qt::CTRL | Qt::Key_A), true},
            {"N_minimize", "最小化", QKeySequence(Qt::CTRL | Qt::Key_M), true},
            {"N_help", "帮助", QKeySequence(Qt::Key_F1), true},
            {"N_about", "关于", QKeySequence(Qt::CTRL | Qt::Key_F1), true},
            {"N_close", "关闭", QKeySequence(Qt::CTRL | Qt::Key_X), true},
            {"n_ifadmin", "验证身份", QKeySequence(), false},
            {"N_marquee", "跑马灯消息", QKeySequence(), false},
            {"n_changepass", "修改密码", QKeySequence(), false},
            {"n_Admin", "用户管理", QKeySequence(), false},
            {"N_timer", "翻屏/刷新", QKeySequence(Qt::CTRL | Qt::Key_F), true},
            {"N3", "下一屏", QKeySequence(Qt::CTRL | Qt::Key_N), true},
        };
        QStringList order;
        for (QAction *action : window.menu().actions())
            if (!action->isSeparator())
                order << action->objectName();
        QStringList expected;
        for (const auto &c : commands) {
            expected << c.name;
            QAction *action = window.command(c.name);
            QVERIFY2(action, c.name);
            QCOMPARE(action->text(), QString::fromUtf8(c.caption));
            QCOMPARE(action->shortcut(), c.shortcut);
            QCOMPARE(action->isVisible(), c.visible);
        }
        QCOMPARE(order, expected);
        QVERIFY(window.command("N_timer")->isChecked());
        QVERIFY(!window.command("N_adjust")->isChecked());
    }

    void rightClickAnywhereOpensTheMenu()
    {
        BoardWindow window;
        window.coverPrimaryScreen();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.title(2).setText(QStringLiteral("title 2"));
        window.title(2).move(400, 50);
        const QPoint spots[] = {QPoint(20, 20), window.title(2).geometry().center(),
                                window.screens().geometry().center()};
        for (const QPoint spot : spots) {
            QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, spot);
            QTRY_VERIFY(window.menu().isVisible());
            window.menu().close();
            QTRY_VERIFY(!window.menu().isVisible());
        }
    }

    void boardCoversThePrimaryScreenAndCtrlXCloses()
    {
        BoardWindow window;
        window.coverPrimaryScreen();
        QCOMPARE(window.geometry(), QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.title(1).setText(QString::fromUtf8("青岚生产看板"));
        window.title(1).move(600, 40);
        grab(window, "board_window");
        QTest::keyClick(&window, Qt::Key_X, Qt::ControlModifier);
        QTRY_VERIFY(!window.isVisible());
    }

    void fontDialogOnlyInAdjustMode()
    {
        BoardWindow window;
        QSignalSpy wanted(&window, &BoardWindow::fontEditRequested);
        window.show();
        QTest::mouseDClick(&window.title(2), Qt::LeftButton);
        QCOMPARE(wanted.count(), 0);
        window.command("N_adjust")->setChecked(true);
        QTest::mouseDClick(&window.title(2), Qt::LeftButton);
        QTest::mouseDClick(&window.marquee(), Qt::LeftButton);
        QCOMPARE(wanted.count(), 2);
        QCOMPARE(wanted.at(0).first().value<QWidget *>(), &window.title(2));
        QCOMPARE(wanted.at(1).first().value<QWidget *>(), &window.marquee());
    }

    void labelsSizeToTheirTextAndDrawEveryEffect()
    {
        EffectLabel label(QStringLiteral("title1"));
        label.setText(QString::fromUtf8("青岚生产看板"));
        const QSize plain = label.size();
        QVERIFY(plain.width() > 100);
        ElementFont bigger = label.elementFont();
        bigger.font.size = 96;
        bigger.effect.texture = true; // on, but without a picture: drawn with the plain fill
        label.setElementFont(bigger);
        QVERIFY(label.width() > plain.width());
        QVERIFY(!label.grab().isNull());
        bigger.texturePicture = stripes();
        label.setElementFont(bigger);
        grab(label, "label_texture");
    }

    void marqueeScrollsInItsDirectionAndStandsStillWhenEmpty()
    {
        QWidget board;
        board.resize(800, 100);
        MarqueeWidget marquee(&board);
        marquee.setGeometry(0, 0, 800, 60);
        marquee.setText(QString::fromUtf8("今日安全生产"));
        marquee.setScrolling(MarqueeWidget::Mode::RightToLeft, 5, 10);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        const int start = marquee.offset();
        QTRY_VERIFY(marquee.offset() < start);

        marquee.setScrolling(MarqueeWidget::Mode::LeftToRight, 5, 10);
        const int leftStart = marquee.offset();
        QTRY_VERIFY(marquee.offset() > leftStart);

        marquee.setScrolling(MarqueeWidget::Mode::Still, 5, 10);
        QCOMPARE(marquee.offset(), 0);
        QTest::qWait(50);
        QCOMPARE(marquee.offset(), 0);
        grab(board, "marquee");
    }

    void fontDialogEditsACopy()
    {
        ElementFont start = designElementFont(u"title1");
        start.font.name = QString::fromUtf8("宋体");
        FontEffectDialog dialog(start, QString::fromUtf8("青岚生产看板"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *outline = dialog.findChild<QCheckBox *>(); // the first check box: 显示阴影
        QVERIFY(outline);
        outline->setChecked(!start.effect.shadow);
        dialog.setTexturePicture(stripes());
        QCOMPARE(dialog.value().effect.shadow, !start.effect.shadow);
        QVERIFY(!dialog.value().texturePicture.isNull());
        grab(dialog, "font_effect_dialog");
        dialog.setTexturePicture(QImage());
        QVERIFY(dialog.value().texturePicture.isNull());
    }

private:
    QTemporaryDir m_config;
};

QTEST_MAIN(TestBoardUi)
#include "test_board_ui.moc"
