/*
 * Checks the start-up helpers without touching the real environment. A fake lookup serves
 * variables from g_variables, which each case replaces, and tables of cases drive
 * configFromEnvironment and headlessMode. The last test takes the instance lock twice in a
 * temporary folder.
 */
#include "appserver_app/startup.h"
#include "instance/single_instance_guard.h"

#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace qlkb::appserver;

namespace {

// Shared by every case and reassigned whole before each call, so no variable carries over between
// cases.
std::map<std::string, QString> g_variables;

QString lookup(const char *name)
{
    const auto it = g_variables.find(name);
    // A missing name gives an empty QString, just as an unset variable does for the code under
    // test.
    return it == g_variables.end() ? QString() : it->second;
}

} // namespace

TEST(AppServerStartup, DatabaseIsBesideTheProgramWithOneSeparator)
{
    EXPECT_EQ(databasePathIn("/opt/ql"), QStringLiteral("/opt/ql/QLBillboard.db"));
    EXPECT_EQ(databasePathIn("/opt/ql/"), QStringLiteral("/opt/ql/QLBillboard.db"));
}

TEST(AppServerStartup, ConfigurationFromTheEnvironment)
{
    const struct
    {
        std::map<std::string, QString> variables;
        bool ok;
        // The expected numbers are checked only when ok is true; failing rows leave them 0.
        int tcp, http, window;
    } cases[] = {
        {{}, true, 211, 8089, 60},
        {{{"QLKB_APPSERVER_TCP_PORT", " 4211 "}, {"QLKB_APPSERVER_HTTP_PORT", "18089"}},
         true,
         4211,
         18089,
         60},
        {{{"QLKB_APPSERVER_THROTTLE_SECONDS", "3"}}, true, 211, 8089, 3},
        {{{"QLKB_APPSERVER_TCP_PORT", "0"}}, false, 0, 0, 0},
        {{{"QLKB_APPSERVER_HTTP_PORT", "65536"}}, false, 0, 0, 0},
        {{{"QLKB_APPSERVER_HTTP_PORT", "80a"}}, false, 0, 0, 0},
        {{{"QLKB_APPSERVER_THROTTLE_SECONDS", "0"}}, false, 0, 0, 0},
    };
    // The first row sets nothing and expects the AppServerConfig defaults 211, 8089 and 60. The
    // rejected rows each use one bad value: port 0, port 65536, "80a", and a window of 0.
    for (const auto &c : cases) {
        g_variables = c.variables;
        QString error;
        const auto config = configFromEnvironment("/opt/ql", &error, &lookup);
        // ASSERT stops at the first mismatch and prints the error text to explain it.
        ASSERT_EQ(config.has_value(), c.ok) << error.toStdString();
        if (!config) {
            // Every rejection message begins with the variable's name, as numberFrom writes it.
            EXPECT_TRUE(error.startsWith("QLKB_APPSERVER_")) << error.toStdString();
            continue;
        }
        EXPECT_EQ(config->tcpPort, c.tcp);
        EXPECT_EQ(config->httpPort, c.http);
        EXPECT_EQ(config->throttleWindowSeconds, c.window);
        // No variable sets throttleMaxCalls, so it always keeps its default of 65.
        EXPECT_EQ(config->throttleMaxCalls, 65);
        EXPECT_EQ(config->databasePath, "/opt/ql/QLBillboard.db");
    }
}

TEST(AppServerStartup, HeadlessWithoutADisplayOrWhenAsked)
{
    const struct
    {
        std::map<std::string, QString> variables;
        bool headless;
    } cases[] = {
        {{}, true},
        {{{"DISPLAY", ":0"}}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, false},
        {{{"DISPLAY", ":0"}, {"QLKB_APPSERVER_HEADLESS", "1"}}, true},
    };
    // Any one display variable turns headless mode off, but the headless variable set to 1 wins
    // even when DISPLAY is set.
    for (const auto &c : cases) {
        g_variables = c.variables;
        EXPECT_EQ(headlessMode(&lookup), c.headless);
    }
}

TEST(AppServerStartup, OneInstanceHoldsTheLock)
{
    qlkb::test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    using qlkb::instance::SingleInstanceGuard;
    // Both guards use the same name and folder, so the second finds the file held by the first,
    // which stays alive until the test ends.
    SingleInstanceGuard first(QLatin1String(kInstanceLockName), folder);
    ASSERT_EQ(first.acquire(), SingleInstanceGuard::Result::Acquired);
    EXPECT_TRUE(first.lockFilePath().endsWith("/ZpxKzssgjnl.lock"));
    SingleInstanceGuard second(QLatin1String(kInstanceLockName), folder);
    EXPECT_EQ(second.acquire(), SingleInstanceGuard::Result::AlreadyRunning);
}
