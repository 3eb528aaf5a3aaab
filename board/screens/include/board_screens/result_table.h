#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qlkb::board::screens {

// Rows of one select, as the board screens consume them: column names and typed values (null for SQL
// NULL, QByteArray for blobs).
struct ResultTable
{
    QStringList columns;
    QList<QList<QVariant>> rows;

    // Index of column `name` (exact, case-sensitive), or -1.
    int column(const QString &name) const { return static_cast<int>(columns.indexOf(name)); }
    // Value of row `row` in column `name`; invalid when either is missing.
    QVariant value(qsizetype row, const QString &name) const
    {
        const int c = column(name);
        if (c < 0 || row < 0 || row >= rows.size() || c >= rows[row].size())
            return {};
        return rows[row][c];
    }
};

} // namespace qlkb::board::screens
