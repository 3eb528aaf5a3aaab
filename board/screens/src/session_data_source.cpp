#include "board_screens/session_data_source.h"

#include "net/board_session.h"

namespace qlkb::board::screens {

namespace {

QVariant variantOf(const wire::Value &value)
{
    switch (value.kind()) {
    case wire::Value::Kind::Null:
        return {};
    case wire::Value::Kind::Integer:
        return QVariant(static_cast<qlonglong>(value.integerValue()));
    case wire::Value::Kind::Float:
        return QVariant(value.floatValue());
    case wire::Value::Kind::Decimal:
        return QVariant(value.toDouble());
    case wire::Value::Kind::DateTime:
    case wire::Value::Kind::Text:
        return QVariant(value.textValue());
    case wire::Value::Kind::Bytes:
        return QVariant(value.bytesValue());
    case wire::Value::Kind::LeftOut:
        // A value too large to travel with its row: the cell stays empty, as for a picture too large to
        // show.
        return {};
    }
    return {};
}

} // namespace

ResultTable resultTableOf(const net::ResultSet &result)
{
    ResultTable table;
    for (const wire::Column &column : result.columns)
        table.columns.append(column.name);
    table.rows.reserve(result.rows.size());
    for (const wire::Row &row : result.rows) {
        QList<QVariant> values;
        values.reserve(row.size());
        for (const wire::Value &value : row)
            values.append(variantOf(value));
        table.rows.append(std::move(values));
    }
    return table;
}

SessionDataSource::SessionDataSource(net::BoardSession &session, QObject *parent)
    : QObject(parent), m_session(session)
{
}

void SessionDataSource::select(const QString &sql, Done done)
{
    // Requests still waiting when the source goes are dropped unanswered: their callers are parts of the
    // board that go with the source, some of them already gone when it does.
    m_session.whenAnswered(m_session.select(sql), this, [done = std::move(done)](const net::Reply &reply) {
        done(reply.ok ? SelectOutcome::success(resultTableOf(reply.result))
                      : SelectOutcome::failure(reply.error));
    });
}

} // namespace qlkb::board::screens
