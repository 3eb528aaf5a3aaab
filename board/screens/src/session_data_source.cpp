#include "board_screens/session_data_source.h"

#include "net/board_session.h"

#include <QTimer>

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
    connect(&session, &net::BoardSession::replyReady, this, &SessionDataSource::onReply);
}

// Requests still waiting are dropped unanswered: their callers are parts of the board that go with the
// source, some of them already gone when it does.
SessionDataSource::~SessionDataSource() = default;

void SessionDataSource::select(const QString &sql, Done done)
{
    const quint32 id = m_session.select(sql);
    if (id == 0) {
        // Not sent: answer on the next turn of the event loop, as the contract promises.
        QTimer::singleShot(0, this, [done = std::move(done)] {
            done(SelectOutcome::failure(QStringLiteral("Not connected")));
        });
        return;
    }
    m_waiting.insert(id, std::move(done));
}

void SessionDataSource::onReply(const net::Reply &reply)
{
    const auto it = m_waiting.find(reply.requestId);
    if (it == m_waiting.end())
        return;
    const Done done = std::move(it.value());
    m_waiting.erase(it);
    done(reply.ok ? SelectOutcome::success(resultTableOf(reply.result))
                  : SelectOutcome::failure(reply.error));
}

} // namespace qlkb::board::screens
