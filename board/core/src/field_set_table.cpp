#include "board_core/field_set_table.h"

#include "board_core/run_statement.h"

#include <QColor>

namespace qlkb::board {

FieldSetTable::FieldSetTable(net::BoardSession &session, QObject *parent, int timeoutMs)
    : QAbstractTableModel(parent), m_session(session), m_timeoutMs(timeoutMs)
{
}

bool FieldSetTable::reload(QString *error)
{
    const net::Reply reply = waitForAnswer(
        m_session, m_session.select(QStringLiteral("SELECT * From FieldSet order by id"), {}), m_timeoutMs);
    if (!reply.ok) {
        if (error)
            *error = reply.error;
        return false;
    }
    const auto value = [&reply](int row, const char *column) {
        return reply.result.value(row, QString::fromLatin1(column));
    };
    QList<Field> rows;
    for (int row = 0; row < reply.result.rows.size(); ++row)
        rows << Field{value(row, "id").toInteger(),
                      value(row, "Field_Name").toString(),
                      value(row, "DispName").toString(),
                      value(row, "IFDisp").toInteger() != 0,
                      value(row, "show_order").toInteger(),
                      value(row, "width").toInteger(),
                      value(row, "Enable_dic").toInteger() != 0,
                      value(row, "dic").toString()};
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    return true;
}

int FieldSetTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FieldSetTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FieldSetTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Field &f = m_rows[index.row()];
    const int column = index.column();
    if (column == ShownColumn || column == DictionaryColumn) {
        if (role != Qt::CheckStateRole)
            return {};
        return (column == ShownColumn ? f.shown : f.dictionary) ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::BackgroundRole && column == NameColumn)
        return QColor(0xC0, 0xC0, 0xC0); // read-only
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (column) {
    case NameColumn:
        return f.name;
    case DisplayNameColumn:
        return f.displayName;
    case OrderColumn:
        return f.order;
    case WidthColumn:
        return f.width;
    case DictionaryTextColumn:
        return f.dictionaryText;
    default:
        return {};
    }
}

QVariant FieldSetTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char *const captions[ColumnCount] = {"字段名称", "显示名称", "是否\n显示", "显示顺序",
                                                      "显示宽度", "字典",     "字典内容"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(captions[section]) : QVariant();
}

Qt::ItemFlags FieldSetTable::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.column() == NameColumn)
        return flags;
    if (index.column() == ShownColumn || index.column() == DictionaryColumn)
        return flags | Qt::ItemIsUserCheckable;
    return flags | Qt::ItemIsEditable;
}

bool FieldSetTable::write(const QString &column, const wire::Value &value, qint64 id)
{
    // `column` is one of the fixed names below, never user text.
    const QString sql = QStringLiteral("update FieldSet set %1=:value where id=:id").arg(column);
    wire::Param param{QStringLiteral("value"), wire::ParamDirection::Input,
                      value.kind() == wire::Value::Kind::Integer ? wire::FieldType::Integer
                                                                 : wire::FieldType::String,
                      value};
    return runStatement(m_session, m_timeoutMs, false, sql,
                        {param, wire::integerParameter(QStringLiteral("id"), id)}, nullptr,
                        [this](const QString &error) { emit writeFailed(error); });
}

bool FieldSetTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return false;
    Field &f = m_rows[index.row()];
    const int column = index.column();
    bool written = false;
    if (column == ShownColumn || column == DictionaryColumn) {
        if (role != Qt::CheckStateRole)
            return false;
        const bool on = value.toInt() == Qt::Checked;
        // Yes/no columns hold -1 for yes.
        written = write(column == ShownColumn ? QStringLiteral("IFDisp") : QStringLiteral("Enable_dic"),
                        wire::Value::integer(on ? -1 : 0), f.id);
        if (written)
            (column == ShownColumn ? f.shown : f.dictionary) = on;
    } else {
        if (role != Qt::EditRole)
            return false;
        switch (column) {
        case DisplayNameColumn:
            written = write(QStringLiteral("DispName"), wire::Value::text(value.toString()), f.id);
            if (written)
                f.displayName = value.toString();
            break;
        case OrderColumn:
        case WidthColumn: {
            bool isNumber = false;
            const qint64 number = value.toLongLong(&isNumber);
            if (!isNumber) {
                emit writeFailed(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
                return false;
            }
            written = write(column == OrderColumn ? QStringLiteral("show_order") : QStringLiteral("width"),
                            wire::Value::integer(number), f.id);
            if (written)
                (column == OrderColumn ? f.order : f.width) = number;
            break;
        }
        case DictionaryTextColumn:
            written = write(QStringLiteral("dic"), wire::Value::text(value.toString()), f.id);
            if (written)
                f.dictionaryText = value.toString();
            break;
        default:
            return false;
        }
    }
    if (written)
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, Qt::CheckStateRole});
    return written;
}

} // namespace qlkb::board
