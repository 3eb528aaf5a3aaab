// Runs the window tests of the data server, one QApplication for all.
#include <QApplication>
#include <QtTest>

#include <memory>

std::unique_ptr<QObject> makeControlWindowTest();
std::unique_ptr<QObject> makeServerDesktopTest();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += QTest::qExec(makeControlWindowTest().get(), argc, argv);
    failures += QTest::qExec(makeServerDesktopTest().get(), argc, argv);
    return failures;
}
