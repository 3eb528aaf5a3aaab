#pragma once
#include "db/database.h"
#include "param_binder.h"
#include "wire/codec.h"
#include "wire/messages.h"

#include <list>
#include <optional>

namespace qlkb::server {

// Where the answers and log lines of one request go.
class RequestSink
{
public:
    virtual ~RequestSink() = default;
    // One answer frame for the client, encoded (wire::encodeFrame or wire::RowBatchBuilder). May wait
    // while the client's unread answers are too many.
    virtual void sendFrame(QByteArray frame) = 0;
    void send(const wire::Message &message) { sendFrame(wire::encodeFrame(message)); }
    // A request-log line about this client's request.
    virtual void log(const QString &line) = 0;
    // A line for the server log whatever the request-logging switch says (the provider transaction
    // report). A request-log line unless overridden.
    virtual void directLog(const QString &line) { log(line); }
    // True once the client is gone or the server stops: the request ends early, unanswered.
    virtual bool cancelled() const = 0;
};

// Whom a client logged in as. A board changes data only; the administration program may change the
// schema too.
enum class LoginKind { Board, Admin };

// The login kind of an accepted login's application name.
LoginKind loginKindOf(const QString &applicationName);

// What the network side knows of the client and passes with each request.
struct RequestContext
{
    // Key of the last row this client inserted (on any session), if any.
    std::optional<qint64> lastInsertId;
    // Decides which statements the request may run (a session serves clients of both kinds).
    LoginKind login = LoginKind::Board;
};

// What a request leaves behind for the network side.
struct RequestOutcome
{
    bool inTransaction = false;
    // Set when the request inserted a row: its key.
    std::optional<qint64> lastInsertId;
};

// The result header of a statement, encoded once and sent again while the engine has not prepared the
// statement anew (its columns' names and declared types stay) and the columns typed from their values
// have the types they had.
struct CachedHeader
{
    int preparedAnew = -1;              // the statement's count of new preparations when cached
    std::vector<int> valueTypedColumns; // typed from the value in the first row, not a declaration
    wire::ColumnList columns;
    QByteArray frame;
};

// Runs the database requests of the board session on one connection (one database session).
// Thread: used by one thread at a time (the session's worker).
class RequestHandler
{
public:
    explicit RequestHandler(QString connectionString);
    ~RequestHandler();

    // Opens the connection unless it is open. False with the database's message when it cannot be opened.
    bool ensureOpen(QString *error);
    bool isOpen() const { return m_db.has_value(); }
    bool inTransaction() const { return m_transaction.has_value(); }

    // Runs one request under the statement policy of the client's login kind: a board's SQL may not
    // change the schema, nobody's may open or end transactions, attach files or change settings. After
    // it the session is left as the next client needs it: a transaction the server did not open is
    // rolled back and TEMP objects are dropped, each with a log line.
    RequestOutcome handle(const wire::Message &request, const RequestContext &context, RequestSink &sink);

    // Rolls back an open transaction (the client left or the server stops). Never throws.
    void rollback();
    // Closes the connection; an open transaction is rolled back first.
    void close();

    // The open connection (null when closed): the session sets its time limit and interrupts through it.
    db::Database *database() { return m_db ? &*m_db : nullptr; }

    // Stores the marquee text in row id 1 of table marquee. Empty on success, else the error text
    // (also when there is no row with id 1).
    QString storeMarquee(const QString &text);

private:
    void select(const wire::Select &r, RequestSink &sink);
    RequestOutcome execute(const wire::Execute &r, RequestSink &sink);
    void beginTransaction(const wire::TransactionBegin &r, RequestSink &sink);
    void endTransaction(const wire::TransactionEnd &r, RequestSink &sink);
    void fetchBlob(const wire::BlobFetch &r, RequestSink &sink);
    void storedProcedure(const wire::StoredProcedure &r, RequestSink &sink);
    void metaData(const wire::MetaData &r, RequestSink &sink);
    void provider(const wire::Provider &r, RequestSink &sink);
    void providerParams(const wire::ProviderParams &r, RequestSink &sink);
    void codedParamList(const wire::CodedParamList &r, RequestSink &sink);
    // The provider's dataset prepared; throws db::DbError for an unknown provider or the database's error.
    db::Statement prepareProvider(const QString &name);
    // Notes a provider whose request succeeded, for the transaction report.
    void providerUsed(const QString &name);
    // Undoes what a request's statements may have left on the connection for the next client.
    void endRequest(const RequestContext &context, RequestSink &sink);
    // True when `request` carries a statement and was answered with the aborted transaction's error.
    bool refuseInAbortedTransaction(const wire::Message &request, RequestSink &sink);

    // A prepared client statement, reset and unbound, from a small cache of recent texts: a board sends
    // the same few statements over and over. The reference is valid until the next call.
    struct CachedStatement
    {
        QString sql;
        db::Statement statement;
        CachedHeader header;
        ParamPositions positions;
    };
    CachedStatement &clientStatement(const QString &jetSql);

    QString m_connectionString;
    std::optional<db::Database> m_db;
    std::list<CachedStatement> m_statements; // most recent first; before m_db dies
    std::optional<db::Transaction> m_transaction;
    // The client's transaction was ended by the database itself (an interrupted or failed statement rolled
    // it back): its statements are refused until it ends the transaction, so none of them is committed
    // on its own as if the transaction still held it.
    bool m_transactionAborted = false;
    // Providers whose datasets the client's open transaction used, in first-use order: reported in the
    // server log when the transaction commits.
    QStringList m_transactionProviders;
};

} // namespace qlkb::server
