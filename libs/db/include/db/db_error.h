#pragma once

#include <stdexcept>
#include <string>

namespace qlkb::db {

// What went wrong, for callers that react differently (e.g. a missing file vs. bad SQL).
enum class ErrorKind {
    Engine,       // the database engine refused (prepare, step, bind); message is the engine's text
    FileNotFound, // the data source names a file that does not exist
    BadProvider,  // the connection string names a provider this build does not have
    BadConnectionString,
    InputTooLarge, // an input exceeded the size limit of its parser
    Usage,         // the API was used wrongly (column out of range, name not bound, ...)
    Refused,       // the connection's statement policy does not allow the statement; message names what
    Interrupted,   // the statement was ended: by Database::interrupt() or by the statement time limit
};

// The one exception type of libs/db. message() is the engine's own text where the engine failed,
// so that it can be shown to the user or sent to a client unchanged.
class DbError : public std::runtime_error
{
public:
    DbError(ErrorKind kind, std::string message, int engineCode = 0)
        : std::runtime_error(message), m_kind(kind), m_engineCode(engineCode)
    {
    }

    ErrorKind kind() const noexcept { return m_kind; }
    // The engine's (extended) result code; 0 when the error did not come from the engine.
    int engineCode() const noexcept { return m_engineCode; }
    std::string message() const { return what(); }

private:
    ErrorKind m_kind;
    int m_engineCode;
};

} // namespace qlkb::db
