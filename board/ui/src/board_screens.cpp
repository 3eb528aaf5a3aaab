/*
 * Stacks the board's screens in one QStackedLayout: the order grid, the totals screen inside a
 * SemiPanel, and the chart screen. The status sign is kept above whichever screen is current.
 * follow() connects a ScreenController's data signals to the screens, and its screenShown signal
 * chooses the page. The sign's place depends on both this widget's rectangle and the parent's
 * size, so it is recomputed when this widget is resized or moved and when the parent is resized.
 */
#include "board_ui/board_screens.h"

#include <QEvent>
#include <QVBoxLayout>

namespace qlkb::board::screens {

BoardScreens::BoardScreens(QWidget *parent)
    : QWidget(parent), m_stack(new QStackedLayout(this)), m_grid(new OrderGridView(this)),
      m_totalsPanel(new SemiPanel(this)), m_totals(new TotalsScreen(m_totalsPanel)),
      m_chart(new ChartScreen(this)), m_sign(new StatusSign(this))
{
    // The panel gets its settings first. The totals screen is then laid into it with zero margins,
    // so it fills the whole panel.
    applyTotalsPanelSettings(*m_totalsPanel);
    auto *panelLayout = new QVBoxLayout(m_totalsPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(m_totals);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_grid);
    m_stack->addWidget(m_totalsPanel);
    m_stack->addWidget(m_chart);
    m_stack->setCurrentWidget(m_grid);
    if (parent)
        parent->installEventFilter(this); // the board's size bounds the sign's place too
}

bool BoardScreens::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeSign();
    return QWidget::eventFilter(watched, event);
}

// The sign sits in the part of the grid rectangle that the board shows: a rectangle stored for a larger
// screen may reach beyond the window.
void BoardScreens::placeSign()
{
    // Example: at (80, 200) with size 1200 x 800 on a 1024 x 768 board, the board rect becomes
    // (-80, -200, 1024, 768) here. The intersection is (0, 0, 944, 568), and the sign sits in the
    // lower right of that area.
    QRect area = rect();
    if (const QWidget *board = parentWidget())
        area &= board->rect().translated(-pos());
    m_sign->place(area);
}

void BoardScreens::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSign();
}

void BoardScreens::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeSign();
}

void BoardScreens::showScreen(int screen)
{
    // Screen 1 is the grid and 2 the totals. Screens 3 to 6 share the one chart widget, whose
    // content comes from setChart. Any other number leaves both the page and m_visible unchanged.
    if (screen == 1)
        m_stack->setCurrentWidget(m_grid);
    else if (screen == 2)
        m_stack->setCurrentWidget(m_totalsPanel);
    else if (screen >= 3 && screen <= 6)
        m_stack->setCurrentWidget(m_chart);
    else
        return;
    m_visible = screen;
    // The sign is not one of the stack's pages, so it must be raised again each time the stack
    // shows a different page.
    m_sign->raise(); // above whichever screen is on view
}

void BoardScreens::follow(ScreenController &controller)
{
    // Order pages go into the grid's model rather than the view, replacing the page that was shown
    // before.
    connect(&controller, &ScreenController::orderPageLoaded, this,
            [this](const ResultTable &rows) { m_grid->gridModel().setPage(rows); });
    connect(&controller, &ScreenController::totalsLoaded, m_totals, &TotalsScreen::setTotals);
    connect(&controller, &ScreenController::chartLoaded, m_chart, &ChartScreen::setChart);
    connect(&controller, &ScreenController::screenShown, this, &BoardScreens::showScreen);
}

} // namespace qlkb::board::screens
