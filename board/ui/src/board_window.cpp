/*
 * The frameless board window. It builds the logo, four titles, the page info label, the marquee
 * and the stacked screens at their design places, then the right-click menu of board commands,
 * whose actions are stored by BoardCommand index. It paints a cached background image rendered
 * from the background look, and drops the cache when the window is resized or the look changes.
 * Double-clicks on titles, page info, marquee or totals numbers become fontEditRequested or
 * totalsFontEditRequested only while the Adjust command is checked.
 */
#include "board_ui/board_window.h"

#include "board_ui/board_screens.h"
#include "board_ui/effect_label.h"
#include "board_ui/marquee_widget.h"
#include "board_ui/totals_screen.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace qlkb::board {

QString boardApplicationTitle()
{
    return QStringLiteral("青岚生产看板网络版");
}

BoardWindow::BoardWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_logo(new QLabel(this)),
      m_pageInfo(new EffectLabel(QStringLiteral("PageInfo"), this)), m_marquee(new MarqueeWidget(this)),
      m_screens(new screens::BoardScreens(this)), m_menu(new QMenu(this))
{
    setWindowTitle(boardApplicationTitle());
    // The design look: a silver gradient until the settings give the board its own background.
    m_backgroundLook.start = m_backgroundLook.end = QColor(0xC0, 0xC0, 0xC0);
    createElements();
    connectFontEdits();
    createMenu();
}

// The elements at their design places; the settings move them later. The titles are made after the
// other elements, so they lie above them.
void BoardWindow::createElements()
{
    m_logo->setScaledContents(true);
    m_logo->setAttribute(Qt::WA_TranslucentBackground);
    m_logo->setGeometry(100, 100, 105, 105);
    for (int i = 0; i < 4; ++i) {
        // Each title is positioned independently, and the titles are reached through title(1..4).
        m_titles[i] = new EffectLabel(QStringLiteral("title%1").arg(i + 1), this);
        m_titles[i]->move(100, 100);
    }
    m_pageInfo->move(100, 100);
    m_marquee->setGeometry(100, 100, 200, 200);
    m_screens->setGeometry(80, 200, 1200, 800);
    m_screens->setEnabled(false); // no input while not adjusting
}

// A double-click on a text element, or on a number of the totals screen, asks for its font.
void BoardWindow::connectFontEdits()
{
    for (EffectLabel *title : m_titles)
        connect(title, &EffectLabel::doubleClicked, this, [this, title] { requestFontEdit(title); });
    connect(m_pageInfo, &EffectLabel::doubleClicked, this, [this] { requestFontEdit(m_pageInfo); });
    connect(m_marquee, &MarqueeWidget::doubleClicked, this, [this] { requestFontEdit(m_marquee); });
    // Double-clicks that reach the window instead are mapped onto the totals screen in
    // mouseDoubleClickEvent, and lead to the same request.
    connect(&m_screens->totals(), &screens::TotalsScreen::numberDoubleClicked, this,
            &BoardWindow::requestTotalsFontEdit);
}

// The commands, in menu order. Their shortcuts act while the board has the keyboard focus.
void BoardWindow::createMenu()
{
    addCommand(BoardCommand::Edit, QStringLiteral("编辑"), QKeySequence(Qt::CTRL | Qt::Key_E))
        .setVisible(false);
    addCommand(BoardCommand::Settings, QStringLiteral("设置"), QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction &adjust =
        addCommand(BoardCommand::Adjust, QStringLiteral("调整"), QKeySequence(Qt::CTRL | Qt::Key_A));
    // The checked state of Adjust is what adjusting() reads; while it is unchecked, every font
    // edit request is dropped.
    adjust.setCheckable(true);
    adjust.setToolTip(QStringLiteral("打勾后可以鼠标拖动标签，双击调整字体"));
    m_menu->addSeparator();
    connect(&addCommand(BoardCommand::Minimize, QStringLiteral("最小化"), QKeySequence(Qt::CTRL | Qt::Key_M)),
            &QAction::triggered, this, &QWidget::showMinimized);
    addCommand(BoardCommand::Help, QStringLiteral("帮助"), QKeySequence(Qt::Key_F1));
    addCommand(BoardCommand::About, QStringLiteral("关于"), QKeySequence(Qt::CTRL | Qt::Key_F1));
    connect(&addCommand(BoardCommand::Close, QStringLiteral("关闭"), QKeySequence(Qt::CTRL | Qt::Key_X)),
            &QAction::triggered, this, &QWidget::close);
    addCommand(BoardCommand::Identify, QStringLiteral("验证身份")).setVisible(false);
    addCommand(BoardCommand::Marquee, QStringLiteral("跑马灯消息")).setVisible(false);
    addCommand(BoardCommand::ChangePassword, QStringLiteral("修改密码")).setVisible(false);
    addCommand(BoardCommand::ManageUsers, QStringLiteral("用户管理")).setVisible(false);
    QAction &rotate =
        addCommand(BoardCommand::Rotate, QStringLiteral("翻屏/刷新"), QKeySequence(Qt::CTRL | Qt::Key_F));
    rotate.setCheckable(true);
    // Rotate starts in the checked state.
    rotate.setChecked(true);
    addCommand(BoardCommand::NextScreen, QStringLiteral("下一屏"), QKeySequence(Qt::CTRL | Qt::Key_N));
    // Without this setting, the menu would not show the tooltip set on Adjust.
    m_menu->setToolTipsVisible(true);
}

QAction &BoardWindow::addCommand(BoardCommand command, const QString &caption, const QKeySequence &shortcut)
{
    QAction *action = m_menu->addAction(caption);
    action->setShortcut(shortcut);
    // WindowShortcut makes the shortcut fire while any widget in this window has the focus.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action); // the shortcut works with the menu closed
    // The enum value is used directly as the index, so m_commands must have a slot for every
    // BoardCommand.
    m_commands[std::size_t(command)] = action;
    return *action;
}

EffectLabel &BoardWindow::title(int number)
{
    // Numbers outside 1..4 go to the nearest title: 0 gives title1 and 9 gives title4, so the
    // index never leaves the array.
    return *m_titles[std::clamp(number, 1, 4) - 1];
}

void BoardWindow::coverPrimaryScreen()
{
    // The window covers the primary screen's full size from (0, 0). When there is no primary
    // screen, the geometry is left as it was.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(QRect(QPoint(0, 0), screen->size()));
}

void BoardWindow::setBackground(const paint::BackgroundLook &look)
{
    m_backgroundLook = look;
    // A null image has a size that differs from the window's, so the next paint renders the
    // background again.
    m_background = QImage();
    update();
}

bool BoardWindow::adjusting() const
{
    return command(BoardCommand::Adjust).isChecked();
}

void BoardWindow::requestFontEdit(QWidget *element)
{
    if (adjusting())
        emit fontEditRequested(element);
}

void BoardWindow::requestTotalsFontEdit(screens::TotalsNumber number)
{
    if (adjusting())
        emit totalsFontEditRequested(screens::totalsNumberSection(number));
}

void BoardWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    const screens::TotalsScreen &totals = m_screens->totals();
    if (!totals.isVisible())
        return;
    // The window point is mapped into the totals screen's coordinates. A point outside every
    // number box does nothing.
    const QPoint at = totals.mapFrom(this, event->position().toPoint());
    if (const std::optional<screens::TotalsNumber> number = totals.numberAt(at))
        requestTotalsFontEdit(*number);
}

void BoardWindow::paintEvent(QPaintEvent *)
{
    // The background is rendered only when the cache is missing or stale. For example, after a
    // resize to 1920 x 1080 it is rendered once and then reused on every paint.
    if (m_background.size() != size())
        m_background = paint::renderBackground(size(), m_backgroundLook);
    QPainter painter(this);
    painter.drawImage(0, 0, m_background);
}

void BoardWindow::resizeEvent(QResizeEvent *)
{
    // Dropping the cache here makes the next paint render at the new size; the size check in
    // paintEvent would also catch the mismatch.
    m_background = QImage();
}

void BoardWindow::contextMenuEvent(QContextMenuEvent *event)
{
    // popup does not block, and the menu opens at the click's screen position.
    m_menu->popup(event->globalPos());
}

} // namespace qlkb::board
