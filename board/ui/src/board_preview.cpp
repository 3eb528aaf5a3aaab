/*
 * Shows settings edits on the live board before they are saved, and can undo them. show() asks
 * shown() for the board's current value of a preview kind and records it the first time that kind
 * is touched, then applies the new value through put(). restore() puts every recorded value back
 * and forgets them. For each kind, shown() and put() read and write the same property of the same
 * board element, which is what lets restore bring back exactly what was there.
 */
#include "board_ui/board_preview.h"

#include "board_core/settings_controls.h"
#include "board_paint/color.h"
#include "board_ui/board_screens.h"
#include "board_ui/board_window.h"
#include "board_ui/effect_label.h"
#include "board_ui/marquee_widget.h"

#include <QLabel>

namespace qlkb::board {

void BoardPreview::show(Preview what, const QVariant &value)
{
    if (what == Preview::None)
        return;
    // try_emplace keeps the first recorded value, so repeated edits restore to the state before
    // the first preview. For example, with a grid width of 1200, previews of 1000 and then 900
    // leave 1200 in m_before.
    m_before.try_emplace(what, shown(what));
    switch (what) {
    case Preview::GridWidth:
        // A width is applied only when previewsGridSide accepts it against the board's current
        // width. The old value is recorded either way, so a later restore just puts back the
        // unchanged width.
        if (previewsGridSide(value.toInt(), m_board.width()))
            put(what, value);
        break;
    case Preview::GridHeight:
        if (previewsGridSide(value.toInt(), m_board.height()))
            put(what, value);
        break;
    case Preview::BackgroundStart:
    case Preview::BackgroundEnd:
        // Background colours arrive as board colour numbers and are turned into QColor here,
        // because put reads them with value<QColor>(). shown() already returns QColor for these
        // kinds, so restored values go through put as they are.
        put(what, paint::boardColor(value.toInt()));
        break;
    default:
        put(what, value);
        break;
    }
}

void BoardPreview::restore()
{
    // Each put reads the element's current state and changes one property only, so the order in
    // which the map is walked does not matter.
    for (const auto &[what, value] : m_before)
        put(what, value);
    // Clearing the map lets the next show() record fresh originals, for example after OK has
    // stored the previewed values.
    m_before.clear();
}

QVariant BoardPreview::shown(Preview what) const
{
    const screens::BoardScreens &screens = m_board.screens();
    const QLabel &logo = m_board.logo();
    switch (what) {
    case Preview::None:
        break;
    case Preview::GridLeft:
        return screens.x();
    case Preview::GridTop:
        return screens.y();
    case Preview::GridWidth:
        return screens.width();
    case Preview::GridHeight:
        return screens.height();
    case Preview::RowHeight:
        return screens.grid().look().rowHeight;
    case Preview::HeaderHeight:
        return screens.grid().look().headerHeight;
    case Preview::LogoWidth:
        return logo.width();
    case Preview::LogoHeight:
        return logo.height();
    case Preview::LogoLeft:
        return logo.x();
    case Preview::LogoTop:
        return logo.y();
    case Preview::MarqueeLeft:
        return m_board.marquee().x();
    case Preview::MarqueeTop:
        return m_board.marquee().y();
    case Preview::Title1:
        return m_board.title(1).text();
    case Preview::Title2:
        return m_board.title(2).text();
    case Preview::Title3:
        return m_board.title(3).text();
    case Preview::BackgroundStart:
        return m_board.backgroundLook().start;
    case Preview::BackgroundEnd:
        return m_board.backgroundLook().end;
    }
    // For None, the result is an invalid QVariant; show() never records None, because it returns
    // early for it.
    return {};
}

void BoardPreview::put(Preview what, const QVariant &value)
{
    screens::BoardScreens &screens = m_board.screens();
    QLabel &logo = m_board.logo();
    MarqueeWidget &marquee = m_board.marquee();
    // The value is converted to int once for all numeric kinds; the title and background cases
    // read the QVariant directly instead.
    const int v = value.toInt();
    switch (what) {
    case Preview::None:
        break;
    case Preview::GridLeft:
        screens.move(v, screens.y());
        break;
    case Preview::GridTop:
        screens.move(screens.x(), v);
        break;
    case Preview::GridWidth:
        screens.resize(v, screens.height());
        break;
    case Preview::GridHeight:
        screens.resize(screens.width(), v);
        break;
    case Preview::RowHeight:
    case Preview::HeaderHeight: {
        screens::GridLook look = screens.grid().look();
        (what == Preview::RowHeight ? look.rowHeight : look.headerHeight) = v;
        screens.grid().setLook(look);
        break;
    }
    case Preview::LogoWidth:
        logo.resize(v, logo.height());
        break;
    case Preview::LogoHeight:
        logo.resize(logo.width(), v);
        break;
    case Preview::LogoLeft:
        logo.move(v, logo.y());
        break;
    case Preview::LogoTop:
        logo.move(logo.x(), v);
        break;
    case Preview::MarqueeLeft:
        marquee.move(v, marquee.y());
        break;
    case Preview::MarqueeTop:
        marquee.move(marquee.x(), v);
        break;
    case Preview::Title1:
    case Preview::Title2:
    case Preview::Title3:
        m_board.title(what == Preview::Title1   ? 1
                      : what == Preview::Title2 ? 2
                                                : 3)
            .setText(value.toString());
        break;
    case Preview::BackgroundStart:
    case Preview::BackgroundEnd: {
        // The same copy, change and set pattern applies here. setBackground drops the board's
        // cached background image, so the next paint renders the new colours.
        paint::BackgroundLook look = m_board.backgroundLook();
        (what == Preview::BackgroundStart ? look.start : look.end) = value.value<QColor>();
        m_board.setBackground(look);
        break;
    }
    }
}

} // namespace qlkb::board
