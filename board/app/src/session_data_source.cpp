/*
 * Bridges the board screens' select requests to the board session and turns the session's typed
 * answers into plain tables. select hands the SQL to the session and files the callback under the
 * request id the session returns. The replyReady handler later takes that callback back out and
 * calls it with the converted table or the session's error text. toVariant and toResultTable map
 * wire values to QVariant rows and column names.
 */
#include "session_data_source.h"

namespace qlkb::board {

namespace {

QVariant toVariant(const wire::Value &value)
{
    switch (value.kind()) {
    case wire::Value::Kind::Null:
        return {};
    case wire::Value::Kind::Integer:
        return QVariant::fromValue(value.integerValue());
    case wire::Value::Kind::Float:
        return value.floatValue();
    // Decimals reach the screens as doubles, and date-times share the text branch, so screens see
    // them as strings.
    case wire::Value::Kind::Decimal:
        return value.toDouble();
    case wire::Value::Kind::DateTime:
    case wire::Value::Kind::Text:
        return value.textValue();
    case wire::Value::Kind::Bytes:
        return value.bytesValue();
    }
    // Only reached for a kind outside the listed enumerators, which then reads like Null.
    return {};
}

} // namespace

screens::ResultTable toResultTable(const net::ResultSet &result)
{
    screens::ResultTable table;
    for (const auto &column : result.columns)
        table.columns << column.name;
    table.rows.reserve(result.rows.size());
    for (const wire::Row &row : result.rows) {
        QList<QVariant> values;
        values.reserve(row.size());
        for (const wire::Value &value : row)
            values << toVariant(value);
        table.rows << values;
    }
    return table;
}

SessionDataSource::SessionDataSource(net::BoardSession &session, QObject *parent)
    : QObject(parent), m_session(session)
{
    connect(&m_session, &net::BoardSession::replyReady, this, [this](const net::Reply &reply) {
        // A reply whose id is not in m_waiting is dropped without a call.
        const auto it = m_waiting.find(reply.requestId);
        if (it == m_waiting.end())
            return;
        // The callback is moved out and its entry erased before it runs, so a done that calls
        // select again changes the hash while no iterator into it is still in use.
        Done done = std::move(*it);
        m_waiting.erase(it);
        done(reply.ok ? screens::SelectOutcome::success(toResultTable(reply.result))
                      : screens::SelectOutcome::failure(reply.error));
    });
}

void SessionDataSource::select(const QString &sql, Done done)
{
    // The session answers every request, also without a connection ("Not connected") and after its
    // time limit, always later through replyReady.
    m_waiting.insert(m_session.select(sql), std::move(done));
}

} // namespace qlkb::board
