#pragma once

// A board data source over a local SQLite file for the screen tests: it runs the board's statements
// (Access dialect "select top N") on the file and answers on the next turn of the event loop, like the
// network source does. `setFailing(true)` stands for a server that is away.

#include "board_screens/board_data_source.h"

#include <QString>

#include <memory>

struct sqlite3;

namespace qlkb::board::screens::testing {

class SqliteTestSource : public BoardDataSource
{
public:
    // Opens (creates) the file at `path`.
    explicit SqliteTestSource(const QString &path);
    ~SqliteTestSource() override;

    void select(const QString &sql, Done done) override;
    // Runs the statement at once (no event loop needed).
    SelectOutcome run(const QString &sql);
    // Executes statements without rows (fixture set-up).
    void exec(const QString &sql);

    void setFailing(bool failing) { m_failing = failing; }
    int selects() const { return m_selects; }
    const QString &lastStatement() const { return m_last; }

    // "select top N ..." -> "select ... limit N", also inside sub-queries.
    static QString translateTop(const QString &sql);

private:
    sqlite3 *m_db = nullptr;
    bool m_failing = false;
    int m_selects = 0;
    QString m_last;
};

// Makes table abc with `orders` orders: id 1..orders, 下单日期 with many ties, the process fields and the
// saved queries of the totals and chart screens.
void makeOrders(SqliteTestSource &db, int orders);

} // namespace qlkb::board::screens::testing
