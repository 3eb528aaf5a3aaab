#include "server_ui/control_window.h"

#include "server_core/LogText.h"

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
        if (menu_)
            menu_->popup(mapToGlobal(at));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("Pages"));
    pages_->setDocumentMode(true);
    layout->addWidget(pages_, 1);

    auto *properties = new QWidget(pages_);
    properties->setObjectName(QStringLiteral("PropPage"));
    buildPropertiesPage(properties);
    pages_->addTab(properties, QStringLiteral("属性"));

    logMemo_ = new QPlainTextEdit(pages_);
    logMemo_->setObjectName(QStringLiteral("LogMemo"));
    logMemo_->setReadOnly(true);
    logMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    logMemo_->setMaximumBlockCount(logLineLimit);
    logMemo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pages_->addTab(logMemo_, QStringLiteral("日志"));

    usersGrid_ = makeGrid(pages_, "DBGrid1");
    pages_->addTab(usersGrid_, QStringLiteral("用户"));
    historyGrid_ = makeGrid(pages_, "DBGrid2");
    pages_->addTab(historyGrid_, QStringLiteral("用户历史"));

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("StatusBar"));
    statusBar_->setSizeGripEnabled(false);
    layout->addWidget(statusBar_);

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
    serverDataLabel_ = new QLabel(page);
    serverDataLabel_->setObjectName(QStringLiteral("ServerDataLabel"));
    serverDataLabel_->setWordWrap(true);
    serverDataLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    right->addWidget(serverDataLabel_);
    auto *countRow = new QHBoxLayout;
    auto *countLabel = new QLabel(QStringLiteral("在线用户数："), page);
    countLabel->setObjectName(QStringLiteral("lbl2"));
    onlineCount_ = new QLabel(QStringLiteral("0"), page);
    onlineCount_->setObjectName(QStringLiteral("lblonlineusercnt"));
    countRow->addWidget(countLabel);
    countRow->addWidget(onlineCount_);
    countRow->addStretch(1);
    right->addLayout(countRow);
    right->addStretch(1);
    top->addLayout(right, 1);
    layout->addLayout(top);

    socketGroup_ = new QGroupBox(QStringLiteral("服务器及数据库"), page);
    socketGroup_->setObjectName(QStringLiteral("SocketGroupBox"));
    auto *grid = new QGridLayout(socketGroup_);
    auto *ipLabel = new QLabel(QStringLiteral("IP"), socketGroup_);
    ipLabel->setObjectName(QStringLiteral("Label2"));
    ipAddressEdit_ = new QLineEdit(socketGroup_);
    ipAddressEdit_->setObjectName(QStringLiteral("IPAddressEdit"));
    ipAddressEdit_->setEnabled(false);
    grid->addWidget(ipLabel, 0, 0);
    grid->addWidget(ipAddressEdit_, 0, 1);

    autoStart_ = new QCheckBox(QStringLiteral("自动启动"), socketGroup_);
    autoStart_->setObjectName(QStringLiteral("AutoStartCheckBox"));
    logging_ = new QCheckBox(QStringLiteral("请求日志"), socketGroup_);
    logging_->setObjectName(QStringLiteral("LogCheckBox"));
    logging_->setChecked(true);
    grid->addWidget(autoStart_, 1, 1);
    grid->addWidget(logging_, 2, 1);

    databaseSetup_ = new QPushButton(QStringLiteral("连接设置"), socketGroup_);
    databaseSetup_->setObjectName(QStringLiteral("DatabaseSetupButton"));
    databaseSetup_->setToolTip(setupHint);
    auto *hint = new QLabel(setupHint, socketGroup_);
    hint->setObjectName(QStringLiteral("lbl3"));
    auto *setupRow = new QHBoxLayout;
    setupRow->addWidget(databaseSetup_);
    setupRow->addWidget(hint, 1);
    grid->addLayout(setupRow, 3, 0, 1, 2);

    // Kept for the settings they store; not shown.
    auto *sessionsLabel = new QLabel(QStringLiteral("Database Sessions"), socketGroup_);
    sessionsLabel->setObjectName(QStringLiteral("Label8"));
    sessionsLabel->hide();
    sessionsEdit_ = new QLineEdit(QStringLiteral("3"), socketGroup_);
    sessionsEdit_->setObjectName(QStringLiteral("SessionsEdit"));
    sessionsEdit_->hide();
    guiService_ = new QCheckBox(QStringLiteral("GUI service?"), socketGroup_);
    guiService_->setObjectName(QStringLiteral("GuiServiceCheckBox"));
    guiService_->setChecked(true);
    guiService_->hide();
    bind_ = new QCheckBox(QStringLiteral("Bind To Address"), socketGroup_);
    bind_->setObjectName(QStringLiteral("BindCheckBox"));
    bind_->setEnabled(false);
    bind_->hide();
    grid->setColumnStretch(1, 1);
    layout->addWidget(socketGroup_);
    layout->addStretch(1);

    apply_ = new QPushButton(QStringLiteral("启动"), page);
    apply_->setObjectName(QStringLiteral("ApplyButton"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(apply_);
    bottom->addStretch(1);
    layout->addLayout(bottom);

    connect(apply_, &QPushButton::clicked, this, &ControlWindow::applyClicked);
    connect(databaseSetup_, &QPushButton::clicked, this, &ControlWindow::databaseSetupClicked);
    connect(logging_, &QCheckBox::clicked, this, &ControlWindow::requestLoggingToggled);
    connect(bind_, &QCheckBox::toggled, ipAddressEdit_, &QLineEdit::setEnabled);
}

void ControlWindow::setSettings(const ServerSettings &settings)
{
    autoStart_->setChecked(settings.autoStart);
    logging_->setChecked(settings.logging);
    ipAddressEdit_->setText(settings.ipAddress);
    sessionsEdit_->setText(QString::number(settings.databaseSessions));
    guiService_->setChecked(settings.showTrayIcon);
    bind_->setChecked(settings.bindIp);
    ipAddressEdit_->setEnabled(settings.bindIp);
}

ServerSettings ControlWindow::settings(const ServerSettings &base) const
{
    ServerSettings settings = base;
    settings.autoStart = autoStart_->isChecked();
    settings.logging = logging_->isChecked();
    settings.ipAddress = ipAddressEdit_->text();
    settings.databaseSessions = databaseSessions();
    settings.bindIp = bind_->isChecked();
    settings.showTrayIcon = guiService_->isChecked();
    return settings;
}

int ControlWindow::databaseSessions() const
{
    bool ok = false;
    const int sessions = sessionsEdit_->text().trimmed().toInt(&ok);
    return ok ? sessions : 3;
}

bool ControlWindow::requestLogging() const
{
    return logging_->isChecked();
}

void ControlWindow::showView(const ServerView &view)
{
    setWindowTitle(view.caption);
    databaseSetup_->setVisible(!view.running);
    apply_->setText(view.running ? QStringLiteral("停止") : QStringLiteral("启动"));
    statusBar_->showMessage(view.statusText);
    socketGroup_->setVisible(!view.running);
    serverDataLabel_->setText(view.connectionString);
}

void ControlWindow::setUserLists(QAbstractItemModel *users, QAbstractItemModel *history)
{
    usersGrid_->setModel(users);
    historyGrid_->setModel(history);
    usersGrid_->horizontalHeader()->setStretchLastSection(true);
    historyGrid_->horizontalHeader()->setStretchLastSection(true);
    setColumnWidths(usersGrid_, {18, 15, 19, 12, 12});
    setColumnWidths(historyGrid_, {18, 15, 8, 8, 12, 12});
}

void ControlWindow::setOnlineCount(int count)
{
    onlineCount_->setText(QString::number(count));
}

void ControlWindow::setMenu(QMenu *menu)
{
    menu_ = menu;
}

void ControlWindow::appendLog(const QString &line)
{
    QScrollBar *bar = logMemo_->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    logMemo_->appendPlainText(clipLogLine(line));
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
