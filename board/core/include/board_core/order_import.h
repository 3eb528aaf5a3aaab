#pragma once
// Importing orders from a worksheet: which sheet column fills which table column, the sheet's rows
// checked and converted against the table's column types before anything is sent, and the import itself
// in one server transaction. No Widgets.

#include "net/board_session.h"
#include "wire/value.h"
#include "workbook/sheet.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qlkb::board {

// The column map of the import: entries "field position,sheet column" separated by ";". The field
// position counts the table's columns from 0 (id); the sheet column counts from 1 (A).
inline constexpr char16_t kOrderColumnMap[] =
    u"1,1;2,2;3,3;4,4;5,5;6,6;7,7;8,8;9,9;10,10;11,11;12,12;13,13;14,14;15,15;16,16;17,17;18,18;19,19;20,20;"
    u"21,21;22,22;23,23;24,24;25,25;26,26";

struct ColumnMapEntry
{
    int fieldPosition = 0;
    int sheetColumn = 0; // from 1
};

struct ColumnMap
{
    QList<ColumnMapEntry> entries;
    QString error;
};

// Splits a map. The sheet column is the number formed by at most three characters after the entry's
// first ","; an entry without "," or with a part that is no number is an error.
ColumnMap parseColumnMap(QStringView text);

// Where an import stopped: the sheet row (from 1; 0 before any row was read) and what went wrong.
struct ImportError
{
    int row = 0;
    QString message;
};

// The rows to insert, checked and converted, and the insert statement they go through.
struct ImportRows
{
    QString insertSql;
    QList<wire::ParamList> rows;
    QList<int> sheetRows; // the sheet row of each entry of `rows`
    std::optional<ImportError> error;
};

// Reads the data rows of `sheet` (row 1 a heading; data from row 2 up to the first row whose column 1
// is empty or blanks only) into parameters of the table columns `tableColumns` as `map` says. Every
// value is checked against its column's type; the first that does not fit is the error, naming the row
// and the column.
ImportRows prepareImportRows(const workbook::Sheet &sheet, const wire::ColumnList &tableColumns,
                             const ColumnMap &map, const QString &table);

// The texts the import reports.
QString importSucceededText(int rowCount);
QString importFailedText(const ImportError &error);

struct ImportOutcome
{
    int importedRows = 0;
    std::optional<ImportError> error;
};

// Imports the orders of a sheet into orderform over the session: the table's columns are asked for, every
// row is read and checked, and only then, in one transaction, the existing orders are deleted (when
// deleteFirst) and the rows inserted. Any failure rolls the transaction back: the table stays as it was.
// Nothing waits: each step goes on when the answer it needs arrives, and `done` gets the outcome once,
// from the event loop. An import deleted before that stops where it is (the server rolls back the
// transaction it leaves open). Thread: the session's.
class OrderImport : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const ImportOutcome &)>;

    OrderImport(net::BoardSession &session, workbook::Sheet sheet, bool deleteFirst, Done done,
                QObject *parent = nullptr);
    void start();

private:
    void send(quint32 requestId, void (OrderImport::*step)(const net::Reply &));
    void onShape(const net::Reply &shape);
    void onBegun(const net::Reply &begin);
    void onDeleted(const net::Reply &deleted);
    const QString &batchSql(int rowCount);
    // Keeps a window of insert statements out; once all are answered, afterBatches().
    void sendBatches();
    void onBatch(qsizetype first, int rowCount, const net::Reply &reply);
    void afterBatches();
    void sendRow();
    void onRow(const net::Reply &reply);
    void onCommitted(const net::Reply &commit);
    void rollBack(ImportError error);
    void onRolledBack(const net::Reply &reply);
    void finish(const ImportOutcome &outcome);

    net::BoardSession &m_session;
    workbook::Sheet m_sheet; // until the rows are prepared
    bool m_deleteFirst;
    Done m_done;
    ImportRows m_rows;
    int m_width = 0;     // parameters of one row
    int m_batchRows = 1; // rows of one insert statement
    QHash<int, QString> m_sqlByRowCount;
    qsizetype m_next = 0; // the next row to send
    int m_outstanding = 0;
    std::optional<qsizetype> m_failedBatch; // first row of the first statement that failed
    QString m_batchError;
    ImportError m_error; // of the rollback under way
};

} // namespace qlkb::board
