/*
 * Builds the server's control window: a properties tab with the logo, connection string and online
 * count, the server switches, and the start/stop button; a log tab; and two tabs holding tables
 * for connected users and their history. The window only shows state and emits signals. Its owner
 * pushes settings in with setSettings, running state with showView, models with setUserLists and
 * lines with appendLog, and reads the switches back with settings(). Closing the window only hides
 * it and emits hiddenByClose, which leaves what follows to the owner.
 */
#include "server_ui/control_window.h"

#include "server_core/log_text.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QVBoxLayout>

namespace qlkb::server {

// Also used as the title of the desktop's question boxes.
const QString ControlWindow::title = QStringLiteral("青岚看板网络版服务器端");

namespace {

// The same text serves as both the button's tool tip and the label beside it.
const QString setupHint = QStringLiteral("默认不需要设置，直接点击启动");

QTableView *makeTable(QWidget *parent, const char *name)
{
    auto *table = new QTableView(parent);
    table->setObjectName(QLatin1StringView(name));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each row is one font line plus 4 pixels, which keeps the lists dense.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->verticalHeader()->hide();
    return table;
}

// Widths in characters of the lists' columns; 0 keeps the default.
void setColumnWidths(QTableView *grid, std::initializer_list<int> characters)
{
    // Widths count in the width of the digit '0' in the table's font. With a unit of 7 pixels, 18
    // characters become 18*7+8 = 134 pixels.
    const int unit = grid->fontMetrics().horizontalAdvance(u'0');
    int column = 0;
    for (int width : characters) {
        // A 0 leaves that column at its default width but still moves on to the next one, so later
        // widths stay at their own positions.
        if (width > 0)
            grid->setColumnWidth(column, width * unit + 8);
        ++column;
    }
}

} // namespace

ControlWindow::ControlWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setUpWindow();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->setDocumentMode(true);
    layout->addWidget(m_pages, 1);
    m_pages->addTab(createPropertiesPage(), QStringLiteral("属性"));
    m_pages->addTab(createLogTab(), QStringLiteral("日志"));
    createUserTabs();
    layout->addWidget(createStatusBar());
    resize(471, 326);
}

void ControlWindow::setUpWindow()
{
    setWindowTitle(title);
    setWindowIcon(QIcon(logo()));
    // Only the title, system menu and close hints are requested, so the window asks for no
    // minimize or maximize button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Until setMenu has been called, a right click does nothing.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (m_menu)
            m_menu->popup(mapToGlobal(at));
    });
}

QWidget *ControlWindow::createPropertiesPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("propertiesPage"));
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(createSummary(page));
    layout->addWidget(createServerGroup(page));
    layout->addStretch(1);
    layout->addLayout(createStartStopRow(page));
    return page;
}

// The logo beside the connection string and the number of connected clients.
QLayout *ControlWindow::createSummary(QWidget *page)
{
    auto *top = new QHBoxLayout;
    auto *image = new QLabel(page);
    image->setObjectName(QStringLiteral("logoImage"));
    image->setPixmap(logo());
    image->setFixedSize(70, 69);
    top->addWidget(image, 0, Qt::AlignTop);

    auto *right = new QVBoxLayout;
    m_connectionStringLabel = new QLabel(page);
    m_connectionStringLabel->setObjectName(QStringLiteral("connectionStringLabel"));
    m_connectionStringLabel->setWordWrap(true);
    m_connectionStringLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    right->addWidget(m_connectionStringLabel);
    auto *countRow = new QHBoxLayout;
    auto *countCaption = new QLabel(QStringLiteral("在线用户数："), page);
    countCaption->setObjectName(QStringLiteral("onlineCountCaption"));
    m_onlineCount = new QLabel(QStringLiteral("0"), page);
    m_onlineCount->setObjectName(QStringLiteral("onlineCountLabel"));
    countRow->addWidget(countCaption);
    countRow->addWidget(m_onlineCount);
    countRow->addStretch(1);
    right->addLayout(countRow);
    right->addStretch(1);
    top->addLayout(right, 1);
    return top;
}

// The switches and the connection setup, shown while the server is stopped.
QGroupBox *ControlWindow::createServerGroup(QWidget *page)
{
    // showView hides the whole group while the server runs, so these switches can only be changed
    // while it is stopped.
    m_serverGroup = new QGroupBox(QStringLiteral("服务器及数据库"), page);
    m_serverGroup->setObjectName(QStringLiteral("serverGroup"));
    auto *grid = new QGridLayout(m_serverGroup);
    auto *ipCaption = new QLabel(QStringLiteral("IP"), m_serverGroup);
    ipCaption->setObjectName(QStringLiteral("ipAddressCaption"));
    m_ipAddressEdit = new QLineEdit(m_serverGroup);
    m_ipAddressEdit->setObjectName(QStringLiteral("ipAddressEdit"));
    // The IP field stays disabled until the hidden bind switch is on. Because the operator cannot
    // reach that switch, only setSettings can turn the field on.
    m_ipAddressEdit->setEnabled(false);
    grid->addWidget(ipCaption, 0, 0);
    grid->addWidget(m_ipAddressEdit, 0, 1);

    m_autoStart = new QCheckBox(QStringLiteral("自动启动"), m_serverGroup);
    m_autoStart->setObjectName(QStringLiteral("autoStartCheck"));
    m_logging = new QCheckBox(QStringLiteral("请求日志"), m_serverGroup);
    m_logging->setObjectName(QStringLiteral("requestLoggingCheck"));
    // Request logging starts checked, and setSettings replaces that with the stored value.
    m_logging->setChecked(true);
    grid->addWidget(m_autoStart, 1, 1);
    grid->addWidget(m_logging, 2, 1);
    // This creates m_databaseSetup, which the connect below needs.
    grid->addLayout(createDatabaseSetupRow(), 3, 0, 1, 2);
    // This must run before the connect to m_bind below, because m_bind is only created here.
    createHiddenSwitches();
    grid->setColumnStretch(1, 1);

    connect(m_databaseSetup, &QPushButton::clicked, this, &ControlWindow::databaseSetupClicked);
    // clicked fires only for a click, not for setChecked, so loading settings in setSettings does
    // not reach the controller, while the operator's own click takes effect at once.
    connect(m_logging, &QCheckBox::clicked, this, &ControlWindow::requestLoggingToggled);
    // toggled also fires from setChecked; setSettings nevertheless sets the field's enabled state
    // itself afterwards.
    connect(m_bind, &QCheckBox::toggled, m_ipAddressEdit, &QLineEdit::setEnabled);
    return m_serverGroup;
}

QLayout *ControlWindow::createDatabaseSetupRow()
{
    m_databaseSetup = new QPushButton(QStringLiteral("连接设置"), m_serverGroup);
    m_databaseSetup->setObjectName(QStringLiteral("databaseSetupButton"));
    m_databaseSetup->setToolTip(setupHint);
    auto *hint = new QLabel(setupHint, m_serverGroup);
    hint->setObjectName(QStringLiteral("databaseSetupHint"));
    auto *row = new QHBoxLayout;
    row->addWidget(m_databaseSetup);
    row->addWidget(hint, 1);
    return row;
}

// Kept for the settings they store; not shown.
void ControlWindow::createHiddenSwitches()
{
    auto *sessionsCaption = new QLabel(QStringLiteral("Database Sessions"), m_serverGroup);
    sessionsCaption->setObjectName(QStringLiteral("sessionsCaption"));
    sessionsCaption->hide();
    // This default "3" matches the fallback in databaseSessions.
    m_sessionsEdit = new QLineEdit(QStringLiteral("3"), m_serverGroup);
    m_sessionsEdit->setObjectName(QStringLiteral("sessionsEdit"));
    m_sessionsEdit->hide();
    m_trayIcon = new QCheckBox(QStringLiteral("GUI service?"), m_serverGroup);
    m_trayIcon->setObjectName(QStringLiteral("trayIconCheck"));
    m_trayIcon->setChecked(true);
    m_trayIcon->hide();
    m_bind = new QCheckBox(QStringLiteral("Bind To Address"), m_serverGroup);
    m_bind->setObjectName(QStringLiteral("bindAddressCheck"));
    m_bind->setEnabled(false);
    m_bind->hide();
}

QLayout *ControlWindow::createStartStopRow(QWidget *page)
{
    m_apply = new QPushButton(QStringLiteral("启动"), page);
    m_apply->setObjectName(QStringLiteral("applyButton"));
    connect(m_apply, &QPushButton::clicked, this, &ControlWindow::applyClicked);
    auto *row = new QHBoxLayout;
    row->addWidget(m_apply);
    row->addStretch(1);
    return row;
}

QWidget *ControlWindow::createLogTab()
{
    m_logView = new QPlainTextEdit(m_pages);
    m_logView->setObjectName(QStringLiteral("logView"));
    m_logView->setReadOnly(true);
    m_logView->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Once the view holds kLogLineLimit lines, the oldest lines are dropped as new ones arrive.
    m_logView->setMaximumBlockCount(kLogLineLimit);
    // A permanent scroll bar keeps the text width fixed as the log grows past one screen.
    m_logView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return m_logView;
}

void ControlWindow::createUserTabs()
{
    m_usersTable = makeTable(m_pages, "usersTable");
    m_pages->addTab(m_usersTable, QStringLiteral("用户"));
    m_historyTable = makeTable(m_pages, "historyTable");
    m_pages->addTab(m_historyTable, QStringLiteral("用户历史"));
}

QStatusBar *ControlWindow::createStatusBar()
{
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setSizeGripEnabled(false);
    return m_statusBar;
}

void ControlWindow::setSettings(const ServerSettings &settings)
{
    m_autoStart->setChecked(settings.autoStart);
    m_logging->setChecked(settings.logging);
    m_ipAddressEdit->setText(settings.ipAddress);
    m_sessionsEdit->setText(QString::number(settings.databaseSessions));
    m_trayIcon->setChecked(settings.showTrayIcon);
    m_bind->setChecked(settings.bindIp);
    // This is set here as well as through the toggled connection, so the field ends up matching
    // bindIp either way.
    m_ipAddressEdit->setEnabled(settings.bindIp);
}

ServerSettings ControlWindow::settings(const ServerSettings &base) const
{
    // Fields the window does not show, such as the connection string, are carried over from `base`
    // unchanged.
    ServerSettings settings = base;
    settings.autoStart = m_autoStart->isChecked();
    settings.logging = m_logging->isChecked();
    settings.ipAddress = m_ipAddressEdit->text();
    settings.databaseSessions = databaseSessions();
    settings.bindIp = m_bind->isChecked();
    settings.showTrayIcon = m_trayIcon->isChecked();
    return settings;
}

int ControlWindow::databaseSessions() const
{
    bool ok = false;
    // toInt accepts a sign, so "-5" comes back as -5. Text that is not a number, including an
    // empty field, gives 3.
    const int sessions = m_sessionsEdit->text().trimmed().toInt(&ok);
    return ok ? sessions : 3;
}

bool ControlWindow::requestLogging() const
{
    return m_logging->isChecked();
}

void ControlWindow::showView(const ServerView &view)
{
    setWindowTitle(view.caption);
    // While the server runs, the setup button and the switch group are hidden and the apply button
    // reads 停止; when it is stopped they are shown and the button reads 启动.
    m_databaseSetup->setVisible(!view.running);
    m_apply->setText(view.running ? QStringLiteral("停止") : QStringLiteral("启动"));
    m_statusBar->showMessage(view.statusText);
    m_serverGroup->setVisible(!view.running);
    m_connectionStringLabel->setText(view.connectionString);
}

void ControlWindow::setUserLists(QAbstractItemModel *users, QAbstractItemModel *history)
{
    m_usersTable->setModel(users);
    m_historyTable->setModel(history);
    // Column widths can only be set once the models supply the columns, so this must follow
    // setModel. The last column takes up whatever width is left.
    m_usersTable->horizontalHeader()->setStretchLastSection(true);
    m_historyTable->horizontalHeader()->setStretchLastSection(true);
    setColumnWidths(m_usersTable, {18, 15, 19, 12, 12});
    setColumnWidths(m_historyTable, {18, 15, 8, 8, 12, 12});
}

void ControlWindow::setOnlineCount(int count)
{
    m_onlineCount->setText(QString::number(count));
}

void ControlWindow::setMenu(QMenu *menu)
{
    m_menu = menu;
}

void ControlWindow::appendLog(const QString &line)
{
    QScrollBar *bar = m_logView->verticalScrollBar();
    QScrollBar *sideways = m_logView->horizontalScrollBar();
    // Whether the view was scrolled to the bottom has to be read before the append, because the
    // append raises the maximum.
    const bool atEnd = bar->value() == bar->maximum();
    // The sideways position is saved here and restored below, since moving the text cursor can
    // scroll the view horizontally.
    const int across = sideways->value();
    m_logView->appendPlainText(clipLogLine(line));
    // The memo keeps its text cursor in view (when it is shown, too): parked at the end of a long line
    // it would scroll the start of every line out of sight. It waits at the start of the newest line,
    // unless the operator is selecting text or reading older lines.
    QTextCursor cursor = m_logView->textCursor();
    if (atEnd && !cursor.hasSelection()) {
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::StartOfBlock);
        m_logView->setTextCursor(cursor);
    }
    sideways->setValue(across);
    // The view follows new lines only if it was already at the bottom; an operator reading older
    // lines keeps their place.
    if (atEnd)
        bar->setValue(bar->maximum());
}

void ControlWindow::closeEvent(QCloseEvent *event)
{
    // The close is refused, so the window object and its contents survive; hide plus the signal
    // replace the close.
    event->ignore();
    hide();
    emit hiddenByClose();
}

// The logo is painted in code rather than loaded from a file. The same picture serves as the
// label, the window icon and the tray icon.
QPixmap ControlWindow::logo()
{
    QPixmap pixmap(70, 69);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 69);
    fill.setColorAt(0, QColor(0x2f, 0x8f, 0xd8));
    fill.setColorAt(1, QColor(0x10, 0x4a, 0x8c));
    QPainterPath frame;
    frame.addRoundedRect(QRectF(2, 2, 66, 65), 12, 12);
    painter.fillPath(frame, fill);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(2, 4, 66, 36), Qt::AlignCenter, QStringLiteral("看板"));
    font.setPixelSize(11);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRectF(2, 38, 66, 24), Qt::AlignCenter, QStringLiteral("Server"));
    return pixmap;
}

} // namespace qlkb::server
