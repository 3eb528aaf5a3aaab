#include "server_ui/server_desktop.h"

#include "server_ui/connection_dialog.h"
#include "server_ui/control_window.h"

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

ServerDesktop::ServerDesktop(ServerEngine &engine, ServerSettingsStore store, QObject *parent)
    : QObject(parent), engine_(engine), store_(std::move(store)),
      controller_(engine, [this](const QString &question) { return ask(question); }),
      window_(new ControlWindow)
{
    menu_ = new QMenu(window_);
    menu_->setObjectName(QStringLiteral("PopupMenu"));
    QAction *close = menu_->addAction(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("miClose"));
    menu_->addSeparator();
    QAction *properties = menu_->addAction(QStringLiteral("属性"));
    properties->setObjectName(QStringLiteral("miProperties"));
    menu_->setDefaultAction(properties);
    connect(close, &QAction::triggered, this, &ServerDesktop::closeFromMenu);
    connect(properties, &QAction::triggered, this, &ServerDesktop::showWindow);
    window_->setMenu(menu_);

    window_->setUserLists(userLists_.users(), userLists_.history());
    connect(&userLists_, &UserListManager::onlineCountChanged, window_, &ControlWindow::setOnlineCount);
    connect(&controller_, &ServerController::logLine, window_, &ControlWindow::appendLog);
    connect(&controller_, &ServerController::viewChanged, window_, &ControlWindow::showView);
    connect(window_, &ControlWindow::applyClicked, this,
            [this] { controller_.toggle(window_->databaseSessions(), window_->requestLogging()); });
    connect(window_, &ControlWindow::databaseSetupClicked, this, &ServerDesktop::editConnection);
    connect(window_, &ControlWindow::requestLoggingToggled, &controller_,
            &ServerController::setRequestLogging);
    connect(window_, &ControlWindow::hiddenByClose, this, [this] {
        writeSettings();
        // Without a tray icon a hidden window could not be brought back: keep it on the task bar.
        if (!tray_)
            window_->showMinimized();
    });
}

ServerDesktop::~ServerDesktop()
{
    delete tray_;
    delete window_;
}

void ServerDesktop::setAsk(ServerController::Ask ask)
{
    ask_ = std::move(ask);
}

void ServerDesktop::setConnectionChooser(ServerController::ChooseConnection choose)
{
    choose_ = std::move(choose);
}

bool ServerDesktop::ask(const QString &question)
{
    if (ask_)
        return ask_(question);
    QWidget *owner = window_->isVisible() ? window_ : nullptr;
    return QMessageBox::question(owner, ControlWindow::title, question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool ServerDesktop::start(bool clearSettings, QString *error)
{
    QString problem;
    if (clearSettings && !store_.reset(&problem))
        log(problem);
    QStringList problems;
    settings_ = store_.read(localIpAddress(), &problems);
    for (const QString &line : std::as_const(problems))
        log(line);
    window_->setSettings(settings_);
    controller_.setConnectionString(settings_.connectionString);
    controller_.setRequestLogging(settings_.logging);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(QIcon(ControlWindow::logo()));
        tray_->setToolTip(window_->windowTitle());
        // No context menu of the tray's own: the right button's action depends on the window.
        connect(tray_, &QSystemTrayIcon::activated, this, &ServerDesktop::trayActivated);
        tray_->show();
    } else {
        // Without a tray the window is the only way to reach the server.
        showWindow();
    }

    // With no connection string there is nothing to open: the server stays stopped without a word, as
    // a start from the button would.
    if (settings_.autoStart && !controller_.connectionString().isEmpty()) {
        controller_.toggle(window_->databaseSessions(), window_->requestLogging());
        if (!engine_.isRunning()) {
            if (error) {
                *error = engine_.lastError();
                if (error->isEmpty())
                    *error = QStringLiteral("The server could not start.");
            }
            return false;
        }
    }
    return true;
}

void ServerDesktop::log(const QString &line)
{
    window_->appendLog(line);
}

void ServerDesktop::showWindow()
{
    if (!placed_) {
        placed_ = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            window_->move(screen->availableGeometry().center() - window_->rect().center());
    }
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
}

void ServerDesktop::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::Trigger:
        showWindow();
        break;
    case QSystemTrayIcon::Context:
        if (window_->isVisible())
            showWindow();
        else
            menu_->popup(QCursor::pos());
        break;
    default:
        break;
    }
}

void ServerDesktop::closeFromMenu()
{
    if (engine_.connectionCount() > 0) {
        if (!ask(ServerController::stopQuestion))
            return;
        if (engine_.connectionCount() > 0 && !ask(exitQuestion))
            return;
    }
    writeSettings();
    emit quitRequested();
}

void ServerDesktop::writeSettings()
{
    settings_ = window_->settings(settings_);
    settings_.connectionString = controller_.connectionString();
    QString error;
    if (!store_.write(settings_, &error))
        log(error);
}

void ServerDesktop::editConnection()
{
    auto choose = choose_ ? choose_ : [this](const QString &current) {
        return ConnectionDialog::choose(window_, current);
    };
    if (controller_.editConnection(window_->databaseSessions(), window_->requestLogging(), choose))
        writeSettings();
}

} // namespace qlkb::server
