#include "board_app/settings_commands.h"

#include "board_ui/board_window.h"
#include "board_ui/settings_dialog.h"

#include <QAction>
#include <QMessageBox>

namespace qlkb::board {

SettingsCommands::SettingsCommands(BoardWindow &window, net::BoardSession &session, const Identity &identity,
                                   std::function<void()> reload, QObject *parent)
    : QObject(parent), m_window(window), m_session(session), m_identity(identity), m_reload(std::move(reload))
{
    connect(&window.command(BoardCommand::Settings), &QAction::triggered, this,
            &SettingsCommands::openSettings);
    connect(&m_launcher, &BackdropLauncher::finished, this, [this](bool written) { finish(written); });
    // The reload after the dialog would throw away the positions adjust mode has not written yet: the
    // command waits until adjust mode ends.
    connect(&window.command(BoardCommand::Adjust), &QAction::toggled, this, [this] { offerCommand(); });
}

void SettingsCommands::setSettingsFile(settings::IniFile *ini, const QString &folder)
{
    m_ini = ini;
    m_folder = folder;
}

void SettingsCommands::openSettings()
{
    // A second use while the renderer of the first still runs waits for that run's reload.
    if (!m_ini || m_launcher.running() || m_window.adjusting())
        return;
    QAction &rotate = m_window.command(BoardCommand::Rotate);
    m_rotationWasOn = rotate.isChecked();
    rotate.setChecked(false);

    bool accepted = false;
    bool rebuild = false;
    {
        SettingsDialog dialog(*m_ini, m_window, m_session,
                              m_identity.identified() ? m_identity.currentUserName() : QString(), &m_window);
        if (m_error)
            dialog.setErrorSink(m_error);
        dialog.loadFields();
        emit dialogOpened(&dialog);
        accepted = dialog.exec() == QDialog::Accepted;
        rebuild = dialog.rebuildBackground();
    }
    if (!accepted) {
        // Cancel has put the board back as it was and the file is as it was: nothing to reload.
        m_window.command(BoardCommand::Rotate).setChecked(m_rotationWasOn);
        emit settingsKept();
        return;
    }
    if (!rebuild) {
        finish(false);
        return;
    }
    m_window.command(BoardCommand::Settings).setEnabled(false);
    m_launcher.start(backdropProgram(m_folder));
}

void SettingsCommands::offerCommand()
{
    m_window.command(BoardCommand::Settings).setEnabled(!m_launcher.running() && !m_window.adjusting());
}

void SettingsCommands::finish(bool backgroundRebuilt)
{
    m_reload();
    m_window.command(BoardCommand::Rotate).setChecked(m_rotationWasOn);
    offerCommand();
    emit settingsApplied(backgroundRebuilt);
}

} // namespace qlkb::board
