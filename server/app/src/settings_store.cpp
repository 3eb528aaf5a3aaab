/*
 * Reads and writes the server's settings as keys of the "Server" section in an INI file. read is
 * lenient: a missing file, an unreadable file or a bad value falls back to defaults and adds a
 * line to problems instead of failing. write and reset each pass a fixed list of key/value pairs
 * to store, which writes them inside one committed IniFile batch. defaultFilePath picks the file:
 * QLKB_SERVER_SETTINGS first, then the system-wide path if it can be written, else the user's
 * config folder.
 */
#include "server_app/settings_store.h"

#include "settings/ini_document.h"
#include "settings/ini_file.h"
#include "settings/ini_values.h"

#include "server_core/board_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QStandardPaths>

#include <span>
#include <utility>

namespace qlkb::server {

using settings::IniDocument;

namespace {

const QString section = QStringLiteral("Server");

// The file's text; a missing file is an empty store, anything unusable is reported and empty too.
IniDocument load(const QString &path, QStringList *problems)
{
    auto report = [&](const QString &why) {
        if (problems)
            problems->append(QStringLiteral("Settings file %1 %2; defaults used").arg(path, why));
        return IniDocument();
    };
    QFile file(path);
    // A missing file produces no report, and all defaults apply.
    if (!file.exists())
        return {};
    if (file.size() > IniDocument::kMaxBytes)
        return report(QStringLiteral("is larger than %1 bytes").arg(IniDocument::kMaxBytes));
    if (!file.open(QIODevice::ReadOnly))
        return report(QStringLiteral("cannot be read: ") + file.errorString());
    // The read is capped at one byte past the limit, however large the file has become since the
    // size check.
    auto parsed = IniDocument::parse(file.read(IniDocument::kMaxBytes + 1));
    if (!parsed.error.isEmpty())
        return report(parsed.error);
    // Undecodable lines do not discard the document. They are counted in a report, and the
    // remaining lines are used.
    if (parsed.undecodableLines > 0 && problems)
        problems->append(QStringLiteral("Settings file %1 has %2 lines that are not text; they are ignored")
                             .arg(path)
                             .arg(parsed.undecodableLines));
    return std::move(parsed.document);
}

class Reader
{
public:
    Reader(const IniDocument &ini, QStringList *problems) : m_ini(ini), m_problems(problems) {}

    int integer(const QString &name, int fallback) const
    {
        const auto text = m_ini.value(section, name);
        // An absent key gives the fallback silently. Only a present but unparsable value is
        // reported.
        if (!text)
            return fallback;
        if (const auto value = settings::parseIniInteger(*text))
            return *value;
        if (m_problems)
            m_problems->append(QStringLiteral("Setting %1 is no number; %2 used").arg(name).arg(fallback));
        return fallback;
    }
    // A time limit in seconds: 0..kLongestTimeLimitSeconds.
    int seconds(const QString &name, int fallback) const
    {
        // A non-number already fell back inside integer. A number outside the range is reported
        // here and replaced, so a value above kLongestTimeLimitSeconds yields the fallback.
        const int value = integer(name, fallback);
        if (value >= 0 && value <= kLongestTimeLimitSeconds)
            return value;
        if (m_problems)
            m_problems->append(QStringLiteral("Setting %1 is not within 0..%2 seconds; %3 used")
                                   .arg(name)
                                   .arg(kLongestTimeLimitSeconds)
                                   .arg(fallback));
        return fallback;
    }
    // Any nonzero number reads as true, so "2" is true. A non-number gives the fallback and a
    // report.
    bool boolean(const QString &name, bool fallback) const { return integer(name, fallback ? 1 : 0) != 0; }
    QString text(const QString &name, const QString &fallback) const
    {
        // Text values are taken as stored, with no report.
        return m_ini.value(section, name).value_or(fallback);
    }

private:
    const IniDocument &m_ini;
    QStringList *m_problems;
};

// One value of section "Server" as it is written.
struct StoredValue
{
    const char *key;
    QString value;
};

// Writes the values as one replacement of the file.
bool store(const QString &path, std::span<const StoredValue> values, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Settings file %1 cannot be written: %2").arg(path, why);
        return false;
    };
    // Every value is checked before anything is written, so one line break leaves the file
    // untouched.
    for (const StoredValue &stored : values)
        if (stored.value.contains(u'\n') || stored.value.contains(u'\r'))
            return fail(QStringLiteral("the value %1 holds a line break").arg(QLatin1StringView(stored.key)));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot create its folder"));
    // IniFile failures arrive as exceptions and become the error text. All keys go through one
    // batch, committed after the last.
    try {
        settings::IniFile file(path);
        settings::IniFile::Batch batch(file);
        for (const StoredValue &stored : values)
            file.writeString(section, QString::fromLatin1(stored.key), stored.value);
        batch.commit();
    } catch (const std::exception &e) {
        return fail(QString::fromStdString(e.what()));
    }
    return true;
}

QString flag(bool value)
{
    return settings::formatIniBool(value);
}

bool canWriteTo(const QString &path)
{
    const QFileInfo file(path);
    if (file.exists())
        return file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
    // The nearest existing folder decides whether the file can be made.
    QDir dir = file.absoluteDir();
    // The loop climbs until a folder exists, and cdUp stops it at the root. For
    // /etc/xdg/Asta/x.ini with no Asta folder, /etc/xdg decides.
    while (!dir.exists() && dir.cdUp()) {
    }
    return QFileInfo(dir.absolutePath()).isWritable();
}

} // namespace

ServerSettingsStore::ServerSettingsStore(QString filePath) : m_path(std::move(filePath)) {}

QString ServerSettingsStore::defaultFilePath(const QString &serviceName)
{
    const QString overridden = qEnvironmentVariable("QLKB_SERVER_SETTINGS");
    if (!overridden.isEmpty())
        return overridden;
    // For a service named "qlkbserver", this gives "/etc/xdg/Asta/qlkbserver.ini" when that can be
    // written.
    const QString fileName = QStringLiteral("Asta/%1.ini").arg(serviceName);
    const QString system = QStringLiteral("/etc/xdg/") + fileName;
    if (canWriteTo(system))
        return system;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(fileName);
}

ServerSettings ServerSettingsStore::read(const QString &localAddress, QStringList *problems) const
{
    const IniDocument ini = load(m_path, problems);
    const Reader reader(ini, problems);
    // The defaults are those of a default-constructed ServerSettings.
    const ServerSettings defaults;
    ServerSettings settings;
    settings.autoStart = reader.boolean(QStringLiteral("AutoStart"), defaults.autoStart);
    settings.logging = reader.boolean(QStringLiteral("Logging"), defaults.logging);
    // IpAddress falls back to the caller's address, not to a stored default.
    settings.ipAddress = reader.text(QStringLiteral("IpAddress"), localAddress);
    settings.databaseSessions = reader.integer(QStringLiteral("DatabaseSessions"), defaults.databaseSessions);
    settings.showTrayIcon = reader.boolean(QStringLiteral("ShowTrayIcon"), defaults.showTrayIcon);
    settings.bindIp = reader.boolean(QStringLiteral("BindIP"), defaults.bindIp);
    settings.connectionString = reader.text(QStringLiteral("ConnectionString"), defaults.connectionString);
    settings.statementTimeLimit =
        reader.seconds(QStringLiteral("StatementTimeLimit"), defaults.statementTimeLimit);
    settings.idleTransactionLimit =
        reader.seconds(QStringLiteral("IdleTransactionLimit"), defaults.idleTransactionLimit);
    return settings;
}

bool ServerSettingsStore::write(const ServerSettings &settings, QString *error) const
{
    // write stores these seven keys. The two time limits are read but are not among them.
    const StoredValue values[] = {
        {.key = "AutoStart", .value = flag(settings.autoStart)},
        {.key = "Logging", .value = flag(settings.logging)},
        {.key = "IpAddress", .value = settings.ipAddress},
        {.key = "DatabaseSessions", .value = QString::number(settings.databaseSessions)},
        {.key = "BindIP", .value = flag(settings.bindIp)},
        {.key = "ShowTrayIcon", .value = flag(settings.showTrayIcon)},
        {.key = "ConnectionString", .value = settings.connectionString},
    };
    return store(m_path, values, error);
}

bool ServerSettingsStore::reset(QString *error) const
{
    // reset writes eleven fixed values, some under keys read never looks at, such as Port and
    // Compression. ConnectionString, BindIP and the time limits are not among them.
    const StoredValue values[] = {
        {.key = "AutoStart", .value = flag(false)},
        {.key = "Logging", .value = flag(false)},
        {.key = "Compression", .value = flag(false)},
        {.key = "Port", .value = QStringLiteral("9000")},
        {.key = "IpAddress", .value = QStringLiteral("127.0.0.1")},
        {.key = "DatabaseSessions", .value = QStringLiteral("3")},
        {.key = "RemoteControl", .value = flag(false)},
        {.key = "RemotePort", .value = QStringLiteral("0")},
        {.key = "Encryption", .value = flag(false)},
        {.key = "DESKey", .value = QString()},
        {.key = "ShowTrayIcon", .value = flag(true)},
    };
    return store(m_path, values, error);
}

QString localIpAddress()
{
    const auto addresses = QNetworkInterface::allAddresses();
    // The first non-loopback IPv4 address in interface order wins. With none, the loopback address
    // is returned.
    for (const QHostAddress &address : addresses)
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    return QStringLiteral("127.0.0.1");
}

} // namespace qlkb::server
