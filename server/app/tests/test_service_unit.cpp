/*
 * Google Test checks for the systemd unit text and for the installer that writes and removes it.
 * serviceUnitText takes a service name, a program path, a working folder and a settings file path.
 * The tests check the unit's lines, the escaping of each path, and that a newline in a path yields
 * empty text. ServiceInstaller is pointed at a temporary folder in place of the system unit
 * folder, so install and uninstall run without root, and a read-only folder shows the refusal.
 */
#include "server_app/service_unit.h"
#include "server_app/settings_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using qlkb::server::ServiceInstaller;
using qlkb::server::serviceUnitText;

TEST(ServiceUnit, RunsTheProgramHeadlessInTheDatabaseFolder)
{
    const QString text =
        serviceUnitText(QStringLiteral("QLKBServer"), QStringLiteral("/opt/qlkb/QLKBServer"),
                        QStringLiteral("/srv/board"), QStringLiteral("/etc/xdg/Asta/QLKBServer.ini"));
    // The program path is quoted and run with -service; the working folder is the given database
    // folder.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExecStart=\"/opt/qlkb/QLKBServer\" -service\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nWorkingDirectory=/srv/board\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n[Install]\nWantedBy=multi-user.target\n")));
}

TEST(ServiceUnit, RunsAsItsOwnUserWithRoomForEveryBoard)
{
    const QString text =
        serviceUnitText(QStringLiteral("QLKBServer"), QStringLiteral("/opt/qlkb/QLKBServer"),
                        QStringLiteral("/srv/board"), QStringLiteral("/etc/xdg/Asta/QLKBServer.ini"));
    // The text is printed on failure so the whole unit can be read.
    EXPECT_TRUE(text.contains(QStringLiteral("\nUser=qlkb\nGroup=qlkb\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nNoNewPrivileges=yes\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nLimitNOFILE=65536\n")));
}

TEST(ServiceUnit, PathsAreEscapedForSystemd)
{
    const QString text =
        serviceUnitText(QStringLiteral("QLKBServer"), QStringLiteral("/opt/a b/100%/$HOME\"\\x"),
                        QStringLiteral("/srv/50%"), QStringLiteral("/etc/a \"b\"/50%.ini"));
    EXPECT_TRUE(text.contains(QStringLiteral("ExecStart=\"/opt/a b/100%%/$$HOME\\\"\\\\x\" -service\n")))
        << text.toStdString();
    // The unquoted WorkingDirectory only doubles the %.
    EXPECT_TRUE(text.contains(QStringLiteral("WorkingDirectory=/srv/50%%\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("Environment=\"QLKB_SERVER_SETTINGS=/etc/a \\\"b\\\"/50%%.ini\"\n")))
        << text.toStdString();
    // A newline in the program path or in the settings path gives empty text instead of a unit
    // with an extra line.
    EXPECT_TRUE(serviceUnitText(QStringLiteral("QLKBServer"),
                                QStringLiteral("/opt/a\nExecStartPre=/bin/evil"), QStringLiteral("/srv"), {})
                    .isEmpty());
    EXPECT_TRUE(serviceUnitText(QStringLiteral("QLKBServer"), QStringLiteral("/opt/a"),
                                QStringLiteral("/srv"), QStringLiteral("/etc/a.ini\nUser=root"))
                    .isEmpty());
}

TEST(ServiceInstaller, InstallThenUninstall)
{
    QTemporaryDir dir;
    // The wants folder must exist before the test can place the enable link in it.
    QDir(dir.path()).mkpath(QStringLiteral("multi-user.target.wants"));
    ServiceInstaller installer(QStringLiteral("QLKBServer"), dir.path());
    const auto installed =
        installer.install(QStringLiteral("/opt/qlkb/QLKBServer"), QStringLiteral("/srv/board"));
    ASSERT_TRUE(installed.ok) << installed.message.toStdString();
    EXPECT_TRUE(installed.message.contains(installer.unitPath()));
    EXPECT_TRUE(installed.message.contains(QStringLiteral("chown -R qlkb:qlkb /srv/board")))
        << installed.message.toStdString();
    QFile unit(installer.unitPath());
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    // The written file equals the generated text for the default settings path.
    EXPECT_EQ(
        QString::fromUtf8(unit.readAll()),
        serviceUnitText(QStringLiteral("QLKBServer"), QStringLiteral("/opt/qlkb/QLKBServer"),
                        QStringLiteral("/srv/board"),
                        qlkb::server::ServerSettingsStore::defaultFilePath(QStringLiteral("QLKBServer"))));
    unit.close();
    // What "systemctl enable" leaves behind.
    const QString link = dir.filePath(QStringLiteral("multi-user.target.wants/QLKBServer.service"));
    // Uninstall must remove this enable link along with the unit.
    ASSERT_TRUE(QFile::link(installer.unitPath(), link));

    const auto removed = installer.uninstall();
    EXPECT_TRUE(removed.ok) << removed.message.toStdString();
    EXPECT_FALSE(QFile::exists(installer.unitPath()));
    EXPECT_FALSE(QFileInfo(link).isSymLink());

    // A second uninstall finds nothing and fails with a not installed message.
    const auto again = installer.uninstall();
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(again.message.contains(QStringLiteral("not installed")));
}

TEST(ServiceInstaller, RefusesWithoutRights)
{
    QTemporaryDir dir;
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), readOnly));
    // Root, or a user with CAP_DAC_OVERRIDE, writes there all the same.
    if (::access(QFile::encodeName(dir.path()).constData(), W_OK) == 0) {
        QFile::setPermissions(dir.path(), readOnly | QFileDevice::WriteOwner);
        GTEST_SKIP() << "this user writes to folders without write permission (root or CAP_DAC_OVERRIDE): "
                        "no folder here lacks the rights";
    }
    ServiceInstaller installer(QStringLiteral("QLKBServer"), dir.path());
    const auto outcome = installer.install(QStringLiteral("/opt/qlkb/QLKBServer"), QStringLiteral("/srv"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("administrator rights")));
    EXPECT_FALSE(QFile::exists(installer.unitPath()));
    // The write bit is restored so the temporary folder can be removed.
    QFile::setPermissions(dir.path(), readOnly | QFileDevice::WriteOwner);
}
