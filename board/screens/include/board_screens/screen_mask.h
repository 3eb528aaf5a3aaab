#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace qlkb::board::screens {

// The six board screens, in rotation order.
enum class Screen : int {
    Orders = 1,     // the order grid, page by page
    Totals = 2,     // totals panel with the completion gauge
    ByLine = 3,     // bar chart by production line
    ByModel = 4,    // bar chart by model
    ByCustomer = 5, // bar chart by customer
    ByMonth = 6,    // line chart by month
};

inline constexpr int kScreenCount = 6;

// Which screens take part in the rotation, from the settings value Show: character i (1-based) is "1"
// when screen i is enabled; missing characters count as "0". The order grid always takes part, so a
// mask with nothing enabled still rotates through the order pages.
class ScreenMask
{
public:
    ScreenMask() : ScreenMask(QStringLiteral("111111")) {}
    explicit ScreenMask(QStringView show);

    bool enabled(int screen) const;

    // Highest enabled screen, at least 1.
    int lastScreen() const { return m_last; }

    // Screen that follows `current`: screen 1 after the last enabled screen, else the next enabled one
    // above `current`. A value outside 1..6 restarts at screen 1.
    int next(int current) const;

private:
    std::array<bool, kScreenCount + 1> m_enabled{};
    int m_last = 1;
};

} // namespace qlkb::board::screens
