// QLKBServer: the board data server.
#include "server_core/ServiceMode.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Without the -service switch the program prints a usage line and exits with status 2;
    // otherwise runServiceMode's result is the exit code.
    if (!qlkb::server::hasServiceSwitch(app.arguments())) {
        std::fprintf(stderr, "QLKBServer: start with -service to serve without a window\n");
        return 2;
    }
    return qlkb::server::runServiceMode();
}
