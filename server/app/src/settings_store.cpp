#include "server_app/settings_store.h"

#include "server_app/ini_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>
#include <utility>

namespace qlkb::server {

namespace {

const QString section = QStringLiteral("Server");

// Loads the file; a missing file is an empty store, anything unreadable is reported and empty too.
IniText load(const QString &path, QStringList *problems)
{
    auto report = [&](const QString &why) {
        if (problems)
            problems->append(QStringLiteral("Settings file %1 %2; defaults used").arg(path, why));
    };
    QFile file(path);
    if (!file.exists())
        return *IniText::parse({}, nullptr);
    if (file.size() > IniText::maxBytes) {
        report(QStringLiteral("is larger than %1 bytes").arg(IniText::maxBytes));
        return *IniText::parse({}, nullptr);
    }
    if (!file.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("cannot be read: ") + file.errorString());
        return *IniText::parse({}, nullptr);
    }
    QString error;
    auto ini = IniText::parse(file.read(IniText::maxBytes + 1), &error);
    if (!ini) {
        report(error);
        return *IniText::parse({}, nullptr);
    }
    return std::move(*ini);
}

bool save(const QString &path, const IniText &ini, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Settings file %1 cannot be written: %2").arg(path, why);
        return false;
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot create its folder"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.write(ini.serialize());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

std::optional<int> integerValue(const IniText &ini, const QString &name)
{
    const auto text = ini.value(section, name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

class Reader
{
public:
    Reader(const IniText &ini, QStringList *problems) : ini_(ini), problems_(problems) {}

    int integer(const QString &name, int fallback) const
    {
        if (!ini_.value(section, name))
            return fallback;
        if (auto value = integerValue(ini_, name))
            return *value;
        if (problems_)
            problems_->append(QStringLiteral("Setting %1 is no number; %2 used").arg(name).arg(fallback));
        return fallback;
    }
    bool boolean(const QString &name, bool fallback) const { return integer(name, fallback ? 1 : 0) != 0; }
    QString text(const QString &name, const QString &fallback) const
    {
        return ini_.value(section, name).value_or(fallback);
    }

private:
    const IniText &ini_;
    QStringList *problems_;
};

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

bool canWriteTo(const QString &path)
{
    const QFileInfo file(path);
    if (file.exists())
        return file.isWritable();
    // The nearest existing folder decides whether the file can be made.
    QDir dir = file.absoluteDir();
    while (!dir.exists() && dir.cdUp()) {
    }
    return QFileInfo(dir.absolutePath()).isWritable();
}

} // namespace

ServerSettingsStore::ServerSettingsStore(QString filePath) : path_(std::move(filePath)) {}

QString ServerSettingsStore::defaultFilePath(const QString &serviceName)
{
    const QString overridden = qEnvironmentVariable("QLKB_SERVER_SETTINGS");
    if (!overridden.isEmpty())
        return overridden;
    const QString fileName = QStringLiteral("Asta/%1.ini").arg(serviceName);
    const QString system = QStringLiteral("/etc/xdg/") + fileName;
    if (canWriteTo(system))
        return system;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(fileName);
}

ServerSettings ServerSettingsStore::read(const QString &localAddress, QStringList *problems) const
{
    const IniText ini = load(path_, problems);
    const Reader reader(ini, problems);
    const ServerSettings defaults;
    ServerSettings settings;
    settings.autoStart = reader.boolean(QStringLiteral("AutoStart"), defaults.autoStart);
    settings.logging = reader.boolean(QStringLiteral("Logging"), defaults.logging);
    settings.ipAddress = reader.text(QStringLiteral("IpAddress"), localAddress);
    settings.databaseSessions = reader.integer(QStringLiteral("DatabaseSessions"), defaults.databaseSessions);
    settings.showTrayIcon = reader.boolean(QStringLiteral("ShowTrayIcon"), defaults.showTrayIcon);
    settings.bindIp = reader.boolean(QStringLiteral("BindIP"), defaults.bindIp);
    settings.connectionString = reader.text(QStringLiteral("ConnectionString"), defaults.connectionString);
    return settings;
}

bool ServerSettingsStore::write(const ServerSettings &settings, QString *error) const
{
    IniText ini = load(path_, nullptr);
    const std::pair<const char *, QString> values[] = {
        {"AutoStart", flag(settings.autoStart)},
        {"Logging", flag(settings.logging)},
        {"IpAddress", settings.ipAddress},
        {"DatabaseSessions", QString::number(settings.databaseSessions)},
        {"BindIP", flag(settings.bindIp)},
        {"ShowTrayIcon", flag(settings.showTrayIcon)},
        {"ConnectionString", settings.connectionString},
    };
    for (const auto &[name, value] : values) {
        if (!ini.setValue(section, QString::fromLatin1(name), value)) {
            if (error)
                *error = QStringLiteral("Setting %1 holds a line break and cannot be stored").arg(name);
            return false;
        }
    }
    return save(path_, ini, error);
}

bool ServerSettingsStore::reset(QString *error) const
{
    IniText ini = load(path_, nullptr);
    const std::pair<const char *, const char *> values[] = {
        {"AutoStart", "0"},        {"Logging", "0"},      {"Compression", "0"},  {"Port", "9000"},
        {"IpAddress", "127.0.0.1"}, {"DatabaseSessions", "3"}, {"RemoteControl", "0"}, {"RemotePort", "0"},
        {"Encryption", "0"},       {"DESKey", ""},        {"ShowTrayIcon", "1"},
    };
    for (const auto &[name, value] : values)
        ini.setValue(section, QString::fromLatin1(name), QString::fromLatin1(value));
    return save(path_, ini, error);
}

bool ServerSettingsStore::readShowTrayIcon(QStringList *problems) const
{
    const IniText ini = load(path_, problems);
    return Reader(ini, problems).boolean(QStringLiteral("ShowTrayIcon"), true);
}

QString localIpAddress()
{
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses)
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    return QStringLiteral("127.0.0.1");
}

} // namespace qlkb::server
