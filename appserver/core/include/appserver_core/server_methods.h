#pragma once

#include "appserver_core/dataset_provider.h"
#include "appserver_core/mobile_request.h"

#include "db/database.h"

#include <QJsonArray>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace qlkb::appserver {

// A call the server class does not have.
class UnknownCallError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The server object of one session (server class TServerMethods1): its own database connection, opened
// at the first call that needs it, and the providers dsp1 and dsp2. Thread: one call at a time (the
// session serialises its calls); made and freed by the session.
class ServerMethods
{
public:
    // `databasePath`: the board database file; it is opened, never created.
    explicit ServerMethods(std::string databasePath,
                           std::chrono::milliseconds statementTimeLimit = std::chrono::seconds(30));

    // Runs one call; the JSON text of its result array. Throws UnknownCallError, RequestError (bad arguments)
    // and CallError (the call failed, the database's message included).
    std::string call(const MobileRequest &request);

    // Whether the connection to the database is open (it opens at the first call that needs it).
    bool databaseOpen() const { return m_db.has_value(); }
    // Whether the server class has a call of this name (letter case ignored).
    static bool hasCall(const QString &call);
    static std::string providerNames();

private:
    db::Database &database();
    DatasetProvider &provider(const QString &name);
    std::string dispatch(const MobileRequest &request);

    std::string m_databasePath;
    std::chrono::milliseconds m_statementTimeLimit;
    std::optional<db::Database> m_db;
    DatasetProvider m_dsp1{QStringLiteral("dsp1")};
    DatasetProvider m_dsp2{QStringLiteral("dsp2")};
};

} // namespace qlkb::appserver
