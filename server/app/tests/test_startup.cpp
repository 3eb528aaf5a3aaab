/*
 * Unit tests for the start-up helpers. serviceNameFromProgram must strip only the file name's
 * extension. parseSwitches must match the install, uninstall and service words exactly after one
 * switch character, and must find clearreg anywhere. Each failing expectation prints the input
 * that caused it.
 */
#include "server_app/startup.h"

#include <gtest/gtest.h>

using qlkb::server::parseSwitches;
using qlkb::server::serviceNameFromProgram;

TEST(ServiceName, IsTheProgramFileWithoutExtension)
{
    const struct
    {
        const char *path;
        const char *name;
    } cases[] = {
        {"/opt/board/QLKBServer", "QLKBServer"},        {"/opt/board/QLKBServer.exe", "QLKBServer"},
        {"/opt/Board.Old/QLKBServer", "QLKBServer"}, // a "." in a folder name is not an extension
        {"/home/a.b/c.d/QLKBServer.bin", "QLKBServer"}, {"QLKBServer", "QLKBServer"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(serviceNameFromProgram(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

// Only '/', '-' and '\\' count as a switch character, and exactly one of them, in any letter case.
// A doubled dash, a plus, no prefix or extra trailing letters give no switch, and none of these
// inputs sets clearSettings.
TEST(Switches, InstallWordsNeedASwitchCharacterAndNothingElse)
{
    const struct
    {
        const char *parameter;
        bool install;
        bool uninstall;
        bool service;
    } cases[] = {
        {"/install", true, false, false},   {"-INSTALL", true, false, false},
        {"\\Install", true, false, false},  {"-UnInstall", false, true, false},
        {"/uninstall", false, true, false}, {"-service", false, false, true},
        {"/SERVICE", false, false, true},   {"install", false, false, false},
        {"-installx", false, false, false}, {"--install", false, false, false},
        {"+install", false, false, false},  {"-", false, false, false},
        {"", false, false, false},
    };
    for (const auto &c : cases) {
        const auto s = parseSwitches({QString::fromUtf8(c.parameter)});
        EXPECT_EQ(s.install, c.install) << c.parameter;
        EXPECT_EQ(s.uninstall, c.uninstall) << c.parameter;
        EXPECT_EQ(s.service, c.service) << c.parameter;
        // serviceMode() is expected to be true exactly when one of the three switch flags is set.
        EXPECT_EQ(s.serviceMode(), c.install || c.uninstall || c.service) << c.parameter;
        EXPECT_FALSE(s.clearSettings) << c.parameter;
    }
}

TEST(Switches, ClearRegAnywhereInAnyParameterAndAnyCase)
{
    for (const char *parameter :
         {"ClearReg", "CLEARREG", "/clearreg", "xxClearRegyy", "--please-clearreg-now"})
        EXPECT_TRUE(parseSwitches({QStringLiteral("-x"), QString::fromUtf8(parameter)}).clearSettings)
            << parameter;
    // The word split over two parameters does not count, because clearreg is looked for within one
    // parameter at a time.
    EXPECT_FALSE(parseSwitches({QStringLiteral("Clear"), QStringLiteral("Reg")}).clearSettings);
    // The word is still found after 100000 other characters, so the search is not limited to the
    // start of a parameter.
    EXPECT_TRUE(parseSwitches({QString(100000, u'a') + QStringLiteral("clearreg")}).clearSettings);
}

TEST(Switches, SeveralParametersCombine)
{
    const auto s = parseSwitches({QStringLiteral("/install"), QStringLiteral("clearreg")});
    EXPECT_TRUE(s.install);
    EXPECT_TRUE(s.clearSettings);
    EXPECT_TRUE(s.installSwitchGiven());
}
