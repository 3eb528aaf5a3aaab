#pragma once

#include <QString>

namespace qlkb::server {

// The systemd unit that runs the server headless (switch -service) in the folder that holds the board
// database. Empty when a path holds a line break or another control character (no unit can name it).
QString serviceUnitText(const QString &serviceName, const QString &programPath, const QString &workingFolder);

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
