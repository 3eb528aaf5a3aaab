#include "board_core/order_import.h"

#include "board_core/order_bulk_statements.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <deque>
#include <limits>

namespace qlkb::board {

using workbook::Cell;
using ft = wire::FieldType;

namespace {
// Parameters of one multi-row insert: well below the engine's limit on a statement's parameters, small
// enough that a statement stays short for the server, large enough that 10,000 orders need few requests.
constexpr int kMaxParamsPerInsert = 2600;
} // namespace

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
    if (type == ft::Float)
        return {wire::Value::real(d), {}};
    return {wire::Value::decimal(text), {}};
}

Converted toBoolean(const Cell &cell)
{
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
        const QTime t = cell.hasTime ? cell.time : QTime(0, 0);
        return {wire::Value::dateTime(cell.date.toString(u"yyyy-MM-dd") + u' ' + t.toString(u"HH:mm:ss")),
                {}};
    }
    if (cell.kind == Cell::Kind::Text) {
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
    return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']';
}

} // namespace

ImportRows prepareImportRows(const workbook::Sheet &sheet, const wire::ColumnList &tableColumns,
                             const ColumnMap &map, const QString &table)
{
    ImportRows result;
    if (!map.error.isEmpty()) {
        result.error = ImportError{0, map.error};
        return result;
    }
    for (const ColumnMapEntry &entry : map.entries) {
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
            params.append(wire::Param{QStringLiteral("c%1").arg(params.size() + 1),
                                      wire::ParamDirection::Input, column.fieldType, std::move(c.value)});
        }
        result.rows.append(std::move(params));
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

ImportOutcome importOrders(net::BoardSession &session, const workbook::Sheet &sheet, bool deleteFirst)
{
    const QString table = QStringLiteral("orderform");
    const net::Reply shape =
        session.waitForReply(session.select(QString::fromUtf16(order_bulk::kTableShape)));
    if (!shape.ok)
        return {0, ImportError{0, shape.error}};
    const ImportRows rows =
        prepareImportRows(sheet, shape.result.columns, parseColumnMap(kOrderColumnMap), table);
    if (rows.error)
        return {0, rows.error};

    const net::Reply begin = session.waitForReply(session.beginTransaction());
    if (!begin.ok)
        return {0, ImportError{0, begin.error}};
    auto rollBack = [&session](ImportError error) {
        session.waitForReply(session.endTransaction(false));
        return ImportOutcome{0, std::move(error)};
    };
    if (deleteFirst) {
        const net::Reply deleted =
            session.waitForReply(session.execute(QString::fromUtf16(order_bulk::kDeleteAll)));
        if (!deleted.ok)
            return rollBack({0, deleted.error});
    }

    // The rows go out many to a statement, and the statements ahead of their answers, a window at a
    // time (the server takes 1024 waiting requests of a connection); they run in order, and the first
    // that fails ends the import. Answers that come in while an earlier one is awaited are kept here.
    constexpr int kWindow = 64;
    const qsizetype total = rows.rows.size();
    const int width = total > 0 ? int(rows.rows.front().size()) : 0;
    const int batchRows = width > 0 ? std::max(1, kMaxParamsPerInsert / width) : 1;
    QStringList names;
    for (int i = 1; i <= batchRows * width; ++i)
        names << QStringLiteral("c%1").arg(i);
    QHash<int, QString> sqlByRowCount;
    auto batchSql = [&](int count) -> const QString & {
        auto it = sqlByRowCount.find(count);
        if (it == sqlByRowCount.end())
            it = sqlByRowCount.insert(count, multiRowInsertSql(rows.insertSql, width, count));
        return *it;
    };

    std::deque<std::pair<quint32, qsizetype>> waiting; // request id, first row of its batch
    QHash<quint32, net::Reply> arrived;
    const auto keep = QObject::connect(&session, &net::BoardSession::replyReady, &session,
                                       [&arrived, &waiting](const net::Reply &reply) {
                                           for (const auto &w : waiting)
                                               if (w.first == reply.requestId)
                                                   arrived.insert(reply.requestId, reply);
                                       });
    std::optional<qsizetype> failedBatch;
    QString batchError;
    qsizetype next = 0;
    while ((next < total && !failedBatch) || !waiting.empty()) {
        while (!failedBatch && next < total && waiting.size() < kWindow) {
            const int count = int(std::min<qsizetype>(batchRows, total - next));
            wire::ParamList params;
            params.reserve(count * width);
            for (int r = 0; r < count; ++r)
                for (const wire::Param &p : rows.rows[next + r]) {
                    params.append(p);
                    params.back().name = names[params.size() - 1];
                }
            waiting.emplace_back(session.execute(batchSql(count), params), next);
            next += count;
        }
        const auto [id, first] = waiting.front();
        const net::Reply reply = arrived.contains(id) ? arrived.value(id) : session.waitForReply(id);
        arrived.remove(id);
        waiting.pop_front();
        const qint64 expected = std::min<qsizetype>(batchRows, total - first);
        if (!failedBatch && (!reply.ok || reply.rowsAffected != expected)) {
            failedBatch = first;
            batchError = reply.ok ? QStringLiteral("该行没有写入") : reply.error;
        }
    }
    QObject::disconnect(keep);
    if (failedBatch && !session.isLoggedIn())
        return rollBack(ImportError{rows.sheetRows[*failedBatch], batchError});
    if (failedBatch) {
        // The failed statement inserted none of its rows: they go again one by one, up to the one the
        // server refuses, so that the error names its row.
        const qsizetype last = std::min<qsizetype>(*failedBatch + batchRows, total);
        for (qsizetype row = *failedBatch; row < last; ++row) {
            const net::Reply reply = session.waitForReply(session.execute(rows.insertSql, rows.rows[row]));
            if (!reply.ok || reply.rowsAffected != 1)
                return rollBack(ImportError{rows.sheetRows[row],
                                            reply.ok ? QStringLiteral("该行没有写入") : reply.error});
        }
        return rollBack(ImportError{rows.sheetRows[*failedBatch], batchError});
    }
    const net::Reply commit = session.waitForReply(session.endTransaction(true));
    if (!commit.ok)
        return rollBack({0, commit.error});
    return {int(rows.rows.size()), std::nullopt};
}

} // namespace qlkb::board
