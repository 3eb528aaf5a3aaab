/*
 * Runs client requests one at a time on a single database connection. handle opens the connection
 * when needed and sets the SQL policy for the login kind. It notices a transaction the engine
 * rolled back on its own and refuses statement requests until the client ends it, then dispatches
 * by message type. After every dispatched request, endRequest rolls back any transaction left open
 * and drops an admin's TEMP objects. Select and execute reuse prepared statements from a
 * most-recent-first list of up to 32, which also keeps each select's header frame. Each handler
 * catches its own std::exception and answers with an Error or a failed ExecResult.
 */
#include "request_handler.h"

#include "param_binder.h"
#include "provider_module.h"
#include "value_convert.h"

#include "database_core/catalog_tables.h"
#include "wire/vocabulary.h"

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace qlkb::server {

namespace {

// Sent to refused statement requests, and as the failure text when the client commits a
// transaction the database already rolled back.
const char kAbortedTransactionText[] = "the database rolled this transaction back after a failed statement; "
                                       "end it with TransactionEnd";

using namespace wire;

// One row must fit in one frame. The same bound also limits the bytes a batch may reach before a
// new row forces it out.
constexpr qsizetype kMaxRowBytes = kMaxFramePayloadBytes;

// Names, field types and sizes in column order. They feed both the header frame and its cache.
ColumnList describeColumns(const db::Statement &st)
{
    ColumnList cols;
    for (int i = 0; i < st.columnCount(); ++i)
        cols.append({qstr(st.columnName(i)), st.fieldType(i), st.fieldSize(i)});
    return cols;
}

// The header frame of the statement's answer, from the cache while the engine has not prepared the
// statement anew (a schema change may change its columns) and the columns typed from their first value
// have the types they had.
QByteArray headerFrame(const db::Statement &st, quint32 id, CachedHeader *cache)
{
    // The cache is used only when it holds a frame and the preparation count still matches. Each
    // column typed by value is then compared with its cached type. Example: valueTypedColumns {2}
    // cached as Integer, and column 2's first value now reads as String; same turns false and the
    // frame is rebuilt.
    if (cache && !cache->frame.isEmpty() && cache->preparedAnew == st.preparedAnew()) {
        bool same = true;
        for (int i : cache->valueTypedColumns)
            same = same && st.fieldType(i) == cache->columns[i].fieldType;
        if (same) {
            QByteArray frame = cache->frame;
            // The cached frame holds the id of the request that built it. Patching a local copy
            // gives this request's id and leaves the cached bytes for the next request.
            setRequestId(frame, id);
            return frame;
        }
    }
    ColumnList columns = describeColumns(st);
    QByteArray frame = encodeFrame(ResultHeader{id, columns});
    if (cache) {
        // Records everything the next check compares: the preparation count, which columns were
        // typed from a value, and their types in the column list.
        cache->preparedAnew = st.preparedAnew();
        cache->valueTypedColumns.clear();
        for (int i = 0; i < st.columnCount(); ++i)
            if (st.typedByValue(i))
                cache->valueTypedColumns.push_back(i);
        cache->columns = std::move(columns);
        cache->frame = frame;
    }
    return frame;
}

// Streams the rows of a prepared statement: header, batches, end. Rows are encoded straight from the
// engine's values into batch frames, text and bytes without a copy. The first step runs before the header so
// that expression columns are typed from their first value.
void streamRows(db::Statement &st, quint32 id, RequestSink &sink, const ParamList &endParams,
                CachedHeader *header = nullptr)
{
    bool hasRow = st.step();
    sink.sendFrame(headerFrame(st, id, header));
    RowBatchBuilder batch(id);
    RowWriter row;
    quint64 total = 0;
    const int width = st.columnCount();
    while (hasRow) {
        // A cancelled request ends here with no last batch and no ResultEnd. A select's reset
        // still happens through its deleter.
        if (sink.cancelled())
            return;
        row.clear();
        for (int i = 0; i < width; ++i)
            writeWire(row, st.view(i));
        // Fallback path: the values are copied out and writeWireWithin leaves out the largest
        // until the row fits. The log names the row 1-based, e.g. the first row is "Row 1".
        if (row.size() > kMaxRowBytes) {
            // Too large for one frame: the largest values are left out; the client fetches them alone.
            std::vector<db::Value> values;
            for (int i = 0; i < width; ++i)
                values.push_back(st.value(i));
            row.clear();
            const int leftOut = writeWireWithin(row, values, kMaxRowBytes);
            sink.log(QStringLiteral("Row %1: %2 value(s) too large for one frame left out")
                         .arg(total + 1)
                         .arg(leftOut));
        }
        // Reached only if the row is still too large after values were left out. The header and
        // earlier batches have already gone, so the caller's Error follows partial rows.
        if (row.size() > kMaxRowBytes)
            throw db::DbError(db::ErrorKind::InputTooLarge,
                              "Row " + std::to_string(total + 1) + " is larger than one frame can carry");
        // Flushing before the append keeps a batch within one frame whenever the row itself fits.
        // The non-empty check avoids sending an empty batch.
        if (!batch.isEmpty() && batch.rowBytes() + row.size() > kMaxRowBytes)
            sink.sendFrame(batch.takeFrame());
        batch.append(row);
        ++total;
        // After the append, a batch also goes out once it reaches the row-count or byte-size
        // target, whichever comes first.
        if (batch.rowCount() >= kRowBatchRows || batch.rowBytes() >= kRowBatchBytes)
            sink.sendFrame(batch.takeFrame());
        hasRow = st.step();
    }
    if (!batch.isEmpty())
        sink.sendFrame(batch.takeFrame());
    // Carries the row count, and the output parameters for stored procedures; selects and
    // providers pass none.
    sink.send(ResultEnd{id, total, endParams});
}

// A small answer table built in memory (metadata answers), sent like a select's rows.
void sendTable(quint32 id, const ColumnList &columns, const QList<Row> &rows, RequestSink &sink)
{
    // Rows go in slices of kRowBatchRows taken with mid. If it were 100, 250 rows would go as 100,
    // 100 and 50. With no rows the client gets only the header and an end with count 0.
    sink.send(ResultHeader{id, columns});
    for (qsizetype i = 0; i < rows.size(); i += kRowBatchRows)
        sink.send(RowBatch{id, rows.mid(i, kRowBatchRows)});
    sink.send(ResultEnd{id, quint64(rows.size()), {}});
}

Column textColumn(const char *name, qint32 size)
{
    return {QString::fromLatin1(name), FieldType::String, size};
}

// Integer columns carry size 0.
Column intColumn(const char *name)
{
    return {QString::fromLatin1(name), FieldType::Integer, 0};
}

// Keeps the text before the first ';', e.g. "GetBoard;1" becomes "GetBoard". A name without ';' is
// returned unchanged.
QString stripProcSuffix(const QString &name)
{
    const qsizetype semi = name.indexOf(QLatin1Char(';'));
    return semi < 0 ? name : name.left(semi);
}

// Case-insensitive prefix test after trimming, so "  INSERT into t" counts.
bool startsWithInsert(const std::string &sql)
{
    const QString s = qstr(sql).trimmed();
    return s.startsWith(QLatin1String("insert"), Qt::CaseInsensitive);
}

QString errorText(const std::exception &e)
{
    return QString::fromStdString(e.what());
}

// Tables the database keeps for itself: not in the metadata table list. SQLite matches table names
// without regard to ASCII letter case, so does this.
bool isCatalogTable(const std::string &name)
{
    for (const char *catalog : boarddb::kCatalogTables)
        if (QLatin1String(catalog).compare(qstr(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Only an exact match with kAdminApplication gives Admin. Any other name, empty included, is a
// board.
LoginKind loginKindOf(const QString &applicationName)
{
    return applicationName == QLatin1String(kAdminApplication) ? LoginKind::Admin : LoginKind::Board;
}

RequestHandler::RequestHandler(QString connectionString) : m_connectionString(std::move(connectionString)) {}

RequestHandler::~RequestHandler()
{
    close();
}

// An open connection is kept as is. On failure the database's message goes to *error only when
// error is not null.
bool RequestHandler::ensureOpen(QString *error)
{
    if (m_db)
        return true;
    // Handed to tryOpen; its message becomes the error text when the open fails.
    db::DbError failure(db::ErrorKind::Engine, {});
    m_db = db::Database::tryOpen(stdstr(m_connectionString), &failure);
    if (!m_db && error)
        *error = QString::fromStdString(failure.message());
    return m_db.has_value();
}

void RequestHandler::rollback()
{
    // The aborted flag and the provider list are cleared even when no transaction is held, so the
    // next client starts clean.
    if (m_transaction) {
        m_transaction->tryRollback();
        m_transaction.reset();
    }
    m_transactionAborted = false;
    m_transactionProviders.clear();
}

void RequestHandler::close()
{
    // The cached statements go first, then the transaction, then the connection they all belong
    // to.
    m_statements.clear();
    rollback();
    m_db.reset();
}

RequestHandler::CachedStatement &RequestHandler::clientStatement(const QString &jetSql)
{
    // Capacity of the most-recent-first statement list; the least recently used text is evicted
    // beyond it.
    constexpr size_t kCachedStatements = 32;
    for (auto it = m_statements.begin(); it != m_statements.end(); ++it) {
        if (it->sql == jetSql) {
            // A hit moves the entry to the front without copying it. The reset and the cleared
            // bindings stop a reused statement from carrying the last request's position or
            // values.
            m_statements.splice(m_statements.begin(), m_statements, it);
            db::Statement &st = m_statements.front().statement;
            st.reset();
            st.clearBindings();
            return m_statements.front();
        }
    }
    // A miss prepares the text and works out its parameter positions once. It is stored at the
    // front with an empty header cache; a 33rd entry pushes the oldest out.
    db::Statement st = m_db->prepareJet(stdstr(jetSql));
    ParamPositions positions = parameterPositions(st);
    m_statements.push_front(CachedStatement{jetSql, std::move(st), {}, std::move(positions)});
    if (m_statements.size() > kCachedStatements)
        m_statements.pop_back();
    return m_statements.front();
}

RequestOutcome RequestHandler::handle(const Message &request, const RequestContext &context,
                                      RequestSink &sink)
{
    RequestOutcome outcome;
    // Any message with a requestId member gives its id, others 0. This id answers requests that
    // fail before dispatch.
    const quint32 id = std::visit(
        [](const auto &m) -> quint32 {
            if constexpr (requires { m.requestId; })
                return m.requestId;
            else
                return 0;
        },
        request);

    // Answered before the connection is opened, since it reads only the client's context and never
    // the database.
    if (const auto *r = std::get_if<AutoIncrementFetch>(&request)) {
        // Answered from what this client inserted, whichever session ran the insert.
        sink.send(AutoIncrementResult{r->requestId, context.lastInsertId.has_value(),
                                      context.lastInsertId.value_or(0)});
        outcome.inTransaction = m_transaction.has_value();
        return outcome;
    }
    QString openError;
    // When the connection cannot open, an Execute gets a failed ExecResult and any other request
    // an Error. The outcome then reports no transaction.
    if (!ensureOpen(&openError)) {
        if (const auto *r = std::get_if<Execute>(&request)) {
            sink.log(QStringLiteral("Exec SQL Error->") + openError);
            sink.send(ExecResult{r->requestId, false, 0, openError});
        } else {
            sink.send(Error{id, openError});
            sink.log(openError);
        }
        return outcome;
    }

    // One session serves both login kinds, so the policy is switched per request, and only when it
    // differs.
    const db::SqlPolicy policy =
        context.login == LoginKind::Admin ? db::SqlPolicy::GuardedWithSchemaChanges : db::SqlPolicy::Guarded;
    if (m_db->sqlPolicy() != policy)
        m_db->setSqlPolicy(policy);
    // The handler still holds a transaction, but the engine no longer has one. The flag test makes
    // this log line appear once per aborted transaction.
    if (m_transaction && !m_transactionAborted && !m_db->inTransaction()) {
        m_transactionAborted = true;
        sink.log(QStringLiteral("The database rolled back the client's transaction; its statements are "
                                "refused until it ends the transaction"));
    }
    // A refused request still reports a transaction, because the client must end it. No handler
    // runs, and endRequest is not called.
    if (m_transactionAborted && refuseInAbortedTransaction(request, sink)) {
        outcome.inTransaction = true;
        return outcome;
    }
    // Message types without a branch do nothing here, but endRequest still runs for them.
    try {
        std::visit(
            [&](const auto &r) {
                using T = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<T, Select>)
                    select(r, sink);
                else if constexpr (std::is_same_v<T, Execute>)
                    outcome = execute(r, sink);
                else if constexpr (std::is_same_v<T, TransactionBegin>)
                    beginTransaction(r, sink);
                else if constexpr (std::is_same_v<T, TransactionEnd>)
                    endTransaction(r, sink);
                else if constexpr (std::is_same_v<T, BlobFetch>)
                    fetchBlob(r, sink);
                else if constexpr (std::is_same_v<T, StoredProcedure>)
                    storedProcedure(r, sink);
                else if constexpr (std::is_same_v<T, MetaData>)
                    metaData(r, sink);
                else if constexpr (std::is_same_v<T, Provider>)
                    provider(r, sink);
                else if constexpr (std::is_same_v<T, ProviderParams>)
                    providerParams(r, sink);
                else if constexpr (std::is_same_v<T, CodedParamList>)
                    codedParamList(r, sink);
            },
            request);
    } catch (...) {
        // Cleans up on the throwing path too before rethrowing, so the session is never left with
        // a stray transaction or TEMP objects.
        endRequest(context, sink);
        throw;
    }
    endRequest(context, sink);
    // Read after endRequest: a failed clean-up closes the connection, which drops the transaction,
    // so false is reported then.
    outcome.inTransaction = m_transaction.has_value();
    return outcome;
}

bool RequestHandler::refuseInAbortedTransaction(const Message &request, RequestSink &sink)
{
    const QString text = QString::fromLatin1(kAbortedTransactionText);
    // An Execute is refused with a failed ExecResult. Select, StoredProcedure, BlobFetch, Provider
    // and CodedParamList are refused with an Error. Other kinds, among them TransactionEnd,
    // MetaData and ProviderParams, pass through, so the client can still end the transaction.
    const bool refused = std::visit(
        [&](const auto &r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, Execute>)
                sink.send(ExecResult{r.requestId, false, 0, text});
            else if constexpr (std::is_same_v<T, Select> || std::is_same_v<T, StoredProcedure> ||
                               std::is_same_v<T, BlobFetch> || std::is_same_v<T, Provider> ||
                               std::is_same_v<T, CodedParamList>)
                sink.send(Error{r.requestId, text});
            else
                return false;
            return true;
        },
        request);
    if (refused)
        sink.log(text);
    return refused;
}

void RequestHandler::endRequest(const RequestContext &context, RequestSink &sink)
{
    // With the connection closed there is nothing left to undo.
    if (!m_db)
        return;
    try {
        // Writes in a transaction nobody will commit would be acknowledged and then lost.
        if (!m_transaction && m_db->rollbackIfInTransaction())
            sink.log(QStringLiteral("Rolled back a transaction the request left open"));
        // TEMP objects would shadow the tables of every later client of this session.
        if (context.login == LoginKind::Admin && m_db->hasTempObjects()) {
            m_db->dropTempObjects();
            sink.log(QStringLiteral("Dropped the TEMP objects the request made"));
        }
    } catch (const std::exception &e) {
        // A connection that cannot be cleaned is closed (which rolls back); the next request opens anew.
        sink.log(QStringLiteral("Session reset after a failed clean-up: ") + errorText(e));
        close();
    }
}

void RequestHandler::select(const Select &r, RequestSink &sink)
{
    try {
        // The statement comes from the recent-statement list, so a repeated select skips
        // preparation and reuses its cached header frame.
        CachedStatement &cached = clientStatement(r.sql);
        db::Statement &st = cached.statement;
        // Ends the statement's read of the database however the request ends.
        const std::unique_ptr<db::Statement, void (*)(db::Statement *)> done(
            &st, [](db::Statement *s) { s->reset(); });
        // Uses the parameter positions stored with the cached statement instead of working them
        // out again.
        bindParams(st, r.params, cached.positions);
        streamRows(st, r.requestId, sink, {}, &cached.header);
    } catch (const std::exception &e) {
        sink.send(Error{r.requestId, errorText(e)});
        sink.log(errorText(e));
    }
}

RequestOutcome RequestHandler::execute(const Execute &r, RequestSink &sink)
{
    RequestOutcome outcome;
    try {
        // An insert is detected when the connection's last insert id changes. It is also detected
        // when an INSERT text affects rows, which catches the case of both reads giving the same
        // id. Example: 7 before and after, "INSERT ..." affecting 1 row, and 7 is still reported.
        const qint64 idBefore = m_db->lastInsertId();
        CachedStatement &cached = clientStatement(r.sql);
        db::Statement &st = cached.statement;
        const std::unique_ptr<db::Statement, void (*)(db::Statement *)> done(
            &st, [](db::Statement *s) { s->reset(); });
        bindParams(st, r.params, cached.positions);
        const qint64 rows = st.execute();
        const qint64 idAfter = m_db->lastInsertId();
        if (idAfter != idBefore || (rows > 0 && startsWithInsert(st.sql())))
            outcome.lastInsertId = idAfter;
        sink.send(ExecResult{r.requestId, true, rows, {}});
    } catch (const std::exception &e) {
        sink.log(QStringLiteral("Exec SQL Error->") + errorText(e));
        sink.send(ExecResult{r.requestId, false, 0, errorText(e)});
    }
    outcome.inTransaction = m_transaction.has_value();
    return outcome;
}

void RequestHandler::beginTransaction(const TransactionBegin &r, RequestSink &sink)
{
    // Logged before the attempt, so a refused nested begin is logged too.
    sink.log(QStringLiteral("Transaction Started ") + r.name);
    try {
        // Nesting is refused; the client must end its transaction first.
        if (m_transaction)
            throw db::DbError(db::ErrorKind::Usage, "cannot start a transaction within a transaction");
        m_transaction.emplace(*m_db);
        // A new transaction starts with an empty provider report.
        m_transactionProviders.clear();
        sink.send(Done{r.requestId});
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("Transaction Start Error ") + errorText(e);
        sink.send(Error{r.requestId, text});
        sink.log(text);
    }
}

void RequestHandler::endTransaction(const TransactionEnd &r, RequestSink &sink)
{
    sink.log(r.commit ? QStringLiteral("Transaction Committed") : QStringLiteral("Transaction RolledBack"));
    try {
        if (!m_transaction)
            throw db::DbError(db::ErrorKind::Usage, "no transaction is active");
        // Taking the list leaves it empty on every path; only a busy commit puts it back.
        const QStringList providers = std::exchange(m_transactionProviders, {});
        // The engine already rolled this transaction back, so only the handler's object is
        // dropped. A commit request then gets the aborted text as an error, and a rollback request
        // gets Done.
        if (m_transactionAborted) {
            m_transaction.reset();
            m_transactionAborted = false;
            if (r.commit)
                throw db::DbError(db::ErrorKind::Engine, kAbortedTransactionText);
            sink.send(Done{r.requestId});
            return;
        }
        if (r.commit) {
            db::DbError failure(db::ErrorKind::Engine, {});
            if (!m_transaction->tryCommit(&failure)) {
                // The engine keeps the transaction open after a commit it could not do yet (the database
                // busy): the client may commit again or roll back. Otherwise it has rolled back itself.
                if (!m_db->inTransaction())
                    m_transaction.reset();
                else
                    m_transactionProviders = providers; // still open: reported by its commit
                throw failure;
            }
            // No provider of the module keeps a current-values dataset: each is reported by its name.
            for (const QString &name : providers)
                sink.directLog(name);
        } else {
            // Unlike rollback(), this may throw; the catch below answers with an Error.
            m_transaction->rollback();
        }
        m_transaction.reset();
        sink.send(Done{r.requestId});
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("Transaction Start Error ") + errorText(e);
        sink.send(Error{r.requestId, text});
        sink.log(text);
    }
}

void RequestHandler::fetchBlob(const BlobFetch &r, RequestSink &sink)
{
    try {
        // The where text is appended as sent, so it must carry its own "where". Example: table
        // Board, field Logo, where "where id=3" gives "Select Board.Logo from Board where id=3".
        // CRLFs become spaces.
        QString sql = QStringLiteral("Select %1.%2 from %1 %3").arg(r.table, r.field, r.where);
        sql.replace(QLatin1String("\r\n"), QLatin1String(" "));
        db::Statement st = m_db->prepareJet(stdstr(sql));
        BlobResult answer{r.requestId, false, {}};
        // Only the first column of the first row is read. A column that is not Blob, Memo or
        // Graphic gives found false with no data.
        if (st.step() && st.columnCount() > 0) {
            const db::FieldType type = st.fieldType(0);
            if (type == db::FieldType::Blob || type == db::FieldType::Memo ||
                type == db::FieldType::Graphic) {
                answer.found = true;
                answer.data = toWire(st.value(0)).toBytes();
            }
        }
        // Data too large for one frame goes in pieces first; the answer carries the last piece.
        if (answer.data.size() > kMaxFramePayloadBytes) {
            qsizetype at = 0;
            // Full pieces go out while more than one piece remains. The last piece, never empty,
            // rides in the BlobResult. Counting in pieces, 2.5 sends two pieces and answers with a
            // half; exactly 3 sends two and answers with one. On cancel no answer is sent.
            for (; answer.data.size() - at > kBlobPieceBytes; at += kBlobPieceBytes) {
                if (sink.cancelled())
                    return;
                sink.send(BlobPiece{r.requestId, answer.data.mid(at, kBlobPieceBytes)});
            }
            answer.data = answer.data.mid(at);
        }
        sink.send(answer);
    } catch (const std::exception &e) {
        sink.send(Error{r.requestId, errorText(e)});
        sink.log(errorText(e));
    }
}

void RequestHandler::storedProcedure(const StoredProcedure &r, RequestSink &sink)
{
    try {
        // The name is looked up without its ';' suffix in the stored-procedure table. An unknown
        // name ends in a Usage error.
        const QString name = stripProcSuffix(r.name);
        db::Statement lookup = m_db->prepare(std::string("select sql_text from ") +
                                             boarddb::kStoredProcedures + " where name = ?1");
        lookup.bind(0, db::Value::text(stdstr(name)));
        if (!lookup.step())
            throw db::DbError(db::ErrorKind::Usage, "Stored procedure not found: " + stdstr(name));
        const std::string sqlText = lookup.value(0).toText();

        db::Statement st = m_db->prepareJet(sqlText);
        ParamList inputs, outputs;
        // InputOutput parameters land in both lists. Output and Result parameters are not bound,
        // and all three are returned in ResultEnd just as the client sent them.
        for (const Param &p : r.params) {
            if (p.direction == ParamDirection::Input || p.direction == ParamDirection::InputOutput)
                inputs.append(p);
            if (p.direction == ParamDirection::Output || p.direction == ParamDirection::InputOutput ||
                p.direction == ParamDirection::Result)
                outputs.append(p);
        }
        // Uses the overload without stored positions, since the statement is prepared anew for
        // each request.
        bindParams(st, inputs);
        // Without a result set the answer is an empty header and an end with 0 rows plus the
        // outputs. Otherwise rows are streamed with no header cache.
        if (r.noResultSet) {
            st.execute();
            sink.send(ResultHeader{r.requestId, {}});
            sink.send(ResultEnd{r.requestId, 0, outputs});
        } else {
            streamRows(st, r.requestId, sink, outputs);
        }
    } catch (const std::exception &e) {
        sink.send(Error{r.requestId, errorText(e)});
        sink.log(errorText(e));
    }
}

void RequestHandler::metaData(const MetaData &r, RequestSink &sink)
{
    try {
        QList<Row> rows;
        switch (r.kind) {
        case metadata_kind::kDBMSName: {
            const ColumnList cols{textColumn("AstaServer", 25),
                                  textColumn("Database", 40),
                                  textColumn("Info", 40),
                                  textColumn("Server EXE Name", 40),
                                  textColumn("UserName", 35),
                                  textColumn("PassWord", 35),
                                  {QStringLiteral("DataBaseFileName"), FieldType::Memo, 0}};
            // The single row names the database "Main"; the first column is empty text and the
            // rest are null.
            rows.append({Value::text({}), Value::text(QStringLiteral("Main")), Value::null(), Value::null(),
                         Value::null(), Value::null(), Value::null()});
            sendTable(r.requestId, cols, rows, sink);
            return;
        }
        case metadata_kind::kTables: {
            // Tables and then views share one list. The database's own catalog tables are skipped.
            auto names = m_db->tables();
            const auto views = m_db->views();
            names.insert(names.end(), views.begin(), views.end());
            for (const std::string &n : names) {
                if (isCatalogTable(n))
                    continue;
                rows.append({Value::text(qstr(n)), Value::null(), Value::null()});
            }
            sendTable(
                r.requestId,
                {textColumn("TableName", 75), textColumn("OwnerName", 30), textColumn("Description", 80)},
                rows, sink);
            return;
        }
        case metadata_kind::kFields: {
            // One row per column of the table named in arg1: its name, its field type as a number,
            // and its size.
            for (const db::ColumnInfo &c : m_db->columns(stdstr(r.arg1)))
                rows.append({Value::text(qstr(c.name)), Value::integer(static_cast<int>(c.fieldType)),
                             Value::integer(c.size)});
            sendTable(r.requestId,
                      {textColumn("FieldName", 75), intColumn("FieldType"), intColumn("FieldSize")}, rows,
                      sink);
            return;
        }
        // Indexes and primary keys are answered with their columns and no rows.
        case metadata_kind::kIndexes:
            sendTable(r.requestId, {textColumn("IndexName", 75)}, {}, sink);
            return;
        case metadata_kind::kPrimeKeys:
            sendTable(r.requestId, {textColumn("FieldName", 75)}, {}, sink);
            return;
        case metadata_kind::kStoredProcs: {
            db::Statement st = m_db->prepare(std::string("select name from ") + boarddb::kStoredProcedures +
                                             " order by name");
            // Names come ordered and stripped of their suffix. "P;1" and "P;2" therefore both
            // appear as "P".
            while (st.step())
                rows.append(
                    {Value::text(stripProcSuffix(qstr(st.value(0).toText()))), Value::null(), Value::null()});
            sendTable(
                r.requestId,
                {textColumn("SProcName", 75), textColumn("OwnerName", 30), textColumn("Description", 80)},
                rows, sink);
            return;
        }
        case metadata_kind::kStoredProcColumns: {
            const QString name = stripProcSuffix(r.arg1);
            const ColumnList cols{textColumn("ColumnName", 75), intColumn("ColumnType"),
                                  intColumn("ColumnSize"), intColumn("ParamType")};
            for (const Column &c : cols)
                sink.log(c.name);
            db::Statement lookup = m_db->prepare(std::string("select sql_text from ") +
                                                 boarddb::kStoredProcedures + " where name = ?1");
            lookup.bind(0, db::Value::text(stdstr(name)));
            if (!lookup.step())
                throw db::DbError(db::ErrorKind::Usage, "Stored procedure not found: " + stdstr(name));
            // The procedure is prepared only to read its parameter names. Each type then comes
            // from the parameter table, looked up by procedure name and parameter name.
            db::Statement proc = m_db->prepareJet(lookup.value(0).toText());
            db::Statement types =
                m_db->prepare(std::string("select field_type from ") + boarddb::kStoredProcedureParams +
                              " where procedure_name = ?1 and param_name = ?2");
            for (int i = 0; i < proc.parameterCount(); ++i) {
                QString param = qstr(proc.parameterName(i));
                // Drops one leading marker character, so ":boardId" becomes "boardId". An empty
                // name stays empty.
                if (!param.isEmpty() && QStringLiteral(":@$?").contains(param[0]))
                    param.remove(0, 1);
                sink.log(param);
                // The lookup statement is reset before it is rebound, so it can be stepped again
                // for each parameter.
                types.reset();
                types.bind(0, db::Value::text(stdstr(name)));
                types.bind(1, db::Value::text(stdstr(param)));
                // A parameter with no stored type reports FieldType::Unknown. Every parameter is
                // listed as Input with a null size.
                const qint64 type = types.step() ? types.value(0).toInteger() : qint64(FieldType::Unknown);
                rows.append({Value::text(param), Value::integer(type), Value::null(),
                             Value::integer(static_cast<int>(ParamDirection::Input))});
            }
            sendTable(r.requestId, cols, rows, sink);
            return;
        }
        // Kinds the server knows but keeps nothing for: their own columns, no rows.
        case metadata_kind::kViews:
            sendTable(
                r.requestId,
                {textColumn("ViewName", 75), textColumn("OwnerName", 30), textColumn("Description", 80)}, {},
                sink);
            return;
        case metadata_kind::kForeignKeys:
            sendTable(
                r.requestId,
                {textColumn("FieldName", 75), textColumn("ForeignTable", 75), textColumn("ForeignField", 75)},
                {}, sink);
            return;
        case metadata_kind::kSystemTables:
            sendTable(
                r.requestId,
                {textColumn("TableName", 75), textColumn("OwnerName", 30), textColumn("Description", 80)}, {},
                sink);
            return;
        case metadata_kind::kVCLFields:
            sendTable(r.requestId,
                      {textColumn("FieldName", 75), intColumn("FieldType"), intColumn("FieldSize")}, {},
                      sink);
            return;
        case metadata_kind::kOtherMetaData:
            sendTable(r.requestId, {textColumn("Name", 75), textColumn("Info", 80)}, {}, sink);
            return;
        case metadata_kind::kTriggers:
            sendTable(r.requestId, {textColumn("TriggerName", 75), textColumn("TableName", 75)}, {}, sink);
            return;
        default:
            // Any other kind gets a one-column table with no rows.
            sendTable(r.requestId, {textColumn("Default", 75)}, {}, sink);
            return;
        }
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("Stored MetaData Error: ") + errorText(e);
        sink.send(Error{r.requestId, text});
        sink.log(text);
    }
}

db::Statement RequestHandler::prepareProvider(const QString &name)
{
    const ProviderDefinition *definition = findProvider(name);
    if (!definition)
        throw db::DbError(db::ErrorKind::Usage, "Provider not found: " + stdstr(name));
    return m_db->prepareJet(definition->sql);
}

void RequestHandler::providerUsed(const QString &name)
{
    // Called only after prepareProvider succeeded for the same name, so the lookup finds a
    // definition. The definition's own spelling is stored, so different spellings of one provider
    // count once.
    const QString canonical = QLatin1StringView(findProvider(name)->name);
    if (m_transaction && !m_transactionProviders.contains(canonical))
        m_transactionProviders.append(canonical);
}

void RequestHandler::provider(const Provider &r, RequestSink &sink)
{
    try {
        db::Statement st = prepareProvider(r.provider);
        // Parameters are set by position. providerUsed runs whenever streamRows returns, including
        // its early return on cancel.
        setParamsByPosition(st, r.params);
        streamRows(st, r.requestId, sink, {});
        providerUsed(r.provider);
    } catch (const std::exception &e) {
        sink.send(Error{r.requestId, errorText(e)});
        sink.log(errorText(e));
    }
}

void RequestHandler::providerParams(const ProviderParams &r, RequestSink &sink)
{
    try {
        // Prepared only to describe its parameters. The answer is an empty header and an end that
        // carries them.
        const db::Statement st = prepareProvider(r.provider);
        sink.send(ResultHeader{r.requestId, {}});
        sink.send(ResultEnd{r.requestId, 0, describeParams(st)});
        providerUsed(r.provider);
    } catch (const std::exception &e) {
        sink.send(Error{r.requestId, errorText(e)});
        sink.log(errorText(e));
    }
}

void RequestHandler::codedParamList(const CodedParamList &r, RequestSink &sink)
{
    try {
        // The rows are counted by stepping through them. The count goes back as a single integer
        // output parameter with an empty header and 0 rows.
        db::Statement st = m_db->prepareJet(kParamRequestSql);
        qint64 rows = 0;
        while (st.step())
            ++rows;
        sink.send(ResultHeader{r.requestId, {}});
        sink.send(ResultEnd{r.requestId,
                            0,
                            {{QString::fromLatin1(kParamRequestCountName), ParamDirection::Output,
                              FieldType::Integer, Value::integer(rows)}}});
    } catch (const std::exception &e) {
        sink.send(Error{r.requestId, errorText(e)});
        sink.log(errorText(e));
    }
}

// Not called through handle: no policy switch and no endRequest clean-up happen here. The
// connection is opened if needed.
QString RequestHandler::storeMarquee(const QString &text)
{
    QString error;
    if (!ensureOpen(&error))
        return error;
    try {
        db::Statement st = m_db->prepare("update marquee set msg = ?1 where id = 1");
        st.bind(0, db::Value::text(stdstr(text)));
        // One affected row means the row with id 1 was updated; 0 means it does not exist.
        if (st.execute() != 1)
            return QStringLiteral("Marquee text not stored: table marquee has no row with id 1");
        return {};
    } catch (const std::exception &e) {
        return errorText(e);
    }
}

} // namespace qlkb::server
