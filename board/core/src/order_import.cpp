/*
 * Imports orders from a spreadsheet into the orderform table. prepareImportRows parses the column
 * map, converts each sheet row's cells into parameters typed by the table's column types, and
 * builds a single-row insert. OrderImport then runs an asynchronous chain: it reads the table
 * shape, begins a transaction, optionally deletes all rows, and sends multi-row insert batches in
 * a window before committing. If a batch fails, that batch's rows are re-sent one by one so the
 * error names a sheet row, and then the transaction is rolled back. Every path ends in finish,
 * which calls `done` at most once.
 */
#include "board_core/order_import.h"

#include "board_core/order_bulk_statements.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace qlkb::board {

using workbook::Cell;
using ft = wire::FieldType;

namespace {
// Parameters of one multi-row insert: well below the engine's limit on a statement's parameters, small
// enough that a statement stays short for the server, large enough that 10,000 orders need few requests.
constexpr int kMaxParamsPerInsert = 2600;
} // namespace

// Entries look like "field,column" separated by ';', with 0-based table field positions and
// 1-based sheet columns, e.g. "0,1;3,5". At most three characters after the comma are read, and
// the first bad entry sets the error and stops parsing.
ColumnMap parseColumnMap(QStringView text)
{
    ColumnMap map;
    for (QStringView entry : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype comma = entry.indexOf(u',');
        if (comma < 0) {
            map.error = QStringLiteral("列对应关系“%1”缺少“,”").arg(entry.toString());
            return map;
        }
        bool okField = false, okColumn = false;
        const int field = entry.left(comma).trimmed().toInt(&okField);
        const int column = entry.mid(comma + 1, 3).trimmed().toInt(&okColumn);
        if (!okField || !okColumn || field < 0 || column < 1) {
            map.error = QStringLiteral("列对应关系“%1”不是两个数字").arg(entry.toString());
            return map;
        }
        map.entries.append({field, column});
    }
    return map;
}

namespace {

struct Converted
{
    wire::Value value;
    QString error;
};

Converted failure(QString error)
{
    return {{}, std::move(error)};
}

// Cell text in messages is cut to 50 characters.
QString quoted(const QString &text)
{
    return QStringLiteral("“%1”").arg(text.left(50));
}

bool isIntegerType(wire::FieldType type)
{
    return type == ft::Integer || type == ft::Smallint || type == ft::Word || type == ft::LargeInt ||
           type == ft::AutoInc;
}

std::pair<qint64, qint64> integerRange(wire::FieldType type)
{
    switch (type) {
    case ft::Smallint:
        return {-32768, 32767};
    case ft::Word:
        return {0, 65535};
    case ft::Integer:
    case ft::AutoInc:
        return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    default:
        return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    }
}

Converted toInteger(const Cell &cell, wire::FieldType type)
{
    const auto [low, high] = integerRange(type);
    qint64 n = 0;
    if (cell.kind == Cell::Kind::Number) {
        // Fractions and magnitudes beyond about 9.2e18, the qint64 limit, are refused before the
        // cast.
        if (cell.number != std::trunc(cell.number) || std::fabs(cell.number) > 9.2e18)
            return failure(quoted(cell.toText()) + QStringLiteral("不是有效的整数"));
        n = qint64(cell.number);
    } else if (cell.kind == Cell::Kind::Text) {
        bool ok = false;
        n = cell.text.trimmed().toLongLong(&ok);
        if (!ok)
            return failure(quoted(cell.text) + QStringLiteral("不是有效的整数"));
    } else {
        return failure(quoted(cell.toText()) + QStringLiteral("不是有效的整数"));
    }
    // The range depends on the column type, e.g. 40000 fails for a Smallint column.
    if (n < low || n > high)
        return failure(quoted(cell.toText()) + QStringLiteral("超出该列的整数范围"));
    return {wire::Value::integer(n), {}};
}

Converted toNumber(const Cell &cell, wire::FieldType type)
{
    double d = 0;
    QString text;
    if (cell.kind == Cell::Kind::Number) {
        d = cell.number;
        text = cell.toText();
    } else if (cell.kind == Cell::Kind::Text) {
        // Text must be a plain decimal number with an optional exponent, so "1,000" is refused.
        // Text with an exponent is rewritten from the parsed number before it is sent as a
        // decimal.
        static const QRegularExpression plain(
            QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        text = cell.text.trimmed();
        bool ok = plain.match(text).hasMatch();
        if (ok)
            d = QLocale::c().toDouble(text, &ok);
        if (!ok || !std::isfinite(d))
            return failure(quoted(cell.text) + QStringLiteral("不是有效的数字"));
        if (text.contains(u'e', Qt::CaseInsensitive))
            text = Cell::ofNumber(d).toText();
    } else {
        return failure(quoted(cell.toText()) + QStringLiteral("不是有效的数字"));
    }
    // Float columns get a real value; Currency and BCD columns get the number's text as a decimal.
    if (type == ft::Float)
        return {wire::Value::real(d), {}};
    return {wire::Value::decimal(text), {}};
}

Converted toBoolean(const Cell &cell)
{
    // Yes is stored as -1 and no as 0, as elsewhere in the database.
    if (cell.kind == Cell::Kind::Boolean)
        return {wire::Value::integer(cell.number != 0 ? -1 : 0), {}};
    if (cell.kind == Cell::Kind::Number && (cell.number == 0 || cell.number == 1 || cell.number == -1))
        return {wire::Value::integer(cell.number != 0 ? -1 : 0), {}};
    if (cell.kind == Cell::Kind::Text) {
        const QString t = cell.text.trimmed().toLower();
        static const QStringList yes = {QStringLiteral("true"), QStringLiteral("yes"), QStringLiteral("是"),
                                        QStringLiteral("1"), QStringLiteral("-1")};
        static const QStringList no = {QStringLiteral("false"), QStringLiteral("no"), QStringLiteral("否"),
                                       QStringLiteral("0")};
        if (yes.contains(t))
            return {wire::Value::integer(-1), {}};
        if (no.contains(t))
            return {wire::Value::integer(0), {}};
    }
    return failure(quoted(cell.toText()) + QStringLiteral("不是有效的是否值"));
}

Converted toDateTime(const Cell &cell)
{
    if (cell.kind == Cell::Kind::DateTime) {
        // A date cell without a time is sent at midnight, in the form "yyyy-MM-dd HH:mm:ss".
        const QTime t = cell.hasTime ? cell.time : QTime(0, 0);
        return {wire::Value::dateTime(cell.date.toString(u"yyyy-MM-dd") + u' ' + t.toString(u"HH:mm:ss")),
                {}};
    }
    if (cell.kind == Cell::Kind::Text) {
        // Accepts a four-digit year, month and day separated by '-' or '/', optionally followed
        // (after spaces or 'T') by hours:minutes and optional seconds. Impossible dates or times
        // fail the isValid check.
        static const QRegularExpression form(QStringLiteral(
            "^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
        const auto m = form.match(cell.text.trimmed());
        if (m.hasMatch()) {
            const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            const QTime t = m.captured(4).isEmpty()
                                ? QTime(0, 0)
                                : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
            if (d.isValid() && t.isValid())
                return {wire::Value::dateTime(d.toString(u"yyyy-MM-dd") + u' ' + t.toString(u"HH:mm:ss")),
                        {}};
        }
    }
    return failure(quoted(cell.toText()) + QStringLiteral("不是有效的日期"));
}

Converted convert(const Cell &cell, const wire::Column &column)
{
    if (cell.kind == Cell::Kind::Error)
        return failure(QStringLiteral("单元格的值是错误值 %1").arg(cell.text));
    // Empty cells become null. Whitespace-only text also becomes null except in text columns,
    // where it is kept.
    if (cell.isEmpty() ||
        (cell.kind == Cell::Kind::Text && cell.text.trimmed().isEmpty() && column.fieldType != ft::String &&
         column.fieldType != ft::WideString && column.fieldType != ft::Memo))
        return {wire::Value::null(), {}};
    const wire::FieldType type = column.fieldType;
    if (isIntegerType(type))
        return toInteger(cell, type);
    switch (type) {
    case ft::Float:
    case ft::Currency:
    case ft::BCD:
        return toNumber(cell, type);
    case ft::Boolean:
        return toBoolean(cell);
    case ft::Date:
    case ft::Time:
    case ft::DateTime:
        return toDateTime(cell);
    case ft::Blob:
    case ft::Graphic:
    case ft::Bytes:
    case ft::VarBytes:
        return failure(QStringLiteral("图片等二进制数据不能从表格导入，该列须为空"));
    default:
        break;
    }
    // For text columns, the length limit counts characters and applies only when the column has a
    // positive size.
    const QString text = cell.toText();
    if (text.isEmpty())
        return {wire::Value::null(), {}};
    if (column.size > 0 && text.size() > column.size)
        return failure(
            QStringLiteral("文本太长：%1 个字符，该列最多 %2 个").arg(text.size()).arg(column.size));
    return {wire::Value::text(text), {}};
}

// The single-row insert `sql` ("... values (:c1,...,:cN)") for `rowCount` rows at once, the
// parameters numbered on (:c1 .. :cN for the first row, :cN+1 .. for the second ...).
QString multiRowInsertSql(const QString &sql, int width, int rowCount)
{
    // E.g. "insert into t (a,b) values (:c1,:c2)" with width 2 and rowCount 2 gives "insert into t
    // (a,b) values (:c1,:c2),(:c3,:c4)".
    const qsizetype values = sql.lastIndexOf(QLatin1String(" values ("));
    QString result = sql.left(values) + QLatin1String(" values ");
    int n = 0;
    for (int row = 0; row < rowCount; ++row) {
        result += row == 0 ? QLatin1String("(") : QLatin1String(",(");
        for (int column = 0; column < width; ++column) {
            if (column > 0)
                result += u',';
            result += QLatin1String(":c") + QString::number(++n);
        }
        result += u')';
    }
    return result;
}

QString bracketed(const QString &name)
{
    // A ']' inside the name is doubled, e.g. "a]b" becomes "[a]]b]".
    return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']';
}

} // namespace

// Row 0 of the sheet is the header, and reading stops at the first row whose first column is
// blank. Errors carry the 1-based sheet row, or 0 for map and table errors, and any conversion
// error discards all rows prepared so far.
ImportRows prepareImportRows(const workbook::Sheet &sheet, const wire::ColumnList &tableColumns,
                             const ColumnMap &map, const QString &table)
{
    ImportRows result;
    if (!map.error.isEmpty()) {
        result.error = ImportError{0, map.error};
        return result;
    }
    for (const ColumnMapEntry &entry : map.entries) {
        // Every mapped field position is checked before any row is read.
        if (entry.fieldPosition >= tableColumns.size()) {
            result.error = ImportError{0, QStringLiteral("列对应关系的字段位置 %1 超出表 %2 的最后一列（%3）")
                                              .arg(entry.fieldPosition)
                                              .arg(table)
                                              .arg(tableColumns.size() - 1)};
            return result;
        }
    }
    QStringList names, placeholders;
    for (const ColumnMapEntry &entry : map.entries) {
        names << bracketed(tableColumns[entry.fieldPosition].name);
        placeholders << QStringLiteral(":c%1").arg(names.size());
    }
    result.insertSql = QStringLiteral("insert into %1 (%2) values (%3)")
                           .arg(bracketed(table), names.join(u','), placeholders.join(u','));

    for (int row = 1; !sheet.cell(row, 0).toText().trimmed().isEmpty(); ++row) {
        wire::ParamList params;
        params.reserve(map.entries.size());
        for (const ColumnMapEntry &entry : map.entries) {
            const wire::Column &column = tableColumns[entry.fieldPosition];
            Converted c = convert(sheet.cell(row, entry.sheetColumn - 1), column);
            if (!c.error.isEmpty()) {
                result.error = ImportError{
                    row + 1,
                    QStringLiteral("第 %1 列（%2）：%3").arg(entry.sheetColumn).arg(column.name, c.error)};
                result.rows.clear();
                result.sheetRows.clear();
                return result;
            }
            // Parameters are named c1..cN in map order, matching the placeholders of insertSql.
            params.append(wire::Param{QStringLiteral("c%1").arg(params.size() + 1),
                                      wire::ParamDirection::Input, column.fieldType, std::move(c.value)});
        }
        result.rows.append(std::move(params));
        // sheetRows runs parallel to rows, holding each row's 1-based sheet number for error
        // messages.
        result.sheetRows.append(row + 1);
    }
    return result;
}

QString importSucceededText(int rowCount)
{
    return QStringLiteral("已成功导入 %1 条记录！").arg(rowCount);
}

QString importFailedText(const ImportError &error)
{
    return QStringLiteral("导入未正常结束！\n\r错误行：%1\n\r原始错误信息：%2")
        .arg(error.row)
        .arg(error.message);
}

OrderImport::OrderImport(net::BoardSession &session, workbook::Sheet sheet, bool deleteFirst, Done done,
                         QObject *parent)
    : QObject(parent), m_session(session), m_sheet(std::move(sheet)), m_deleteFirst(deleteFirst),
      m_done(std::move(done))
{
}

void OrderImport::start()
{
    send(m_session.select(QString::fromUtf16(order_bulk::kTableShape)), &OrderImport::onShape);
}

void OrderImport::send(quint32 requestId, void (OrderImport::*step)(const net::Reply &))
{
    // The answer goes to the given member step; `this` is the context, so it is dropped if the
    // import is destroyed.
    m_session.whenAnswered(requestId, this, [this, step](const net::Reply &reply) { (this->*step)(reply); });
}

void OrderImport::onShape(const net::Reply &shape)
{
    if (!shape.ok)
        return finish({0, ImportError{0, shape.error}});
    m_rows = prepareImportRows(m_sheet, shape.result.columns, parseColumnMap(kOrderColumnMap),
                               QStringLiteral("orderform"));
    // The sheet is no longer needed once converted, so it is released.
    m_sheet = {};
    if (m_rows.error)
        return finish({0, m_rows.error});
    m_width = m_rows.rows.isEmpty() ? 0 : int(m_rows.rows.front().size());
    // Rows per statement keep a statement's parameters under kMaxParamsPerInsert, e.g. width 13
    // gives 200 rows; a width above the limit still sends one row.
    m_batchRows = m_width > 0 ? std::max(1, kMaxParamsPerInsert / m_width) : 1;
    send(m_session.beginTransaction(), &OrderImport::onBegun);
}

void OrderImport::onBegun(const net::Reply &begin)
{
    if (!begin.ok)
        return finish({0, ImportError{0, begin.error}});
    if (m_deleteFirst)
        send(m_session.execute(QString::fromUtf16(order_bulk::kDeleteAll)), &OrderImport::onDeleted);
    else
        sendBatches();
}

void OrderImport::onDeleted(const net::Reply &deleted)
{
    if (!deleted.ok)
        return rollBack({0, deleted.error});
    sendBatches();
}

// Statements are cached by row count. Only the full batch size and the last, shorter batch occur.
const QString &OrderImport::batchSql(int rowCount)
{
    auto it = m_sqlByRowCount.find(rowCount);
    if (it == m_sqlByRowCount.end())
        it = m_sqlByRowCount.insert(rowCount, multiRowInsertSql(m_rows.insertSql, m_width, rowCount));
    return *it;
}

void OrderImport::sendBatches()
{
    // The rows go out many to a statement, and the statements ahead of their answers, a window at a time
    // (the server takes 1024 waiting requests of a connection); they run in order, and the first that
    // fails ends the import.
    constexpr int kWindow = 64;
    const qsizetype total = m_rows.rows.size();
    // Sending stops once a failure is noted, all rows are out, or 64 statements await answers.
    // Each answer calls back into here to refill the window.
    while (!m_failedBatch && m_next < total && m_outstanding < kWindow) {
        const qsizetype first = m_next;
        const int count = int(std::min<qsizetype>(m_batchRows, total - first));
        wire::ParamList params;
        params.reserve(count * m_width);
        for (int r = 0; r < count; ++r)
            for (const wire::Param &p : m_rows.rows[first + r]) {
                params.append(p);
                // Parameters are renumbered c1..c(count×width) to match multiRowInsertSql.
                params.back().name = QStringLiteral("c%1").arg(params.size());
            }
        const quint32 id = m_session.execute(batchSql(count), params);
        m_session.whenAnswered(
            id, this, [this, first, count](const net::Reply &reply) { onBatch(first, count, reply); });
        ++m_outstanding;
        m_next += count;
    }
    // Nothing follows until every statement already sent has answered, even after a failure; with
    // no rows at all, this commits at once.
    if (m_outstanding == 0)
        afterBatches();
}

void OrderImport::onBatch(qsizetype first, int rowCount, const net::Reply &reply)
{
    --m_outstanding;
    // Only the first failure is kept. A reply that inserts fewer or more rows than sent also
    // counts as a failure.
    if (!m_failedBatch && (!reply.ok || reply.rowsAffected != rowCount)) {
        m_failedBatch = first;
        m_batchError = reply.ok ? QStringLiteral("该行没有写入") : reply.error;
    }
    sendBatches();
}

void OrderImport::afterBatches()
{
    if (!m_failedBatch) {
        send(m_session.endTransaction(true), &OrderImport::onCommitted);
        return;
    }
    // Without a login, no row-by-row retry is made; the error names the failed batch's first sheet
    // row.
    if (!m_session.isLoggedIn())
        return rollBack({m_rows.sheetRows[*m_failedBatch], m_batchError});
    // The failed statement inserted none of its rows: they go again one by one, up to the one the server
    // refuses, so that the error names its row.
    m_next = *m_failedBatch;
    sendRow();
}

void OrderImport::sendRow()
{
    // The retry covers only the failed batch's rows. If all of them go in singly, the batch error
    // is still reported against its first row.
    const qsizetype last = std::min<qsizetype>(*m_failedBatch + m_batchRows, m_rows.rows.size());
    if (m_next >= last)
        return rollBack({m_rows.sheetRows[*m_failedBatch], m_batchError});
    send(m_session.execute(m_rows.insertSql, m_rows.rows[m_next]), &OrderImport::onRow);
}

void OrderImport::onRow(const net::Reply &reply)
{
    // The error names this row's sheet number, and the transaction is rolled back.
    if (!reply.ok || reply.rowsAffected != 1)
        return rollBack({m_rows.sheetRows[m_next], reply.ok ? QStringLiteral("该行没有写入") : reply.error});
    ++m_next;
    sendRow();
}

void OrderImport::onCommitted(const net::Reply &commit)
{
    // A failed commit is also rolled back.
    if (!commit.ok)
        return rollBack({0, commit.error});
    finish({int(m_rows.rows.size()), std::nullopt});
}

void OrderImport::rollBack(ImportError error)
{
    m_error = std::move(error);
    // The rollback's own answer is ignored; the saved error is what finish reports.
    send(m_session.endTransaction(false), &OrderImport::onRolledBack);
}

void OrderImport::onRolledBack(const net::Reply &)
{
    finish({0, m_error});
}

void OrderImport::finish(const ImportOutcome &outcome)
{
    // Exchanging `done` for an empty function makes any later finish a no-op.
    if (m_done)
        std::exchange(m_done, {})(outcome);
}

} // namespace qlkb::board
