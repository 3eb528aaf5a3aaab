#pragma once

#include "board_screens/board_data_source.h"
#include "board_screens/chart_queries.h"
#include "board_screens/rotation.h"
#include "board_screens/screen_mask.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace qlkb::board::screens {

// What the rotation needs from the settings (Show, grid_rowCnt, SortField/Asec, refresh_inteval).
struct RotationSettings
{
    ScreenMask mask;
    int rowsPerPage = 8;                             // cut to 1..kMaxRowsPerPage
    QString sortClause = QStringLiteral("下单日期"); // from sortClause(); never user text
    int refreshSeconds = 5;                          // cut to 1 s .. one day
};

// Figures of the totals screen.
struct Totals
{
    QString ordered; // 总订单数量 as text
    QString done;    // 总完成数量 as text
    double rate = 0; // 完成率, 0..100
};

// Drives the six screens: the rotation timer, the queries of each step and the order paging.
// Thread: the user-interface thread only. It never waits: each step sends its select and continues when
// the answer arrives; a tick that comes while a step is still waiting is skipped, unless the step has
// waited longer than the step time limit, when it is given up. A failed query changes nothing on view and is
// retried by the next tick (reported through queryFailed, never in a message box).
class ScreenController : public QObject
{
    Q_OBJECT
public:
    // `source` must outlive the controller.
    explicit ScreenController(BoardDataSource &source, QObject *parent = nullptr);

    // End of a settings load: screen 1, page 1 queried and labelled, rotation timer on.
    void restart(const RotationSettings &settings);
    // One rotation step (timer tick, menu 下一屏); the timer's schedule is not changed.
    void step();
    // The orders changed under the board (order editor): count again and reload the current page.
    void refreshOrders();

    // Longest wait for the answers of one step, in milliseconds (default 120 000; the data source has its
    // own, shorter, time limit per request).
    void setStepTimeLimit(int ms) { m_stepTimeLimitMs = ms; }
    // The monotonic clock, in milliseconds, that the step time limit is measured on (default: the steady
    // clock). Tests set their own.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    void setRunning(bool running);
    bool isRunning() const { return m_timer.isActive(); }
    bool busy() const { return m_busy; }
    int intervalMs() const { return m_timer.interval(); }
    const Rotation &rotation() const { return m_rotation; }
    const RotationSettings &settings() const { return m_settings; }

signals:
    // The board shows screen 1..6 now (1 orders, 2 totals, 3..6 charts).
    void screenShown(int screen);
    void orderPageLoaded(const qlkb::board::screens::ResultTable &rows);
    void pageInfoChanged(const QString &text);
    void totalsLoaded(const qlkb::board::screens::Totals &totals);
    void chartLoaded(const qlkb::board::screens::ChartSpec &chart,
                     const qlkb::board::screens::ResultTable &rows);
    void queryFailed(const QString &statement, const QString &error);
    // Rows just loaded are on view (an order page, the totals or a chart); not for a page loaded behind
    // another screen.
    void freshDataShown();
    // A step (or restart, or refresh) has ended, whatever its outcome.
    void stepFinished();

private:
    enum class PageMode { Restart, Advance, Refresh };
    void begin();
    void select(const QString &sql, std::function<void(SelectOutcome)> done);
    void countThenPage(PageMode mode);
    void loadPage(int page, PageMode mode);
    void showOrders(const ResultTable &rows);
    void totalsStep();
    void chartStep(const ChartSpec &chart);
    void finish();

    BoardDataSource &m_source;
    RotationSettings m_settings;
    Rotation m_rotation;
    QTimer m_timer;
    int m_visibleScreen = 0;
    quint64 m_generation = 0; // answers of an older generation (before a restart) are dropped
    bool m_busy = false;
    Clock m_clock;
    qint64 m_stepStartedMs = 0; // on m_clock, when the step in flight began
    int m_stepTimeLimitMs = 120000;
};

} // namespace qlkb::board::screens
