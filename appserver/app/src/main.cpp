// QLKBAppServer: the mobile data server. Serves the mobile application over TCP and HTTP at once; on a
// desktop it is a window program, headless (no display, or QLKB_APPSERVER_HEADLESS=1) it logs to stderr.
#include "appserver_app/startup.h"
#include "appserver_core/app_server.h"
#include "appserver_ui/monitor_window.h"
#include "database_core/board_rules.h"
#include "instance/single_instance_guard.h"
#include "l10n/chinese_translations.h"
#include "log/message_handler.h"
#include "log/stderr_sink.h"
#include "process/descriptor_limit.h"
#include "process/stop_signals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include <memory>

using namespace qlkb::appserver;

int main(int argc, char **argv)
{
    qlkb::log::installHandler();
    const qlkb::log::Route logRoute(lcAppServerLog().categoryName(), &qlkb::log::writeToStderr);
    // How the database layer pages the board's orders and types its computed view columns.
    qlkb::boarddb::registerBoardRules();
    const bool headless = headlessMode();
    std::unique_ptr<QCoreApplication> app;
    if (headless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    qlkb::l10n::installChineseTranslations();

    qlkb::instance::SingleInstanceGuard instance{QLatin1String(kInstanceLockName)};
    switch (instance.acquire()) {
    case qlkb::instance::SingleInstanceGuard::Result::Acquired:
        break;
    case qlkb::instance::SingleInstanceGuard::Result::AlreadyRunning: {
        const QString text = QString::fromUtf8(kAlreadyRunningText);
        writeAppServerLog(text);
        if (!headless) {
            QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
            box.exec();
        }
        return kExitAlreadyRunning;
    }
    case qlkb::instance::SingleInstanceGuard::Result::Unavailable:
        writeAppServerLog(instance.errorText());
        return kExitCannotServe;
    }

    QString error;
    const std::optional<AppServerConfig> config =
        configFromEnvironment(QCoreApplication::applicationDirPath(), &error);
    if (!config) {
        writeAppServerLog(error);
        return kExitCannotServe;
    }
    // Every session may hold a database connection (three descriptors) besides its socket.
    qlkb::process::raiseDescriptorLimit();
    AppServer server;
    if (!server.start(*config)) {
        writeAppServerLog(QString::fromStdString(server.error()));
        if (!headless) {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("QLKBAppServer"),
                            QString::fromStdString(server.error()), QMessageBox::Ok);
            box.exec();
        }
        return kExitCannotServe;
    }
    writeAppServerLog(QStringLiteral("Listening on TCP port %1 and HTTP port %2")
                          .arg(server.tcpPort())
                          .arg(server.httpPort()));

    // The monitor window lists the connections and sessions from its first showing on; closing it only
    // hides it to the tray, its 关闭 ends the program.
    std::unique_ptr<MonitorWindow> window;
    if (!headless) {
        QApplication::setQuitOnLastWindowClosed(false);
        window = std::make_unique<MonitorWindow>();
        window->setConnectionControl(&server);
        server.setObserver(window->observer());
        QObject::connect(window.get(), &MonitorWindow::quitRequested, app.get(), &QCoreApplication::quit);
        window->show();
    }

    qlkb::process::StopSignals stopSignals;
    QObject::connect(&stopSignals, &qlkb::process::StopSignals::received, app.get(), &QCoreApplication::quit);
    const int code = QCoreApplication::exec();
    if (window)
        window->prepareForGracefulClose();
    server.stop();
    return code;
}
