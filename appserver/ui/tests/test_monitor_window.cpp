/*
 * Qt Test cases for MonitorWindow, driven by a FakeServer. init builds a fresh window for every
 * test and plugs the fake in as its connection control. It also swaps the tray check and the close
 * question for lambdas over m_trayAvailable, m_questions and m_answer, so each test can steer
 * them. Server events are raised through the fake, some on its server thread, and reach the
 * window's lists only after settle() has run the event loop. The click helpers aim at a row's
 * visual centre, so a test shows the window first.
 */
#include "appserver_ui/connection_monitor.h"
#include "appserver_ui/monitor_window.h"
#include "fake_server.h"
#include "test_support/review_pictures.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace qlkb::appserver;
using qlkb::appserver::testing::FakeServer;

namespace {

// Row of the first selected index, or -1 when nothing is selected; the tests use -1 to assert that
// a list has no selection.
int selectedRow(QListView *list)
{
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

// Centre of the row's visual rectangle in viewport coordinates, which means something only once
// the list is laid out and shown.
QPoint rowCentre(QListView *list, int row)
{
    return list->visualRect(list->model()->index(row, 0)).center();
}

void click(QListView *list, int row, Qt::MouseButton button = Qt::LeftButton)
{
    // The click goes to the viewport, not to the list widget, because the view receives its mouse
    // events through its viewport.
    QTest::mouseClick(list->viewport(), button, {}, rowCentre(list, row));
}

// A right click as the desktop delivers it: the button, then the context menu request.
void rightClick(QListView *list, int row)
{
    click(list, row, Qt::RightButton);
    // QTest::mouseClick sends no context menu event, so the request is built by hand from the same
    // local point and its global position.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, rowCentre(list, row),
                           list->viewport()->mapToGlobal(rowCentre(list, row)));
    QApplication::sendEvent(list->viewport(), &menu);
}

// The action texts in menu order, so a whole menu can be compared with one QStringList.
QStringList texts(const QMenu *menu)
{
    QStringList list;
    for (const QAction *action : menu->actions())
        list.append(action->text());
    return list;
}

void settle()
{
    // A second pass handles events that were posted while the first pass was handling the queue.
    QApplication::processEvents();
    QApplication::processEvents();
}

} // namespace

// init and cleanup run around each slot, so every test starts from a new window and a new fake
// server.
class MonitorWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MonitorWindow> m_window;
    std::unique_ptr<FakeServer> m_server;
    // Returned by the tray-availability callback; false makes the window act as if the desktop has
    // no system tray.
    bool m_trayAvailable = true;
    QList<QPair<QString, QString>> m_questions; // text, caption
    // The confirm callback's answer; true stands for the operator's Yes.
    bool m_answer = false;

    void showWindow()
    {
        m_window->show();
        // QVERIFY inside a helper returns only from the helper, so a test that calls this goes on
        // even after a failure here.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 30000));
    }

    // Two TCP clients with sessions s1, s2 and an HTTP session h1.
    void twoClientsAndAnHttpSession()
    {
        m_server->connect(1, QStringLiteral("192.168.1.31"), QStringLiteral("50001"), QStringLiteral("s1"));
        m_server->connect(2, QStringLiteral("192.168.1.32"), QStringLiteral("50002"), QStringLiteral("s2"));
        FakeServer::onServerThread([&] { m_server->observer().sessionOpened(QStringLiteral("h1")); });
        settle();
        // 2 connection rows and 3 session rows: s1, s2 and h1, which has no connection.
        QCOMPARE(m_window->connectionsList()->model()->rowCount(), 2);
        QCOMPARE(m_window->sessionIdList()->model()->rowCount(), 3);
    }

private slots:
    void init()
    {
        // This address becomes the caption suffix that captionControlsAndLook checks.
        m_window = std::make_unique<MonitorWindow>(QStringLiteral("192.168.1.10"));
        // The fake reports into the window's observer, so the window has to exist first.
        m_server = std::make_unique<FakeServer>(m_window->observer());
        m_window->setConnectionControl(m_server.get());
        m_trayAvailable = true;
        // The flag is read at each call, so a test may clear m_trayAvailable after init.
        m_window->setTrayAvailability([this] { return m_trayAvailable; });
        m_questions.clear();
        m_answer = false;
        // Records each question and answers it with m_answer, so no modal box blocks the test.
        m_window->setConfirm([this](const QString &text, const QString &caption) {
            m_questions.append({text, caption});
            return m_answer;
        });
    }

    void cleanup()
    {
        // The window is destroyed before the fake it was given as connection control, so the fake
        // still exists while the window is torn down.
        m_window.reset();
        m_server.reset();
    }

    void captionControlsAndLook()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("QLKBAppServer - 192.168.1.10"));
        QCOMPARE(m_window->size(), QSize(487, 212));
        QCOMPARE(m_window->findChild<QLabel *>("Label1")->text(),
                 QStringLiteral("Active TCP/IP Connections:"));
        QCOMPARE(m_window->findChild<QLabel *>("Label1")->pos(), QPoint(8, 7));
        QCOMPARE(m_window->findChild<QLabel *>("Label2")->text(), QStringLiteral("Active Sessions:"));
        QCOMPARE(m_window->findChild<QLabel *>("Label2")->pos(), QPoint(279, 7));
        QCOMPARE(m_window->connectionsList()->geometry(), QRect(8, 24, 265, 180));
        QCOMPARE(m_window->sessionIdList()->geometry(), QRect(279, 24, 200, 180));
        QCOMPARE(texts(m_window->keepAlivePopup()), QStringList({"Close Connection"}));
        QCOMPARE(texts(m_window->trayMenu()), QStringList({"关闭", "属性"}));
        QVERIFY(!(m_window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(!m_window->trayIcon()->isVisible());

        // Without an address given, the caption carries the host's first IPv4 address.
        MonitorWindow own;
        const QString prefix = QStringLiteral("QLKBAppServer - ");
        QVERIFY(own.windowTitle().startsWith(prefix));
        QCOMPARE(QHostAddress(own.windowTitle().mid(prefix.size())).protocol(),
                 QAbstractSocket::IPv4Protocol);

        showWindow();
        twoClientsAndAnHttpSession();
        // A third connection with every text empty, so that such a row also appears in the review
        // picture.
        m_server->connect(3, QString(), QString(), QString());
        settle();
        click(m_window->connectionsList(), 1);
        qlkb::test::grabForReview(m_window.get(), QStringLiteral("appserver-monitor-window"));
        // The tray menu is popped up over the window only so it can be grabbed, then hidden again.
        m_window->trayMenu()->popup(m_window->mapToGlobal(QPoint(300, 100)));
        qlkb::test::grabForReview(m_window->trayMenu(), QStringLiteral("appserver-monitor-tray-menu"));
        m_window->trayMenu()->hide();

        // The lists keep their distances to the edges they are anchored to.
        m_window->setFixedSize(600, 300);
        // At 600 x 300 the session list keeps its width of 200 and its right margin of 8, so it
        // starts at 600-8-200 = 392; the connection list grows to 392-6-8 = 378 wide, and both
        // heights become 300-24-8 = 268.
        QCOMPARE(m_window->connectionsList()->geometry(), QRect(8, 24, 378, 268));
        QCOMPARE(m_window->sessionIdList()->geometry(), QRect(392, 24, 200, 268));
        QCOMPARE(m_window->findChild<QLabel *>("Label2")->pos(), QPoint(392, 7));
    }

    // Events before the window is first shown are not listed; going to the tray and back and being
    // activated again and again keeps the rows working.
    void repeatedActivationsKeepTheRowsWorking()
    {
        // Connection 9 arrives before the window is shown, so no row is expected for it.
        m_server->connect(9, QStringLiteral("192.168.1.39"), QStringLiteral("1"), QStringLiteral("early"));
        settle();
        QCOMPARE(m_window->connectionsList()->model()->rowCount(), 0);

        showWindow();
        twoClientsAndAnHttpSession();
        // Three rounds of hiding to the tray, restoring and activating.
        for (int i = 0; i < 3; ++i) {
            m_window->hideToTray();
            QVERIFY(!m_window->isVisible());
            m_window->restoreFromTray();
            QVERIFY(m_window->isVisible());
            m_window->activateWindow();
            settle();
        }
        // A second report of s1 must not add a second row.
        FakeServer::onServerThread([&] { m_server->observer().sessionOpened(QStringLiteral("s1")); });
        settle();
        QCOMPARE(m_window->sessionIdList()->model()->rowCount(), 3); // each session once

        click(m_window->connectionsList(), 1);
        rightClick(m_window->connectionsList(), 1);
        QVERIFY(m_window->keepAlivePopup()->isVisible());
        m_window->keepAlivePopup()->hide();
        // The action closes the selected connection through the fake, which records id 2.
        m_window->closeConnectionAction()->trigger();
        QCOMPARE(m_server->closed(), std::vector<std::uint64_t>({2}));
        settle();
        // Once the events have run, only connection 1 is left.
        QCOMPARE(m_window->connectionsList()->model()->rowCount(), 1);
        QCOMPARE(m_window->connectionsList()->model()->index(0, 0).data().toString(),
                 QStringLiteral("192.168.1.31:50001"));
    }

    void clicksSelectTheMatchingRowOnTheOtherSide()
    {
        showWindow();
        twoClientsAndAnHttpSession();
        // Connection row 1 (s2) selects session row 1, and session row 0 (s1) selects connection
        // row 0.
        click(m_window->connectionsList(), 1);
        QCOMPARE(selectedRow(m_window->sessionIdList()), 1);
        click(m_window->sessionIdList(), 0);
        QCOMPARE(selectedRow(m_window->connectionsList()), 0);
        click(m_window->sessionIdList(), 2); // HTTP: no connection
        QCOMPARE(selectedRow(m_window->connectionsList()), -1);
        // The keyboard picks as the mouse does.
        m_window->connectionsList()->setFocus();
        m_window->connectionsList()->setCurrentIndex(m_window->connectionsList()->model()->index(0, 0));
        QTest::keyClick(m_window->connectionsList(), Qt::Key_Down);
        QCOMPARE(selectedRow(m_window->connectionsList()), 1);
        QCOMPARE(selectedRow(m_window->sessionIdList()), 1);

        // The selected connection goes: the session list loses its selection too.
        m_server->disconnect(2, QString());
        settle();
        QCOMPARE(selectedRow(m_window->sessionIdList()), -1);
    }

    void aRightClickSelectsNothingAndOpensThePopupOnlyOverASelection()
    {
        showWindow();
        twoClientsAndAnHttpSession();
        rightClick(m_window->connectionsList(), 0);
        QCOMPARE(selectedRow(m_window->connectionsList()), -1);
        QVERIFY(!m_window->keepAlivePopup()->isVisible());
        m_window->closeConnectionAction()->trigger(); // even so, nothing is picked to close
        QVERIFY(m_server->closed().empty());

        click(m_window->connectionsList(), 1);
        // With row 1 selected, a right click on row 0 keeps row 1 selected and opens the popup.
        rightClick(m_window->connectionsList(), 0);
        QCOMPARE(selectedRow(m_window->connectionsList()), 1);
        QVERIFY(m_window->keepAlivePopup()->isVisible());
        m_window->keepAlivePopup()->hide();
    }

    // Four rows: only an HTTP session, or also a TCP connection, each answered No and then Yes;
    // the question text and caption depend on whether a connection is open.
    void closeFromTheTrayMenu_data()
    {
        QTest::addColumn<bool>("withConnection");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        const QString question = QStringLiteral("关闭服务器后手机端将无法连接，确定关闭吗？");
        const QString warning = QStringLiteral("当前有用户连接，关闭服务器？");
        QTest::newRow("only HTTP, no") << false << false << question << QStringLiteral("提示");
        QTest::newRow("only HTTP, yes") << false << true << question << QStringLiteral("提示");
        QTest::newRow("a connection, no") << true << false << warning << QStringLiteral("警告");
        QTest::newRow("a connection, yes") << true << true << warning << QStringLiteral("警告");
    }

    void closeFromTheTrayMenu()
    {
        QFETCH(bool, withConnection);
        QFETCH(bool, answer);
        QFETCH(QString, text);
        QFETCH(QString, caption);
        showWindow();
        FakeServer::onServerThread([&] { m_server->observer().sessionOpened(QStringLiteral("h1")); });
        if (withConnection)
            m_server->connect(1, QStringLiteral("192.168.1.31"), QStringLiteral("50001"),
                              QStringLiteral("s1"));
        settle();
        QSignalSpy quit(m_window.get(), &MonitorWindow::quitRequested);
        m_answer = answer;
        // Triggering close asks exactly one question through the confirm callback.
        m_window->closeAction()->trigger();
        QCOMPARE(m_questions.size(), 1);
        QCOMPARE(m_questions.at(0).first, text);
        QCOMPARE(m_questions.at(0).second, caption);
        // Yes emits quitRequested once and detaches the monitor; No emits nothing and leaves it
        // attached.
        QCOMPARE(quit.size(), answer ? 1 : 0);
        QCOMPARE(m_window->monitor()->isAttached(), !answer);

        // Events that come now are listed only when the operator said No.
        m_server->connect(5, QStringLiteral("192.168.1.35"), QStringLiteral("50005"), QStringLiteral("s5"));
        settle();
        // With a connection and No the count is 1 + 1 = 2; with a connection and Yes it is 1 + 0 =
        // 1, because the detached monitor does not list connection 5.
        QCOMPARE(m_window->connectionsList()->model()->rowCount(),
                 (withConnection ? 1 : 0) + (answer ? 0 : 1));
        // Answering Yes does not hide the window by itself.
        QVERIFY(m_window->isVisible());
    }

    // Without a question of the tests' own, the operator is asked in a warning box with Yes and No that
    // belongs to no window (the monitor may be hidden in the tray).
    void theOperatorIsAskedInAWarningBox()
    {
        // An empty callback makes the window ask through its own QMessageBox.
        m_window->setConfirm({});
        showWindow();
        QSignalSpy quit(m_window.get(), &MonitorWindow::quitRequested);
        bool seen = false;
        // A zero-time timer fires inside the modal box's event loop, which trigger below starts,
        // so it can inspect the box and answer it.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = true;
            QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
            QCOMPARE(box->text(), QStringLiteral("关闭服务器后手机端将无法连接，确定关闭吗？"));
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            QVERIFY(!box->parentWidget());
            qlkb::test::grabForReview(box, QStringLiteral("appserver-monitor-close-question"));
            // Clicking No ends the modal loop, so trigger returns and the checks below run.
            box->button(QMessageBox::No)->click();
        });
        m_window->closeAction()->trigger();
        // seen proves the box was shown; a failing QVERIFY inside the lambda would only have left
        // the lambda.
        QVERIFY(seen);
        QCOMPARE(quit.size(), 0);
        QVERIFY(m_window->monitor()->isAttached());
    }

    void closingAndMinimisingHideToTheTray()
    {
        showWindow();
        // Closing hides the window and shows the tray icon instead of closing it.
        m_window->close();
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_window->trayIcon()->isVisible());
        m_window->propertiesAction()->trigger();
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->trayIcon()->isVisible()); // it stays

        m_window->showMinimized();
        // Minimising hides the window asynchronously, so the check waits for up to 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 30000);
        QVERIFY(m_window->trayIcon()->isVisible());
        // The tray's activated signal is emitted directly to stand for the operator's double
        // click.
        emit m_window->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
        // None of these steps asked the operator anything.
        QVERIFY(m_questions.isEmpty());
    }

    // Without a tray a hidden window could never come back: it is minimised instead and stays.
    void withoutATrayTheWindowStaysReachable()
    {
        m_trayAvailable = false;
        showWindow();
        // Without a tray, close minimises the window; it stays visible and minimised even after
        // the event loop has run.
        m_window->close();
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->isMinimized());
        settle();
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->trayIcon()->isVisible());
        m_window->propertiesAction()->trigger();
        QVERIFY(!m_window->isMinimized());
    }

    void destroyingTheWindowWhileServerThreadsReport()
    {
        showWindow();
        // The test holds its own shared_ptr to the map, so the map outlives the window.
        std::shared_ptr<ConnectionMap> map = m_window->observer();
        std::atomic<bool> stop = false;
        std::atomic<int> rounds = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&, t] {
                // Each thread starts its ids at t shifted left by 32 bits, so ids and session
                // names from different threads do not collide for the first 2^32 rounds.
                for (std::uint64_t i = std::uint64_t(t) << 32; !stop; ++i) {
                    const QString session = QStringLiteral("s%1").arg(i);
                    // One round opens a session and a connection, then force-closes and closes
                    // them.
                    map->sessionOpened(session);
                    map->connectionOpened({i, QStringLiteral("192.168.1.50"), QStringLiteral("7"), session});
                    map->forceConnectionClose(session);
                    map->sessionClosed(session);
                    ++rounds;
                }
            });
        }
        // At least 300 rounds run while the window is alive.
        QTRY_VERIFY_WITH_TIMEOUT(rounds > 300, 30000);
        // The window is destroyed while the threads are still reporting.
        m_window.reset();
        const int atDestruction = rounds;
        // 300 more rounds after destruction show the map keeps taking calls without its window.
        QTRY_VERIFY_WITH_TIMEOUT(rounds > atDestruction + 300, 30000);
        settle();
        stop = true;
        for (std::thread &thread : threads)
            thread.join();
        settle();
        // Destroying the window detached the map.
        QVERIFY(!map->isAttached());
    }
};

QTEST_MAIN(MonitorWindowTest)
#include "test_monitor_window.moc"
