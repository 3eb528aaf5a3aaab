#pragma once

#include "board_screens/screen_mask.h"

namespace qlkb::board::screens {

// The rotation state of the board: which screen the next step shows and which order page is up.
// Pure state; the screen controller runs the queries and reports their outcome here. A failed query
// leaves the state so that the next step retries the same thing.
class Rotation
{
public:
    int currentScreen() const { return m_screen; }
    // Order page on view (1-based); 0 after the last page or before the first.
    int currentPage() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    const ScreenMask &mask() const { return m_mask; }

    void setMask(const ScreenMask &mask) { m_mask = mask; }

    // Back to screen 1, page 1 with `pageCount` pages (the settings load shows page 1 at once).
    void restart(int pageCount);
    // The restart could not show page 1: the next step starts again with page 1.
    void restartFailed();

    // One step of the order screen with the page count just read: moves to the next page and returns it,
    // or, past the last page, moves on to the next screen and returns 0 (the last page stays on view).
    int advancePage(int pageCount);
    // The page returned by advancePage could not be loaded: the next step tries it again.
    void pageFailed();

    // Page to show again when the orders changed under the board (order editor): the current page while
    // it still exists, else page 1.
    int refreshPage(int pageCount);

    // The totals or chart step is done: on to the next screen.
    void screenDone();

private:
    ScreenMask m_mask;
    int m_screen = 1;
    int m_page = 0;
    int m_pageCount = 0;
};

} // namespace qlkb::board::screens
