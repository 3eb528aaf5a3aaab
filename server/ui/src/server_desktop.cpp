/*
 * Ties the control window, the tray icon and their shared menu to a ServerEngine through a
 * ServerController, and loads and stores the settings. The constructor wires the window's signals
 * to the controller and routes the server-log category into the window's log view. start must then
 * run once: it reads the settings, shows the tray or the window, and does the automatic start.
 * Settings are written back when the window is closed, when a connection edit succeeds, when the
 * desktop session ends, and when the program is closed from the menu. The question box, the
 * connection chooser and the tray check can each be replaced.
 */
#include "server_ui/server_desktop.h"

#include "server_ui/connection_dialog.h"
#include "server_ui/control_window.h"

#include "log/queued_sink.h"
#include "server_core/log_text.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>

#include <utility>

namespace qlkb::server {

const QString ServerDesktop::exitQuestion =
    QStringLiteral("Cannot exit when there are active connections. Kill connections?");

// The controller asks its questions through ask(), and the user lists pass their log lines to the
// controller. Both lambdas capture `this`, and they only run after construction. The window has no
// parent; the destructor deletes it.
ServerDesktop::ServerDesktop(ServerEngine &engine, ServerSettingsStore store, QObject *parent)
    : QObject(parent), m_engine(engine), m_store(std::move(store)),
      m_controller(engine, [this](const QString &question) { return ask(question); }),
      m_userLists([this](const QString &line) { m_controller.requestLogLine(line); }),
      m_window(new ControlWindow)
{
    createMenu();
    m_window->setUserLists(m_userLists.users(), m_userLists.history());
    connect(&m_userLists, &UserListManager::onlineCountChanged, m_window, &ControlWindow::setOnlineCount);
    connect(&m_controller, &ServerController::viewChanged, m_window, &ControlWindow::showView);
    connect(m_window, &ControlWindow::applyClicked, this,
            [this] { m_controller.toggle(m_window->databaseSessions(), m_window->requestLogging()); });
    connect(m_window, &ControlWindow::databaseSetupClicked, this, &ServerDesktop::editConnection);
    connect(m_window, &ControlWindow::requestLoggingToggled, &m_controller,
            &ServerController::setRequestLogging);
    connect(m_window, &ControlWindow::hiddenByClose, this, [this] {
        writeSettings();
        // Without a tray icon a hidden window could not be brought back: keep it on the task bar.
        if (!m_tray)
            m_window->showMinimized();
    });
    // The poll only runs when start found no tray. It checks once a second and adds the icon as
    // soon as a tray appears.
    m_trayPoll.setInterval(1000);
    connect(&m_trayPoll, &QTimer::timeout, this, [this] {
        if (m_trayAvailable())
            addTrayIcon();
    });
    // The end of the desktop session ends the program without closing the window.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &ServerDesktop::writeSettings);
    // Every line of the server-log category goes through this route to the window's log view.
    m_logRoute = std::make_unique<log::Route>(
        lcServerLog().categoryName(),
        log::queuedTo(this, [this](const QString &line) { m_window->appendLog(line); }));
}

// The tray menu, also the window's context menu: 关闭, then 属性 as its default.
void ServerDesktop::createMenu()
{
    m_menu = new QMenu(m_window);
    m_closeAction = m_menu->addAction(QStringLiteral("关闭"));
    m_menu->addSeparator();
    m_propertiesAction = m_menu->addAction(QStringLiteral("属性"));
    m_menu->setDefaultAction(m_propertiesAction);
    connect(m_closeAction, &QAction::triggered, this, &ServerDesktop::closeFromMenu);
    connect(m_propertiesAction, &QAction::triggered, this, &ServerDesktop::showWindow);
    m_window->setMenu(m_menu);
}

ServerDesktop::~ServerDesktop()
{
    // The route is released first so that no log line can reach the window after it has been
    // deleted.
    m_logRoute.reset();
    // The tray icon and the window have no Qt parent, so they are deleted here.
    delete m_tray;
    delete m_window;
}

void ServerDesktop::setAsk(ServerController::Ask ask)
{
    m_ask = std::move(ask);
}

void ServerDesktop::setConnectionChooser(ServerController::ChooseConnection choose)
{
    m_choose = std::move(choose);
}

bool ServerDesktop::ask(const QString &question)
{
    if (m_ask)
        return m_ask(question);
    // The box is only parented to the window while the window is visible; otherwise it appears on
    // its own. No is the default answer.
    QWidget *owner = m_window->isVisible() ? m_window : nullptr;
    return QMessageBox::question(owner, ControlWindow::title, question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool ServerDesktop::start(bool clearSettings, QString *error)
{
    QString problem;
    // A failed reset is only logged; start then goes on with whatever settings the store reads.
    if (clearSettings && !m_store.reset(&problem))
        writeServerLog(problem);
    QStringList problems;
    // Every problem the store reports is logged, and the settings it returns are used anyway.
    m_settings = m_store.read(localIpAddress(), &problems);
    for (const QString &line : std::as_const(problems))
        writeServerLog(line);
    m_window->setSettings(m_settings);
    m_controller.setConnectionString(m_settings.connectionString);
    m_controller.setTimeLimits(m_settings.statementTimeLimit, m_settings.idleTransactionLimit);
    m_controller.setRequestLogging(m_settings.logging);

    if (m_trayAvailable()) {
        addTrayIcon();
    } else {
        // Without a tray the window is the only way to reach the server.
        showWindow();
        m_trayPoll.start();
    }

    // With no connection string there is nothing to open: the server stays stopped without a word, as
    // a start from the button would.
    if (m_settings.autoStart && !m_controller.connectionString().isEmpty()) {
        m_controller.toggle(m_window->databaseSessions(), m_window->requestLogging());
        // The controller does not return a result, so a failed start is recognised by the engine
        // not running. The error is the engine's last error, or a generic sentence when that is
        // empty.
        if (!m_engine.isRunning()) {
            if (error) {
                *error = m_engine.lastError();
                if (error->isEmpty())
                    *error = QStringLiteral("The server could not start.");
            }
            return false;
        }
    }
    return true;
}

void ServerDesktop::setTrayAvailability(std::function<bool()> available)
{
    m_trayAvailable = std::move(available);
}

void ServerDesktop::addTrayIcon()
{
    // The poll stops first so that it adds at most one icon.
    m_trayPoll.stop();
    m_tray = new QSystemTrayIcon(QIcon(ControlWindow::logo()));
    // The tool tip is the window title at the time the icon is added.
    m_tray->setToolTip(m_window->windowTitle());
    // No context menu of the tray's own: the right button's action depends on the window.
    connect(m_tray, &QSystemTrayIcon::activated, this, &ServerDesktop::trayActivated);
    m_tray->show();
}

void ServerDesktop::showWindow()
{
    // The window is centred on the primary screen only the first time it is shown. Later shows
    // keep wherever the operator has moved it.
    if (!m_placed) {
        m_placed = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    }
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void ServerDesktop::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::Trigger:
        showWindow();
        break;
    case QSystemTrayIcon::Context:
        // A right click on the tray brings up the window when it is visible, and the menu at the
        // cursor when it is hidden.
        if (m_window->isVisible())
            showWindow();
        else
            m_menu->popup(QCursor::pos());
        break;
    default:
        break;
    }
}

void ServerDesktop::closeFromMenu()
{
    // With clients connected there can be two questions: first the controller's stop question,
    // then, if connections remain after that answer, the exit question. No to either one keeps the
    // program running.
    if (m_engine.connectionCount() > 0) {
        if (!ask(ServerController::stopQuestion))
            return;
        if (m_engine.connectionCount() > 0 && !ask(exitQuestion))
            return;
    }
    writeSettings();
    emit quitRequested();
}

void ServerDesktop::writeSettings()
{
    // The window's switches are laid over the stored settings. The connection string comes from
    // the controller, because connection edits are kept there.
    m_settings = m_window->settings(m_settings);
    m_settings.connectionString = m_controller.connectionString();
    QString error;
    if (!m_store.write(m_settings, &error))
        writeServerLog(error);
}

void ServerDesktop::editConnection()
{
    // Unless a chooser has been set, the connection dialog is used, parented to the window.
    auto choose = m_choose ? m_choose : [this](const QString &current) {
        return ConnectionDialog::choose(m_window, current);
    };
    // Settings are written only when the controller reports that the edit took effect.
    if (m_controller.editConnection(m_window->databaseSessions(), m_window->requestLogging(), choose))
        writeSettings();
}

} // namespace qlkb::server
