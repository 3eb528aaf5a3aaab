#pragma once

#include "appserver_core/data_packet.h"

#include "db/database.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>

namespace qlkb::appserver {

// A dataset provider of a session's server object: a query whose SQL text the client sets (Access
// dialect), the rows of its last open, and the AS_* calls on them. Thread: used by one call at a time
// (its session's); the database is the session's.
class DatasetProvider
{
public:
    explicit DatasetProvider(QString name) : m_name(std::move(name)) {}

    const QString &name() const { return m_name; }
    const std::string &commandText() const { return m_commandText; }

    // Bit 1 of AS_GetRecords' options: open the query again even with an empty command text.
    static constexpr qint64 kResetOption = 1;

    // Each call answers the JSON text of its result array.
    std::string getRecords(db::Database &db, qint64 count, qint64 options, const QString &commandText,
                           const QJsonValue &params);
    std::string execute(db::Database &db, const QString &commandText, const QJsonValue &params);
    std::string getParams(db::Database &db);
    std::string rowRequest(db::Database &db, const QJsonValue &row);
    std::string applyUpdates(db::Database &db, const QJsonValue &delta, qint64 maxErrors);

    // The one table a "select ... from <table> [where|order|group ...]" text reads, without its brackets
    // or quotes; empty for anything else (a join, a sub-query, several tables).
    static QString singleTableOf(const QString &jetSql);

private:
    void setCommandText(const QString &text, const QJsonValue &params);
    void requireCommandText() const;
    // The prepared statement of the command text, kept while the text stays (a mobile client sends the
    // same few queries again and again). It must not outlive the database: the server object owns both.
    db::Statement &statementFor(db::Database &db);

    QString m_name;
    std::string m_commandText;
    QJsonValue m_params;
    std::optional<db::Statement> m_statement;
    std::string m_statementText;
    std::optional<BufferedRows> m_rows; // rows of the last open while some are unsent
    std::size_t m_nextRow = 0;
};

} // namespace qlkb::appserver
