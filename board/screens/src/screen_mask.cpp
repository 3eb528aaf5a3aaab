/*
 * Reads a string of '1' flags into the enabled screens, screen n from character n. Screen 1 is
 * forced on, and next() wraps to 1 after the highest screen flagged in the string.
 */
#include "board_screens/screen_mask.h"

namespace qlkb::board::screens {

ScreenMask::ScreenMask(QStringView show)
{
    for (int i = 1; i <= kScreenCount; ++i) {
        m_enabled[i] = i <= show.size() && show[i - 1] == u'1';
        if (m_enabled[i])
            m_last = i;
    }
    m_enabled[1] = true;
}

bool ScreenMask::enabled(int screen) const
{
    return screen >= 1 && screen <= kScreenCount && m_enabled[screen];
}

int ScreenMask::next(int current) const
{
    if (current < 1 || current >= m_last)
        return 1;
    for (int i = current + 1; i <= kScreenCount; ++i) {
        if (m_enabled[i])
            return i;
    }
    return 1;
}

} // namespace qlkb::board::screens
