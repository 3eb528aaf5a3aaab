// The identity commands and the marquee command of the board menu, through their dialogs, against a
// real data server. With QLKB_GRAB_DIR set, each dialog is also saved there as a PNG.
#include "board_app/board_application.h"
#include "board_ui/field_list_delegate.h"
#include "board_ui/identity_dialog.h"
#include "board_ui/marquee_widget.h"
#include "board_ui/password_dialog.h"
#include "board_ui/user_admin_dialog.h"
#include "server_process.h"
#include "test_support/board_environment.h"
#include "test_support/modal_dialogs.h"
#include "test_support/review_pictures.h"

#include "board_core/identity.h"
#include "board_core/identity_codec.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace qlkb;
using board::BoardCommand;
using test::whenShown;

namespace {

// What the server and the boards get to answer in, also on a loaded machine.
constexpr int kServerWaitMs = 30000;

// Fills both entries and accepts the dialog, as a user pressing OK would.
void fillIdentity(board::IdentityDialog &dialog, const QString &name, const QString &password)
{
    dialog.userEdit().setText(name);
    dialog.passwordEdit().setText(password);
    dialog.accept();
}

// Collects what the identity commands report, split by kind, so slots can compare the exact texts
// a user would have seen.
struct Messages
{
    QStringList information;
    QStringList errors;
    // The sinks capture this object's address, so a Messages must stay in place and alive for as
    // long as the commands may report.
    void attach(board::IdentityCommands &commands)
    {
        commands.setInformationSink([this](const QString &text) { information << text; });
        commands.setErrorSink([this](const QString &text) { errors << text; });
    }
};

} // namespace

// Qt Test runs the slots in declaration order against one server and one board application, both
// started in initTestCase. Later slots rely on state that earlier ones leave behind: o'neil is
// created in user administration, his password is changed next, and his identity is still in force
// when the marquee slot begins.
class TestBoardCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The server must already be listening before the board application is created and started
        // against 127.0.0.1.
        QVERIFY2(m_environment.startServer(m_server), qPrintable(m_environment.error()));
        m_app = std::make_unique<board::BoardApplication>(QStringLiteral("127.0.0.1"));
        QVERIFY(m_programFolder.isValid());
        m_app->setProgramFolder(m_programFolder.path() + u'/'); // its log goes there, not beside the tests
        QVERIFY(m_app->start());
        // Attached once here, so every later identification reports into m_messages unless a slot
        // attaches a fresh object.
        m_messages.attach(m_app->identityCommands());
    }

    void onlyIdentifyIsOfferedAtStart()
    {
        board::BoardWindow &window = m_app->window();
        // Before any identification only Identify is visible, and it shows the unidentified label.
        QVERIFY(window.command(BoardCommand::Identify).isVisible());
        QCOMPARE(window.command(BoardCommand::Identify).text(), QString::fromUtf8("验证身份"));
        for (BoardCommand hidden : {BoardCommand::Edit, BoardCommand::ChangePassword,
                                    BoardCommand::ManageUsers, BoardCommand::Marquee})
            QVERIFY(!window.command(hidden).isVisible());
    }

    void identityDialogClearsItsEntriesAndRepeatsTheHint()
    {
        board::IdentityDialog dialog(&m_app->window());
        dialog.userEdit().setText(QStringLiteral("left over"));
        // Text set before show() is gone after it, because showing the dialog empties its entries.
        dialog.show();
        QVERIFY(dialog.userEdit().text().isEmpty());
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("身份验证"));
        QCOMPARE(dialog.passwordEdit().echoMode(), QLineEdit::Password);
        // The hint timer repeats every 2000 ms, which is why the wait below asks for at least two
        // hints.
        QCOMPARE(dialog.hintTimer().interval(), 2000);
        // The hint comes back every kHintIntervalMs; a loaded machine may run the timer late, never early.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.hintsShown() >= 2, kServerWaitMs);
        test::grabForReview(&dialog, QStringLiteral("identity_dialog"));
        // The hint is a tooltip. It is found among the top-level widgets by the object name Qt
        // gives its tooltip label, and the last visible one found is used.
        QWidget *hint = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QStringLiteral("qtooltip_label") && widget->isVisible())
                hint = widget;
        QVERIFY(hint);
        const QString hintText = hint->property("text").toString();
        QVERIFY2(hintText.contains(QString::fromUtf8("提示")), qPrintable(hintText));
        QVERIFY2(hintText.contains(QString::fromUtf8("初始管理帐户admin,密码864")), qPrintable(hintText));
        test::grabForReview(hint, QStringLiteral("identity_hint"));
        // Rejecting the dialog must also stop its hint timer, so no hint comes back after it
        // closes.
        dialog.reject();
        QVERIFY(!dialog.hintTimer().isActive());
    }

    void failedCheckChangesNothingAndCancelDoesNothing()
    {
        // Starting from empty lists lets the exact one-message comparison below ignore earlier
        // slots. Attaching again points the sinks at the reset object.
        m_messages = {};
        m_messages.attach(m_app->identityCommands());
        // The handler is registered before the command is triggered, so it is ready when the
        // dialog appears.
        whenShown<board::IdentityDialog>(
            [](auto &d) { fillIdentity(d, QStringLiteral("nobody"), QString()); });
        m_app->window().command(BoardCommand::Identify).trigger();
        // An unknown name with an empty password gives exactly one message, the failure text, and
        // leaves the board unidentified.
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.information, QStringList{QString::fromUtf8("验证失败！")},
                                  kServerWaitMs);
        QVERIFY(!m_app->identityCommands().identity().identified());

        // Cancel after typing the right administrator credentials must not identify anyone.
        whenShown<board::IdentityDialog>([](auto &d) {
            d.userEdit().setText(QStringLiteral("admin"));
            d.passwordEdit().setText(QStringLiteral("864"));
            d.reject();
        });
        m_app->window().command(BoardCommand::Identify).trigger();
        // The count is still the single failure message: the cancel added no message.
        QCOMPARE(m_messages.information.size(), 1);
        QVERIFY(!m_app->window().command(BoardCommand::Edit).isVisible());
    }

    void administratorGetsAllCommands()
    {
        // identifyAs has already waited for the one new message, so last() is that message.
        identifyAs(QStringLiteral("admin"), QStringLiteral("864"));
        QCOMPARE(m_messages.information.last(), QString::fromUtf8("已验证！"));
        board::BoardWindow &window = m_app->window();
        // Once a user is identified, the Identify command's text carries the user name as it was
        // typed.
        QCOMPARE(window.command(BoardCommand::Identify).text(), QString::fromUtf8("已验证身份:admin"));
        for (BoardCommand shown : {BoardCommand::Edit, BoardCommand::ChangePassword,
                                   BoardCommand::ManageUsers, BoardCommand::Marquee})
            QVERIFY(window.command(shown).isVisible());
    }

    void userAdministrationAddsAUserWithFieldsAndResetsItsPassword()
    {
        QStringList errors;
        QStringList questions;
        bool checked = false;
        // All checks on the dialog run inside the handler while the dialog is open. The checked
        // flag proves that the handler reached its end.
        whenShown<board::UserAdminDialog>([&](board::UserAdminDialog &dialog) {
            dialog.setErrorSink([&errors](const QString &text) { errors << text; });
            // Every confirmation question is recorded and answered with true, so the reset goes
            // ahead.
            dialog.setQuestion([&questions](const QString &text) {
                questions << text;
                return true;
            });
            QCOMPARE(dialog.windowTitle(), QString::fromUtf8("用户管理(右键重置选中用户密码)"));
            QCOMPARE(dialog.grid().columnWidth(board::UserTable::IdColumn), 45);
            QCOMPARE(dialog.grid().columnWidth(board::UserTable::NameColumn), 70);
            // The field names, then the users: the navigator waits for them.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.users().busy(), kServerWaitMs);
            QVERIFY(dialog.navigator(board::UserAdminDialog::NavigatorButton::Insert).isEnabled());
            QCOMPARE(dialog.users().rowCount(), 0); // only the administrator in the shipped table
            QCOMPARE(dialog.gridMenu().actions().first()->text(), QString::fromUtf8("重置密码"));

            dialog.navigator(board::UserAdminDialog::NavigatorButton::Insert).click();
            // Insert adds a row through the server. Once the row appears, the test expects the new
            // row's name editor to hold the focus.
            QTRY_COMPARE_WITH_TIMEOUT(dialog.users().rowCount(), 1, kServerWaitMs);
            auto *nameEditor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(nameEditor);
            nameEditor->setText(QStringLiteral("o'neil"));
            // Post commits the typed name. The cell shows it, quote included, at once, and the
            // write's answer is awaited before the next cell is edited.
            dialog.navigator(board::UserAdminDialog::NavigatorButton::Post).click();
            QCOMPARE(dialog.users().index(0, board::UserTable::NameColumn).data().toString(),
                     QStringLiteral("o'neil"));
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.users().busy(), kServerWaitMs);

            // Editing the field-list cell opens the check-list editor, found by its object name.
            // It lists exactly the field names the dialog loaded.
            const QModelIndex fields = dialog.users().index(0, board::UserTable::FieldListColumn);
            dialog.grid().setCurrentIndex(fields);
            dialog.grid().edit(fields);
            auto *list = dialog.findChild<QListWidget *>(QStringLiteral("fieldCheckList"));
            QVERIFY(list);
            QVERIFY(list->count() > 2);
            QCOMPARE(list->count(), dialog.fieldListEditor().fieldNames().size());
            // Item 2 is checked before item 0, but the expected value encodes item 0 then item 2.
            // The stored list therefore follows list order, not the order of the clicks.
            list->item(2)->setCheckState(Qt::Checked);
            list->item(0)->setCheckState(Qt::Checked);
            test::grabForReview(&dialog, QStringLiteral("user_admin_dialog"));
            dialog.navigator(board::UserAdminDialog::NavigatorButton::Post).click();
            // Kept in a member so that the later identification of this user can compare its field
            // list.
            m_expectedFields = board::encodeFieldList({list->item(0)->text(), list->item(2)->text()});
            QCOMPARE(fields.data().toString(), m_expectedFields);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.users().busy(), kServerWaitMs);

            // The reset is asked for the first row's name cell through the first context-menu
            // action.
            dialog.grid().setCurrentIndex(dialog.users().index(0, board::UserTable::NameColumn));
            dialog.gridMenu().actions().first()->trigger();
            // The reset goes out at once: the table is busy and the menu entry stays disabled
            // until the answer arrives.
            QVERIFY(dialog.users().busy());
            QVERIFY(!dialog.gridMenu().actions().first()->isEnabled());
            checked = true;
            // Closing while the reset is out waits for its answer: the identification below needs it.
            dialog.reject();
            QVERIFY(dialog.isVisible());
        });
        m_app->window().command(BoardCommand::ManageUsers).trigger();
        QVERIFY(checked);
        QCOMPARE(errors, QStringList());
        // Exactly one question was asked, and it names the password that a reset sets.
        QCOMPARE(questions, QStringList{QString::fromUtf8("重置密码为 qinglanyun ?")});

        // The new user identifies with the reset password and gets his fields, but no administration.
        identifyAs(QStringLiteral("O'NEIL"), QStringLiteral("qinglanyun"));
        // The user is identified under the upper-case name but still gets the fields stored for
        // o'neil, because the lookup ignores letter case.
        QCOMPARE(m_app->identityCommands().identity().currentFieldList(), m_expectedFields);
        board::BoardWindow &window = m_app->window();
        // The label shows the name as typed, O'NEIL, not as stored.
        QCOMPARE(window.command(BoardCommand::Identify).text(), QString::fromUtf8("已验证身份:O'NEIL"));
        QVERIFY(window.command(BoardCommand::Edit).isVisible());
        QVERIFY(window.command(BoardCommand::ChangePassword).isVisible());
        QVERIFY(!window.command(BoardCommand::ManageUsers).isVisible());
        QVERIFY(!window.command(BoardCommand::Marquee).isVisible());
    }

    void passwordChangeNeedsTwoEqualEntries()
    {
        // Only the information list is cleared, so the sinks attached earlier stay in place.
        m_messages.information.clear();
        whenShown<board::PasswordDialog>([](board::PasswordDialog &d) {
            d.passwordEdit().setText(QString::fromUtf8("新密码"));
            d.repetitionEdit().setText(QString::fromUtf8("新密玛"));
            d.accept();
        });
        // The two entries differ in one character, so accepting them reports nothing.
        m_app->window().command(BoardCommand::ChangePassword).trigger();
        QVERIFY(m_messages.information.isEmpty());

        whenShown<board::PasswordDialog>([](board::PasswordDialog &d) {
            QCOMPARE(d.windowTitle(), QString::fromUtf8("修改密码"));
            // The dialog opens empty again, whatever was typed the last time.
            QVERIFY(d.passwordEdit().text().isEmpty());
            d.passwordEdit().setText(QString::fromUtf8("新密码"));
            d.repetitionEdit().setText(QString::fromUtf8("新密码"));
            test::grabForReview(&d, QStringLiteral("password_dialog"));
            d.accept();
        });
        m_app->window().command(BoardCommand::ChangePassword).trigger();
        // A successful change gives exactly one information message and no error.
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.information, QStringList{QString::fromUtf8("密码已修改！")},
                                  kServerWaitMs);
        QCOMPARE(m_messages.errors, QStringList());

        // Identifying with the new password proves that it was stored for o'neil.
        identifyAs(QStringLiteral("o'neil"), QString::fromUtf8("新密码"));
        // The stored name is reported as o'neil, matching how it was typed here.
        QCOMPARE(m_app->identityCommands().identity().currentUserName(), QStringLiteral("o'neil"));
    }

    void marqueeTypedOnOneBoardReachesTwoBoards()
    {
        // The previous slot left o'neil identified, and he has no Marquee command, so the
        // administrator identifies first.
        identifyAs(QStringLiteral("admin"), QStringLiteral("864"));
        // A second connection on its own session stands for another board. It must finish its
        // first attempt before the marquee is sent, so that it is there to hear the broadcast.
        net::BoardSession otherSession;
        board::BoardConnection other(otherSession);
        other.setPort(m_server.port());
        QSignalSpy otherAttempt(&other, &board::BoardConnection::attemptFinished);
        other.connectTo(QStringLiteral("127.0.0.1"));
        QTRY_COMPARE_WITH_TIMEOUT(otherAttempt.count(), 1, kServerWaitMs);
        QSignalSpy otherMarquee(&other, &board::BoardConnection::marqueeTextReceived);
        // Both spies count the broadcasts each board receives, including the board that sent the
        // text.
        QSignalSpy ownMarquee(&m_app->connection(), &board::BoardConnection::marqueeTextReceived);

        // The shipped marquee text is empty: the marquee is hidden until the command shows it.
        QVERIFY(m_app->window().marquee().isHidden());
        const QString text = QString::fromUtf8("今日 'A' 线安全生产");
        whenShown<QInputDialog>([text, this](QInputDialog &input) {
            QCOMPARE(input.windowTitle(), QString::fromUtf8("青岚生产看板"));
            QCOMPARE(input.labelText(), QString::fromUtf8("请输入跑马灯消息"));
            // The input starts from the marquee's current text.
            QCOMPARE(input.textValue(), m_app->window().marquee().text());
            input.setTextValue(text);
            test::grabForReview(&input, QStringLiteral("marquee_input"));
            input.accept();
        });
        m_app->window().command(BoardCommand::Marquee).trigger();
        // Shown at once; the text waits for the server's broadcast.
        QVERIFY(!m_app->window().marquee().isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(otherMarquee.count(), 1, kServerWaitMs);
        QCOMPARE(otherMarquee.first().first().toString(), text);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->window().marquee().text(), text, kServerWaitMs);
        // One send gives exactly one broadcast to the sending board too.
        QCOMPARE(ownMarquee.count(), 1);

        // Cancel sends nothing: no board hears of it.
        whenShown<QInputDialog>([](QInputDialog &input) {
            input.setTextValue(QStringLiteral("not sent"));
            input.reject();
        });
        m_app->window().command(BoardCommand::Marquee).trigger();
        // Right after the cancel, the marquee still shows the earlier text.
        QCOMPARE(m_app->window().marquee().text(), text);
        // A text sent after the cancel, on the same connection, is the next one every board hears: had the
        // cancel sent anything, it would have arrived before it.
        const QString next = QString::fromUtf8("下一条");
        whenShown<QInputDialog>([next](QInputDialog &input) {
            input.setTextValue(next);
            input.accept();
        });
        m_app->window().command(BoardCommand::Marquee).trigger();
        // Waits until both boards have at least two broadcasts, then requires exactly two each. A
        // third broadcast would mean the cancel sent something.
        QTRY_VERIFY_WITH_TIMEOUT(otherMarquee.count() >= 2 && ownMarquee.count() >= 2, kServerWaitMs);
        QCOMPARE(otherMarquee.count(), 2);
        QCOMPARE(otherMarquee.at(1).first().toString(), next);
        QCOMPARE(ownMarquee.count(), 2);
        QCOMPARE(ownMarquee.at(1).first().toString(), next);
        QCOMPARE(m_app->window().marquee().text(), next);
    }

    // Destroys the board application while the server it talks to is still running.
    void cleanupTestCase() { m_app.reset(); }

private:
    // Counts the messages first, so it waits for exactly one new message and requires that message
    // to be the success text. A failure here marks the calling slot failed but does not stop it.
    void identifyAs(const QString &name, const QString &password)
    {
        const qsizetype before = m_messages.information.size();
        whenShown<board::IdentityDialog>([name, password](auto &d) { fillIdentity(d, name, password); });
        m_app->window().command(BoardCommand::Identify).trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.information.size(), before + 1, kServerWaitMs);
        QCOMPARE(m_messages.information.last(), QString::fromUtf8("已验证！"));
    }

    test::BoardEnvironment m_environment;
    QTemporaryDir m_programFolder;
    ServerProcess m_server{3};
    std::unique_ptr<board::BoardApplication> m_app;
    Messages m_messages;
    // Written in user administration and compared again once the new user identifies.
    QString m_expectedFields;
};

QTEST_MAIN(TestBoardCommands)
#include "test_board_commands.moc"
