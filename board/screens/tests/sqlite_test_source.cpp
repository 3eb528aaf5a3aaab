/*
 * Serves the board's queries from a SQLite file for the screen tests. Each statement passes
 * through translateTop, which turns every "select top N" into a trailing "limit N", and run()
 * executes it at once. select() hands the outcome to the callback on a zero-delay timer, so
 * callers get their answer only after control returns to the event loop. makeOrders fills table
 * abc and builds the views the totals and chart screens read.
 */
#include "sqlite_test_source.h"

#include <QRegularExpression>
#include <QTimer>

#include <sqlite3.h>

#include <stdexcept>

namespace qlkb::board::screens::testing {

SqliteTestSource::SqliteTestSource(const QString &path)
{
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
        throw std::runtime_error("cannot open test database");
}

SqliteTestSource::~SqliteTestSource()
{
    sqlite3_close(m_db);
}

QString SqliteTestSource::translateTop(const QString &sql)
{
    static const QRegularExpression top(QStringLiteral("select top (\\d+) "),
                                        QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    // Innermost (last) first, so that each outer query's end is found on the translated text.
    for (;;) {
        // Each pass rewrites the last match, the innermost of nested tops in the board's
        // statements, until none is left.
        qsizetype at = -1;
        QRegularExpressionMatch last;
        for (auto it = top.globalMatch(out); it.hasNext();) {
            last = it.next();
            at = last.capturedStart();
        }
        if (at < 0)
            return out;
        const QString n = last.captured(1);
        int depth = 0;
        qsizetype end = last.capturedEnd();
        // Counting brackets from the match, the first ')' that closes a bracket opened before it
        // ends that query; without one the query runs to the end of the text.
        for (; end < out.size(); ++end) {
            if (out[end] == u'(')
                ++depth;
            else if (out[end] == u')' && --depth < 0)
                break;
        }
        // The limit goes in first, at the later position, so the match's offsets still hold for
        // the replace: "select top 3 id from t" becomes "select id from t limit 3".
        out.insert(end, QStringLiteral(" limit ") + n);
        out.replace(at, last.capturedLength(), QStringLiteral("select "));
    }
}

SelectOutcome SqliteTestSource::run(const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = translateTop(sql).toUtf8();
    // Only the first statement in the text is prepared, since the tail pointer is not asked for.
    if (sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &stmt, nullptr) !=
        SQLITE_OK)
        return SelectOutcome::failure(QString::fromUtf8(sqlite3_errmsg(m_db)));
    ResultTable table;
    // Names come from the prepared statement, so an answer with no rows still lists its columns.
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i)
        table.columns.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QList<QVariant> row;
        for (int i = 0; i < n; ++i) {
            // Cells are typed by each value's SQLite storage class, so one column can give
            // integers in one row and text in another.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                row.append(QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, i))));
                break;
            case SQLITE_FLOAT:
                row.append(QVariant(sqlite3_column_double(stmt, i)));
                break;
            case SQLITE_TEXT:
                row.append(QVariant(
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)))));
                break;
            case SQLITE_BLOB:
                row.append(QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                               sqlite3_column_bytes(stmt, i))));
                break;
            default:
                row.append(QVariant());
            }
        }
        table.rows.append(row);
    }
    // Any step result but SQLITE_DONE fails the whole select, and the rows read so far are
    // dropped.
    const bool ok = rc == SQLITE_DONE;
    const QString error = ok ? QString() : QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(stmt);
    return ok ? SelectOutcome::success(std::move(table)) : SelectOutcome::failure(error);
}

void SqliteTestSource::select(const QString &sql, Done done)
{
    ++m_selects;
    m_last = sql;
    // The statement is counted and kept even when failing, so tests can check what was asked.
    SelectOutcome outcome = m_failing ? SelectOutcome::failure(QStringLiteral("connection lost")) : run(sql);
    QTimer::singleShot(
        0, [done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
}

void SqliteTestSource::exec(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // sqlite3_exec may leave the message null; it is copied before sqlite3_free releases it.
        const std::string message = error ? error : "exec failed";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

void makeOrders(SqliteTestSource &db, int orders)
{
    QString process;
    for (int n = 1; n <= 9; ++n)
        process += QStringLiteral(", 工序%1_ REAL").arg(n);
    db.exec(
        QStringLiteral("CREATE TABLE abc (id INTEGER PRIMARY KEY, 订单编号 TEXT, 客户 TEXT, 下单日期 TEXT, "
                       "订单数量 INTEGER, 交货日期 TEXT, 产线 TEXT, 紧急程度 TEXT, 备注 TEXT, 剩余天数 REAL, "
                       "型号 TEXT, 完成数量 INTEGER, 完成率 REAL, 是否字段 INTEGER, 图片字段 BLOB%1)")
            .arg(process));
    // One transaction around the inserts spares SQLite a commit per row.
    db.exec(QStringLiteral("BEGIN"));
    // Fields follow from id: 订单数量 is 100 + id mod 50, 完成数量 is id mod 50, 完成率 their percentage,
    // 是否字段 -1 for even ids, 剩余天数 from -5 to 34; id 10 has 10 of 110 done, 9.09 percent.
    for (int id = 1; id <= orders; ++id) {
        QString values;
        // With units digit d, steps 1..d are 100, step d + 1 is id * 7 mod 100 and the rest 0: id
        // 23 gives 100, 100, 100, 61, then zeros.
        for (int n = 1; n <= 9; ++n)
            values +=
                QStringLiteral(", %1").arg(n <= id % 10 ? 100 : (n == id % 10 + 1 ? (id * 7) % 100 : 0));
        // Seven distinct order dates for all orders: many ties on the sort key.
        db.exec(
            QStringLiteral("INSERT INTO abc VALUES (%1, 'PO%1', '客户%2', '2026-0%3-01 00:00:00', %4, "
                           "'2026-12-%5 00:00:00', '产线%6', '%7', '', %8, '型号%9', %10, %11, %12, NULL%13)")
                .arg(id)
                .arg(id % 5)
                .arg(id * 37 % 7 + 1)
                .arg(100 + id % 50)
                .arg(10 + id % 18)
                .arg(id % 3 + 1)
                .arg(id % 4 == 0 ? QStringLiteral("急") : QStringLiteral("一般"))
                .arg((id * 13) % 40 - 5)
                .arg(id % 6)
                .arg(id % 50)
                .arg((id % 50) * 100.0 / (100 + id % 50))
                .arg(id % 2 == 0 ? -1 : 0)
                .arg(values));
    }
    db.exec(QStringLiteral("COMMIT"));
    // The rate is rounded to one decimal; on an empty table all three sums are null.
    db.exec(QStringLiteral(
        "CREATE VIEW 总体统计 AS SELECT SUM(订单数量) AS 总订单数量, SUM(完成数量) AS 总完成数量, "
        "ROUND(SUM(完成数量) * 100.0 / SUM(订单数量), 1) AS 完成率 FROM abc"));
    // One grouped view per chart field, summing ordered and done quantities for each value of that
    // field.
    for (const auto &[view, column] :
         {std::pair{u"统计_产线", u"产线"}, {u"统计_型号", u"型号"}, {u"统计_客户", u"客户"}}) {
        db.exec(QStringLiteral(
                    "CREATE VIEW %1 AS SELECT %2, SUM(订单数量) AS 总订单数量, SUM(完成数量) AS 总完成数量 "
                    "FROM abc GROUP BY %2 ORDER BY %2")
                    .arg(QString::fromUtf16(view), QString::fromUtf16(column)));
    }
    // Months are the first seven characters of the order date, such as 2026-03.
    db.exec(QStringLiteral(
        "CREATE VIEW 按月下单交付 AS SELECT substr(下单日期, 1, 7) AS 月份, SUM(订单数量) AS 下单数量, "
        "SUM(完成数量) AS 完成数量 FROM abc GROUP BY 月份 ORDER BY 月份"));
}

} // namespace qlkb::board::screens::testing
