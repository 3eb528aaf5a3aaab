/*
 * Drives the screen rotation: the timer calls step(), which runs the order, totals or a chart
 * screen for the rotation's current screen through asynchronous queries. Each step sets the busy
 * flag that finish() clears. A generation counter, raised on restart, on a timed-out step and on a
 * refresh that replaces a step, makes answers to older queries drop unseen. Successful loads emit
 * the screen, page text and fresh-data signals; failures go out through queryFailed.
 */
#include "board_screens/screen_controller.h"

#include "board_screens/board_geometry.h"
#include "board_screens/paging.h"

#include <QPointer>

#include <chrono>

namespace qlkb::board::screens {

namespace {

std::optional<qint64> orderCount(const ResultTable &table)
{
    bool ok = false;
    // A cnt value that does not convert to a number gives nothing, which the count step treats as
    // a failure.
    const qint64 n = table.value(0, QStringLiteral("cnt")).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

ScreenController::ScreenController(BoardDataSource &source, QObject *parent)
    : QObject(parent), m_source(source), m_clock(steadyMs)
{
    // The timer is only given its interval here; restart() or setRunning(true) starts it.
    m_timer.setInterval(m_settings.refreshSeconds * 1000);
    connect(&m_timer, &QTimer::timeout, this, &ScreenController::step);
}

void ScreenController::select(const QString &sql, std::function<void(SelectOutcome)> done)
{
    // A late answer is dropped when the controller is gone or the generation has moved on; its
    // done callback then never runs.
    QPointer<ScreenController> self(this);
    const quint64 generation = m_generation;
    m_source.select(sql, [self, generation, sql, done = std::move(done)](SelectOutcome outcome) {
        if (!self || self->m_generation != generation)
            return;
        if (!outcome.ok) {
            emit self->queryFailed(sql, outcome.error);
        }
        done(std::move(outcome));
    });
}

void ScreenController::finish()
{
    m_busy = false;
    emit stepFinished();
}

void ScreenController::restart(const RotationSettings &settings)
{
    ++m_generation;
    m_settings = settings;
    m_settings.rowsPerPage = clampRowsPerPage(settings.rowsPerPage);
    m_settings.refreshSeconds = clampRefreshSeconds(settings.refreshSeconds);
    m_rotation.setMask(m_settings.mask);
    // The old page count is kept until the new count arrives; screen and page go back to 1.
    m_rotation.restart(m_rotation.pageCount());
    m_timer.start(m_settings.refreshSeconds * 1000);
    begin();
    countThenPage(PageMode::Restart);
}

void ScreenController::begin()
{
    m_busy = true;
    m_stepStartedMs = m_clock();
}

void ScreenController::step()
{
    // A step still waiting for its answer keeps its place until the time limit passes; ticks
    // before then do nothing.
    if (m_busy && m_clock() - m_stepStartedMs < m_stepTimeLimitMs)
        return;
    if (m_busy) {
        // A source that never answered: the step is given up so that the rotation goes on.
        ++m_generation;
        emit queryFailed(QString(), QStringLiteral("no answer within %1 ms").arg(m_stepTimeLimitMs));
    }
    begin();
    const int screen = m_rotation.currentScreen();
    if (screen == 1) {
        countThenPage(PageMode::Advance);
    } else if (screen == 2) {
        totalsStep();
    } else if (const std::optional<ChartSpec> chart = chartForScreen(screen)) {
        chartStep(*chart);
    } else {
        finish();
    }
}

void ScreenController::refreshOrders()
{
    if (m_busy)
        ++m_generation; // the refresh replaces the step in flight
    begin();
    countThenPage(PageMode::Refresh);
}

void ScreenController::setRunning(bool running)
{
    if (running)
        m_timer.start(m_settings.refreshSeconds * 1000);
    else
        m_timer.stop();
}

void ScreenController::countThenPage(PageMode mode)
{
    select(countStatement(), [this, mode](SelectOutcome outcome) {
        const std::optional<qint64> n = outcome.ok ? orderCount(outcome.table) : std::nullopt;
        if (!n) {
            if (outcome.ok)
                emit queryFailed(countStatement(), QStringLiteral("no order count in the answer"));
            // Only a restart marks the rotation failed; a failed count in an advance or refresh
            // leaves it as it was, so the next tick repeats the step.
            if (mode == PageMode::Restart)
                m_rotation.restartFailed();
            finish();
            return;
        }
        const int pages = countPages(*n, m_settings.rowsPerPage);
        int page = 0;
        switch (mode) {
        case PageMode::Restart:
            m_rotation.restart(pages);
            page = 1;
            break;
        case PageMode::Advance:
            page = m_rotation.advancePage(pages);
            break;
        case PageMode::Refresh:
            page = m_rotation.refreshPage(pages);
            break;
        }
        if (page == 0) { // past the last page: the last page stays up one more interval
            if (mode == PageMode::Advance && m_visibleScreen != 1) {
                m_visibleScreen = 1;
                emit screenShown(1);
            }
            finish();
            return;
        }
        loadPage(page, mode);
    });
}

void ScreenController::loadPage(int page, PageMode mode)
{
    select(pageStatement(page, m_settings.rowsPerPage, m_settings.sortClause),
           [this, mode](SelectOutcome outcome) {
               if (!outcome.ok) {
                   // A failed advance steps the page back for a retry; a failed restart leaves
                   // page 0, whose next advance is page 1.
                   if (mode == PageMode::Advance)
                       m_rotation.pageFailed();
                   else if (mode == PageMode::Restart)
                       m_rotation.restartFailed();
                   finish();
                   return;
               }
               // A refresh while another screen is on view only hands over the rows, without
               // switching screens or signalling fresh data.
               if (mode == PageMode::Refresh && m_visibleScreen != 1) {
                   emit orderPageLoaded(outcome.table);
               } else {
                   showOrders(outcome.table);
               }
               finish();
           });
}

void ScreenController::showOrders(const ResultTable &rows)
{
    emit orderPageLoaded(rows);
    emit pageInfoChanged(pageInfoText(m_rotation.currentPage(), m_rotation.pageCount()));
    if (m_visibleScreen != 1) {
        m_visibleScreen = 1;
        emit screenShown(1);
    }
    emit freshDataShown();
}

void ScreenController::totalsStep()
{
    select(totalsStatement(), [this](SelectOutcome outcome) {
        if (outcome.ok) {
            // A totals query without a row shows empty figures and an empty gauge.
            const ResultTable &t = outcome.table;
            Totals totals;
            totals.ordered = t.value(0, QString::fromUtf16(kTotalOrderedColumn)).toString();
            totals.done = t.value(0, QString::fromUtf16(kTotalDoneColumn)).toString();
            bool ok = false;
            // A rate that does not convert, such as a null cell, becomes 0.
            const double rate = t.value(0, QString::fromUtf16(kCompletionRateColumn)).toDouble(&ok);
            totals.rate = ok ? rate : 0.0;
            emit totalsLoaded(totals);
            m_visibleScreen = 2;
            emit screenShown(2);
            emit pageInfoChanged(QString());
            emit freshDataShown();
            // The rotation moves on only after success, so a failed totals or chart query is run
            // again on the next tick.
            m_rotation.screenDone();
        }
        finish();
    });
}

void ScreenController::chartStep(const ChartSpec &chart)
{
    // Taken before the query, so the answer is shown under the screen it was asked for.
    const int screen = m_rotation.currentScreen();
    select(chartStatement(chart), [this, chart, screen](SelectOutcome outcome) {
        if (outcome.ok) {
            emit chartLoaded(chart, outcome.table);
            m_visibleScreen = screen;
            emit screenShown(screen);
            emit pageInfoChanged(QString());
            emit freshDataShown();
            m_rotation.screenDone();
        }
        finish();
    });
}

} // namespace qlkb::board::screens
