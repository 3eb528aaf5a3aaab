#pragma once
// The board window: full-screen, frameless, on the primary screen. Holds the board's elements (background,
// logo, titles, clock, page label, marquee, the screens in the grid rectangle) and the popup menu with
// all board commands. Thread: UI thread.

#include "board_paint/background.h"

#include <QImage>
#include <QWidget>

#include <array>

class QAction;
class QLabel;
class QMenu;

namespace qlkb::board {
namespace screens {
class BoardScreens;
enum class TotalsNumber;
} // namespace screens

class EffectLabel;
class MarqueeWidget;

QString boardApplicationTitle(); // "青岚生产看板网络版"

// The commands of the board's popup menu, in menu order.
enum class BoardCommand {
    Edit,           // 编辑
    Settings,       // 设置
    Adjust,         // 调整: checked, the elements can be dragged and double-clicked for their font
    Minimize,       // 最小化
    Help,           // 帮助
    About,          // 关于
    Close,          // 关闭
    Identify,       // 验证身份
    Marquee,        // 跑马灯消息
    ChangePassword, // 修改密码
    ManageUsers,    // 用户管理
    Rotate,         // 翻屏/刷新: checked, the screens rotate and refresh
    NextScreen,     // 下一屏
};
inline constexpr std::size_t kBoardCommandCount = std::size_t(BoardCommand::NextScreen) + 1;

class BoardWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BoardWindow(QWidget *parent = nullptr);

    // Left 0, top 0, the primary screen's size; right without a window manager too.
    void coverPrimaryScreen();

    EffectLabel &title(int number); // 1..4; title 4 is the clock
    EffectLabel &pageInfo() { return *m_pageInfo; }
    MarqueeWidget &marquee() { return *m_marquee; }
    QLabel &logo() { return *m_logo; }
    screens::BoardScreens &screens() { return *m_screens; }
    QMenu &menu() { return *m_menu; }
    QAction &command(BoardCommand command) const { return *m_commands[std::size_t(command)]; }

    void setBackground(const paint::BackgroundLook &look);
    const paint::BackgroundLook &backgroundLook() const { return m_backgroundLook; }
    bool adjusting() const;

signals:
    // A text element was double-clicked while adjusting: the font dialog is wanted for it.
    void fontEditRequested(QWidget *element);
    // The same for a number of the totals screen; `section` is its font section.
    void totalsFontEditRequested(const QString &section);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // The screens take no input while not adjusting: double-clicks on them arrive here.
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void createElements();
    void connectFontEdits();
    void createMenu();
    QAction &addCommand(BoardCommand command, const QString &caption, const QKeySequence &shortcut = {});
    void requestFontEdit(QWidget *element);
    void requestTotalsFontEdit(screens::TotalsNumber number);

    paint::BackgroundLook m_backgroundLook;
    QImage m_background; // rendered for the current size
    QLabel *m_logo;
    EffectLabel *m_titles[4];
    EffectLabel *m_pageInfo;
    MarqueeWidget *m_marquee;
    screens::BoardScreens *m_screens;
    QMenu *m_menu;
    std::array<QAction *, kBoardCommandCount> m_commands{};
};

} // namespace qlkb::board
