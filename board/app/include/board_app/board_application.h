#pragma once
// The board program: wires the session, the connection, the screens and the board window, and runs the
// start-up in its order. Thread: UI thread.

#include "board_app/data_watch.h"
#include "board_app/editor_commands.h"
#include "board_app/help_commands.h"
#include "board_app/identity_commands.h"
#include "board_app/layout_commands.h"
#include "board_app/settings_commands.h"
#include "board_core/board_connection.h"
#include "board_core/board_settings.h"
#include "board_core/element_font.h"
#include "board_screens/screen_controller.h"
#include "board_screens/session_data_source.h"
#include "board_ui/board_window.h"
#include "log/file_log.h"
#include "log/message_handler.h"
#include "net/board_session.h"
#include "settings/ini_file.h"

#include <QAction>
#include <QObject>
#include <QTimer>
#include <memory>

namespace qlkb::board {

class LoginDialog;

class BoardApplication : public QObject
{
    Q_OBJECT
public:
    // `serverAddress` (may be empty) is put into the connection dialog and tried at once.
    explicit BoardApplication(QString serverAddress = {}, QObject *parent = nullptr);
    ~BoardApplication() override;

    // The start-up up to the shown board. False when the program is to end at once (退出, too many
    // failed attempts, or a bad QLKB_SERVER_PORT, told on stderr); the caller then leaves with exitCode()
    // without running the event loop.
    bool start();
    int exitCode() const { return m_exitCode; }

    BoardWindow &window() { return m_window; }
    BoardConnection &connection() { return m_connection; }
    screens::ScreenController &controller() { return m_controller; }
    LoginDialog *loginDialog() const { return m_login.get(); }
    IdentityCommands &identityCommands() { return m_identityCommands; }
    SettingsCommands &settingsCommands() { return m_settingsCommands; }
    LayoutCommands &layoutCommands() { return m_layoutCommands; }
    EditorCommands &editorCommands() { return m_editorCommands; }
    // The board's log (board_log.h) while the application lives: stderr, and QLBillboard.log in the
    // program folder unless another file is set before start().
    log::FileLog &log() { return m_log; }
    // 跑马灯消息: asks for the new text; OK sends it to the server, whose broadcast then changes the
    // marquee of every board, this one included.
    void sendMarqueeText();
    const QString &programFolder() const { return m_folder; }
    // The folder of QLBillboard.ini, grid.ini and the pictures, ending with "/"; the program's own folder
    // unless set before start().
    void setProgramFolder(const QString &folder) { m_folder = folder; }
    int targetMonitor() const { return m_targetMonitor; }
    bool settingsLoaded() const { return m_ini != nullptr; }

private:
    void loadSettings();
    void showClock();
    void loadMarqueeText();
    void showMarqueeText(const QString &text);
    // Shows a hidden marquee with its stored font, size and scrolling before the new text arrives.
    void showHiddenMarquee();
    void editFont(QWidget *element);
    void editTotalsFont(const QString &section);
    void showTotalsFonts();
    // Writes the element's font section; a failure is shown, the element keeps the new font.
    void saveFont(const QString &section, const ElementFont &font);
    void showVerifiedUser();
    void placeOnMonitor();
    void bindSwitchMonitorKey(const QString &shortcutText);

    net::BoardSession m_session;
    BoardConnection m_connection;
    screens::SessionDataSource m_source;
    screens::ScreenController m_controller;
    BoardWindow m_window;
    log::FileLog m_log;
    log::Route m_logRoute;
    DataWatch m_dataWatch;
    IdentityCommands m_identityCommands;
    EditorCommands m_editorCommands;
    HelpCommands m_helpCommands;
    SettingsCommands m_settingsCommands;
    LayoutCommands m_layoutCommands;
    std::unique_ptr<LoginDialog> m_login;
    std::unique_ptr<settings::IniFile> m_ini;
    QString m_folder;
    QString m_serverAddress;
    QString m_clockFormat;
    QTimer m_clockTimer; // the clock of title4
    ElementFont m_totalOrderFont;
    ElementFont m_totalQualifyFont;
    int m_exitCode = 0;
    int m_switchMethod = 1;
    int m_targetMonitor = 1; // the second monitor; the SwitchMonitor hot key alternates it with the first
    QAction *m_switchMonitor = nullptr;
};

} // namespace qlkb::board
