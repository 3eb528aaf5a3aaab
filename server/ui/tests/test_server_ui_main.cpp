// Runs the window tests of the data server, one application object for all.
#include "server_ui/server_application.h"

#include <QtTest>

#include <memory>

// Each factory is defined in its own test source and returns a fresh test object.
std::unique_ptr<QObject> makeControlWindowTest();
std::unique_ptr<QObject> makeServerDesktopTest();
std::unique_ptr<QObject> makeServerApplicationTest();
std::unique_ptr<QObject> makeBoardServerDesktopTest();

int main(int argc, char **argv)
{
    // One ServerApplication serves every suite, and ServerApplicationTest casts the application
    // instance to this type.
    qlkb::server::ServerApplication app(argc, argv);
    int failures = 0;
    // qExec returns the number of failed tests, so the sum gives a nonzero exit code if any suite
    // failed.
    failures += QTest::qExec(makeControlWindowTest().get(), argc, argv);
    failures += QTest::qExec(makeServerDesktopTest().get(), argc, argv);
    failures += QTest::qExec(makeServerApplicationTest().get(), argc, argv);
    failures += QTest::qExec(makeBoardServerDesktopTest().get(), argc, argv);
    return failures;
}
