/*
 * Derives the service name from the program file and reads the command-line switches. Switch words
 * match without regard to case, led by '-', '/' or '\', so "/install" and "-INSTALL" both set
 * install.
 */
#include "server_app/startup.h"

#include <QFileInfo>

namespace qlkb::server {

QString serviceNameFromProgram(const QString &programPath)
{
    // Only the last suffix is dropped, so "qlkb.server.bin" gives "qlkb.server".
    return QFileInfo(programPath).completeBaseName();
}

namespace {

bool isSwitch(const QString &parameter, QLatin1StringView word)
{
    // The length must fit the word exactly, so "-installs" matches nothing.
    if (parameter.size() != word.size() + 1)
        return false;
    const QChar lead = parameter.front();
    if (lead != u'-' && lead != u'/' && lead != u'\\')
        return false;
    return QStringView(parameter).sliced(1).compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

StartupSwitches parseSwitches(const QStringList &arguments)
{
    StartupSwitches switches;
    for (const QString &parameter : arguments) {
        // ClearReg is found anywhere inside a parameter and before the length limit, so even a
        // long parameter containing it sets clearSettings.
        if (parameter.contains(QLatin1StringView("ClearReg"), Qt::CaseInsensitive))
            switches.clearSettings = true;
        if (parameter.size() > kMaxSwitchLength)
            continue;
        // Each parameter sets at most one of install, uninstall and service.
        if (isSwitch(parameter, QLatin1StringView("INSTALL")))
            switches.install = true;
        else if (isSwitch(parameter, QLatin1StringView("UNINSTALL")))
            switches.uninstall = true;
        else if (isSwitch(parameter, QLatin1StringView("service")))
            switches.service = true;
    }
    return switches;
}

} // namespace qlkb::server
