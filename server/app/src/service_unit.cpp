/*
 * Writes and removes the systemd unit file for the server. serviceUnitText fills a fixed template,
 * escaping each inserted value for the place it lands in. ServiceInstaller resolves the unit
 * folder once: the argument first, then QLKB_SYSTEMD_UNIT_DIR, then /etc/systemd/system. install
 * writes the unit as one file replacement, and uninstall deletes it together with its enable link.
 * Both return an Outcome of success plus a message telling the operator the next step.
 */
#include "server_app/service_unit.h"

#include "server_app/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace qlkb::server {

namespace {

bool hasControlCharacter(const QString &text)
{
    // C0 controls and DEL both count. A newline inside a value would end the setting's line and
    // begin another in the unit.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// systemd expands "%" specifiers in every setting, and "$" variables in command lines.
QString escapeSpecifiers(QString text)
{
    // For example, "50%" becomes "50%%", which systemd reads back as "50%".
    return text.replace(u'%', QLatin1StringView("%%"));
}

QString quoted(QString text)
{
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again. For example, a"b becomes "a\"b".
    text.replace(u'\\', QLatin1StringView("\\\\")).replace(u'"', QLatin1StringView("\\\""));
    return u'"' + escapeSpecifiers(text) + u'"';
}

QString quotedCommandWord(QString text)
{
    text.replace(u'\\', QLatin1StringView("\\\\")).replace(u'"', QLatin1StringView("\\\""));
    // This applies only to the command word, where systemd expands variables. For example,
    // /opt/$x/server becomes "/opt/$$x/server".
    text.replace(u'$', QLatin1StringView("$$"));
    return u'"' + escapeSpecifiers(text) + u'"';
}

} // namespace

QString serviceUnitText(const QString &serviceName, const QString &programPath, const QString &workingFolder,
                        const QString &settingsFile)
{
    // One control character in any input gives an empty text, which install reports as failure.
    if (hasControlCharacter(serviceName) || hasControlCharacter(programPath) ||
        hasControlCharacter(workingFolder) || hasControlCharacter(settingsFile))
        return {};
    // The multi-argument arg fills %1 to %6 in one pass, so a "%%" inside an inserted value is
    // never taken for a marker. %4 fills both User and Group. The Environment assignment is quoted
    // whole so a settings path with spaces stays one word.
    return QStringLiteral("[Unit]\n"
                          "Description=%1 board data server\n"
                          "After=network-online.target\n"
                          "Wants=network-online.target\n"
                          "\n"
                          "[Service]\n"
                          "Type=simple\n"
                          "User=%4\n"
                          "Group=%4\n"
                          "NoNewPrivileges=yes\n"
                          "LimitNOFILE=%5\n"
                          "Environment=%6\n"
                          "WorkingDirectory=%2\n"
                          "ExecStart=%3 -service\n"
                          "Restart=on-failure\n"
                          "RestartSec=3\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=multi-user.target\n")
        .arg(escapeSpecifiers(serviceName), escapeSpecifiers(workingFolder), quotedCommandWord(programPath),
             QLatin1StringView(kServiceUser), QString::number(kServiceFileLimit),
             quoted(QStringLiteral("QLKB_SERVER_SETTINGS=") + settingsFile));
}

ServiceInstaller::ServiceInstaller(QString serviceName, QString unitFolder)
    : m_serviceName(std::move(serviceName)), m_unitFolder(std::move(unitFolder))
{
    if (m_unitFolder.isEmpty())
        m_unitFolder = qEnvironmentVariable("QLKB_SYSTEMD_UNIT_DIR", QStringLiteral("/etc/systemd/system"));
}

QString ServiceInstaller::unitPath() const
{
    return QDir(m_unitFolder).filePath(m_serviceName + QLatin1StringView(".service"));
}

ServiceInstaller::Outcome ServiceInstaller::install(const QString &programPath,
                                                    const QString &workingFolder) const
{
    // The settings path is resolved in the installing process, so its QLKB_SERVER_SETTINGS and
    // permissions decide the file the service will use.
    const QString text = serviceUnitText(m_serviceName, QFileInfo(programPath).absoluteFilePath(),
                                         QDir(workingFolder).absolutePath(),
                                         ServerSettingsStore::defaultFilePath(m_serviceName));
    if (text.isEmpty())
        return {false, QStringLiteral("The service %1 was not installed: the program path or the working "
                                      "folder holds a control character.")
                           .arg(m_serviceName)};
    // Checking the folder first gives the run-as-root hint instead of a bare file error.
    if (!QFileInfo(m_unitFolder).isDir() || !QFileInfo(m_unitFolder).isWritable())
        return {false, QStringLiteral("The service %1 was not installed: writing to %2 needs administrator "
                                      "rights (run it as root).")
                           .arg(m_serviceName, m_unitFolder)};
    QSaveFile file(unitPath());
    // With the fallback off, commit only replaces the unit through a temporary file. An unwritable
    // folder fails instead of leaving a half-written unit.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return {false, QStringLiteral("The service %1 was not installed: %2: %3")
                           .arg(m_serviceName, unitPath(), file.errorString())};
    return {true,
            QStringLiteral("The service %1 was installed as %2. It runs as the user %3, who must own the "
                           "folder %4: useradd --system --user-group --no-create-home --shell "
                           "/usr/sbin/nologin %3; chown -R %3:%3 %4. Start it with: systemctl "
                           "daemon-reload && systemctl enable --now %1")
                .arg(m_serviceName, unitPath(), QLatin1StringView(kServiceUser),
                     QDir(workingFolder).absolutePath())};
}

ServiceInstaller::Outcome ServiceInstaller::uninstall() const
{
    QFile file(unitPath());
    // An absent unit is reported as a failure, and nothing is touched.
    if (!file.exists())
        return {false,
                QStringLiteral("The service %1 is not installed (no %2).").arg(m_serviceName, unitPath())};
    if (!QFileInfo(m_unitFolder).isWritable())
        return {false,
                QStringLiteral("The service %1 was not removed: removing %2 needs administrator rights "
                               "(run it as root).")
                    .arg(m_serviceName, unitPath())};
    if (!file.remove())
        return {false, QStringLiteral("The service %1 was not removed: %2: %3")
                           .arg(m_serviceName, unitPath(), file.errorString())};
    // The link that "systemctl enable" made would point at nothing now.
    QFile::remove(
        QDir(m_unitFolder).filePath(QStringLiteral("multi-user.target.wants/%1.service").arg(m_serviceName)));
    return {true,
            QStringLiteral("The service %1 was removed (%2). Run systemctl daemon-reload; a service that "
                           "still runs ends with: systemctl stop %1")
                .arg(m_serviceName, unitPath())};
}

} // namespace qlkb::server
