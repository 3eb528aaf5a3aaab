#pragma once

#include <QString>
#include <QStringList>

namespace qlkb::server {

// The connection string used when none is stored: the board database in the working folder.
inline constexpr auto kDefaultConnectionString = "Provider=SQLite;Data Source=QLBillboard.db";

// The values of section "Server" that the control window edits.
struct ServerSettings
{
    bool autoStart = false;
    bool logging = true;
    QString ipAddress;        // shown only; the server listens on every interface
    int databaseSessions = 3; // 0: one session per client
    bool showTrayIcon = false;
    bool bindIp = false;
    QString connectionString = QString::fromLatin1(kDefaultConnectionString);
    // In seconds, 0 for none (read only: edited in the file). The longest a client statement may run,
    // and the longest a client's open transaction may wait for its next request before it is rolled
    // back and the client disconnected.
    int statementTimeLimit = 30;
    int idleTransactionLimit = 60;

    bool operator==(const ServerSettings &) const = default;
};

// The server's settings file, section "Server". Every value is text: booleans "1"/"0" (read as an
// integer, true when not 0), integers in decimal. A missing file, section or value, text that is no
// integer in a numeric value, or a time limit outside 0..kLongestTimeLimitSeconds, gives the default; an
// unreadable or nonsense file gives all defaults, and every such case is reported in `problems` for the log.
// Each read opens the file, each write replaces it at once (temporary file, then rename). Not thread-safe;
// used from the main thread.
class ServerSettingsStore
{
public:
    explicit ServerSettingsStore(QString filePath);

    // Where the settings of `serviceName` live: $QLKB_SERVER_SETTINGS when set, otherwise
    // /etc/xdg/Asta/<service>.ini when that can be written, otherwise <user config>/Asta/<service>.ini.
    static QString defaultFilePath(const QString &serviceName);

    QString filePath() const { return m_path; }

    // `localAddress` is the default of IpAddress.
    ServerSettings read(const QString &localAddress, QStringList *problems = nullptr) const;
    // Writes AutoStart, Logging, IpAddress, DatabaseSessions, BindIP, ShowTrayIcon and ConnectionString;
    // other values of the file stay. False with a reason in `error` when the file cannot be written.
    bool write(const ServerSettings &settings, QString *error = nullptr) const;
    // The ClearReg reset: fixed start values; BindIP and ConnectionString stay.
    bool reset(QString *error = nullptr) const;

private:
    QString m_path;
};

// The address shown in the IP field: the first IPv4 address of this machine that is not a loopback
// address, or 127.0.0.1 when there is none.
QString localIpAddress();

} // namespace qlkb::server
