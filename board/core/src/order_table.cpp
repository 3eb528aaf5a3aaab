/*
 * Keeps the rows of the order table as a Qt table model and writes edits back through a board
 * session. load reads the column list and every row, which sets the field indexes, the captions
 * and the positions of the key and done columns. Only one row is edited at a time. Its values are
 * copied into a buffer with a changed flag for each field, and views see that buffer through
 * value(). post turns the changed fields into an insert or an update, reads the stored row back
 * and ends the edit, while cancel drops the edit. Editing another row, inserting a row or removing
 * one first posts the open edit, so a failed write keeps the user on the current row.
 */
#include "board_core/order_table.h"

#include "board_core/editor_columns.h"
#include "board_core/run_statement.h"

#include <QColor>

namespace qlkb::board {

namespace {

// Foreground colour for rows whose done field is true. data() returns it under ForegroundRole.
const QColor kDoneRowColour(128, 128, 128); // 8421504

} // namespace

// The session is held by reference, so it must outlive the model. timeoutMs limits the wait inside
// run and the wait for a new order's key.
OrderTable::OrderTable(net::BoardSession &session, QObject *parent, int timeoutMs)
    : QAbstractTableModel(parent), m_session(session), m_timeoutMs(timeoutMs)
{
}

// Errors that runStatement passes to the callback are sent on as writeFailed, so callers only need
// to check the return value and stop.
bool OrderTable::run(bool select, const WriteStatement &statement, net::Reply *reply)
{
    return runStatement(m_session, m_timeoutMs, select, statement.sql, statement.params, reply,
                        [this](const QString &error) { emit writeFailed(error); });
}

// Matches result columns to m_fields by name, not by position. A result whose columns come in
// another order, like the single-row read-back in post, still lines up. A field that is missing
// from the result becomes an invalid QVariant.
QVariantList OrderTable::rowValues(const net::ResultSet &result, int row) const
{
    QVariantList values;
    values.reserve(m_fields.size());
    const wire::Row &source = result.rows[row];
    for (int i = 0; i < m_fields.size(); ++i) {
        const int column = result.columnIndex(m_fields[i].name);
        values << (column >= 0 && column < source.size() ? cellValue(source[column], m_fields[i])
                                                         : QVariant());
    }
    return values;
}

bool OrderTable::load()
{
    net::Reply reply;
    // When the read fails, the current rows, fields and any open edit are left as they were.
    if (!run(true, {selectOrdersStatement(), {}}, &reply))
        return false;
    // Captured before the reset because the edit state is cleared below. editingChanged is emitted
    // only after endResetModel, so listeners already see the new rows.
    const bool editWasOn = editing();
    beginResetModel();
    m_fields.clear();
    for (const wire::Column &column : reply.result.columns)
        m_fields << OrderField{column.name, column.fieldType, column.size};
    m_captions.clear();
    for (const OrderField &field : m_fields)
        m_captions << field.name;
    // Either index is -1 when the result has no such column. Then every id is 0 and no row counts
    // as done.
    m_idField = fieldIndex(QString::fromUtf16(kOrderKeyField));
    m_doneField = fieldIndex(QString::fromUtf16(kDoneField));
    m_orders.clear();
    m_orders.reserve(reply.result.rows.size());
    for (int row = 0; row < reply.result.rows.size(); ++row) {
        Order order;
        order.values = rowValues(reply.result, row);
        // Each row's id is read from the key column once here, so later lookups by row don't touch
        // the values.
        order.id = m_idField >= 0 ? order.values[m_idField].toLongLong() : 0;
        m_orders << std::move(order);
    }
    m_editRow = -1;
    m_editIsNew = false;
    m_editValues.clear();
    m_changed.clear();
    endResetModel();
    if (editWasOn)
        emit editingChanged(false);
    return true;
}

// flags() depends on the rights, so every cell is reported as changed and views re-read whether it
// can be edited. With no rows there is nothing to refresh.
void OrderTable::setRights(const EditorRights &rights)
{
    m_rights = rights;
    if (!m_orders.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int OrderTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == name)
            return i;
    return -1;
}

// Rows out of range give 0, the same id a row gets when the table has no key column.
qint64 OrderTable::orderId(int row) const
{
    return row >= 0 && row < m_orders.size() ? m_orders[row].id : 0;
}

QVariant OrderTable::value(int row, int field) const
{
    if (row < 0 || row >= m_orders.size() || field < 0 || field >= m_fields.size())
        return {};
    // The row being edited shows its buffered values, so views and isDone see unsaved changes.
    return row == m_editRow ? m_editValues[field] : m_orders[row].values[field];
}

bool OrderTable::isDone(int row) const
{
    return m_doneField >= 0 && value(row, m_doneField).toBool();
}

// Starting an edit copies the row's stored values and clears all changed flags; row -1 ends
// editing. editingChanged is emitted only when editing() actually flips.
void OrderTable::setEditing(int row, bool isNew)
{
    const bool was = editing();
    m_editRow = row;
    m_editIsNew = isNew;
    if (row >= 0) {
        m_editValues = m_orders[row].values;
        m_changed = QList<bool>(m_fields.size(), false);
    } else {
        m_editValues.clear();
        m_changed.clear();
    }
    if (was != editing())
        emit editingChanged(editing());
}

// The guard is needed because index(row, columnCount() - 1) is invalid for a stale row or when
// there are no fields.
void OrderTable::emitRowChanged(int row)
{
    if (row >= 0 && row < m_orders.size() && !m_fields.isEmpty())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

bool OrderTable::setValue(int row, int field, const QVariant &value)
{
    // The key column can never be set, and out-of-range cells are refused.
    if (row < 0 || row >= m_orders.size() || field < 0 || field >= m_fields.size() || field == m_idField)
        return false;
    // Setting a cell in another row first posts the open edit. If that write fails, the new value
    // is dropped and the edit stays on the old row.
    if (m_editRow != row) {
        if (!post())
            return false;
        setEditing(row, false);
    }
    // The field is marked changed even when the new value equals the stored one, so post writes
    // it.
    m_editValues[field] = value;
    m_changed[field] = true;
    emitRowChanged(row);
    return true;
}

bool OrderTable::setText(int row, int field, const QString &text)
{
    if (field < 0 || field >= m_fields.size())
        return false;
    // The text is parsed by field type first. On refusal the raw text goes out with the error so
    // the editor can show it, and nothing changes.
    const ParsedCell parsed = parseCellText(text, m_fields[field]);
    if (!parsed.ok) {
        emit valueRefused(parsed.error, row, field, text);
        return false;
    }
    if (row >= 0 && row < m_orders.size() && row != m_editRow && value(row, field) == parsed.value)
        return true; // an editor closed without a change starts no edit
    return setValue(row, field, parsed.value);
}

bool OrderTable::post()
{
    if (!editing())
        return true;
    const int row = m_editRow;
    FieldValues changed;
    // Only flagged fields go into the statement, so untouched columns keep their database defaults
    // on insert and their current values on update.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_changed[i] && i != m_idField)
            changed.append({m_fields[i], m_editValues[i]});
    if (changed.isEmpty()) {
        // Nothing typed: an inserted row goes away again instead of becoming an empty order.
        if (m_editIsNew) {
            cancel();
        } else {
            setEditing(-1, false);
            emitRowChanged(row);
        }
        return true;
    }
    // insertStatement falls back to this column when it gets no values. Column 1 is used when the
    // key is column 0, so the key is never named. QList::value gives a default OrderField when the
    // index is out of range.
    const OrderField anyField = m_fields.value(m_idField == 0 ? 1 : 0);
    const std::optional<WriteStatement> write =
        m_editIsNew ? insertStatement(changed, anyField) : updateStatement(m_orders[row].id, changed);
    // No statement means a field name could not be bracketed. The edit stays open.
    if (!write) {
        emit writeFailed(QStringLiteral("字段名无法写入"));
        return false;
    }
    net::Reply reply;
    if (!run(false, *write, &reply))
        return false;
    // Starts as the existing key. For a new row it is replaced by the auto-increment value fetched
    // right after the insert.
    qint64 id = m_orders[row].id;
    if (m_editIsNew) {
        net::Reply key = waitForAnswer(
            m_session,
            m_session.fetchAutoIncrement(QString::fromUtf16(kOrderTable), QString::fromUtf16(kOrderKeyField)),
            m_timeoutMs);
        if (!key.ok || !key.found) {
            // The order is stored but its key is unknown: the rows are read again rather than risk
            // inserting it twice.
            emit writeFailed(key.ok ? QStringLiteral("新订单已保存，但未能取得其编号") : key.error);
            load();
            return true;
        }
        id = key.autoIncrement;
    } else if (reply.rowsAffected == 0) {
        emit writeFailed(QStringLiteral("订单（编号 %1）已不存在，可能已被其他用户删除。").arg(id));
        return false;
    }
    // The row as the database stored it (its defaults, its date form, other users' changes).
    QVariantList stored = m_editValues;
    net::Reply again;
    // If the read-back fails or finds no row, the typed values are kept, with the key filled in so
    // the row still carries its id.
    const bool readBack = run(true, selectOrderStatement(id), &again) && !again.result.rows.isEmpty();
    if (readBack)
        stored = rowValues(again.result, 0);
    else if (m_idField >= 0)
        stored[m_idField] = id;
    m_orders[row].id = id;
    m_orders[row].values = stored;
    // The edit ends before the notification, so views read the stored values rather than the
    // buffer.
    setEditing(-1, false);
    emitRowChanged(row);
    return true;
}

// Discards the buffer. A row added by insertOrder was never stored, so it is removed from the
// model. setEditing runs first so the removed row is no longer the edit row.
void OrderTable::cancel()
{
    if (!editing())
        return;
    const int row = m_editRow;
    const bool isNew = m_editIsNew;
    setEditing(-1, false);
    if (isNew) {
        beginRemoveRows({}, row, row);
        m_orders.removeAt(row);
        endRemoveRows();
    } else {
        emitRowChanged(row);
    }
}

// Posts any open edit, then adds an empty row at row, or at the end when row is out of range (with
// 5 rows, -1 inserts at 5), and opens it as a new edit. Nothing reaches the database until post.
bool OrderTable::insertOrder(int row)
{
    if (m_fields.isEmpty() || !post())
        return false;
    if (row < 0 || row > m_orders.size())
        row = int(m_orders.size());
    beginInsertRows({}, row, row);
    Order order;
    order.values = QVariantList(m_fields.size());
    m_orders.insert(row, order);
    endInsertRows();
    setEditing(row, true);
    return true;
}

bool OrderTable::removeOrder(int row)
{
    if (row < 0 || row >= m_orders.size())
        return false;
    // Removing the edit row drops its edit first. A new row was never stored and cancel has
    // already removed it, so no delete is sent.
    if (row == m_editRow) {
        const bool isNew = m_editIsNew;
        cancel();
        if (isNew)
            return true;
    } else if (!post()) {
        return false;
    }
    net::Reply reply;
    if (!run(false, deleteStatement(m_orders[row].id), &reply))
        return false;
    // No row deleted: someone else did it first; either way the order is gone.
    beginRemoveRows({}, row, row);
    m_orders.removeAt(row);
    endRemoveRows();
    if (m_editRow > row)
        --m_editRow;
    return true;
}

int OrderTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_orders.size());
}

int OrderTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant OrderTable::data(const QModelIndex &index, int role) const
{
    // Negative rows and columns are already excluded by isValid.
    if (!index.isValid() || index.row() >= m_orders.size() || index.column() >= m_fields.size())
        return {};
    const QVariant cell = value(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Display and edit use the same formatted text, so an editor starts from what the cell
        // shows. Booleans and bytes give empty text and are reached through the check state and
        // UserRole.
        return cellText(cell);
    case Qt::CheckStateRole:
        if (m_fields[index.column()].isBoolean())
            return cell.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        if (isDone(index.row()))
            return kDoneRowColour;
        return {};
    // UserRole hands out the typed value, such as a QDateTime or picture bytes, for code that
    // needs more than text.
    case Qt::UserRole:
        return cell;
    default:
        return {};
    }
}

// Captions are reset to the column names on every load, so a caption set here lasts until the next
// load.
void OrderTable::setHeaderCaption(int field, const QString &caption)
{
    if (field < 0 || field >= m_captions.size() || m_captions[field] == caption)
        return;
    m_captions[field] = caption;
    emit headerDataChanged(Qt::Horizontal, field, field);
}

QVariant OrderTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_captions.size())
        return m_captions[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Fields that the rights don't allow stay read-only. Allowed boolean fields get a checkbox instead
// of a text editor.
Qt::ItemFlags OrderTable::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.column() >= m_fields.size())
        return flags;
    const OrderField &field = m_fields[index.column()];
    if (!m_rights.canEdit(field.name))
        return flags;
    if (field.isBoolean())
        return flags | Qt::ItemIsUserCheckable;
    return flags | Qt::ItemIsEditable;
}

bool OrderTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Checking flags here makes the rights apply to every write that comes from a view.
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    if (role == Qt::CheckStateRole && m_fields[index.column()].isBoolean())
        return setValue(index.row(), index.column(), value.toInt() == Qt::Checked);
    if (role != Qt::EditRole)
        return false;
    // Byte arrays such as pictures, and invalid values that clear a cell, skip text parsing, which
    // refuses bytes fields.
    if (value.typeId() == QMetaType::QByteArray || !value.isValid())
        return setValue(index.row(), index.column(), value);
    return setText(index.row(), index.column(), value.toString());
}

} // namespace qlkb::board
