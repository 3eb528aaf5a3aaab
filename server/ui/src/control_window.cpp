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
#include <QVBoxLayout>

namespace qlkb::server {

const QString ControlWindow::title = QStringLiteral("青岚看板网络版服务器端");

namespace {

const QString setupHint = QStringLiteral("默认不需要设置，直接点击启动");

QTableView *makeGrid(QWidget *parent, const char *name)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(QLatin1StringView(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    grid->verticalHeader()->hide();
    return grid;
}

// Widths in characters of the lists' columns; 0 keeps the default.
void setColumnWidths(QTableView *grid, std::initializer_list<int> characters)
{
    const int unit = grid->fontMetrics().horizontalAdvance(u'0');
    int column = 0;
    for (int width : characters) {
        if (width > 0)
            grid->setColumnWidth(column, width * unit + 8);
        ++column;
    }
}

} // namespace

ControlWindow::ControlWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(title);
    setWindowIcon(QIcon(logo()));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (m_menu)
            m_menu->popup(mapToGlobal(at));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("Pages"));
    m_pages->setDocumentMode(true);
    layout->addWidget(m_pages, 1);

    auto *properties = new QWidget(m_pages);
    properties->setObjectName(QStringLiteral("PropPage"));
    buildPropertiesPage(properties);
    m_pages->addTab(properties, QStringLiteral("属性"));

    m_logMemo = new QPlainTextEdit(m_pages);
    m_logMemo->setObjectName(QStringLiteral("LogMemo"));
    m_logMemo->setReadOnly(true);
    m_logMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_logMemo->setMaximumBlockCount(logLineLimit);
    m_logMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pages->addTab(m_logMemo, QStringLiteral("日志"));

    m_usersGrid = makeGrid(m_pages, "DBGrid1");
    m_pages->addTab(m_usersGrid, QStringLiteral("用户"));
    m_historyGrid = makeGrid(m_pages, "DBGrid2");
    m_pages->addTab(m_historyGrid, QStringLiteral("用户历史"));

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    layout->addWidget(m_statusBar);

    resize(471, 326);
}

void ControlWindow::buildPropertiesPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);

    auto *top = new QHBoxLayout;
    auto *image = new QLabel(page);
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(logo());
    image->setFixedSize(70, 69);
    top->addWidget(image, 0, Qt::AlignTop);

    auto *right = new QVBoxLayout;
    m_serverDataLabel = new QLabel(page);
    m_serverDataLabel->setObjectName(QStringLiteral("ServerDataLabel"));
    m_serverDataLabel->setWordWrap(true);
    m_serverDataLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    right->addWidget(m_serverDataLabel);
    auto *countRow = new QHBoxLayout;
    auto *countLabel = new QLabel(QStringLiteral("在线用户数："), page);
    countLabel->setObjectName(QStringLiteral("lbl2"));
    m_onlineCount = new QLabel(QStringLiteral("0"), page);
    m_onlineCount->setObjectName(QStringLiteral("lblonlineusercnt"));
    countRow->addWidget(countLabel);
    countRow->addWidget(m_onlineCount);
    countRow->addStretch(1);
    right->addLayout(countRow);
    right->addStretch(1);
    top->addLayout(right, 1);
    layout->addLayout(top);

    m_socketGroup = new QGroupBox(QStringLiteral("服务器及数据库"), page);
    m_socketGroup->setObjectName(QStringLiteral("SocketGroupBox"));
    auto *grid = new QGridLayout(m_socketGroup);
    auto *ipLabel = new QLabel(QStringLiteral("IP"), m_socketGroup);
    ipLabel->setObjectName(QStringLiteral("Label2"));
    m_ipAddressEdit = new QLineEdit(m_socketGroup);
    m_ipAddressEdit->setObjectName(QStringLiteral("IPAddressEdit"));
    m_ipAddressEdit->setEnabled(false);
    grid->addWidget(ipLabel, 0, 0);
    grid->addWidget(m_ipAddressEdit, 0, 1);

    m_autoStart = new QCheckBox(QStringLiteral("自动启动"), m_socketGroup);
    m_autoStart->setObjectName(QStringLiteral("AutoStartCheckBox"));
    m_logging = new QCheckBox(QStringLiteral("请求日志"), m_socketGroup);
    m_logging->setObjectName(QStringLiteral("LogCheckBox"));
    m_logging->setChecked(true);
    grid->addWidget(m_autoStart, 1, 1);
    grid->addWidget(m_logging, 2, 1);

    m_databaseSetup = new QPushButton(QStringLiteral("连接设置"), m_socketGroup);
    m_databaseSetup->setObjectName(QStringLiteral("DatabaseSetupButton"));
    m_databaseSetup->setToolTip(setupHint);
    auto *hint = new QLabel(setupHint, m_socketGroup);
    hint->setObjectName(QStringLiteral("lbl3"));
    auto *setupRow = new QHBoxLayout;
    setupRow->addWidget(m_databaseSetup);
    setupRow->addWidget(hint, 1);
    grid->addLayout(setupRow, 3, 0, 1, 2);

    // Kept for the settings they store; not shown.
    auto *sessionsLabel = new QLabel(QStringLiteral("Database Sessions"), m_socketGroup);
    sessionsLabel->setObjectName(QStringLiteral("Label8"));
    sessionsLabel->hide();
    m_sessionsEdit = new QLineEdit(QStringLiteral("3"), m_socketGroup);
    m_sessionsEdit->setObjectName(QStringLiteral("SessionsEdit"));
    m_sessionsEdit->hide();
    m_guiService = new QCheckBox(QStringLiteral("GUI service?"), m_socketGroup);
    m_guiService->setObjectName(QStringLiteral("GuiServiceCheckBox"));
    m_guiService->setChecked(true);
    m_guiService->hide();
    m_bind = new QCheckBox(QStringLiteral("Bind To Address"), m_socketGroup);
    m_bind->setObjectName(QStringLiteral("BindCheckBox"));
    m_bind->setEnabled(false);
    m_bind->hide();
    grid->setColumnStretch(1, 1);
    layout->addWidget(m_socketGroup);
    layout->addStretch(1);

    m_apply = new QPushButton(QStringLiteral("启动"), page);
    m_apply->setObjectName(QStringLiteral("ApplyButton"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_apply);
    bottom->addStretch(1);
    layout->addLayout(bottom);

    connect(m_apply, &QPushButton::clicked, this, &ControlWindow::applyClicked);
    connect(m_databaseSetup, &QPushButton::clicked, this, &ControlWindow::databaseSetupClicked);
    connect(m_logging, &QCheckBox::clicked, this, &ControlWindow::requestLoggingToggled);
    connect(m_bind, &QCheckBox::toggled, m_ipAddressEdit, &QLineEdit::setEnabled);
}

void ControlWindow::setSettings(const ServerSettings &settings)
{
    m_autoStart->setChecked(settings.autoStart);
    m_logging->setChecked(settings.logging);
    m_ipAddressEdit->setText(settings.ipAddress);
    m_sessionsEdit->setText(QString::number(settings.databaseSessions));
    m_guiService->setChecked(settings.showTrayIcon);
    m_bind->setChecked(settings.bindIp);
    m_ipAddressEdit->setEnabled(settings.bindIp);
}

ServerSettings ControlWindow::settings(const ServerSettings &base) const
{
    ServerSettings settings = base;
    settings.autoStart = m_autoStart->isChecked();
    settings.logging = m_logging->isChecked();
    settings.ipAddress = m_ipAddressEdit->text();
    settings.databaseSessions = databaseSessions();
    settings.bindIp = m_bind->isChecked();
    settings.showTrayIcon = m_guiService->isChecked();
    return settings;
}

int ControlWindow::databaseSessions() const
{
    bool ok = false;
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
    m_databaseSetup->setVisible(!view.running);
    m_apply->setText(view.running ? QStringLiteral("停止") : QStringLiteral("启动"));
    m_statusBar->showMessage(view.statusText);
    m_socketGroup->setVisible(!view.running);
    m_serverDataLabel->setText(view.connectionString);
}

void ControlWindow::setUserLists(QAbstractItemModel *users, QAbstractItemModel *history)
{
    m_usersGrid->setModel(users);
    m_historyGrid->setModel(history);
    m_usersGrid->horizontalHeader()->setStretchLastSection(true);
    m_historyGrid->horizontalHeader()->setStretchLastSection(true);
    setColumnWidths(m_usersGrid, {18, 15, 19, 12, 12});
    setColumnWidths(m_historyGrid, {18, 15, 8, 8, 12, 12});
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
    QScrollBar *bar = m_logMemo->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    m_logMemo->appendPlainText(clipLogLine(line));
    if (atEnd)
        bar->setValue(bar->maximum());
}

void ControlWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
    emit hiddenByClose();
}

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
