#pragma once

#include <QString>

namespace qlkb::server {

// The server runs as this system user, never as root: a client's SQL then cannot reach what root may
// write. The operator makes the user and gives it the database folder (the installer says how).
inline constexpr char kServiceUser[] = "qlkb";
// Open files allowed to the service: one per connected board, plus the database and log files.
inline constexpr int kServiceFileLimit = 65536;

// The systemd unit that runs the server headless (switch -service) as kServiceUser in the folder that holds
// the board database, reading the settings file that the desktop mode of whoever installs it writes (the
// service user has no settings of its own). Empty when a path holds a line break or another control
// character (no unit can name it).
QString serviceUnitText(const QString &serviceName, const QString &programPath, const QString &workingFolder,
                        const QString &settingsFile);

// Writes and removes <folder>/<service>.service for the INSTALL and UNINSTALL switches.
class ServiceInstaller
{
public:
    struct Outcome
    {
        bool ok = false;
        QString message; // for the operator, success or failure alike
    };

    // `unitFolder` empty: $QLKB_SYSTEMD_UNIT_DIR when set, else /etc/systemd/system.
    explicit ServiceInstaller(QString serviceName, QString unitFolder = {});

    QString unitPath() const;
    Outcome install(const QString &programPath, const QString &workingFolder) const;
    Outcome uninstall() const;

private:
    QString m_serviceName;
    QString m_unitFolder;
};

} // namespace qlkb::server
