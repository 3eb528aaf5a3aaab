#pragma once

#include "board_screens/board_geometry.h"
#include "board_screens/screen_controller.h"

#include "board_paint/effect_text.h"
#include "board_paint/gauge.h"

#include <QFont>
#include <QImage>
#include <QWidget>
#include <optional>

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

enum class TotalsNumber { Ordered, Done };
// The settings section of a number's font: "TotalOrder", "TotalQualify".
QString totalsNumberSection(TotalsNumber number);

// The number's font, made smaller where the text with its effect would not fit `box` (never below
// kMinNumberPointSize), so that a large total is never cut off.
inline constexpr double kMinNumberPointSize = 6;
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
    // The number whose box holds `point` (widget coordinates).
    std::optional<TotalsNumber> numberAt(QPoint point) const;

signals:
    void numberDoubleClicked(qlkb::board::screens::TotalsNumber number);

protected:
    void paintEvent(QPaintEvent *event) override;
    // A double-click on a number is reported; elsewhere it goes on to the parent.
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // A number with its effect as last drawn into its box; drawn again only when text, look or box change.
    struct RenderedNumber
    {
        QString text;
        QSize box;
        QImage image; // null: draw again
    };
    const QImage &numberImage(RenderedNumber &rendered, const QString &text, const TotalsNumberLook &look,
                              QSize box);

    TotalsLook m_look;
    TotalsNumberLook m_ordered;
    TotalsNumberLook m_done;
    RenderedNumber m_orderedImage;
    RenderedNumber m_doneImage;
    Totals m_totals;
};

} // namespace qlkb::board::screens
