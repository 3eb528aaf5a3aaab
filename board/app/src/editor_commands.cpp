/*
 * Opens the order editor from the board window's Edit command and turns the board settings into
 * the editor's options. Opening pauses the screen rotation, reads the settings file fresh, runs
 * the editor modally and, for an administrator, attaches the bulk commands through hooks that
 * reach the editor and the screen controller. After the editor closes, the controller restarts
 * with its own settings, and rotation is switched off again if it was off before.
 */
#include "board_app/editor_commands.h"
#include "board_app/order_bulk_commands.h"

#include "board_core/element_font.h"
#include "board_paint/color.h"
#include "board_screens/row_colouring.h"
#include "board_screens/screen_controller.h"
#include "board_ui/board_window.h"
#include "settings/ini_file.h"

#include <QAction>

#include <optional>

namespace qlkb::board {

EditorOptions editorOptions(const BoardSettings &settings)
{
    EditorOptions options;
    options.showOnlyShown = settings.editorShowOnlyShown;
    options.autoHeight = settings.editorAutoHeight;
    options.evenColour = paint::boardColor(settings.evenColor);
    const QStringList &conditions = screens::conditionFields();
    // conditionField is an index into conditionFields(); a negative or too large value leaves the
    // option at its default.
    if (settings.conditionField >= 0 && settings.conditionField < conditions.size())
        options.conditionField = conditions[settings.conditionField];
    return options;
}

EditorCommands::EditorCommands(net::BoardSession &session, BoardWindow &window, const Identity &identity,
                               screens::ScreenController &controller, QObject *parent)
    : QObject(parent), m_session(session), m_window(window), m_identity(identity), m_controller(controller)
{
    connect(&window.command(BoardCommand::Edit), &QAction::triggered, this, &EditorCommands::openEditor);
}

void EditorCommands::openEditor()
{
    // The rotation state is read before pausing so that it can be put back once the editor closes.
    const bool rotating = m_controller.isRunning();
    m_controller.setRunning(false);
    // A set m_settingsFile takes the place of QLBillboard.ini in the program folder.
    const QString file =
        m_settingsFile.isEmpty() ? programFolder() + QStringLiteral("QLBillboard.ini") : m_settingsFile;
    const EditorOptions options = editorOptions(loadBoardSettings(settings::IniFile(file)));
    {
        OrderEditorWindow editor(m_session, EditorRights::of(m_identity), m_identity.currentUserName(),
                                 options, &m_window);
        editor.setWindowState(Qt::WindowMaximized);
        editor.load();
        // The administrator's context menu: export, bulk deletes, import, emptying the pictures.
        std::optional<OrderBulkCommands> bulk;
        if (m_identity.isAdministrator()) {
            bulk.emplace(&editor, m_session,
                         OrderBulkCommands::Hooks{[&editor] { return editor.displayedGrid(); },
                                                  [&editor] { editor.reloadRows(); },
                                                  [this] { m_controller.refreshOrders(); },
                                                  [this](bool on) { m_controller.setRunning(on); }});
            connect(&editor, &OrderEditorWindow::menuCommandTriggered, &*bulk, &OrderBulkCommands::run);
        }
        emit editorOpened(editor);
        editor.exec();
    }
    // After the restart the controller stays paused only if it was paused before the editor
    // opened.
    m_controller.restart(m_controller.settings());
    if (!rotating)
        m_controller.setRunning(false);
}

} // namespace qlkb::board
