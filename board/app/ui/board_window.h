#pragma once
// The board window: full-screen, frameless, on the primary screen. Holds the board's elements (background,
// logo, titles, clock, page label, marquee, the screens in the grid rectangle) and the popup menu with
// all board commands. Thread: UI thread.

#include "paint/background.h"

#include <QImage>
#include <QWidget>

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
    // A menu command by its name (N_edit, N_set, N_adjust, N_minimize, N_help, N_about, N_close,
    // n_ifadmin, N_marquee, n_changepass, n_Admin, N_timer, N3); null for an unknown name.
    QAction *command(const QString &name) const;

    void setBackground(const paint::BackgroundLook &look);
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
    QAction *addCommand(const QString &name, const QString &caption, const QKeySequence &shortcut = {});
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
};

} // namespace qlkb::board
