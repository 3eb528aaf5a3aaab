#pragma once
// The board command 编辑: stops the rotation, opens a new order editor for the identified user and waits
// for it to close; then the board shows page 1 of the orders, counted again, and the rotation runs again
// if it ran before the editor opened (a rotation paused with 翻屏/刷新 stays paused). The administrator's
// editor carries the bulk commands on its context menu. Thread: UI thread.

#include "board_core/board_settings.h"
#include "board_core/identity.h"
#include "board_ui/order_editor_window.h"
#include "net/board_session.h"

#include <QObject>

namespace qlkb::board {

class BoardWindow;
namespace screens {
class ScreenController;
}

// The editor's options from the board's settings.
EditorOptions editorOptions(const BoardSettings &settings);

class EditorCommands : public QObject
{
    Q_OBJECT
public:
    EditorCommands(net::BoardSession &session, BoardWindow &window, const Identity &identity,
                   screens::ScreenController &controller, QObject *parent = nullptr);

    // The settings file the editor's options are read from (QLBillboard.ini of the program folder by
    // default).
    void setSettingsFile(const QString &path) { m_settingsFile = path; }

    void openEditor();

signals:
    // A new editor has read its orders and is about to show modally: the editor's commands attach here.
    void editorOpened(qlkb::board::OrderEditorWindow &editor);

private:
    net::BoardSession &m_session;
    BoardWindow &m_window;
    const Identity &m_identity;
    screens::ScreenController &m_controller;
    QString m_settingsFile;
};

} // namespace qlkb::board
