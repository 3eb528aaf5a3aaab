/*
 * Start-up code of the server program around the desktop: program messages on their own logging
 * category, the install and uninstall switch for the service unit, self-closing error boxes, and
 * runDesktop. runDesktop builds the engine and the desktop around a BoardServer, connects the
 * server's client signals to the user lists, does the automatic start, and runs the event loop.
 */
#include "server_ui/server_program.h"

#include "server_app/board_server_engine.h"
#include "server_app/service_unit.h"
#include "server_app/settings_store.h"
#include "server_core/board_server.h"
#include "server_core/log_text.h"
#include "server_ui/control_window.h"
#include "server_ui/server_application.h"
#include "server_ui/server_desktop.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace qlkb::server {

Q_LOGGING_CATEGORY(lcServerProgram, "qlkb.server.program")

void writeProgramMessage(const QString &text)
{
    // The text is passed as a "%s" argument, so any % signs in it are printed as they are.
    qCInfo(lcServerProgram, "%s", qUtf8Printable(text));
}

int runInstallSwitch(const StartupSwitches &switches, const QString &serviceName, const QString &programPath)
{
    const ServiceInstaller installer(serviceName);
    const auto outcome =
        switches.install ? installer.install(programPath, QDir::currentPath()) : installer.uninstall();
    if (outcome.ok)
        std::printf("%s\n", outcome.message.toLocal8Bit().constData());
    else
        writeProgramMessage(outcome.message);
    return outcome.ok ? 0 : 1;
}

int alreadyRunningTimeout()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QLKB_NOTICE_TIMEOUT_MS", &ok);
    // An unset, non-numeric, zero or negative value gives 60000 ms; for example, "1500" gives
    // 1500.
    return ok && ms > 0 ? ms : 60000;
}

namespace {

// An error box that closes itself after `timeoutMs`; the text is a program message as well.
void showStartupError(const QString &title, const QString &text, int timeoutMs)
{
    writeProgramMessage(text);
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    // The timer's context is the box, so if the box closes first the timer's call is dropped. If
    // the timer fires first, reject ends exec.
    QTimer::singleShot(timeoutMs, &box, &QMessageBox::reject);
    box.exec();
}

} // namespace

void showAlreadyRunning(int timeoutMs)
{
    showStartupError(QStringLiteral("AstaServiceShell"), QStringLiteral("The Service is already running"),
                     timeoutMs);
}

void attachBoardServer(ServerDesktop &desktop, BoardServer &server)
{
    UserListManager *lists = desktop.userLists();
    // Each lambda has `lists` as its context, so the connection is removed when the lists are
    // destroyed.
    QObject::connect(&server, &BoardServer::clientConnected, lists,
                     [lists](const ClientInfo &c) { lists->clientConnected(c.handle, c.address, c.port); });
    QObject::connect(&server, &BoardServer::clientLoggedIn, lists, [lists](const ClientInfo &c) {
        lists->clientLoggedIn(c.handle, c.userName, c.applicationName, c.version);
    });
    QObject::connect(&server, &BoardServer::clientDisconnected, lists,
                     [lists](const ClientInfo &c) { lists->clientDisconnected(c.handle); });
}

int runDesktop(ServerApplication &app, BoardServer &server, const StartupSwitches &switches,
               const QString &serviceName)
{
    BoardServerEngine engine(server);
    // The tray keeps the program alive while the window is hidden.
    app.setQuitOnLastWindowClosed(false);
    app.setWindowIcon(QIcon(ControlWindow::logo()));
    // The settings file's location is derived from the service name.
    ServerDesktop desktop(engine, ServerSettingsStore(ServerSettingsStore::defaultFilePath(serviceName)));
    QObject::connect(&desktop, &ServerDesktop::quitRequested, &app, &QCoreApplication::quit);
    // The lists are attached before start so that clients accepted by the automatic start already
    // appear in them.
    attachBoardServer(desktop, server);
    QString error;
    // A failed automatic start shows the box and returns 1 without entering the event loop.
    if (!desktop.start(switches.clearSettings, &error)) {
        showStartupError(serviceName, error, alreadyRunningTimeout());
        return 1;
    }
    // Exceptions are logged only while the event loop runs; the log is cleared before the desktop
    // and the engine go out of scope.
    app.setErrorLog(&writeServerLog);
    const int code = app.exec();
    app.setErrorLog({});
    return code;
}

} // namespace qlkb::server
