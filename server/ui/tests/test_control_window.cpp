/*
 * Exercises ControlWindow by finding its child widgets by object name and checking captions, the
 * round trip of settings, the running and stopped views, the limits on the log, the two user
 * tables and what closing does. ConnectionDialog::choose is driven by a zero-delay timer that acts
 * on the modal dialog once its event loop is running. After showing a page, several tests save a
 * picture of the window through grabForReview. The class is reached only through
 * makeControlWindowTest, so a shared runner can execute it under one application object.
 */
#include "server_app/user_lists.h"
#include "server_ui/connection_dialog.h"
#include "server_ui/control_window.h"
#include "test_support/review_pictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace qlkb::server;

// Each slot builds its own ControlWindow, so no widget state carries from one test into the next.
class ControlWindowTest : public QObject
{
    Q_OBJECT

    template <typename T> static T *child(QWidget &w, const char *name)
    {
        // findChild searches recursively, so controls nested inside tabs and group boxes are found
        // by their object name alone.
        T *found = w.findChild<T *>(QLatin1StringView(name));
        // qFatal stops the whole run and names the missing control, rather than letting a renamed
        // widget turn into a null dereference later in the test.
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

private slots:
    void layoutAndCaptions()
    {
        ControlWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("青岚看板网络版服务器端"));
        auto *pages = child<QTabWidget>(w, "pages");
        // Later tests depend on this order: index 1 is the log page, and indexes 2 and 3 hold the
        // current-user and history tables.
        QCOMPARE(pages->count(), 4);
        const QStringList tabs = {QStringLiteral("属性"), QStringLiteral("日志"), QStringLiteral("用户"),
                                  QStringLiteral("用户历史")};
        for (int i = 0; i < tabs.size(); ++i)
            QCOMPARE(pages->tabText(i), tabs.at(i));
        QCOMPARE(child<QGroupBox>(w, "serverGroup")->title(), QStringLiteral("服务器及数据库"));
        QCOMPARE(child<QCheckBox>(w, "autoStartCheck")->text(), QStringLiteral("自动启动"));
        QCOMPARE(child<QCheckBox>(w, "requestLoggingCheck")->text(), QStringLiteral("请求日志"));
        QCOMPARE(child<QPushButton>(w, "databaseSetupButton")->text(), QStringLiteral("连接设置"));
        QCOMPARE(child<QPushButton>(w, "applyButton")->text(), QStringLiteral("启动"));
        QCOMPARE(child<QLabel>(w, "onlineCountCaption")->text(), QStringLiteral("在线用户数："));
        // The address field starts disabled; settingsGoInAndComeBack shows that it becomes
        // editable once bindIp is set.
        QVERIFY(!child<QLineEdit>(w, "ipAddressEdit")->isEnabled());
    }

    void settingsGoInAndComeBack()
    {
        ControlWindow w;
        ServerSettings s;
        s.autoStart = true;
        s.logging = false;
        s.ipAddress = QStringLiteral("192.168.3.4");
        // Zero sessions is an accepted value that comes back unchanged, as the checks below show.
        s.databaseSessions = 0;
        s.showTrayIcon = true;
        s.bindIp = true;
        s.connectionString = QStringLiteral("Provider=SQLite;Data Source=x.db");
        w.setSettings(s);
        // Reading the window back over the same base value must give exactly the settings that
        // were put in.
        QCOMPARE(w.settings(s), s);
        QVERIFY(child<QLineEdit>(w, "ipAddressEdit")->isEnabled()); // bound: the address is editable
        QCOMPARE(w.databaseSessions(), 0);
        QVERIFY(!w.requestLogging());

        // Text that is not a number makes databaseSessions fall back to 3, and settings() picks up
        // the same fallback.
        child<QLineEdit>(w, "sessionsEdit")->setText(QStringLiteral("abc"));
        QCOMPARE(w.databaseSessions(), 3);
        QCOMPARE(w.settings(s).databaseSessions, 3);
    }

    void runningAndStoppedViews()
    {
        ControlWindow w;
        // The window must be shown so that isVisible reflects the view's choice, because children
        // of a hidden window always report themselves as not visible.
        w.show();
        // serverCaption(true, 3) builds the title with the pool size checked just below, and the
        // last field is the connection string shown while the server runs.
        w.showView(ServerView{true, serverCaption(true, 3), QStringLiteral("服务启动于 2026-12-12 08:00:00"),
                              QStringLiteral("Provider=SQLite;Data Source=QLBillboard.db")});
        QCOMPARE(w.windowTitle(), QStringLiteral("青岚看板网络版服务器端 using 3 pooled Database Sessions"));
        QCOMPARE(child<QPushButton>(w, "applyButton")->text(), QStringLiteral("停止"));
        // While the server runs, the group of server and database options and the setup button are
        // hidden; the stopped view below brings the group back.
        QVERIFY(!child<QGroupBox>(w, "serverGroup")->isVisible());
        QVERIFY(!child<QPushButton>(w, "databaseSetupButton")->isVisible());
        QCOMPARE(child<QLabel>(w, "connectionStringLabel")->text(),
                 QStringLiteral("Provider=SQLite;Data Source=QLBillboard.db"));
        QCOMPARE(child<QStatusBar>(w, "statusBar")->currentMessage(),
                 QStringLiteral("服务启动于 2026-12-12 08:00:00"));
        w.setOnlineCount(2);
        QCOMPARE(child<QLabel>(w, "onlineCountLabel")->text(), QStringLiteral("2"));
        qlkb::test::grabForReview(&w, QStringLiteral("server-running"));

        // The stopped view passes an empty connection string, so the label is cleared rather than
        // left showing the old one.
        w.showView(
            ServerView{false, serverCaption(false, 3), QStringLiteral("服务停止于2026-12-12 09:00:00"), {}});
        QCOMPARE(w.windowTitle(), QStringLiteral("青岚看板网络版服务器端 未启动"));
        QCOMPARE(child<QPushButton>(w, "applyButton")->text(), QStringLiteral("启动"));
        QVERIFY(child<QGroupBox>(w, "serverGroup")->isVisible());
        QVERIFY(child<QLabel>(w, "connectionStringLabel")->text().isEmpty());
        qlkb::test::grabForReview(&w, QStringLiteral("server-stopped"));
    }

    void theLogKeepsTheNewestLines()
    {
        ControlWindow w;
        // 501 lines against a cap of 500 means exactly one line must be dropped, and it has to be
        // the oldest.
        for (int i = 1; i <= 501; ++i)
            w.appendLog(QStringLiteral("line %1").arg(i));
        // Splitting on newline counts the lines, so a trailing newline would add an empty entry
        // and spoil the count of 500.
        const QStringList lines = child<QPlainTextEdit>(w, "logView")->toPlainText().split(u'\n');
        QCOMPARE(lines.size(), 500);
        QCOMPARE(lines.first(), QStringLiteral("line 2"));
        QCOMPARE(lines.last(), QStringLiteral("line 501")); // the newest line is never lost
        w.show();
        child<QTabWidget>(w, "pages")->setCurrentIndex(1);
        qlkb::test::grabForReview(&w, QStringLiteral("server-log"));

        // A huge line, as a client's text inside an error can make, is cut: 500 of them stay small.
        w.appendLog(QStringLiteral("Provider not found: ") + QString(1000000, u'x'));
        // section with -1 takes the text after the last newline, which is the line just appended.
        const QString last = child<QPlainTextEdit>(w, "logView")->toPlainText().section(u'\n', -1);
        // The 1000020-character line (a 20-character prefix plus a million x's) is cut to
        // kLogLineLengthLimit, and its start is kept.
        QCOMPARE(last.size(), kLogLineLengthLimit);
        QVERIFY(last.startsWith(QStringLiteral("Provider not found: xxx")));
    }

    void longLinesKeepTheirStartInView()
    {
        // The server logs while its window is hidden in the tray; the operator opens the log later.
        ControlWindow w;
        // Each of the 40 lines is longer than 300 characters, so the text overflows the width and
        // the horizontal bar gets a range.
        auto *memo = child<QPlainTextEdit>(w, "logView");
        for (int i = 0; i < 40; ++i)
            w.appendLog(QStringLiteral("Exec SQL Error->no such table: %1 ").arg(i) + QString(300, u'x') +
                        QStringLiteral(" ->127.0.0.1:50000"));
        w.show();
        child<QTabWidget>(w, "pages")->setCurrentIndex(1);
        // Scroll ranges settle only after layout on a window that is shown and exposed, so
        // checking the bars any earlier would test nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&w, 20000));
        // Lets the pending layout and scroll updates run before the bars are read.
        QCoreApplication::processEvents();
        // The text is wider than the view, yet the bar must rest at 0 so the start of each line is
        // visible, while the vertical bar sits at its end to show the newest line.
        QVERIFY(memo->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(memo->horizontalScrollBar()->value(), 0);
        QCOMPARE(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());

        // And lines that come while it is shown.
        w.appendLog(QStringLiteral("Disconnected: 127.0.0.1 ") + QString(400, u'y'));
        QCoreApplication::processEvents();
        // A long line that arrives while the window is shown must not move the horizontal bar away
        // from 0 either.
        QCOMPARE(memo->horizontalScrollBar()->value(), 0);
        qlkb::test::grabForReview(&w, QStringLiteral("server-log-long-lines"));
    }

    void userListsAreShown()
    {
        ControlWindow w;
        // The logger lambda drops every line, and the window gets both models before any client
        // event, so the tables must follow changes made later.
        UserListManager lists([](const QString &) {});
        w.setUserLists(lists.users(), lists.history());
        lists.clientConnected(1, QStringLiteral("192.168.1.20"), 50123);
        lists.clientLoggedIn(1, QStringLiteral("0"), QStringLiteral("ShowClient"), QStringLiteral("0.1"));
        lists.clientConnected(2, QStringLiteral("192.168.1.21"), 50124);
        lists.clientConnected(3, QStringLiteral("192.168.1.22"), 50125);
        lists.clientDisconnected(3);
        // Clients 1 and 2 stay connected while client 3 connects and then leaves, giving two
        // current rows and one history row.
        QCOMPARE(child<QTableView>(w, "usersTable")->model()->rowCount(), 2);
        QCOMPARE(child<QTableView>(w, "historyTable")->model()->rowCount(), 1);
        w.show();
        child<QTabWidget>(w, "pages")->setCurrentIndex(2);
        qlkb::test::grabForReview(&w, QStringLiteral("server-users"));
        child<QTabWidget>(w, "pages")->setCurrentIndex(3);
        qlkb::test::grabForReview(&w, QStringLiteral("server-history"));
    }

    void connectionDialogGivesTheEditedStringOrTheOldOne()
    {
        const QString current = QStringLiteral("Provider=SQLite;Data Source=QLBillboard.db");
        // The zero-delay timer fires inside the modal loop that choose starts, finds the dialog as
        // the active modal widget and acts on it.
        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<ConnectionDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QLineEdit *>(QStringLiteral("connectionStringEdit"))
                ->setText(QStringLiteral("  x  "));
            // Rejecting after an edit must hand back the current string unchanged.
            dialog->reject();
        });
        QCOMPARE(ConnectionDialog::choose(nullptr, current), current);

        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<ConnectionDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QLineEdit *>(QStringLiteral("connectionStringEdit"))
                ->setText(QStringLiteral(" Provider=SQLite;Data Source=other.db "));
            qlkb::test::grabForReview(dialog, QStringLiteral("server-connection-dialog"));
            // Accepting returns the edited text with its surrounding spaces trimmed, as the
            // expected value below shows.
            dialog->accept();
        });
        QCOMPARE(ConnectionDialog::choose(nullptr, current),
                 QStringLiteral("Provider=SQLite;Data Source=other.db"));
    }

    void closingOnlyHides()
    {
        ControlWindow w;
        QSignalSpy hidden(&w, &ControlWindow::hiddenByClose);
        w.show();
        // close() may return false when the window ignores the close event; either way the window
        // must end up hidden and hiddenByClose must fire exactly once.
        QVERIFY(w.close() == false || !w.isVisible());
        QVERIFY(!w.isVisible());
        QCOMPARE(hidden.size(), 1);
    }
};

// The runner calls this factory and keeps the temporary object alive only for the duration of the
// qExec call.
std::unique_ptr<QObject> makeControlWindowTest()
{
    return std::make_unique<ControlWindowTest>();
}

#include "test_control_window.moc"
