#pragma once
// The field settings of the settings dialog: the rows of FieldSet (name, display name, shown, order,
// width, dictionary on and dictionary text), read with "SELECT * From FieldSet order by id". Each change
// of a cell is written to the server at once, the row addressed by its id and the value a parameter of the
// statement. A write the server refuses leaves the cell as it was and is told by writeFailed.
//
// Nothing waits: one request is out at a time (TableRequests). While it is out the table is busy: it takes
// no edit (no cell is editable or checkable) and reads nothing again. An edited value shows at once and is
// put back when its write fails.
//
// Thread: the thread that owns the session (the UI thread).

#include "board_core/table_requests.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>
#include <optional>

namespace qlkb::board {

class FieldSetTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        NameColumn,
        DisplayNameColumn,
        ShownColumn,
        OrderColumn,
        WidthColumn,
        DictionaryColumn,
        DictionaryTextColumn,
        ColumnCount
    };

    // Whether the request succeeded; a failure was told by writeFailed just before.
    using Done = std::function<void(bool ok)>;

    explicit FieldSetTable(net::BoardSession &session, QObject *parent = nullptr);

    bool busy() const { return m_requests.busy(); }

    // Starts reading the rows again; false, and nothing done, while busy. `done` follows the answer.
    bool reload(Done done = {});

    qint64 fieldId(int row) const { return m_rows.value(row).id; }
    // As shown: an edit still being written included.
    bool shown(int row) const { return row >= 0 && row < m_rows.size() && field(row).shown; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Starts writing the cell (EditRole; CheckStateRole for the two yes/no columns); the value shows until
    // the answer (the stored one again when the write fails). A number column refuses text at once.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // A request failed, or a number column was given text: what to tell the user.
    void writeFailed(const QString &error);
    // A request went out while none was, or its answer is handled.
    void busyChanged(bool busy);

private:
    struct Field
    {
        qint64 id = 0;
        QString name;
        QString displayName;
        bool shown = false;
        qint64 order = 0;
        qint64 width = 0;
        bool dictionary = false;
        QString dictionaryText;
    };

    // A row with a written cell whose answer is still to come, as it will be when the write succeeds.
    struct PendingEdit
    {
        int row = 0;
        Field field;
    };

    void applyRows(const net::ResultSet &result);
    const Field &field(int row) const
    {
        return m_pending && m_pending->row == row ? m_pending->field : m_rows[row];
    }
    // Starts writing `value` to `column` of the row, which shows as `edited` meanwhile.
    bool write(int row, const QString &column, const wire::Value &value, const Field &edited);

    TableRequests m_requests;
    QList<Field> m_rows;
    std::optional<PendingEdit> m_pending;
};

} // namespace qlkb::board
