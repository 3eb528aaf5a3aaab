/*
 * Runs the named server calls against two dataset providers over one SQLite database, which is
 * opened on first use. call wraps dispatch: on a database error it rolls back any open transaction
 * and rethrows the message as CallError. dispatch matches the call name without regard to case and
 * reads arguments by position. A call that needs no database, such as AS_GetProviderNames, never
 * opens it.
 */
#include "appserver_core/server_methods.h"

#include "db/connection_string.h"

namespace qlkb::appserver {

ServerMethods::ServerMethods(std::string databasePath, std::chrono::milliseconds statementTimeLimit)
    : m_databasePath(std::move(databasePath)), m_statementTimeLimit(statementTimeLimit)
{
}

std::string ServerMethods::providerNames()
{
    return R"([["dsp1","dsp2"]])";
}

db::Database &ServerMethods::database()
{
    // The database opens on the first call that needs it, with the guarded SQL policy and the
    // statement time limit; later calls reuse it.
    if (!m_db) {
        db::ConnectionString connection;
        connection.set("Provider", "SQLite");
        connection.set("Data Source", m_databasePath);
        db::Database db(connection);
        db.setSqlPolicy(db::SqlPolicy::Guarded);
        db.setStatementTimeLimit(m_statementTimeLimit);
        m_db.emplace(std::move(db));
    }
    return *m_db;
}

bool ServerMethods::hasCall(const QString &call)
{
    // These names must match the branches in dispatch; a name missing here is refused before
    // dispatch is reached.
    static const char *const kCalls[] = {"AS_GetProviderNames", "AS_GetRecords", "AS_Execute",
                                         "AS_ApplyUpdates",     "AS_GetParams",  "AS_RowRequest",
                                         "AS_DataRequest"};
    for (const char *name : kCalls)
        if (call.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

DatasetProvider &ServerMethods::provider(const QString &name)
{
    if (name.compare(m_dsp1.name(), Qt::CaseInsensitive) == 0)
        return m_dsp1;
    if (name.compare(m_dsp2.name(), Qt::CaseInsensitive) == 0)
        return m_dsp2;
    throw CallError("Provider not found: " + name.toStdString());
}

std::string ServerMethods::call(const MobileRequest &request)
{
    try {
        return dispatch(request);
    } catch (const db::DbError &e) {
        // Rolling back keeps a failed call from leaving a transaction open for this object's next
        // call.
        if (m_db && m_db->inTransaction())
            m_db->rollbackIfInTransaction();
        throw CallError(e.message());
    }
}

std::string ServerMethods::dispatch(const MobileRequest &r)
{
    const QString &call = r.call;
    const auto is = [&call](const char *name) {
        return call.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("AS_GetProviderNames"))
        return providerNames();
    if (is("AS_GetRecords")) {
        DatasetProvider &p = provider(r.text(0));
        // Arguments are the provider name, then two integers (defaults -1 and 0), then text and
        // JSON; absent integers take their defaults.
        return p.getRecords(database(), r.integer(1, -1), r.integer(2, 0), r.text(3), r.json(4));
    }
    if (is("AS_Execute")) {
        DatasetProvider &p = provider(r.text(0));
        return p.execute(database(), r.text(1), r.json(2));
    }
    if (is("AS_ApplyUpdates")) {
        DatasetProvider &p = provider(r.text(0));
        return p.applyUpdates(database(), r.json(1), r.integer(2, 0));
    }
    if (is("AS_GetParams")) {
        DatasetProvider &p = provider(r.text(0));
        return p.getParams(database());
    }
    if (is("AS_RowRequest")) {
        DatasetProvider &p = provider(r.text(0));
        // The value is read only so a non-whole request type still throws.
        r.integer(2, 0); // the request type: every kind answers the whole row
        return p.rowRequest(database(), r.json(1));
    }
    if (is("AS_DataRequest")) {
        // The provider is looked up only so an unknown name throws; the answer is fixed.
        provider(r.text(0));
        return "[null]";
    }
    throw UnknownCallError("Unknown call: " + call.toStdString());
}

} // namespace qlkb::appserver
