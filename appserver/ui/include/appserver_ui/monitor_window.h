#pragma once

#include "appserver_core/connection_events.h"
#include "appserver_ui/connection_map.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QListView;
class QMenu;
class QSystemTrayIcon;

namespace qlkb::appserver {

class ConnectionMonitor;

// The mobile data server's monitor window: the TCP connections and the sessions of the server, the close
// of a connection, the tray icon, and the end of the program after a confirmation. Closing or minimising
// it only hides it to the tray. UI thread, except where a member says "any thread".
//
// Wiring: give the server observer() (the server, or the program's main, keeps the shared pointer as long
// as the server may report) and give the window the server's ConnectionControl; show the window. Rows follow
// the server from the window's first showing or activation on. Connect quitRequested to the end of the
// program; before the server stops, call prepareForGracefulClose so the events of the shutdown are ignored.
class MonitorWindow : public QWidget
{
    Q_OBJECT
public:
    // The caption before the host's address is added.
    static const QString caption;
    static const QString closeQuestion;        // 关闭 while no connection is listed
    static const QString closeQuestionCaption; // its caption
    static const QString closeWarning;         // 关闭 while connections are listed
    static const QString closeWarningCaption;  // its caption

    // A question with Yes and No; true for Yes.
    using Confirm = std::function<bool(const QString &text, const QString &title)>;

    // The caption ends with " - " and the host's first IPv4 address (localHostAddress()).
    explicit MonitorWindow(QWidget *parent = nullptr);
    // As above with the address given.
    explicit MonitorWindow(const QString &hostAddress, QWidget *parent = nullptr);
    ~MonitorWindow() override;

    // What the server reports to (a ConnectionObserver), and what the request throttle closes a session's
    // connection through (ConnectionMap::forceConnectionClose). Any thread; the server may keep it beyond
    // the window's end, when it ignores everything.
    std::shared_ptr<ConnectionMap> observer() const;
    // The server's connection control for "Close Connection" and forceConnectionClose; it must stay valid
    // until prepareForGracefulClose or the window's end, or be replaced first. Any thread.
    void setConnectionControl(ConnectionControl *control);
    // Closes the connection that carries the session, when one is listed (the request throttle's close).
    // Touches no control. Any thread.
    bool forceConnectionClose(const QString &sessionId);
    // Detaches the connection map: every later event is ignored. Any thread; repeatable.
    void prepareForGracefulClose();

    // The 关闭 confirmation; a warning message box with Yes and No unless replaced (tests).
    void setConfirm(Confirm confirm);
    // Whether the desktop offers a tray; QSystemTrayIcon::isSystemTrayAvailable unless replaced (tests).
    // Without a tray, hiding keeps the window minimised on the task bar instead, so it stays reachable.
    void setTrayAvailability(std::function<bool()> available);

    ConnectionMonitor *monitor() const { return m_monitor; }
    QListView *connectionsList() const { return m_connectionsList; }
    QListView *sessionIdList() const { return m_sessionIdList; }
    QMenu *keepAlivePopup() const { return m_keepAlivePopup; }
    QMenu *trayMenu() const { return m_trayMenu; }
    QAction *closeConnectionAction() const { return m_closeConnItem; }
    QAction *closeAction() const { return m_closeItem; }
    QAction *propertiesAction() const { return m_propertiesItem; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }

    // The window's picture, also the tray icon.
    static QPixmap logo();

public slots:
    // Hides the window and shows the tray icon (without a tray: minimises it).
    void hideToTray();
    // 属性 and the tray icon's double click: the window shown normal and in front.
    void restoreFromTray();
    // 关闭: asks, then detaches and asks the program to end.
    void closeFromTray();

signals:
    // The operator confirmed 关闭; the connection map is already detached. The program stops the server
    // and ends.
    void quitRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createMenus();
    void placeControls();
    void showConnectionPopup(const QPoint &at);
    bool confirm(const QString &text, const QString &title);
    bool trayAvailable() const;

    ConnectionMonitor *m_monitor = nullptr;
    QLabel *m_label1 = nullptr;
    QListView *m_connectionsList = nullptr;
    QListView *m_sessionIdList = nullptr;
    QLabel *m_label2 = nullptr;
    QMenu *m_keepAlivePopup = nullptr;
    QAction *m_closeConnItem = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_closeItem = nullptr;
    QAction *m_propertiesItem = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    Confirm m_confirm;
    std::function<bool()> m_trayAvailable;
};

} // namespace qlkb::appserver
