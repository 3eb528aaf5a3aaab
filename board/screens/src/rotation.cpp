/*
 * Tracks the rotation's current screen and order page. Advancing from the last page, or with no
 * pages, moves to the next enabled screen through the mask and returns 0, while page 0 left by a
 * failed restart advances to page 1.
 */
#include "board_screens/rotation.h"

#include <algorithm>

namespace qlkb::board::screens {

void Rotation::restart(int pageCount)
{
    m_screen = 1;
    m_page = 1;
    m_pageCount = std::max(pageCount, 0);
}

void Rotation::restartFailed()
{
    m_screen = 1;
    m_page = 0;
}

int Rotation::advancePage(int pageCount)
{
    m_pageCount = std::max(pageCount, 0);
    if (m_page < 0 || m_page >= m_pageCount) {
        m_page = 0;
        m_screen = m_mask.next(m_screen);
        return 0;
    }
    ++m_page;
    return m_page;
}

void Rotation::pageFailed()
{
    // Steps back so that the next advance tries the same page again.
    if (m_page > 0)
        --m_page;
}

int Rotation::refreshPage(int pageCount)
{
    m_pageCount = std::max(pageCount, 0);
    if (m_page < 1 || m_page > m_pageCount)
        m_page = 1;
    return m_page;
}

void Rotation::screenDone()
{
    m_screen = m_mask.next(m_screen);
}

} // namespace qlkb::board::screens
