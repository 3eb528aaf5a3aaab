#pragma once
// The command 设置 of the board menu: pauses the rotation, shows the settings dialog and then brings the
// running board in line with the settings file. After OK, when the dialog touched what lies behind the
// order grid (grid rectangle, background colours or style) BoardBackdrop is run from the board's folder
// first, without blocking the board: it keeps painting and stays connected, and the reload comes when the
// renderer has ended, failed or been stopped at its time limit. Otherwise the reload comes at once. After
// Cancel the dialog has put its previews back and the file is unchanged: no renderer, no reload, nothing
// asked of the server. Either way the rotation ends in the state it had before the dialog (paused or
// running). The command is not offered while adjust mode is on. Thread: UI thread.

#include "board_core/backdrop_launcher.h"
#include "board_core/identity.h"
#include "net/board_session.h"

#include <QObject>
#include <functional>

namespace qlkb::settings {
class IniFile;
}

namespace qlkb::board {

class BoardWindow;
class SettingsDialog;

class SettingsCommands : public QObject
{
    Q_OBJECT
public:
    // `reload` applies the whole settings file to the board (the board's settings load).
    SettingsCommands(BoardWindow &window, net::BoardSession &session, const Identity &identity,
                     std::function<void()> reload, QObject *parent = nullptr);

    // The board's settings file and folder (with a trailing "/"); the command does nothing before.
    void setSettingsFile(settings::IniFile *ini, const QString &folder);
    // Where the dialog's errors go; message boxes by default (replaced in tests).
    void setErrorSink(std::function<void(const QString &)> sink) { m_error = std::move(sink); }

    BackdropLauncher &launcher() { return m_launcher; }

    void openSettings();

signals:
    // The dialog has been shown (tests act on it before it runs).
    void dialogOpened(qlkb::board::SettingsDialog *dialog);
    // The board has reloaded its settings after OK (and after the renderer, when it ran).
    void settingsApplied(bool backgroundRebuilt);
    // Cancel: the board shows what it showed before the dialog.
    void settingsKept();

private:
    void finish(bool backgroundRebuilt);
    // 设置 is offered while no renderer runs and adjust mode is off.
    void offerCommand();

    BoardWindow &m_window;
    net::BoardSession &m_session;
    const Identity &m_identity;
    std::function<void()> m_reload;
    std::function<void(const QString &)> m_error;
    settings::IniFile *m_ini = nullptr;
    QString m_folder;
    BackdropLauncher m_launcher;
    bool m_rotationWasOn = false;
};

} // namespace qlkb::board
