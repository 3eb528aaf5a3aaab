/*
 * Table model over the FieldSet rows of the database, showing for each field its name, display
 * name, shown flag, order, width, dictionary flag and dictionary text. reload selects every row
 * through TableRequests and replaces the model contents with a reset. Each edit accepted by
 * setData becomes a one-column UPDATE sent by write. The edited row is kept in m_pending until the
 * answer arrives and is copied into m_rows only when the server succeeds. flags and setData refuse
 * edits while busy() holds, and failures are reported through writeFailed.
 */
#include "board_core/field_set_table.h"

#include <QColor>

namespace qlkb::board {

FieldSetTable::FieldSetTable(net::BoardSession &session, QObject *parent)
    : QAbstractTableModel(parent), m_requests(session)
{
    // Busy changes are forwarded so views can re-query flags when requests start and finish.
    connect(&m_requests, &TableRequests::busyChanged, this, &FieldSetTable::busyChanged);
}

// Returns whether the select was sent. `done` receives reply.ok after the rows have been applied
// or the error has been emitted.
bool FieldSetTable::reload(Done done)
{
    return m_requests.select(QStringLiteral("SELECT * From FieldSet order by id"), {},
                             [this, done = std::move(done)](const net::Reply &reply) {
                                 if (reply.ok)
                                     applyRows(reply.result);
                                 else
                                     emit writeFailed(reply.error);
                                 if (done)
                                     done(reply.ok);
                             });
}

// Columns are read by name. Yes/no columns count any nonzero value as yes, so the -1 that setData
// writes reads back as checked.
void FieldSetTable::applyRows(const net::ResultSet &result)
{
    const auto value = [&result](int row, const char *column) {
        return result.value(row, QString::fromLatin1(column));
    };
    QList<Field> rows;
    for (int row = 0; row < result.rows.size(); ++row)
        rows << Field{value(row, "id").toInteger(),
                      value(row, "Field_Name").toString(),
                      value(row, "DispName").toString(),
                      value(row, "IFDisp").toInteger() != 0,
                      value(row, "show_order").toInteger(),
                      value(row, "width").toInteger(),
                      value(row, "Enable_dic").toInteger() != 0,
                      value(row, "dic").toString()};
    // One model reset replaces all rows at once, so views drop indexes into the old list.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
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
    // A row beyond m_rows, or an invalid index, answers an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Field &f = field(index.row());
    const int column = index.column();
    // The two checkbox columns answer only CheckStateRole and show no text.
    if (column == ShownColumn || column == DictionaryColumn) {
        if (role != Qt::CheckStateRole)
            return {};
        return (column == ShownColumn ? f.shown : f.dictionary) ? Qt::Checked : Qt::Unchecked;
    }
    // The name column is shaded grey because flags never makes it editable.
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
    // Captions follow the column enum order; a section outside 0..ColumnCount-1 gets an empty
    // QVariant.
    static const char *const captions[ColumnCount] = {"字段名称", "显示名称", "是否\n显示", "显示顺序",
                                                      "显示宽度", "字典",     "字典内容"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(captions[section]) : QVariant();
}

Qt::ItemFlags FieldSetTable::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The name column is never editable, and no cell is editable while a request is busy.
    if (!index.isValid() || index.column() == NameColumn || busy())
        return flags;
    if (index.column() == ShownColumn || index.column() == DictionaryColumn)
        return flags | Qt::ItemIsUserCheckable;
    return flags | Qt::ItemIsEditable;
}

// Returns false when the request could not be sent; m_rows then stays unchanged and nothing is
// pending. Integer values go as Integer parameters, all others as String.
bool FieldSetTable::write(int row, const QString &column, const wire::Value &value, const Field &edited)
{
    // `column` is one of the fixed names below, never user text.
    const QString sql = QStringLiteral("update FieldSet set %1=:value where id=:id").arg(column);
    wire::Param param{QStringLiteral("value"), wire::ParamDirection::Input,
                      value.kind() == wire::Value::Kind::Integer ? wire::FieldType::Integer
                                                                 : wire::FieldType::String,
                      value};
    const bool sent =
        m_requests.execute(sql, {param, wire::integerParameter(QStringLiteral("id"), edited.id)},
                           [this](const net::Reply &reply) {
                               // Takes the pending edit and empties m_pending, then stores the
                               // edit only on success. dataChanged is emitted either way, so views
                               // redraw from m_rows and a failed edit shows the old values again.
                               const PendingEdit edit = *std::exchange(m_pending, std::nullopt);
                               if (reply.ok)
                                   m_rows[edit.row] = edit.field;
                               emit dataChanged(index(edit.row, 0), index(edit.row, ColumnCount - 1));
                               if (!reply.ok)
                                   emit writeFailed(reply.error);
                           });
    if (!sent)
        return false;
    // m_pending is set once execute has accepted the request; the answer's callback empties it
    // again.
    m_pending = PendingEdit{row, edited};
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    return true;
}

bool FieldSetTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_rows.size() || busy())
        return false;
    const int row = index.row();
    Field edited = m_rows[row];
    const int column = index.column();
    if (column == ShownColumn || column == DictionaryColumn) {
        if (role != Qt::CheckStateRole)
            return false;
        // Only Qt::Checked turns the flag on; any other state, partial included, turns it off.
        const bool on = value.toInt() == Qt::Checked;
        (column == ShownColumn ? edited.shown : edited.dictionary) = on;
        // Yes/no columns hold -1 for yes.
        return write(row, column == ShownColumn ? QStringLiteral("IFDisp") : QStringLiteral("Enable_dic"),
                     wire::Value::integer(on ? -1 : 0), edited);
    }
    // Text and number columns change only through EditRole.
    if (role != Qt::EditRole)
        return false;
    switch (column) {
    case DisplayNameColumn:
        edited.displayName = value.toString();
        return write(row, QStringLiteral("DispName"), wire::Value::text(edited.displayName), edited);
    case OrderColumn:
    case WidthColumn: {
        bool isNumber = false;
        // Order and width must parse as integers; e.g. "12a" emits writeFailed and sends nothing.
        const qint64 number = value.toLongLong(&isNumber);
        if (!isNumber) {
            emit writeFailed(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
            return false;
        }
        (column == OrderColumn ? edited.order : edited.width) = number;
        return write(row, column == OrderColumn ? QStringLiteral("show_order") : QStringLiteral("width"),
                     wire::Value::integer(number), edited);
    }
    case DictionaryTextColumn:
        edited.dictionaryText = value.toString();
        return write(row, QStringLiteral("dic"), wire::Value::text(edited.dictionaryText), edited);
    default:
        return false;
    }
}

} // namespace qlkb::board
