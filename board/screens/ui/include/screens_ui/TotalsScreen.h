#pragma once

#include "screens/BoardGeometry.h"
#include "screens/ScreenController.h"

#include <paint/gauge.h>

#include <QFont>
#include <QImage>
#include <QWidget>

namespace qlkb::board::screens {

// Look of the totals screen (Circle1Color1..3, Cp1Font*, png_*, num_*, the TotalOrder and TotalQualify
// fonts, 总订单数量.png and 合格数量.png).
struct TotalsLook
{
    paint::GaugeLook gauge;
    TotalsPanelSettings layout;
    QImage orderedIcon; // designed icon when null
    QImage doneIcon;
    QFont orderedFont{QStringLiteral("宋体"), 48};
    QColor orderedColour{Qt::black};
    QFont doneFont{QStringLiteral("宋体"), 48};
    QColor doneColour{Qt::black};
};

// Screen 2: the completion gauge in the left two fifths, the ordered and completed totals with their icons
// in the right three fifths. Paints on its parent's background (the panel it sits on). GUI thread.
class TotalsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit TotalsScreen(QWidget *parent = nullptr);

    void setLook(const TotalsLook &look);
    const TotalsLook &look() const { return m_look; }
    void setTotals(const Totals &totals);
    const Totals &totals() const { return m_totals; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TotalsLook m_look;
    Totals m_totals;
};

} // namespace qlkb::board::screens
