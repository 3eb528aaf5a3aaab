#pragma once

#include "db/database.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qlkb::appserver {

// A call that failed (SQL error, missing database, bad argument); its message goes to the client.
class CallError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct PacketColumn
{
    QString name;
    db::FieldType type = db::FieldType::Unknown;
    int size = 0;
    bool deferred = false; // blob on demand: cells hold the value's size in bytes
};

using PacketRow = std::vector<db::Value>;

// Limits of what a query holds, what all queries of the process hold together, and what one packet
// carries.
inline constexpr std::size_t kMaxBufferedBytes = 64u * 1024 * 1024;
inline constexpr std::size_t kMaxBufferedBytesTotal = 1024u * 1024 * 1024;

// A share of the process-wide budget of rows held by queries, given back when it goes. Thread-safe.
class HeldBytes
{
public:
    HeldBytes() = default;
    HeldBytes(HeldBytes &&other) noexcept : m_bytes(std::exchange(other.m_bytes, 0)) {}
    HeldBytes &operator=(HeldBytes &&other) noexcept;
    HeldBytes(const HeldBytes &) = delete;
    HeldBytes &operator=(const HeldBytes &) = delete;
    ~HeldBytes() { release(); }

    // Takes `bytes` more; false (nothing taken) when the process would hold more than kMaxBufferedBytesTotal.
    bool take(std::size_t bytes);
    std::size_t bytes() const { return m_bytes; }
    // Takes over the share of `other` (whose rows moved here).
    void absorb(HeldBytes &other) { m_bytes += std::exchange(other.m_bytes, 0); }
    // What all shares of the process hold now.
    static std::size_t total();

private:
    void release();
    std::size_t m_bytes = 0;
};

// Rows read from a statement and kept for the packets that send them.
struct BufferedRows
{
    std::vector<PacketColumn> columns;
    std::vector<PacketRow> rows;
    HeldBytes held;
};
inline constexpr std::size_t kMaxPacketBytes = 4u * 1024 * 1024;

// Whether values of this type travel on demand (blob and graphic columns).
bool isDeferredType(db::FieldType type) noexcept;
bool isBinaryType(db::FieldType type) noexcept;

// Reads every row of a statement that has been bound (steps it to the end). `deferBlobs` marks blob and
// graphic columns deferred. Throws CallError "Result too large: more than 64 MiB" past kMaxBufferedBytes,
// "Result too large: the server holds too many rows for its clients now" past the process-wide budget,
// db::DbError from the database.
BufferedRows readAllRows(db::Statement &statement, bool deferBlobs, std::size_t maxBytes = kMaxBufferedBytes);

// Appends the JSON of a value in a column of `type` (see MOBILE-API.md, data packets).
void appendValueJson(std::string &out, const db::Value &value, db::FieldType type);
// Appends the JSON of a deferred cell: the value's size in bytes, null for null.
void appendDeferredCell(std::string &out, const db::Value &value);
// Appends a JSON string of UTF-8 text (bytes that are no UTF-8 become U+FFFD).
void appendJsonString(std::string &out, std::string_view utf8);
// About how many bytes a row takes as JSON.
std::size_t estimatedJsonBytes(const PacketRow &row);

// A packet of rows [first, first + count) of `rows` as JSON text: {"columns": [...], "rows": [...],
// "more": more}. Written directly, without a document tree: packets are what the server sends most.
std::string packetJson(const BufferedRows &rows, std::size_t first, std::size_t count, bool more);

// The JSON text of a value (for the small parts of a result).
std::string jsonText(const QJsonValue &value);
// A result array of JSON texts: "[a,b,...]".
std::string resultArray(std::initializer_list<std::string> items);

// A value sent by a client for a parameter or field of `type`, named `name` in error messages. Throws
// CallError ("Parameter NAME: 'VALUE' is not a date", "... is not Base64", ...).
db::Value jsonToValue(const QJsonValue &json, db::FieldType type, const QString &name);

// Binds the parameter items [{"name", "type", "value"}] of a call to the statement: by name (ignoring
// letter case and the prefix) when its parameters are named, in order when they are "?". Parameters
// whose name begins with `reservedPrefix` (without its ':') are the caller's and are left alone. Throws
// CallError for an item without a parameter, a bad item, or a value that does not convert.
void bindParams(db::Statement &statement, const QJsonValue &params, const QString &reservedPrefix = {});

// The statement's parameters as AS_GetParams describes them.
QJsonArray describeParams(const db::Statement &statement);

} // namespace qlkb::appserver
