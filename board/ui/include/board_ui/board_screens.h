#pragma once

#include "board_screens/screen_controller.h"
#include "board_ui/chart_screen.h"
#include "board_ui/order_grid_view.h"
#include "board_ui/semi_panel.h"
#include "board_ui/status_sign.h"
#include "board_ui/totals_screen.h"

#include <QStackedLayout>
#include <QWidget>

namespace qlkb::board::screens {

// The grid rectangle of the board: the order grid, the totals panel and the chart, one of them on view.
// Follows a ScreenController's signals. GUI thread.
class BoardScreens : public QWidget
{
    Q_OBJECT
public:
    explicit BoardScreens(QWidget *parent = nullptr);

    OrderGridView &grid() { return *m_grid; }
    const OrderGridView &grid() const { return *m_grid; }
    TotalsScreen &totals() { return *m_totals; }
    ChartScreen &chart() { return *m_chart; }
    // The panel that carries the totals screen (screen 2).
    QWidget &totalsPanel() { return *m_totalsPanel; }

    // Shows screen 1..6 (1 grid, 2 totals panel, 3..6 chart).
    void showScreen(int screen);
    int visibleScreen() const { return m_visible; }

    // Connects the controller's pages, totals, charts and screen changes to this widget.
    void follow(ScreenController &controller);

    // The sign over the screens while their data is stale or failed; an empty text hides it.
    void setStatusSign(const QString &text) { m_sign->setText(text); }
    const StatusSign &statusSign() const { return *m_sign; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeSign();

    QStackedLayout *m_stack;
    OrderGridView *m_grid;
    SemiPanel *m_totalsPanel;
    TotalsScreen *m_totals;
    ChartScreen *m_chart;
    StatusSign *m_sign;
    int m_visible = 1;
};

} // namespace qlkb::board::screens
