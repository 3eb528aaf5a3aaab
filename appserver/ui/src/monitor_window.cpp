#include "appserver_ui/monitor_window.h"

#include "appserver_ui/connection_monitor.h"
#include "appserver_ui/local_host_address.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QSystemTrayIcon>

#include <utility>

namespace qlkb::appserver {

const QString MonitorWindow::caption = QStringLiteral("QLKBAppServer");
const QString MonitorWindow::closeQuestion = QStringLiteral("关闭服务器后手机端将无法连接，确定关闭吗？");
const QString MonitorWindow::closeQuestionCaption = QStringLiteral("提示");
const QString MonitorWindow::closeWarning = QStringLiteral("当前有用户连接，关闭服务器？");
const QString MonitorWindow::closeWarningCaption = QStringLiteral("警告");

namespace {

// The designed client area; the controls keep their distances to the edges they are anchored to.
constexpr int kClientWidth = 487;
constexpr int kClientHeight = 212;
constexpr int kListTop = 24;
constexpr int kListBottomMargin = kClientHeight - (24 + 180);
constexpr int kConnectionsLeft = 8;
constexpr int kConnectionsRightMargin = kClientWidth - (8 + 265);
constexpr int kSessionsWidth = 200;
constexpr int kSessionsRightMargin = kClientWidth - (279 + 200);
constexpr int kLabelTop = 7;
constexpr int kRightColumnFromRight = kClientWidth - 279;
constexpr int kItemHeight = 14;

// List rows of a fixed height.
class FixedHeightRows : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
};

QListView *makeList(QWidget *parent, const char *name, QAbstractItemModel *model,
                    QItemSelectionModel *selection)
{
    auto *list = new QListView(parent);
    list->setObjectName(QLatin1StringView(name));
    list->setModel(model);
    list->setSelectionModel(selection);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
    list->setItemDelegate(new FixedHeightRows(list));
    return list;
}

bool askWithMessageBox(const QString &text, const QString &caption)
{
    // A box of its own, not owned by the window, which may be hidden in the tray.
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

MonitorWindow::MonitorWindow(QWidget *parent) : MonitorWindow(localHostAddress(), parent) {}

MonitorWindow::MonitorWindow(const QString &hostAddress, QWidget *parent)
    : QWidget(parent, Qt::Window), m_monitor(new ConnectionMonitor(this))
{
    setObjectName(QStringLiteral("CMServerForm"));
    setWindowTitle(caption + QStringLiteral(" - ") + hostAddress);
    setWindowIcon(QIcon(logo()));
    // Only the system menu and its close box; a fixed border.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(12);
    setFont(tahoma);
    createControls();
    createMenus();
    setFixedSize(kClientWidth, kClientHeight);
    placeControls(); // a hidden window gets its resize event only when shown
    move(0, 0);
    m_connectionsList->setFocus();
}

MonitorWindow::~MonitorWindow() = default;

void MonitorWindow::createControls()
{
    m_label1 = new QLabel(QStringLiteral("Active TCP/IP Connections:"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->adjustSize();
    m_connectionsList =
        makeList(this, "ConnectionsList", m_monitor->connectionRows(), m_monitor->connectionSelection());
    m_sessionIdList =
        makeList(this, "SessionIdList", m_monitor->sessionRows(), m_monitor->sessionSelection());
    m_label2 = new QLabel(QStringLiteral("Active Sessions:"), this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->adjustSize();

    // A click on the row already selected picks it again; the monitor handles other selection changes.
    connect(m_connectionsList, &QAbstractItemView::clicked, m_monitor,
            &ConnectionMonitor::connectionsListClicked);
    connect(m_sessionIdList, &QAbstractItemView::clicked, m_monitor,
            &ConnectionMonitor::sessionIdListClicked);

    // The popup opens only over a selected row, and a right click selects nothing by itself.
    m_connectionsList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_connectionsList, &QWidget::customContextMenuRequested, this,
            &MonitorWindow::showConnectionPopup);
    m_connectionsList->viewport()->installEventFilter(this);
}

void MonitorWindow::createMenus()
{
    m_keepAlivePopup = new QMenu(this);
    m_keepAlivePopup->setObjectName(QStringLiteral("KeepAlivePopup"));
    m_closeConnItem = m_keepAlivePopup->addAction(QStringLiteral("Close Connection"));
    m_closeConnItem->setObjectName(QStringLiteral("closeConnItem"));
    connect(m_closeConnItem, &QAction::triggered, m_monitor, &ConnectionMonitor::closePickedConnection);

    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_closeItem = m_trayMenu->addAction(QStringLiteral("关闭"));
    m_closeItem->setObjectName(QStringLiteral("N1"));
    m_propertiesItem = m_trayMenu->addAction(QStringLiteral("属性"));
    m_propertiesItem->setObjectName(QStringLiteral("N2"));
    connect(m_closeItem, &QAction::triggered, this, &MonitorWindow::closeFromTray);
    connect(m_propertiesItem, &QAction::triggered, this, &MonitorWindow::restoreFromTray);

    // Hidden until the window first goes to the tray; then it stays.
    m_trayIcon = new QSystemTrayIcon(QIcon(logo()), this);
    m_trayIcon->setObjectName(QStringLiteral("TrayIcon1"));
    m_trayIcon->setToolTip(windowTitle());
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            restoreFromTray();
    });
}

std::shared_ptr<ConnectionMap> MonitorWindow::observer() const
{
    return m_monitor->observer();
}

void MonitorWindow::setConnectionControl(ConnectionControl *control)
{
    m_monitor->setConnectionControl(control);
}

bool MonitorWindow::forceConnectionClose(const QString &sessionId)
{
    return m_monitor->forceConnectionClose(sessionId);
}

void MonitorWindow::prepareForGracefulClose()
{
    m_monitor->prepareForGracefulClose();
}

void MonitorWindow::setConfirm(Confirm confirm)
{
    m_confirm = std::move(confirm);
}

void MonitorWindow::setTrayAvailability(std::function<bool()> available)
{
    m_trayAvailable = std::move(available);
}

bool MonitorWindow::trayAvailable() const
{
    return m_trayAvailable ? m_trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

bool MonitorWindow::confirm(const QString &text, const QString &title)
{
    return m_confirm ? m_confirm(text, title) : askWithMessageBox(text, title);
}

void MonitorWindow::hideToTray()
{
    if (trayAvailable()) {
        hide();
        m_trayIcon->show();
    } else {
        // Hidden with no tray icon the window could not come back: it waits on the task bar instead.
        showMinimized();
    }
}

void MonitorWindow::restoreFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

void MonitorWindow::closeFromTray()
{
    const bool listed = m_monitor->hasConnectionRows();
    if (!confirm(listed ? closeWarning : closeQuestion, listed ? closeWarningCaption : closeQuestionCaption))
        return;
    m_monitor->prepareForGracefulClose();
    emit quitRequested();
}

// The map is created at the first activation; a window manager may not activate the window at all, so its
// first showing counts too. Later ones change nothing.
void MonitorWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_monitor->activate();
}

void MonitorWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        m_monitor->activate();
    } else if (event->type() == QEvent::WindowStateChange && isMinimized() && trayAvailable()) {
        // Minimised: hidden to the tray, still minimised. Hidden after the state change has settled.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!isMinimized())
                    return;
                hide();
                m_trayIcon->show();
            },
            Qt::QueuedConnection);
    }
}

void MonitorWindow::closeEvent(QCloseEvent *event)
{
    // Every close request only hides the window; the program ends from the tray menu.
    event->ignore();
    hideToTray();
}

void MonitorWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void MonitorWindow::placeControls()
{
    const int listHeight = height() - kListTop - kListBottomMargin;
    m_label1->move(8, kLabelTop);
    m_connectionsList->setGeometry(kConnectionsLeft, kListTop,
                                   width() - kConnectionsLeft - kConnectionsRightMargin, listHeight);
    m_sessionIdList->setGeometry(width() - kSessionsRightMargin - kSessionsWidth, kListTop, kSessionsWidth,
                                 listHeight);
    m_label2->move(width() - kRightColumnFromRight, kLabelTop);
}

bool MonitorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_connectionsList->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // The right button only opens the popup; it selects no row.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
                return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MonitorWindow::showConnectionPopup(const QPoint &at)
{
    if (!m_monitor->pickedConnection())
        return;
    m_keepAlivePopup->popup(m_connectionsList->viewport()->mapToGlobal(at));
}

QPixmap MonitorWindow::logo()
{
    // A server cabinet with a lit lamp, drawn so the program needs no picture file.
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x4e, 0x8c));
    painter.drawRoundedRect(QRectF(4, 1, 24, 30), 4, 4);
    painter.setBrush(QColor(0xe8, 0xf0, 0xfa));
    for (int slot = 0; slot < 3; ++slot)
        painter.drawRoundedRect(QRectF(8, 5 + slot * 8, 16, 5), 1.5, 1.5);
    painter.setBrush(QColor(0x3c, 0xc8, 0x5a));
    painter.drawEllipse(QRectF(19, 6, 3, 3));
    return picture;
}

} // namespace qlkb::appserver
