#pragma once
// The orders of the order editor: every row of "SELECT * From orderform", pictures included, held at once
// so that scrolling asks the server nothing. Edits go into the row being edited; posting that row writes
// it at once, as one parameterised INSERT or UPDATE by id, and reads it back as the database stored it.
// A write that fails keeps the edit (and tells writeFailed with the server's text); nothing is dropped
// without cancel(). Deleting writes a DELETE by id at once.
//
// Thread: the thread that owns the session (the UI thread). Requests wait for their answers, running the
// event loop meanwhile (waitForAnswer, board_core/run_statement.h).

#include "board_core/editor_rights.h"
#include "board_core/order_values.h"
#include "net/board_session.h"

#include <QAbstractTableModel>
#include <QList>

namespace qlkb::board {

class OrderTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit OrderTable(net::BoardSession &session, QObject *parent = nullptr, int timeoutMs = 30000);

    // The caption shown over a field's column (the field name until set).
    void setHeaderCaption(int field, const QString &caption);

    // Reads every order again; a pending edit is dropped. False (and writeFailed) when the server refuses;
    // the rows then stay as they were.
    bool load();

    void setRights(const EditorRights &rights);
    const QList<OrderField> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;
    // The order's id; 0 for an inserted row not yet posted.
    qint64 orderId(int row) const;
    // The value as shown: the pending edit included.
    QVariant value(int row, int field) const;

    bool editing() const { return m_editRow >= 0; }
    int editRow() const { return m_editRow; }
    bool editedRowIsNew() const { return m_editIsNew; }
    // Sets a field of `row` (which becomes the row in edit). Another row's pending edit is posted first; when
    // that fails nothing changes. The user's rights are not checked here (the flags tell the view).
    bool setValue(int row, int field, const QVariant &value);
    // The same from a typed text; text the field cannot take is refused (valueRefused).
    bool setText(int row, int field, const QString &text);
    // Writes the pending edit. True when nothing was pending; an inserted row without a value is dropped.
    bool post();
    // Drops the pending edit; an inserted row not yet posted goes away.
    void cancel();
    // A new empty row at `row` (the end when out of range), in edit. A pending edit is posted first.
    bool insertOrder(int row);
    // Deletes the order of `row` at once; its pending edit goes with it.
    bool removeOrder(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // A request failed: the server's or the session's error text.
    void writeFailed(const QString &error);
    // A typed value the field cannot take: why, and the cell and text it was typed for.
    void valueRefused(const QString &reason, int row, int field, const QString &text);
    void editingChanged(bool editing);

private:
    struct Order
    {
        qint64 id = 0;
        QVariantList values;
    };

    bool run(bool select, const WriteStatement &statement, net::Reply *reply);
    QVariantList rowValues(const net::ResultSet &result, int row) const;
    void setEditing(int row, bool isNew);
    void emitRowChanged(int row);
    bool isDone(int row) const;

    net::BoardSession &m_session;
    int m_timeoutMs;
    QList<OrderField> m_fields;
    QStringList m_captions;
    QList<Order> m_orders;
    EditorRights m_rights;
    int m_idField = -1;
    int m_doneField = -1;
    int m_editRow = -1;
    bool m_editIsNew = false;
    QVariantList m_editValues;
    QList<bool> m_changed; // fields changed in the pending edit
};

} // namespace qlkb::board
