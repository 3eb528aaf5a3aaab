#pragma once

#include "server_app/server_control.h"
#include "server_app/settings_store.h"
#include "server_app/user_lists.h"

#include "log/message_handler.h"

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace qlkb::server {

class ControlWindow;

// The data server in desktop mode: the control window, the tray icon and its menu, the settings
// store and the start/stop control around the serving engine. Without a tray icon the window is shown
// at start and its close button minimises it, so the server stays reachable; a tray that appears later
// (a desktop panel started after the server) gets the icon within a second. While it lives, the server's
// log (lcServerLog, from any thread) is the window's log, handed to the main thread in the order it was
// logged. Main thread only.
class ServerDesktop : public QObject
{
    Q_OBJECT
public:
    static const QString exitQuestion;

    ServerDesktop(ServerEngine &engine, ServerSettingsStore store, QObject *parent = nullptr);
    ~ServerDesktop() override;

    // Questions to the operator (true for Yes); message boxes unless replaced (tests).
    void setAsk(ServerController::Ask ask);
    // The connection editor; the connection dialog unless replaced (tests).
    void setConnectionChooser(ServerController::ChooseConnection choose);
    // Whether the desktop offers a tray; QSystemTrayIcon::isSystemTrayAvailable unless replaced (tests).
    void setTrayAvailability(std::function<bool()> available);

    // ClearReg reset when asked, settings into the window, the tray icon (the window itself where the
    // desktop has no tray), then the automatic start. False when that start failed: `error` says why.
    bool start(bool clearSettings, QString *error);

    ControlWindow *window() const { return m_window; }
    UserListManager *userLists() { return &m_userLists; }
    ServerController *controller() { return &m_controller; }
    QMenu *menu() const { return m_menu; }
    QAction *closeAction() const { return m_closeAction; }
    QAction *propertiesAction() const { return m_propertiesAction; }
    bool hasTrayIcon() const { return m_tray != nullptr; }

public slots:
    // 属性: shows the window, or brings it to the front.
    void showWindow();
    // The tray icon's mouse actions. A (double) click shows the window; the right button opens the menu
    // at the mouse while the window is hidden and only brings a shown window to the front.
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    // 关闭: ends the program after the questions that connected clients call for.
    void closeFromMenu();
    void writeSettings();

signals:
    // The operator ended the program; the settings are written.
    void quitRequested();

private:
    void createMenu();
    bool ask(const QString &question);
    void editConnection();
    void addTrayIcon();

    ServerEngine &m_engine;
    ServerSettingsStore m_store;
    ServerSettings m_settings;
    ServerController m_controller;
    UserListManager m_userLists;
    ServerController::Ask m_ask;
    ServerController::ChooseConnection m_choose;
    ControlWindow *m_window = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_closeAction = nullptr;
    QAction *m_propertiesAction = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    std::function<bool()> m_trayAvailable = &QSystemTrayIcon::isSystemTrayAvailable;
    QTimer m_trayPoll;                      // looks for a tray while there is no icon
    bool m_placed = false;                  // centred on the screen at its first showing
    std::unique_ptr<log::Route> m_logRoute; // to m_window
};

} // namespace qlkb::server
