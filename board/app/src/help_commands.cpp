/*
 * Serves the board window's Help and About commands. Help looks for the help file first in the
 * program's folder and then in the current directory, and hands it to the URL opener, which the
 * constructor sets to QDesktopServices. About shows the about dialog modally.
 */
#include "board_app/help_commands.h"

#include "board_ui/about_dialog.h"
#include "board_ui/board_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace qlkb::board {

QString helpFileName()
{
    return QStringLiteral("青岚生产看板帮助.chm");
}

QString findHelpFile()
{
    const QString inProgramFolder = QDir(QCoreApplication::applicationDirPath()).filePath(helpFileName());
    if (QFileInfo(inProgramFolder).isFile())
        return inProgramFolder;
    // This fallback path is returned whether or not the file exists there; openHelp checks it.
    return QDir::current().absoluteFilePath(helpFileName());
}

HelpCommands::HelpCommands(BoardWindow &window, QObject *parent)
    : QObject(parent), m_window(window),
      m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    connect(&window.command(BoardCommand::Help), &QAction::triggered, this, &HelpCommands::openHelp);
    connect(&window.command(BoardCommand::About), &QAction::triggered, this, &HelpCommands::showAbout);
}

void HelpCommands::openHelp()
{
    const QFileInfo file(findHelpFile());
    // The opener is called only for an existing file; a missing file or a refused open both fall
    // through to the warning.
    if (file.isFile() && m_openUrl(QUrl::fromLocalFile(file.absoluteFilePath())))
        return;
    // A help file the desktop has no viewer for is reported too, rather than nothing happening.
    QMessageBox box(QMessageBox::Warning, QString(),
                    file.isFile() ? QStringLiteral("无法打开帮助文件!") : QStringLiteral("帮助文件不存在!"),
                    QMessageBox::Ok, &m_window);
    box.exec();
}

void HelpCommands::showAbout()
{
    AboutDialog dialog(&m_window);
    dialog.exec();
}

} // namespace qlkb::board
