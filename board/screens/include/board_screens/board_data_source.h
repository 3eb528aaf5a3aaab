#pragma once

#include "board_screens/result_table.h"

#include <QString>

#include <functional>

namespace qlkb::board::screens {

// Outcome of one select: the rows, or the error text of a failure (server error, lost connection, time
// limit passed).
struct SelectOutcome
{
    bool ok = false;
    QString error;
    ResultTable table;

    static SelectOutcome success(ResultTable table) { return {true, {}, std::move(table)}; }
    static SelectOutcome failure(QString error) { return {false, std::move(error), {}}; }
};

// Where the board screens get their rows: SQL text sent to the board data server.
// Contract: select() returns at once; `done` runs exactly once, later, on the thread that called select(),
// within the source's own time limit (a living source never leaves a request unanswered; a source that is
// destroyed drops what is still waiting without calling it).
class BoardDataSource
{
public:
    using Done = std::function<void(SelectOutcome)>;

    virtual ~BoardDataSource() = default;
    virtual void select(const QString &sql, Done done) = 0;
};

} // namespace qlkb::board::screens
