#pragma once
#include "wire/value.h"

#include <tuple>
#include <variant>

namespace qlkb::wire {

inline constexpr quint8 kProtocolVersion = 1;
// Largest frame, counted from the version byte to the end of the body.
inline constexpr quint32 kMaxFrameBytes = 16u * 1024u * 1024u;
// Row batches are cut at this many rows or about this many bytes, whichever comes first.
inline constexpr int kRowBatchRows = 500;
inline constexpr qsizetype kRowBatchBytes = 1024 * 1024;
// What the rows of one RowBatch, or the data of one BlobResult, may take at most, leaving room in the
// frame for the message's own fields. A row over it travels with its largest values left out
// (leftOutColumns); blob data over it travels in pieces of kBlobPieceBytes (BlobPiece, then BlobResult).
inline constexpr qsizetype kMaxFramePayloadBytes = qsizetype(kMaxFrameBytes) - 64;
inline constexpr qsizetype kBlobPieceBytes = 1024 * 1024;

enum class MessageType : quint8 {
    Login = 0x01,
    ClientCodedMessage = 0x02,
    Select = 0x10,
    Execute = 0x11,
    TransactionBegin = 0x12,
    TransactionEnd = 0x13,
    BlobFetch = 0x14,
    AutoIncrementFetch = 0x15,
    StoredProcedure = 0x16,
    MetaData = 0x17,
    Provider = 0x18,
    ProviderParams = 0x19,
    CodedParamList = 0x1A,
    LoginVerdict = 0x81,
    ServerCodedMessage = 0x82,
    Broadcast = 0x83,
    Error = 0x84,
    ResultHeader = 0x90,
    RowBatch = 0x91,
    ResultEnd = 0x92,
    ExecResult = 0x93,
    Done = 0x94,
    BlobResult = 0x95,
    AutoIncrementResult = 0x96,
    BlobPiece = 0x97,
};

// Metadata request kinds (the kind byte of a MetaData request).
namespace metadata_kind {
inline constexpr quint8 kTables = 1, kIndexes = 2, kFields = 3, kViews = 4, kStoredProcs = 5,
                        kForeignKeys = 6, kSystemTables = 7, kDBMSName = 8, kPrimeKeys = 9,
                        kStoredProcColumns = 10, kVCLFields = 11, kOtherMetaData = 12, kTriggers = 13;
}

// ---- client to server
struct Login
{
    QString applicationName, applicationVersion, userName, password;
    friend bool operator==(const Login &, const Login &) = default;
};
struct ClientCodedMessage
{
    qint32 id = 0;
    QString text;
    friend bool operator==(const ClientCodedMessage &, const ClientCodedMessage &) = default;
};
struct Select
{
    quint32 requestId = 0;
    QString database, sql;
    ParamList params;
    friend bool operator==(const Select &, const Select &) = default;
};
struct Execute
{
    quint32 requestId = 0;
    QString database, sql;
    ParamList params;
    friend bool operator==(const Execute &, const Execute &) = default;
};
struct TransactionBegin
{
    quint32 requestId = 0;
    QString database, name;
    friend bool operator==(const TransactionBegin &, const TransactionBegin &) = default;
};
struct TransactionEnd
{
    quint32 requestId = 0;
    QString database;
    bool commit = false;
    friend bool operator==(const TransactionEnd &, const TransactionEnd &) = default;
};
struct BlobFetch
{
    quint32 requestId = 0;
    QString database, table, field, where;
    friend bool operator==(const BlobFetch &, const BlobFetch &) = default;
};
struct AutoIncrementFetch
{
    quint32 requestId = 0;
    QString database, table, field;
    friend bool operator==(const AutoIncrementFetch &, const AutoIncrementFetch &) = default;
};
struct StoredProcedure
{
    quint32 requestId = 0;
    QString database, name;
    ParamList params;
    bool noResultSet = false;
    friend bool operator==(const StoredProcedure &, const StoredProcedure &) = default;
};
struct MetaData
{
    quint32 requestId = 0;
    quint8 kind = 0;
    QString database, arg1, arg2;
    friend bool operator==(const MetaData &, const MetaData &) = default;
};
// Opens a provider's dataset: its parameters take the items' values by position.
struct Provider
{
    quint32 requestId = 0;
    QString provider;
    ParamList params;
    friend bool operator==(const Provider &, const Provider &) = default;
};
// Asks for the description of a provider dataset's parameters (names, directions, field types).
struct ProviderParams
{
    quint32 requestId = 0;
    QString provider;
    friend bool operator==(const ProviderParams &, const ProviderParams &) = default;
};
// A parameter list the server answers with a parameter list of its own (ResultEnd's params).
struct CodedParamList
{
    quint32 requestId = 0;
    qint32 id = 0;
    ParamList params;
    friend bool operator==(const CodedParamList &, const CodedParamList &) = default;
};

// ---- server to client
struct LoginVerdict
{
    bool accepted = false;
    QString text;
    friend bool operator==(const LoginVerdict &, const LoginVerdict &) = default;
};
struct ServerCodedMessage
{
    qint32 id = 0;
    QString text;
    friend bool operator==(const ServerCodedMessage &, const ServerCodedMessage &) = default;
};
struct Broadcast
{
    QString text;
    friend bool operator==(const Broadcast &, const Broadcast &) = default;
};
struct Error
{
    quint32 requestId = 0;
    QString text;
    friend bool operator==(const Error &, const Error &) = default;
};
struct ResultHeader
{
    quint32 requestId = 0;
    ColumnList columns;
    friend bool operator==(const ResultHeader &, const ResultHeader &) = default;
};
struct RowBatch
{
    quint32 requestId = 0;
    QList<Row> rows;
    friend bool operator==(const RowBatch &, const RowBatch &) = default;
};
struct ResultEnd
{
    quint32 requestId = 0;
    quint64 totalRows = 0;
    ParamList params;
    friend bool operator==(const ResultEnd &, const ResultEnd &) = default;
};
struct ExecResult
{
    quint32 requestId = 0;
    bool ok = false;
    qint64 rowsAffected = 0;
    QString error;
    friend bool operator==(const ExecResult &, const ExecResult &) = default;
};
struct Done
{
    quint32 requestId = 0;
    friend bool operator==(const Done &, const Done &) = default;
};
struct BlobResult
{
    quint32 requestId = 0;
    bool found = false;
    QByteArray data;
    friend bool operator==(const BlobResult &, const BlobResult &) = default;
};
// A piece of a BlobFetch answer too large for one frame; the BlobResult that ends the answer carries the
// last piece. The value is the pieces' data in the order they come.
struct BlobPiece
{
    quint32 requestId = 0;
    QByteArray data;
    friend bool operator==(const BlobPiece &, const BlobPiece &) = default;
};
struct AutoIncrementResult
{
    quint32 requestId = 0;
    bool found = false;
    qint64 value = 0;
    friend bool operator==(const AutoIncrementResult &, const AutoIncrementResult &) = default;
};

// ---- the message table

// What the protocol says about the message struct M.
template <typename M> struct MessageRow
{
    MessageType type;
    const char *name; // in log lines
    bool isRequest;   // sent by a client with a requestId; the server answers requests in order
};
inline constexpr bool kRequest = true, kNotRequest = false;

// Every message of the protocol, one row each. Message, the type byte encodeFrame writes, the struct
// decodePayload reads for a type byte, messageTypeName and isRequest all follow from this table. A new
// message takes a MessageType code, a struct above, a row here and the list of its fields in codec.cpp.
inline constexpr std::tuple kMessageTable{
    MessageRow<Login>{MessageType::Login, "Login", kNotRequest},
    MessageRow<ClientCodedMessage>{MessageType::ClientCodedMessage, "CodedMessage", kNotRequest},
    MessageRow<Select>{MessageType::Select, "Select", kRequest},
    MessageRow<Execute>{MessageType::Execute, "Execute", kRequest},
    MessageRow<TransactionBegin>{MessageType::TransactionBegin, "TransactionBegin", kRequest},
    MessageRow<TransactionEnd>{MessageType::TransactionEnd, "TransactionEnd", kRequest},
    MessageRow<BlobFetch>{MessageType::BlobFetch, "BlobFetch", kRequest},
    MessageRow<AutoIncrementFetch>{MessageType::AutoIncrementFetch, "AutoIncrementFetch", kRequest},
    MessageRow<StoredProcedure>{MessageType::StoredProcedure, "StoredProcedure", kRequest},
    MessageRow<MetaData>{MessageType::MetaData, "MetaData", kRequest},
    MessageRow<Provider>{MessageType::Provider, "Provider", kRequest},
    MessageRow<ProviderParams>{MessageType::ProviderParams, "ProviderParams", kRequest},
    MessageRow<CodedParamList>{MessageType::CodedParamList, "CodedParamList", kRequest},
    MessageRow<LoginVerdict>{MessageType::LoginVerdict, "LoginVerdict", kNotRequest},
    MessageRow<ServerCodedMessage>{MessageType::ServerCodedMessage, "CodedMessage", kNotRequest},
    MessageRow<Broadcast>{MessageType::Broadcast, "Broadcast", kNotRequest},
    MessageRow<Error>{MessageType::Error, "Error", kNotRequest},
    MessageRow<ResultHeader>{MessageType::ResultHeader, "ResultHeader", kNotRequest},
    MessageRow<RowBatch>{MessageType::RowBatch, "RowBatch", kNotRequest},
    MessageRow<ResultEnd>{MessageType::ResultEnd, "ResultEnd", kNotRequest},
    MessageRow<ExecResult>{MessageType::ExecResult, "ExecResult", kNotRequest},
    MessageRow<Done>{MessageType::Done, "Done", kNotRequest},
    MessageRow<BlobResult>{MessageType::BlobResult, "BlobResult", kNotRequest},
    MessageRow<AutoIncrementResult>{MessageType::AutoIncrementResult, "AutoIncrementResult", kNotRequest},
    MessageRow<BlobPiece>{MessageType::BlobPiece, "BlobPiece", kNotRequest},
};

namespace detail {
template <typename Table> struct VariantOfRows;
template <typename... M> struct VariantOfRows<const std::tuple<MessageRow<M>...>>
{
    using type = std::variant<M...>;
};
} // namespace detail

// Any one message; its alternatives are the table's structs, in the table's order.
using Message = detail::VariantOfRows<decltype(kMessageTable)>::type;

MessageType messageType(const Message &message);
// Short English name of the message type ("Select", "RowBatch", ...), for log lines; "Unknown" for a
// code that is no message type.
const char *messageTypeName(MessageType type);
// True for the requests a client sends after its login (Select, Execute, ...), each with a requestId.
bool isRequest(MessageType type);

} // namespace qlkb::wire
