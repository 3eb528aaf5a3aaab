/*
 * Tests ServerDesktop, which ties a ControlWindow, a tray icon and a menu to a server engine. A
 * RecordingEngine records starts and can be told to fail, and the settings file lives in a
 * temporary folder. The ask hook records each question and answers from m_answers in order, so
 * each test scripts the operator's replies. init resets the engine, the answers and the settings
 * file before every test, so each one starts from defaults.
 */
#include "recording_engine.h"
#include "server_ui/control_window.h"
#include "server_ui/server_desktop.h"
#include "test_support/review_pictures.h"

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace qlkb::server;
using qlkb::server::testing::RecordingEngine;

class ServerDesktopTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Tests reset it by assigning a fresh RecordingEngine and read its fields after the desktop
    // has acted.
    RecordingEngine m_engine;
    QStringList m_questions;
    QList<bool> m_answers;

    QString settingsPath() const { return m_dir.filePath(QStringLiteral("Asta/QLKBServer.ini")); }
    ServerSettings stored() const
    {
        // The file is read fresh on every call, so it sees whatever the desktop wrote since the
        // last check.
        return ServerSettingsStore(settingsPath()).read(QStringLiteral("local"));
    }

    std::unique_ptr<ServerDesktop> make()
    {
        auto desktop = std::make_unique<ServerDesktop>(m_engine, ServerSettingsStore(settingsPath()));
        desktop->setAsk([this](const QString &q) {
            m_questions.append(q);
            // An empty list answers no, so an unscripted question never stops the server or quits
            // the program.
            return m_answers.isEmpty() ? false : m_answers.takeFirst();
        });
        return desktop;
    }

private slots:
    void init()
    {
        m_engine = RecordingEngine();
        m_questions.clear();
        m_answers.clear();
        // Removing the file makes each test start from the stored defaults.
        QFile::remove(settingsPath());
    }

    void withoutATrayTheWindowIsShownAtStart()
    {
        auto desktop = make();
        QString error;
        // false keeps the stored settings; true resets them, as
        // clearRegResetsBeforeTheSettingsAreRead shows.
        QVERIFY(desktop->start(false, &error));
        QVERIFY(!desktop->hasTrayIcon());
        QVERIFY(desktop->window()->isVisible());
        QVERIFY(m_engine.starts.isEmpty()); // no automatic start by default
        qlkb::test::grabForReview(desktop->window(), QStringLiteral("server-desktop-start"));
    }

    void aTrayThatAppearsLaterGetsTheIcon()
    {
        bool available = false;
        auto desktop = make();
        // The lambda reads a local variable, so flipping available later makes a tray appear; the
        // desktop has to keep checking, which is why the wait below uses QTRY.
        desktop->setTrayAvailability([&] { return available; });
        QVERIFY(desktop->start(false, nullptr));
        QVERIFY(!desktop->hasTrayIcon());
        QVERIFY(desktop->window()->isVisible());

        available = true;
        QTRY_VERIFY_WITH_TIMEOUT(desktop->hasTrayIcon(), 20000);
        // From now on the close button hides the window to the tray.
        desktop->window()->close();
        QVERIFY(!desktop->window()->isVisible());
    }

    void automaticStartAndItsFailure()
    {
        ServerSettings s;
        s.autoStart = true;
        QVERIFY(ServerSettingsStore(settingsPath()).write(s));
        {
            auto desktop = make();
            QString error;
            QVERIFY(desktop->start(false, &error));
            // autoStart in the stored file starts the engine during start(), and the button then
            // offers to stop.
            QVERIFY(m_engine.running);
            QCOMPARE(desktop->window()->findChild<QPushButton *>(QStringLiteral("applyButton"))->text(),
                     QStringLiteral("停止"));
        }
        // A fresh engine whose start fails makes start() return false and pass the engine's
        // message through error.
        m_engine = RecordingEngine();
        m_engine.startError = QStringLiteral("Socket Error: The bound address is already in use");
        auto desktop = make();
        QString error;
        QVERIFY(!desktop->start(false, &error));
        QCOMPARE(error, m_engine.startError);
    }

    void automaticStartWithoutAConnectionStringKeepsTheProgramUp()
    {
        ServerSettings s;
        s.autoStart = true;
        s.connectionString.clear();
        QVERIFY(ServerSettingsStore(settingsPath()).write(s));
        auto desktop = make();
        QString error;
        // Even with autoStart set, an empty connection string skips the start while start() still
        // succeeds, and the button keeps offering to start.
        QVERIFY2(desktop->start(false, &error), qPrintable(error));
        QVERIFY(m_engine.starts.isEmpty());
        QCOMPARE(desktop->window()->findChild<QPushButton *>(QStringLiteral("applyButton"))->text(),
                 QStringLiteral("启动"));
    }

    void clearRegResetsBeforeTheSettingsAreRead()
    {
        ServerSettings s;
        s.autoStart = true;
        s.logging = true;
        s.ipAddress = QStringLiteral("10.1.1.1");
        QVERIFY(ServerSettingsStore(settingsPath()).write(s));
        auto desktop = make();
        // true resets the stored settings before they are read, so the values written above are
        // replaced by defaults: no start, no logging and the address 127.0.0.1.
        QVERIFY(desktop->start(true, nullptr));
        QVERIFY(m_engine.starts.isEmpty());
        const ServerSettings shown = desktop->window()->settings({});
        QVERIFY(!shown.autoStart);
        QVERIFY(!shown.logging);
        QCOMPARE(shown.ipAddress, QStringLiteral("127.0.0.1"));
    }

    void closingTheWindowWritesTheSettings()
    {
        auto desktop = make();
        QVERIFY(desktop->start(false, nullptr));
        desktop->window()->findChild<QCheckBox *>(QStringLiteral("autoStartCheck"))->setChecked(true);
        desktop->window()->close();
        // Closing writes the checkbox state to the file straight away.
        QVERIFY(stored().autoStart);
        // No tray here: the window stays reachable, minimised.
        QVERIFY(desktop->window()->isVisible());
        QVERIFY(desktop->window()->isMinimized());
        // propertiesAction brings the minimised window back.
        desktop->propertiesAction()->trigger();
        QVERIFY(!desktop->window()->isMinimized());
        // The default connection string is written along with the other settings.
        QCOMPARE(stored().connectionString, QStringLiteral("Provider=SQLite;Data Source=QLBillboard.db"));
    }

    void trayMouseActions()
    {
        auto desktop = make();
        QVERIFY(desktop->start(false, nullptr));
        ControlWindow *window = desktop->window();
        QMenu *menu = desktop->menu();

        // Hidden window: the right button opens the menu and leaves the window hidden.
        window->hide();
        // The tray handler is called directly with the activation reason that a right click or a
        // double-click would give.
        desktop->trayActivated(QSystemTrayIcon::Context);
        QVERIFY(menu->isVisible());
        QVERIFY(!window->isVisible());
        menu->hide();

        // A double-click shows it; the right button then only brings it to the front.
        desktop->trayActivated(QSystemTrayIcon::DoubleClick);
        QVERIFY(window->isVisible());
        desktop->trayActivated(QSystemTrayIcon::Context);
        QVERIFY(!menu->isVisible());
        QVERIFY(window->isVisible());
    }

    void closeFromTheMenu_data()
    {
        QTest::addColumn<int>("connections");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("questionsAsked");
        QTest::addColumn<bool>("ends");
        // Rows: with nobody connected nothing is asked and the program ends; with one connection
        // the stop question comes first, a no keeps everything running, a yes leads to the exit
        // question, and only a second yes quits.
        QTest::newRow("nobody connected") << 0 << QList<bool>{} << 0 << true;
        QTest::newRow("keep the clients") << 1 << QList<bool>{false} << 1 << false;
        QTest::newRow("stop, then keep") << 1 << QList<bool>{true, false} << 2 << false;
        QTest::newRow("stop and kill") << 1 << QList<bool>{true, true} << 2 << true;
    }

    void closeFromTheMenu()
    {
        QFETCH(int, connections);
        QFETCH(QList<bool>, answers);
        QFETCH(int, questionsAsked);
        QFETCH(bool, ends);
        auto desktop = make();
        QVERIFY(desktop->start(false, nullptr));
        // The engine runs only in rows with a connection, so the first row exercises a stopped
        // engine.
        m_engine.running = connections > 0;
        m_engine.connections = connections;
        m_answers = answers;
        QSignalSpy quit(desktop.get(), &ServerDesktop::quitRequested);
        desktop->closeAction()->trigger();
        QCOMPARE(m_questions.size(), questionsAsked);
        if (questionsAsked > 0)
            QCOMPARE(m_questions.first(), ServerController::stopQuestion);
        if (questionsAsked > 1)
            QCOMPARE(m_questions.at(1), ServerDesktop::exitQuestion);
        QCOMPARE(quit.size(), ends ? 1 : 0);
        // start alone writes no file (init removed it), so the file exists only on the path that
        // quits.
        QCOMPARE(QFile::exists(settingsPath()), ends);
    }

    void aChangedConnectionIsKeptForTheNextStart()
    {
        const QString other = QStringLiteral("Provider=SQLite;Data Source=other.db");
        {
            auto desktop = make();
            QVERIFY(desktop->start(false, nullptr));
            // Replacing the chooser avoids opening the dialog; clicking setup then starts the
            // engine on the chosen string and stores that string.
            desktop->setConnectionChooser([&](const QString &) { return other; });
            desktop->window()->findChild<QPushButton *>(QStringLiteral("databaseSetupButton"))->click();
            QVERIFY(m_engine.running);
            QCOMPARE(stored().connectionString, other);
        }
        // A string that does not open is not stored.
        m_engine = RecordingEngine();
        // testError makes the check of the new string fail, so the engine stays stopped and the
        // file keeps the string stored by the first block.
        m_engine.testError = QStringLiteral("no such file");
        auto desktop = make();
        QVERIFY(desktop->start(false, nullptr));
        desktop->setConnectionChooser(
            [](const QString &) { return QStringLiteral("Provider=SQLite;Data Source=x.db"); });
        desktop->window()->findChild<QPushButton *>(QStringLiteral("databaseSetupButton"))->click();
        QVERIFY(!m_engine.running);
        QCOMPARE(stored().connectionString, other);
    }
};

// This factory is read by the shared runner in the same way as the other suites.
std::unique_ptr<QObject> makeServerDesktopTest()
{
    return std::make_unique<ServerDesktopTest>();
}

#include "test_server_desktop.moc"
