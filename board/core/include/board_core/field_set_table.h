#pragma once
// The field settings of the settings dialog: the rows of FieldSet (name, display name, shown, order,
// width, dictionary on and dictionary text), read with "SELECT * From FieldSet order by id". Each change
// of a cell is written to the server at once, the row addressed by its id and the value a parameter of the
// statement. A write the server refuses leaves the cell as it was and is told by writeFailed.
//
// Thread: the thread that owns the session (the UI thread); requests wait for their answers.

#include "net/board_session.h"

#include <QAbstractTableModel>
#include <QList>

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

    explicit FieldSetTable(net::BoardSession &session, QObject *parent = nullptr, int timeoutMs = 30000);

    // Reads the rows again. On failure returns false with the error text in `error` (no writeFailed).
    bool reload(QString *error = nullptr);

    qint64 fieldId(int row) const { return m_rows.value(row).id; }
    bool shown(int row) const { return m_rows.value(row).shown; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Writes the cell at once (EditRole; CheckStateRole for the two yes/no columns).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void writeFailed(const QString &error);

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

    bool write(const QString &column, const wire::Value &value, qint64 id);

    net::BoardSession &m_session;
    int m_timeoutMs;
    QList<Field> m_rows;
};

} // namespace qlkb::board
