// QLKBServer: the board data server. Desktop mode shows the control window and tray icon; -service
// serves headless; INSTALL / UNINSTALL manage its systemd unit.
#include "database_core/board_rules.h"
#include "instance/single_instance_guard.h"
#include "l10n/chinese_translations.h"
#include "log/message_handler.h"
#include "log/stderr_sink.h"
#include "process/descriptor_limit.h"
#include "server_app/service_mode.h"
#include "server_app/startup.h"
#include "server_core/board_server.h"
#include "server_ui/server_application.h"
#include "server_ui/server_program.h"

#include <QCoreApplication>

#include <malloc.h>

using namespace qlkb::server;
using qlkb::instance::SingleInstanceGuard;

namespace {

QStringList parameters(int argc, char **argv)
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

// Requests and answers of a client can reach tens of megabytes, built and freed on the network thread and
// the sessions' threads. With a fixed threshold every large block is mapped on its own and goes back to the
// system when freed; the allocator's default raises the threshold as large blocks are freed, and then keeps
// what a departed client held in the threads' heaps.
void returnLargeBlocksToTheSystem()
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

} // namespace

int main(int argc, char **argv)
{
    // What the program says about itself goes to stderr; the server's log is the window's or, in service
    // mode, stderr too.
    const qlkb::log::Route programRoute(lcServerProgram().categoryName(), &qlkb::log::writeToStderr);
    // How the database layer pages the board's orders and types its computed view columns.
    qlkb::boarddb::registerBoardRules();
    // Every board holds a connection, and each is a file descriptor.
    qlkb::process::raiseDescriptorLimit();
    returnLargeBlocksToTheSystem();
    const StartupSwitches switches = parseSwitches(parameters(argc, argv));
    if (switches.installSwitchGiven()) {
        QCoreApplication app(argc, argv);
        return runInstallSwitch(switches, serviceNameFromProgram(QCoreApplication::applicationFilePath()),
                                QCoreApplication::applicationFilePath());
    }
    if (switches.service) {
        // systemd keeps one instance of the unit.
        QCoreApplication app(argc, argv);
        qlkb::l10n::installChineseTranslations();
        return runServiceMode();
    }

    ServerApplication app(argc, argv);
    qlkb::l10n::installChineseTranslations();
    const QString serviceName = serviceNameFromProgram(QCoreApplication::applicationFilePath());
    SingleInstanceGuard guard(serviceName);
    switch (guard.acquire()) {
    case SingleInstanceGuard::Result::Acquired:
        break;
    case SingleInstanceGuard::Result::AlreadyRunning:
        showAlreadyRunning(alreadyRunningTimeout());
        return 1;
    case SingleInstanceGuard::Result::Unavailable:
        writeProgramMessage(guard.errorText());
        break;
    }
    BoardServer server;
    return runDesktop(app, server, switches, serviceName);
}
