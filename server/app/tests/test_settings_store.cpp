/*
 * Google Test checks for ServerSettingsStore, which reads and writes the server settings as an INI
 * file with its values in a Server section. Each test works on a file in a fresh temporary folder
 * and, where needed, writes raw bytes into it with putFile. Results are read back with
 * IniDocument, so the file itself is checked and not only the store's view of it. The tests cover
 * defaults on a first start, round trips, bad or unreadable files, keeping foreign keys on write,
 * failing writes, reset, the environment override and the time limits.
 */
#include "server_app/settings_store.h"
#include "settings/ini_document.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using qlkb::server::ServerSettings;
using qlkb::server::ServerSettingsStore;
using qlkb::settings::IniDocument;

namespace {

class SettingsStoreTest : public ::testing::Test
{
protected:
    // The file sits one folder down, so putFile has to create that folder first.
    QString path() const { return dir.filePath(QStringLiteral("Asta/QLKBServer.ini")); }
    void putFile(const QByteArray &bytes) const
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Asta")));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray fileBytes() const
    {
        QFile file(path());
        // Empty bytes when the file cannot be opened, so a missing file compares as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    IniDocument fileIni() const { return IniDocument::parse(fileBytes()).document; }
    QString stored(const char *name) const
    {
        return fileIni()
            .value(QStringLiteral("Server"), QString::fromLatin1(name))
            .value_or(QStringLiteral("<none>"));
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SettingsStoreTest, FirstStartGivesDefaultsAndTheFirstWriteStoresAllValues)
{
    ServerSettingsStore store(path());
    QStringList problems;
    // The given address is used only because no file gives one.
    const ServerSettings s = store.read(QStringLiteral("192.168.1.5"), &problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_FALSE(s.autoStart);
    EXPECT_TRUE(s.logging);
    EXPECT_EQ(s.ipAddress, QStringLiteral("192.168.1.5"));
    EXPECT_EQ(s.databaseSessions, 3);
    EXPECT_FALSE(s.showTrayIcon);
    EXPECT_FALSE(s.bindIp);
    EXPECT_EQ(s.connectionString, QStringLiteral("Provider=SQLite;Data Source=QLBillboard.db"));

    QString error;
    ASSERT_TRUE(store.write(s, &error)) << error.toStdString();
    // Booleans are stored as 0 and 1.
    EXPECT_EQ(stored("AutoStart"), QStringLiteral("0"));
    EXPECT_EQ(stored("Logging"), QStringLiteral("1"));
    EXPECT_EQ(stored("IpAddress"), QStringLiteral("192.168.1.5"));
    EXPECT_EQ(stored("DatabaseSessions"), QStringLiteral("3"));
    EXPECT_EQ(stored("BindIP"), QStringLiteral("0"));
    EXPECT_EQ(stored("ShowTrayIcon"), QStringLiteral("0"));
    EXPECT_EQ(stored("ConnectionString"), QStringLiteral("Provider=SQLite;Data Source=QLBillboard.db"));
}

TEST_F(SettingsStoreTest, ValuesSurviveARestart)
{
    ServerSettings s;
    s.autoStart = true;
    s.logging = false;
    s.ipAddress = QStringLiteral("10.0.0.7");
    s.databaseSessions = 0;
    s.showTrayIcon = true;
    s.bindIp = true;
    // Quotes, spaces, non-Latin text and a second = inside the value all survive the round trip.
    s.connectionString = QStringLiteral("Provider=SQLite;Data Source='/srv/看板 数据/QLBillboard.db';x=a=b");
    ASSERT_TRUE(ServerSettingsStore(path()).write(s));
    EXPECT_EQ(ServerSettingsStore(path()).read(QStringLiteral("1.2.3.4")), s);
}

TEST_F(SettingsStoreTest, NonsenseValuesGiveTheirDefaultsAndAreReported)
{
    // Section and key names match whatever their case, so [server] and autostart are read.
    putFile("[server]\nautostart = yes\nLogging=2\nDatabaseSessions=abc\nShowTrayIcon=-1\nBindIP=\n");
    QStringList problems;
    const ServerSettings s = ServerSettingsStore(path()).read({}, &problems);
    EXPECT_FALSE(s.autoStart); // "yes" is no integer
    EXPECT_TRUE(s.logging);    // any integer but 0 is true
    EXPECT_EQ(s.databaseSessions, 3);
    // -1 is an integer other than 0, so it reads as true and is not reported.
    EXPECT_TRUE(s.showTrayIcon);
    EXPECT_FALSE(s.bindIp);        // empty text is no integer
    EXPECT_EQ(problems.size(), 3); // autostart, DatabaseSessions, BindIP
}

TEST_F(SettingsStoreTest, AnUnusableFileGivesAllDefaultsAndALogLine)
{
    // Explicit lengths keep the NUL bytes; the third file is longer than IniDocument::kMaxBytes.
    const QByteArray cases[] = {
        QByteArray("[Server]\nAutoStart=1\n\0\n", 23), // binary
        QByteArray("\xff\xfe[\0S\0]\0\n\0", 10),       // UTF-16
        QByteArray("[Server]\nAutoStart=1\n") + QByteArray(IniDocument::kMaxBytes, ';'),
    };
    for (const QByteArray &bytes : cases) {
        putFile(bytes);
        QStringList problems;
        // Each bad file is rejected whole: its AutoStart=1 is ignored, and one problem naming the
        // file is reported.
        EXPECT_EQ(ServerSettingsStore(path()).read(QStringLiteral("ip"), &problems).autoStart, false);
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems.first().contains(path()));
    }
}

// A folder where the file should be cannot be read by anyone, root included.
TEST_F(SettingsStoreTest, AnUnreadableFileGivesDefaults)
{
    // A folder at the file's path makes the file unreadable to any user.
    QDir().mkpath(path());
    QStringList problems;
    EXPECT_FALSE(ServerSettingsStore(path()).read({}, &problems).autoStart);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().contains(QStringLiteral("cannot be read")))
        << problems.first().toStdString();
}

// Where the permission holds for this user: not root, nor a user with CAP_DAC_READ_SEARCH.
TEST_F(SettingsStoreTest, AFileWithoutReadPermissionGivesDefaults)
{
    putFile("[Server]\nAutoStart=1\n");
    QFile::setPermissions(path(), QFileDevice::WriteOwner);
    // If the file still opens, this user ignores the permission, and the test is skipped.
    if (QFile(path()).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "this user reads files without read permission (root or CAP_DAC_READ_SEARCH)";
    QStringList problems;
    EXPECT_FALSE(ServerSettingsStore(path()).read({}, &problems).autoStart);
    EXPECT_EQ(problems.size(), 1);
}

TEST_F(SettingsStoreTest, WriteKeepsOtherValuesAndUpdatesKeysWhateverTheirCase)
{
    putFile("; kept by hand\n[server]\nautostart=1\nPort=9000\n[Other]\nx=y\n");
    ServerSettings s;
    s.autoStart = false;
    ASSERT_TRUE(ServerSettingsStore(path()).write(s));
    const QByteArray bytes = fileBytes();
    // The lower-case key is overwritten in place, not added again, so autostart appears once in
    // any case.
    EXPECT_EQ(bytes.toLower().count("autostart"), 1) << bytes.constData();
    EXPECT_EQ(stored("AutoStart"), QStringLiteral("0"));
    EXPECT_EQ(stored("Port"), QStringLiteral("9000"));
    // Keys and sections that the store does not write are kept.
    EXPECT_EQ(fileIni().value(QStringLiteral("Other"), QStringLiteral("x")), QStringLiteral("y"));
}

TEST_F(SettingsStoreTest, AFailedWriteLeavesTheOldFileAndSaysWhy)
{
    putFile("[Server]\nAutoStart=1\n");
    ServerSettings s;
    // The newline in this value makes the write fail: the error names the key and the old bytes
    // stay.
    s.connectionString = QStringLiteral("Provider=SQLite;\nData Source=x");
    QString error;
    EXPECT_FALSE(ServerSettingsStore(path()).write(s, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("ConnectionString")));
    EXPECT_EQ(fileBytes(), QByteArray("[Server]\nAutoStart=1\n"));
}

TEST_F(SettingsStoreTest, AWriteToAFolderWithoutRightsLeavesTheOldFileAndSaysWhy)
{
    putFile("[Server]\nAutoStart=1\n");
    QFile::setPermissions(dir.filePath(QStringLiteral("Asta")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // When this user can still write there, the failure cannot be shown, so the write bit is given
    // back and the test is skipped.
    if (::access(QFile::encodeName(dir.filePath(QStringLiteral("Asta"))).constData(), W_OK) == 0) {
        QFile::setPermissions(dir.filePath(QStringLiteral("Asta")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "this user writes to folders without write permission (root or CAP_DAC_OVERRIDE)";
    }
    QString error;
    EXPECT_FALSE(ServerSettingsStore(path()).write(ServerSettings{}, &error));
    EXPECT_TRUE(error.contains(path())) << error.toStdString();
    EXPECT_EQ(fileBytes(), QByteArray("[Server]\nAutoStart=1\n"));
    // Restored so the temporary folder can be removed.
    QFile::setPermissions(dir.filePath(QStringLiteral("Asta")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(SettingsStoreTest, ResetWritesTheStartValuesAndLeavesBindAndConnection)
{
    ServerSettings s;
    s.autoStart = true;
    s.bindIp = true;
    s.connectionString = QStringLiteral("Provider=SQLite;Data Source=other.db");
    ASSERT_TRUE(ServerSettingsStore(path()).write(s));
    // reset writes the fixed start values listed below and keeps BindIP and ConnectionString from
    // the earlier write.
    ASSERT_TRUE(ServerSettingsStore(path()).reset());

    const std::pair<const char *, const char *> expected[] = {
        {"AutoStart", "0"},
        {"Logging", "0"},
        {"Compression", "0"},
        {"Port", "9000"},
        {"IpAddress", "127.0.0.1"},
        {"DatabaseSessions", "3"},
        {"RemoteControl", "0"},
        {"RemotePort", "0"},
        {"Encryption", "0"},
        {"DESKey", ""},
        {"ShowTrayIcon", "1"},
        {"BindIP", "1"},
        {"ConnectionString", "Provider=SQLite;Data Source=other.db"},
    };
    for (const auto &[name, value] : expected)
        EXPECT_EQ(stored(name), QString::fromLatin1(value)) << name;

    // After reset, the file's address wins over the default passed to read.
    const ServerSettings after = ServerSettingsStore(path()).read(QStringLiteral("9.9.9.9"));
    EXPECT_FALSE(after.logging);
    EXPECT_EQ(after.ipAddress, QStringLiteral("127.0.0.1"));
}

TEST_F(SettingsStoreTest, TheEnvironmentPointsTheStoreElsewhere)
{
    // The environment variable replaces the default path entirely.
    qputenv("QLKB_SERVER_SETTINGS", path().toLocal8Bit());
    EXPECT_EQ(ServerSettingsStore::defaultFilePath(QStringLiteral("QLKBServer")), path());
    qunsetenv("QLKB_SERVER_SETTINGS");
    // With the variable unset, the path falls back to the per-application default.
    EXPECT_TRUE(ServerSettingsStore::defaultFilePath(QStringLiteral("QLKBServer"))
                    .endsWith(QStringLiteral("/Asta/QLKBServer.ini")));
}

// The time limits are edited in the file only: read from it, never written over by the window's writes.
TEST_F(SettingsStoreTest, TimeLimitsComeFromTheFileAndStayThroughWrites)
{
    putFile("[Server]\nStatementTimeLimit=5\nIdleTransactionLimit=0\n");
    ServerSettingsStore store(path());
    ServerSettings s = store.read({});
    EXPECT_EQ(s.statementTimeLimit, 5);
    EXPECT_EQ(s.idleTransactionLimit, 0); // none

    s.autoStart = true;
    // A write of other changes keeps the limits that came from the file.
    ASSERT_TRUE(store.write(s));
    EXPECT_EQ(stored("StatementTimeLimit"), QStringLiteral("5"));
    EXPECT_EQ(stored("IdleTransactionLimit"), QStringLiteral("0"));
}

TEST_F(SettingsStoreTest, TimeLimitsOutOfRangeGiveTheirDefaultsAndAreReported)
{
    const struct
    {
        const char *value;
        bool reported;
    } cases[] = {
        {"", false},       // absent: the default without a word
        {"-1", true},      // below 0
        {"604801", true},  // above a week
        {"2147483", true}, // would not fit in milliseconds
        {"30s", true},     // no integer
        {"604800", false}, // a week is the longest
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Both limits get the same value; the empty case writes only the section header, so
        // neither key is present.
        putFile(*c.value ? QByteArray("[Server]\nStatementTimeLimit=") + c.value +
                               "\nIdleTransactionLimit=" + c.value + "\n"
                         : QByteArray("[Server]\n"));
        QStringList problems;
        const ServerSettings s = ServerSettingsStore(path()).read({}, &problems);
        // 604800 seconds, 7 × 24 × 3600, is the only value in the table that is kept; every other
        // case falls back to 30 and 60.
        const bool longest = QByteArray(c.value) == "604800";
        EXPECT_EQ(s.statementTimeLimit, longest ? 604800 : 30);
        EXPECT_EQ(s.idleTransactionLimit, longest ? 604800 : 60);
        // Each rejected value is reported once per key, giving 2 problems.
        EXPECT_EQ(problems.size(), c.reported ? 2 : 0) << problems.join(u'\n').toStdString();
    }
}
