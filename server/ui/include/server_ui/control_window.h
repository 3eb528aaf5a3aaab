#pragma once

#include "server_app/server_control.h"
#include "server_app/settings_store.h"
#include "server_core/log_text.h"

#include <QWidget>

class QAbstractItemModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QGroupBox;
class QLayout;
class QMenu;
class QTableView;

namespace qlkb::server {

// The data server's control window: tabs 属性 (state and switches), 日志 (log), 用户 (connected
// clients) and 用户历史 (past connections), and a status bar. It only shows and collects; the
// desktop application acts on its signals. Main thread only. Closing it only hides it.
class ControlWindow : public QWidget
{
    Q_OBJECT
public:
    static const QString title;
    // The log keeps at most this many lines; the oldest go first.
    static constexpr int kLogLineLimit = 500;

    explicit ControlWindow(QWidget *parent = nullptr);

    // Settings into the controls; the connection string is not shown here.
    void setSettings(const ServerSettings &settings);
    // The controls' values over `base` (which supplies the connection string).
    ServerSettings settings(const ServerSettings &base) const;
    // The session count of the hidden sessions field: 3 when it holds no integer.
    int databaseSessions() const;
    bool requestLogging() const;

    void showView(const ServerView &view);
    void setUserLists(QAbstractItemModel *users, QAbstractItemModel *history);
    void setOnlineCount(int count);
    // The tray menu, also the window's context menu.
    void setMenu(QMenu *menu);

    // The window's picture, also the tray icon.
    static QPixmap logo();

public slots:
    // Appends a line to the log, cut to kLogLineLengthLimit characters (server_core/log_text.h); the log
    // keeps the newest kLogLineLimit lines.
    void appendLog(const QString &line);

signals:
    void applyClicked();
    void databaseSetupClicked();
    void requestLoggingToggled(bool on);
    // The close button hid the window.
    void hiddenByClose();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setUpWindow();
    QWidget *createPropertiesPage();
    QLayout *createSummary(QWidget *page);
    QGroupBox *createServerGroup(QWidget *page);
    QLayout *createDatabaseSetupRow();
    void createHiddenSwitches();
    QLayout *createStartStopRow(QWidget *page);
    QWidget *createLogTab();
    void createUserTabs();
    QStatusBar *createStatusBar();

    QTabWidget *m_pages = nullptr;
    QLabel *m_connectionStringLabel = nullptr;
    QLabel *m_onlineCount = nullptr;
    QGroupBox *m_serverGroup = nullptr;
    QLineEdit *m_ipAddressEdit = nullptr;
    QCheckBox *m_autoStart = nullptr;
    QCheckBox *m_logging = nullptr;
    QPushButton *m_databaseSetup = nullptr;
    QLineEdit *m_sessionsEdit = nullptr;
    QCheckBox *m_trayIcon = nullptr;
    QCheckBox *m_bind = nullptr;
    QPushButton *m_apply = nullptr;
    QPlainTextEdit *m_logView = nullptr;
    QTableView *m_usersTable = nullptr;
    QTableView *m_historyTable = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QMenu *m_menu = nullptr;
};

} // namespace qlkb::server
