/*
 * Holds one SQL command text, a cached prepared statement for it and a buffered result, and serves
 * client calls from them. getRecords reads the whole result on a fresh request and then returns
 * slices of it until no rows are left. execute, getParams and rowRequest run against the same
 * stored text. applyUpdates turns a delta of insert, update and delete changes into statements on
 * one table inside a transaction. It returns the errors and the rows it touched. The text and
 * params persist between calls, so a call with blank text reuses the previous command.
 */
#include "appserver_core/dataset_provider.h"

#include "db/jet_translator.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <map>

namespace qlkb::appserver {

namespace {

// Prefix for the parameters rowRequest adds for its filter; bindParams is told to skip names that
// start with it.
constexpr char kRowParamPrefix[] = "qlkb_row_";

std::string quotedName(const std::string &name)
{
    // Quotes an identifier with double quotes and doubles any quote inside it: a"b becomes "a""b".
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + '"';
}

std::string withoutTrailingSemicolons(std::string sql)
{
    // Strips trailing semicolons and whitespace so the text can be wrapped in a subquery: "select
    // 1; \n" becomes "select 1".
    while (!sql.empty() && (sql.back() == ';' || std::isspace(static_cast<unsigned char>(sql.back()))))
        sql.pop_back();
    return sql;
}

// The column of `columns` called `name` (letter case ignored, as Jet does), or null.
const db::ColumnInfo *findColumn(const std::vector<db::ColumnInfo> &columns, const QString &name)
{
    for (const db::ColumnInfo &c : columns)
        if (QString::fromStdString(c.name).compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// `sql` holds one '?' per entry of `values`, in the same order, so values can be bound by index
// from 0.
struct Condition
{
    std::string sql;
    std::vector<db::Value> values;
};

// "a" = ? AND "b" IS NULL ... over the given columns of `original`.
Condition whereOf(const QJsonObject &original, const std::vector<db::ColumnInfo> &columns,
                  const QString &table, const QStringList &keyFields)
{
    Condition where;
    // Explicit key fields are always compared. Without them, every field of `original` is used,
    // except binary and Memo columns.
    const QStringList names = keyFields.isEmpty() ? original.keys() : keyFields;
    for (const QString &name : names) {
        const db::ColumnInfo *column = findColumn(columns, name);
        if (!column)
            throw CallError("Field '" + name.toStdString() + "' not found in table " + table.toStdString());
        if (keyFields.isEmpty() &&
            (isBinaryType(column->fieldType) || column->fieldType == db::FieldType::Memo))
            continue; // long values are not compared
        if (!original.contains(name))
            throw CallError("Key field '" + name.toStdString() + "' has no original value");
        if (!where.sql.empty())
            where.sql += " AND ";
        const db::Value value = jsonToValue(original.value(name), column->fieldType, name);
        // Null becomes IS NULL, because "= NULL" never matches any row in SQL.
        if (value.isNull()) {
            where.sql += quotedName(column->name) + " IS NULL";
        } else {
            where.sql += quotedName(column->name) + " = ?";
            where.values.push_back(value);
        }
    }
    if (where.sql.empty())
        throw CallError("A change needs original values to find its record");
    return where;
}

} // namespace

void DatasetProvider::setCommandText(const QString &text, const QJsonValue &params)
{
    // Blank text keeps the previous command, but the params are always replaced, even by null.
    if (!text.trimmed().isEmpty())
        m_commandText = text.toStdString();
    m_params = params;
}

db::Statement &DatasetProvider::statementFor(db::Database &db)
{
    // The statement is prepared again (with Jet translation) only when the text has changed. The
    // old one is released before the new one is built. Otherwise the statement is reset and its
    // bindings cleared, so no value from an earlier call stays bound.
    if (!m_statement || m_statementText != m_commandText) {
        m_statement.reset();
        m_statement.emplace(db.prepareJet(m_commandText));
        m_statementText = m_commandText;
    } else {
        m_statement->reset();
        m_statement->clearBindings();
    }
    return *m_statement;
}

void DatasetProvider::requireCommandText() const
{
    // Throws CallError when no command text is set for this provider.
    if (m_commandText.empty())
        throw CallError("No SQL command text set for provider " + m_name.toStdString());
}

// Returns a packet and the number of rows it carries. For example, with 250 rows and a count of
// 100, three calls return 100 rows with more=true, then 100 with more=true, then 50 with
// more=false. A negative count asks for every remaining row.
std::string DatasetProvider::getRecords(db::Database &db, qint64 count, qint64 options,
                                        const QString &commandText, const QJsonValue &params)
{
    // Buffered rows are continued only when the text is blank, no reset is asked for and rows are
    // left. Anything else runs the command again from the start.
    const bool continuing = commandText.trimmed().isEmpty() && !(options & kResetOption) && m_rows &&
                            m_nextRow < m_rows->rows.size();
    if (!continuing) {
        m_rows.reset();
        m_nextRow = 0;
        setCommandText(commandText, params);
        requireCommandText();
        db::Statement &statement = statementFor(db);
        bindParams(statement, m_params);
        m_rows = readAllRows(statement, true);
        statement.reset(); // ends its read, so it holds no snapshot of the database until the next open
    }
    const std::size_t available = m_rows->rows.size() - m_nextRow;
    std::size_t take =
        count < 0 ? available : std::min<std::size_t>(available, static_cast<std::size_t>(count));
    // One packet carries about kMaxPacketBytes of JSON, at least one row.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < take; ++i) {
        bytes += estimatedJsonBytes(m_rows->rows[m_nextRow + i]);
        // The cut happens at the row whose estimate passes kMaxPacketBytes. The `i > 0` check
        // makes sure even a single huge row is still sent.
        if (bytes > kMaxPacketBytes && i > 0) {
            take = i;
            break;
        }
    }
    const bool more = m_nextRow + take < m_rows->rows.size();
    std::string packet = packetJson(*m_rows, m_nextRow, take, more);
    m_nextRow += take;
    if (!more) {
        // Keep nothing the client will not ask for; the columns stay known through the packet.
        m_rows.reset();
        m_nextRow = 0;
    }
    return resultArray({std::move(packet), std::to_string(take)});
}

// Runs the command without buffering rows and returns the affected-row count. It echoes the call's
// own params (or [] when they are not an array), not the stored ones. Buffered rows are dropped,
// so a later getRecords runs the command again.
std::string DatasetProvider::execute(db::Database &db, const QString &commandText, const QJsonValue &params)
{
    setCommandText(commandText, params);
    requireCommandText();
    m_rows.reset();
    db::Statement &statement = statementFor(db);
    bindParams(statement, m_params);
    const std::int64_t rows = statement.execute();
    statement.reset();
    return resultArray(
        {std::to_string(rows), jsonText(params.isArray() ? params : QJsonValue(QJsonArray()))});
}

std::string DatasetProvider::getParams(db::Database &db)
{
    // With no command text the result is an empty parameter list. Otherwise the cached statement
    // is prepared or reset to read its parameters.
    if (m_commandText.empty())
        return "[[]]";
    return resultArray({jsonText(describeParams(statementFor(db)))});
}

// Re-reads the command's rows that match the given column values. For example,
// {"id":5,"note":null} gives SELECT * FROM (cmd) WHERE "id" = :qlkb_row_0 AND "note" IS NULL. The
// client's stored params are bound first and the row values afterwards under the reserved names.
// The text is already translated, so a plain prepare is used.
std::string DatasetProvider::rowRequest(db::Database &db, const QJsonValue &row)
{
    requireCommandText();
    if (!row.isObject() || row.toObject().isEmpty())
        throw CallError("AS_RowRequest needs the row as an object of column names and values");
    const QJsonObject fields = row.toObject();
    std::string sql =
        "SELECT * FROM (" + withoutTrailingSemicolons(db::translateJet(m_commandText)) + ") WHERE ";
    std::vector<db::Value> values;
    int n = 0;
    for (auto it = fields.begin(); it != fields.end(); ++it, ++n) {
        if (n > 0)
            sql += " AND ";
        // The column type is not known here, so values convert only by their JSON kind.
        const db::Value value = jsonToValue(it.value(), db::FieldType::Unknown, it.key());
        if (value.isNull()) {
            sql += quotedName(it.key().toStdString()) + " IS NULL";
        } else {
            sql +=
                quotedName(it.key().toStdString()) + " = :" + kRowParamPrefix + std::to_string(values.size());
            values.push_back(value);
        }
    }
    db::Statement statement = db.prepare(sql);
    bindParams(statement, m_params, QLatin1String(kRowParamPrefix));
    for (std::size_t i = 0; i < values.size(); ++i)
        statement.bind(":" + std::string(kRowParamPrefix) + std::to_string(i), values[i]);
    const BufferedRows rows = readAllRows(statement, false);
    return resultArray({packetJson(rows, 0, rows.rows.size(), false)});
}

// Returns the table name when the text reads from exactly one table with an optional where, order,
// group or having tail; otherwise it returns an empty string. For example, "SELECT * FROM [Order
// Lines] WHERE x=1" gives "Order Lines", with the brackets, quotes or backticks removed.
QString DatasetProvider::singleTableOf(const QString &jetSql)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*select\s.*?\sfrom\s+(\[[^\]]+\]|"[^"]+"|`[^`]+`|[^\s,;()\[\]"`]+)\s*)"
                       R"((?:(?:where|order|group|having)\b.*)?;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(jetSql);
    if (!match.hasMatch())
        return {};
    QString table = match.captured(1);
    if (table.startsWith(u'[') || table.startsWith(u'"') || table.startsWith(u'`'))
        table = table.mid(1, table.size() - 2);
    // "from a, b" or "from a inner join b" do not match the pattern; a name followed by an alias does not
    // either.
    return table;
}

// Each change runs in its own try block, and a failure is recorded as {index, message}. Once the
// errors exceed a non-negative maxErrors, the whole transaction is rolled back and processing
// stops. With maxErrors 0 the first error does this; with 2, the third one does. Otherwise the
// transaction is committed and the successful changes stay, even if there were errors.
std::string DatasetProvider::applyUpdates(db::Database &db, const QJsonValue &delta, qint64 maxErrors)
{
    if (!delta.isObject())
        throw CallError("AS_ApplyUpdates needs a delta object with \"changes\"");
    const QJsonObject object = delta.toObject();
    QString table = object.value(QLatin1String("table")).toString();
    if (table.isEmpty())
        table = singleTableOf(QString::fromStdString(m_commandText));
    if (table.isEmpty())
        throw CallError("AS_ApplyUpdates: the command text of " + m_name.toStdString() +
                        " reads no single table; name it in the delta's \"table\"");
    const std::vector<db::ColumnInfo> columns = db.columns(table.toStdString());
    QStringList keyFields;
    for (const QJsonValue &k : object.value(QLatin1String("keyFields")).toArray())
        keyFields.append(k.toString());
    const QJsonArray changes = object.value(QLatin1String("changes")).toArray();
    const std::string quotedTable = quotedName(table.toStdString());

    QJsonArray errors;
    std::vector<std::int64_t> refreshedRowIds;
    db::Transaction transaction(db);
    bool rolledBack = false;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        try {
            if (!changes.at(i).isObject())
                throw CallError("change is not an object");
            const QJsonObject change = changes.at(i).toObject();
            const QString action = change.value(QLatin1String("action")).toString().toLower();
            const QJsonObject values = change.value(QLatin1String("values")).toObject();
            const QJsonObject original = change.value(QLatin1String("original")).toObject();
            std::vector<db::Value> binds;
            std::string sql;
            // Each call appends one bind and returns the matching quoted column, so the binds
            // follow the order in which column names are written into the SQL.
            const auto valueOf = [&](const QString &name) {
                const db::ColumnInfo *column = findColumn(columns, name);
                if (!column)
                    throw CallError("Field '" + name.toStdString() + "' not found in table " +
                                    table.toStdString());
                binds.push_back(jsonToValue(values.value(name), column->fieldType, name));
                return quotedName(column->name);
            };
            if (action == QLatin1String("insert")) {
                if (values.isEmpty()) {
                    // An insert without values uses the table defaults. RETURNING rowid gives the
                    // id used for the refresh read.
                    sql = "INSERT INTO " + quotedTable + " DEFAULT VALUES RETURNING rowid";
                } else {
                    std::string names, marks;
                    for (auto it = values.begin(); it != values.end(); ++it) {
                        names += (names.empty() ? "" : ", ") + valueOf(it.key());
                        marks += marks.empty() ? "?" : ", ?";
                    }
                    sql = "INSERT INTO " + quotedTable + " (" + names + ") VALUES (" + marks +
                          ") RETURNING rowid";
                }
            } else if (action == QLatin1String("update") || action == QLatin1String("delete")) {
                // The count makes sure exactly one record matches. An update or delete then never
                // touches several records, and it never silently changes none.
                const Condition where = whereOf(original, columns, table, keyFields);
                db::Statement count =
                    db.prepare("SELECT count(*) FROM " + quotedTable + " WHERE " + where.sql);
                for (std::size_t b = 0; b < where.values.size(); ++b)
                    count.bind(static_cast<int>(b), where.values[b]);
                count.step();
                const std::int64_t matches = count.value(0).toInteger();
                if (matches == 0)
                    throw CallError("Record not found or changed by another user");
                if (matches > 1)
                    throw CallError("More than one record matches the change's original values");
                if (action == QLatin1String("delete")) {
                    sql = "DELETE FROM " + quotedTable + " WHERE " + where.sql;
                } else {
                    if (values.isEmpty())
                        throw CallError("An update needs the values it changes");
                    std::string set;
                    for (auto it = values.begin(); it != values.end(); ++it)
                        set += (set.empty() ? "" : ", ") + valueOf(it.key()) + " = ?";
                    sql =
                        "UPDATE " + quotedTable + " SET " + set + " WHERE " + where.sql + " RETURNING rowid";
                }
                // Key values go after the SET values, which matches the order of the '?' marks in
                // "SET ... WHERE ...".
                binds.insert(binds.end(), where.values.begin(), where.values.end());
            } else {
                throw CallError("unknown action '" + action.toStdString() + "' (insert, update or delete)");
            }
            db::Statement statement = db.prepare(sql);
            for (std::size_t b = 0; b < binds.size(); ++b)
                statement.bind(static_cast<int>(b), binds[b]);
            std::optional<std::int64_t> rowId;
            // Only an insert or update returns a rowid; a delete has no RETURNING clause, so it
            // adds nothing to the refresh.
            while (statement.step())
                rowId = statement.value(0).toInteger();
            if (rowId)
                refreshedRowIds.push_back(*rowId);
        } catch (const std::exception &e) {
            errors.append(QJsonObject{{QStringLiteral("index"), static_cast<qint64>(i)},
                                      {QStringLiteral("message"), QString::fromUtf8(e.what())}});
            if (maxErrors >= 0 && errors.size() > maxErrors) {
                rolledBack = true;
                break;
            }
        }
    }
    BufferedRows refreshed;
    // After a rollback no rows are sent, but the shape query (WHERE 0) still gives the packet its
    // columns.
    if (rolledBack) {
        transaction.rollback();
        db::Statement shape = db.prepare("SELECT * FROM " + quotedTable + " WHERE 0");
        refreshed = readAllRows(shape, false);
    } else {
        // One statement is reset and rebound for each id. A row removed by a later change in the
        // same delta simply reads as nothing.
        db::Statement read = db.prepare("SELECT * FROM " + quotedTable + " WHERE rowid = ?");
        for (const std::int64_t id : refreshedRowIds) {
            read.reset();
            read.bind(0, db::Value::integer(id));
            BufferedRows one = readAllRows(read, false);
            if (refreshed.columns.empty())
                refreshed.columns = one.columns;
            for (PacketRow &r : one.rows)
                refreshed.rows.push_back(std::move(r));
            // The moved rows bring their counted bytes with them into `refreshed`.
            refreshed.held.absorb(one.held);
        }
        if (refreshed.columns.empty()) {
            db::Statement shape = db.prepare("SELECT * FROM " + quotedTable + " WHERE 0");
            refreshed = readAllRows(shape, false);
        }
        transaction.commit();
    }
    // Returns the error count, the error list, and a packet of the rows that were inserted or
    // updated.
    return resultArray({std::to_string(errors.size()), jsonText(errors),
                        packetJson(refreshed, 0, refreshed.rows.size(), false)});
}

} // namespace qlkb::appserver
