#pragma once
// The board program: wires the session, the connection, the screens and the board window, and runs the
// start-up in its order. Thread: UI thread.

#include "board/board_connection.h"
#include "board/board_settings.h"
#include "net/BoardSession.h"
#include "screens/ScreenController.h"
#include "screens/SessionDataSource.h"
#include "settings/ini_file.h"
#include "ui/board_window.h"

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

    // The start-up up to the shown board. False when the program is to end at once (退出, or too many
    // failed attempts); the caller then leaves without running the event loop.
    bool start();

    BoardWindow &window() { return m_window; }
    BoardConnection &connection() { return m_connection; }
    screens::ScreenController &controller() { return m_controller; }
    LoginDialog *loginDialog() const { return m_login.get(); }
    const QString &programFolder() const { return m_folder; }
    bool settingsLoaded() const { return m_ini != nullptr; }

private:
    void loadSettings();
    void showClock();
    void loadMarqueeText();
    void showMarqueeText(const QString &text);
    void editFont(QWidget *element);
    void showVerifiedUser();

    net::BoardSession m_session;
    BoardConnection m_connection;
    screens::SessionDataSource m_source;
    screens::ScreenController m_controller;
    BoardWindow m_window;
    std::unique_ptr<LoginDialog> m_login;
    std::unique_ptr<settings::IniFile> m_ini;
    QString m_folder;
    QString m_serverAddress;
    QString m_clockFormat;
    QTimer m_clockTimer; // the clock of title4
};

// The data server's port: QLKB_SERVER_PORT when set to a valid port, else 9009.
quint16 serverPortFromEnvironment();

} // namespace qlkb::board
