#pragma once

#include "screens/BoardGeometry.h"
#include "screens/ScreenController.h"

#include <paint/effect_text.h>
#include <paint/gauge.h>

#include <QFont>
#include <QImage>
#include <QWidget>

namespace qlkb::board::screens {

// Look of the totals screen (Circle1Color1..3, Cp1Font*, png_*, num_*, 总订单数量.png and 合格数量.png).
struct TotalsLook
{
    paint::GaugeLook gauge;
    TotalsPanelSettings layout;
    QImage orderedIcon; // designed icon when null
    QImage doneIcon;
};

// Font, colour and effect of one totals number (sections "TotalOrder" and "TotalQualify").
struct TotalsNumberLook
{
    QFont font{QStringLiteral("宋体"), 48};
    QColor colour{Qt::black};
    paint::TextEffect effect;
};

// The number's font, made smaller where the text with its effect would not fit `box` (never below
// MinNumberPointSize), so that a large total is never cut off.
inline constexpr double MinNumberPointSize = 6;
QFont fittingFont(const QString &text, const TotalsNumberLook &look, QSize box);

// Screen 2: the completion gauge in the left two fifths, the ordered and completed totals with their icons
// in the right three fifths. Paints on its parent's background (the panel it sits on). GUI thread.
class TotalsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit TotalsScreen(QWidget *parent = nullptr);

    void setLook(const TotalsLook &look);
    const TotalsLook &look() const { return m_look; }
    // The numbers' looks; right-aligned and centred vertically in their boxes.
    void setNumberLooks(const TotalsNumberLook &ordered, const TotalsNumberLook &done);
    void setTotals(const Totals &totals);
    const Totals &totals() const { return m_totals; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TotalsLook m_look;
    TotalsNumberLook m_ordered;
    TotalsNumberLook m_done;
    Totals m_totals;
};

} // namespace qlkb::board::screens
