// Test helper: takes the single-instance lock of the service name given as its argument, prints
// "held" or "busy", and when held keeps it until the process is killed or its standard input ends: the
// test that started it holds the other end, so a holder never outlives its test, however that ends.
#include "instance/single_instance_guard.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    qlkb::instance::SingleInstanceGuard guard(QString::fromLocal8Bit(argv[1]));
    const auto result = guard.acquire();
    std::puts(result == qlkb::instance::SingleInstanceGuard::Result::Acquired ? "held" : "busy");
    std::fflush(stdout);
    if (result != qlkb::instance::SingleInstanceGuard::Result::Acquired)
        return 1;
    while (std::getchar() != EOF) {
    }
    return 0;
}
