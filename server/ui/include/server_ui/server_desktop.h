#pragma once

#include "server_app/server_control.h"
#include "server_app/settings_store.h"
#include "server_app/user_lists.h"

#include <QObject>
#include <QSystemTrayIcon>

class QMenu;

namespace qlkb::server {

class ControlWindow;

// The data server in desktop mode: the control window, the tray icon and its menu, the settings
// store and the start/stop control around the serving engine. Without a tray icon the window is shown
// at start and its close button minimises it, so the server stays reachable. Main thread only.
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

    // ClearReg reset when asked, settings into the window, the tray icon (the window itself where the
    // desktop has no tray), then the automatic start. False when that start failed: `error` says why.
    bool start(bool clearSettings, QString *error);

    ControlWindow *window() const { return window_; }
    UserListManager *userLists() { return &userLists_; }
    ServerController *controller() { return &controller_; }
    QMenu *menu() const { return menu_; }
    bool hasTrayIcon() const { return tray_ != nullptr; }

public slots:
    // A line for the log window, whatever the request-logging switch says.
    void log(const QString &line);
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
    bool ask(const QString &question);
    void editConnection();

    ServerEngine &engine_;
    ServerSettingsStore store_;
    ServerSettings settings_;
    ServerController controller_;
    UserListManager userLists_;
    ServerController::Ask ask_;
    ServerController::ChooseConnection choose_;
    ControlWindow *window_ = nullptr;
    QMenu *menu_ = nullptr;
    QSystemTrayIcon *tray_ = nullptr;
    bool placed_ = false; // centred on the screen at its first showing
};

} // namespace qlkb::server
