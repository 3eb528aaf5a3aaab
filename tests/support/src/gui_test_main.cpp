// The main of GoogleTest executables whose tests need a QGuiApplication: fonts, image plugins,
// painting. They run on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
