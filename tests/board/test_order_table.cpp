// The order editor's table against a real data server: reading every order, writing posted rows back by
// id with parameters (quotes, nulls, dates, pictures), inserts and deletes, failed writes that keep the
// edit, and two boards editing the same order.
#include "board_core/editor_rights.h"
#include "board_core/order_table.h"
#include "db/database.h"
#include "server_process.h"
#include "test_support/session_waits.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace qlkb;
using board::OrderTable;

namespace {

// The longest wait for the server or the board, also on a loaded machine.
constexpr int kWaitMs = 30000;

// Decodes the UTF-8 bytes of a literal with fromUtf8, so that the Chinese field names written in
// this source become the same QString that the table reports whatever the execution character set.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Encodes a 64×48 single-colour image as JPEG in memory. The exact bytes are written into the
// picture field and compared byte for byte after reading them back from the server and from the
// grid.
QByteArray jpegPicture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

class TestOrderTable : public QObject
{
    Q_OBJECT
private slots:
    // Runs once for the whole run, so every test shares one server and its database. m_session
    // drives the table under test, and m_other does the independent reads in read() and acts as
    // the second board. Both must have finished logging in before any test slot runs.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        m_session = connectBoard(m_server.port());
        m_other = connectBoard(m_server.port());
        QVERIFY(qlkb::test::waitForLogin(*m_session, kWaitMs));
        QVERIFY(qlkb::test::waitForLogin(*m_other, kWaitMs));
    }

    // Runs before each test and builds a fresh table on m_session with admin rights. The row count
    // is compared with the server's own count, so the rows inserted and deleted by earlier tests
    // stay in step with the grid.
    void init()
    {
        m_table = std::make_unique<OrderTable>(*m_session);
        m_table->setRights(board::EditorRights(u("admin"), {}));
        QVERIFY(m_table->load());
        QCOMPARE(m_table->rowCount(), int(count()));
    }

    // Twelve rows holds only because this slot runs first, before the insert and delete tests
    // change the shared database.
    void readsEveryOrderWithTypedValues()
    {
        QCOMPARE(m_table->rowCount(), 12);
        QCOMPARE(m_table->fields().first().name, u("id"));
        QCOMPARE(m_table->fields().at(17).name, u("图片字段"));
        const int done = m_table->fieldIndex(u("工序9"));
        const int ordered = m_table->fieldIndex(u("下单日期"));
        // Values arrive typed: the 工序9 flag as a bool and the order date as a QDateTime, not as
        // text.
        QCOMPARE(m_table->value(0, done).typeId(), int(QMetaType::Bool));
        QCOMPARE(m_table->value(0, ordered).typeId(), int(QMetaType::QDateTime));
        // The sample's every 40th order has a picture: order 1 of the sample has none, so one is stored.
        QVERIFY(m_table->orderId(0) > 0);
        // Finished rows are grey.
        for (int row = 0; row < m_table->rowCount(); ++row) {
            // Column 1 has a foreground colour exactly when the row's 工序9 flag is set.
            const QVariant colour = m_table->data(m_table->index(row, 1), Qt::ForegroundRole);
            QCOMPARE(colour.isValid(), m_table->value(row, done).toBool());
            if (colour.isValid())
                QCOMPARE(colour.value<QColor>(), QColor(128, 128, 128));
        }
    }

    // All six changes go to one row, so they form a single edit that one post() writes.
    void postedEditIsWrittenWithParameters()
    {
        const int row = 2;
        const qint64 id = m_table->orderId(row);
        const QByteArray picture = jpegPicture();
        QSignalSpy failed(m_table.get(), &OrderTable::writeFailed);
        // Quotes, a semicolon and SQL words must come back unchanged, which shows the value
        // travels as a parameter and not inside the statement text.
        QVERIFY(m_table->setText(row, field("客户"), u("O'Brien \"精密\"; drop table orderform")));
        // An empty text in an integer field is stored as NULL, not as zero.
        QVERIFY(m_table->setText(row, field("整数字段"), QString()));
        // A slash-separated date without seconds is parsed and comes back in dashed form with zero
        // seconds.
        QVERIFY(m_table->setText(row, field("交货日期"), u("2027/3/4 5:06")));
        QVERIFY(m_table->setText(row, field("小数字段"), u("12.5")));
        QVERIFY(m_table->setValue(row, field("图片字段"), picture));
        QVERIFY(m_table->setData(m_table->index(row, field("工序1")), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(m_table->editing());
        QVERIFY(m_table->post());
        QCOMPARE(failed.count(), 0);
        QVERIFY(!m_table->editing());

        // Read through m_other, so the values come from the database and not from this table's
        // cache.
        const net::Reply stored = read(QStringLiteral("select * from orderform where id=%1").arg(id));
        QCOMPARE(stored.result.value(0, u("客户")).toString(), u("O'Brien \"精密\"; drop table orderform"));
        QVERIFY(stored.result.value(0, u("整数字段")).isNull());
        QCOMPARE(stored.result.value(0, u("交货日期")).toString(), u("2027-03-04 05:06:00"));
        QCOMPARE(stored.result.value(0, u("小数字段")).toDouble(), 12.5);
        QCOMPARE(stored.result.value(0, u("图片字段")).toBytes(), picture);
        // A checked box is stored as -1 in the database.
        QCOMPARE(stored.result.value(0, u("工序1")).toInteger(), -1);
        // The grid shows what was stored.
        QCOMPARE(m_table->value(row, field("图片字段")).toByteArray(), picture);
        QCOMPARE(m_table->data(m_table->index(row, field("交货日期"))).toString(), u("2027-03-04 05:06:00"));
    }

    // "十二" is not a number, so the text is refused with a single valueRefused signal and no edit
    // begins.
    void refusedTextStartsNoWrite()
    {
        QSignalSpy refused(m_table.get(), &OrderTable::valueRefused);
        QVERIFY(!m_table->setText(0, field("订单数量"), u("十二")));
        QCOMPARE(refused.count(), 1);
        QVERIFY(!m_table->editing());
    }

    // The inserted row has id 0 until it is posted. Posting gives it the id the server assigned.
    void insertGetsItsIdAndTheDatabaseDefaults()
    {
        const qint64 before = count();
        QVERIFY(m_table->insertOrder(1));
        QCOMPARE(m_table->orderId(1), 0);
        QVERIFY(m_table->setText(1, field("订单编号"), u("NEW-1")));
        QVERIFY(m_table->post());
        QCOMPARE(count(), before + 1);
        const qint64 id = m_table->orderId(1);
        QVERIFY(id > 0);
        const net::Reply stored = read(QStringLiteral("select 订单编号 from orderform where id=%1").arg(id));
        QCOMPARE(stored.result.value(0, u("订单编号")).toString(), u("NEW-1"));
        // The table reads the row back after inserting it, so 工序1 shows the database default even
        // though it was never set.
        QCOMPARE(m_table->value(1, field("工序1")), QVariant(false)); // the default, read back

        // An inserted row cancelled before posting leaves nothing behind, and so does one posted without
        // a value.
        const int rows = m_table->rowCount();
        QVERIFY(m_table->insertOrder(0));
        m_table->cancel();
        QCOMPARE(m_table->rowCount(), rows);
        // A row posted with no value set is dropped from the grid and never written, so neither
        // count changes.
        QVERIFY(m_table->insertOrder(0));
        QVERIFY(m_table->post());
        QVERIFY(!m_table->editing());
        QCOMPARE(m_table->rowCount(), rows);
        QCOMPARE(count(), before + 1);
    }

    void deleteRemovesTheOrderById()
    {
        const qint64 id = m_table->orderId(3);
        // Starts an edit on the row first, so this also shows that removeOrder ends a pending edit
        // instead of posting it.
        QVERIFY(m_table->setText(3, field("备注"), u("going")));
        QVERIFY(m_table->removeOrder(3));
        QVERIFY(!m_table->editing());
        QCOMPARE(read(QStringLiteral("select count(*) as cnt from orderform where id=%1").arg(id))
                     .result.value(0, u("cnt"))
                     .toInteger(),
                 0);
        QCOMPARE(m_table->rowCount(), int(count()));
    }

    void failedWriteKeepsTheEditAndTellsTheServersText()
    {
        {
            // The trigger goes straight into the server's SQLite file over a separate connection.
            // The scope closes that connection before the table writes.
            db::Database file("Provider=SQLite;Data Source='" + m_server.databasePath().toStdString() + "'");
            file.execute(
                "CREATE TRIGGER refuse_remark BEFORE UPDATE OF 备注 ON orderform WHEN NEW.备注 = 'refused' "
                "BEGIN SELECT RAISE(ABORT, 'remark refused by the database'); END");
        }
        QSignalSpy failed(m_table.get(), &OrderTable::writeFailed);
        const QVariant before = m_table->value(0, field("备注"));
        QVERIFY(m_table->setText(0, field("备注"), u("refused")));
        // The trigger aborts the update, and writeFailed carries the server's own message as its
        // first argument.
        QVERIFY(!m_table->post());
        QCOMPARE(failed.count(), 1);
        QVERIFY2(failed.first().first().toString().contains(u("remark refused by the database")),
                 qPrintable(failed.first().first().toString()));
        QVERIFY(m_table->editing());
        QCOMPARE(m_table->value(0, field("备注")).toString(), u("refused"));
        // Moving on to another row posts first, fails again and changes nothing.
        QVERIFY(!m_table->setText(1, field("备注"), u("other")));
        QCOMPARE(m_table->editRow(), 0);
        // cancel discards the failed edit and restores the value read at load.
        m_table->cancel();
        QCOMPARE(m_table->value(0, field("备注")), before);
        {
            db::Database file("Provider=SQLite;Data Source='" + m_server.databasePath().toStdString() + "'");
            // Removes the trigger so that later tests can write remarks.
            file.execute("DROP TRIGGER refuse_remark");
        }
    }

    // Two tables on separate sessions load the same order and edit overlapping fields.
    void twoBoardsOnOneOrderTheLaterWriteWins()
    {
        OrderTable other(*m_other);
        other.setRights(board::EditorRights(u("admin"), {}));
        QVERIFY(other.load());
        const qint64 id = m_table->orderId(0);
        QCOMPARE(other.orderId(0), id);
        // Both change the customer, one also the remark, the other the model.
        QVERIFY(m_table->setText(0, field("客户"), u("first")));
        QVERIFY(m_table->setText(0, field("备注"), u("remark of the first")));
        QVERIFY(other.setText(0, field("客户"), u("second")));
        QVERIFY(other.setText(0, field("型号"), u("M2")));
        QVERIFY(m_table->post());
        QVERIFY(other.post());
        const net::Reply stored =
            read(QStringLiteral("select 客户, 备注, 型号 from orderform where id=%1").arg(id));
        // The customer holds the later post, yet the first board's remark survives. A post writes
        // only the fields its edit changed.
        QCOMPARE(stored.result.value(0, u("客户")).toString(), u("second"));
        QCOMPARE(stored.result.value(0, u("备注")).toString(), u("remark of the first"));
        QCOMPARE(stored.result.value(0, u("型号")).toString(), u("M2"));
        // The later writer reads the row back whole; the first sees it at its next read.
        QCOMPARE(other.value(0, field("备注")).toString(), u("remark of the first"));
        QVERIFY(m_table->load());
        QCOMPARE(m_table->value(0, field("客户")).toString(), u("second"));

        // An order deleted by the other board: the edit is refused with a reason and kept.
        QVERIFY(other.removeOrder(0));
        QSignalSpy failed(m_table.get(), &OrderTable::writeFailed);
        QVERIFY(m_table->setText(0, field("客户"), u("too late")));
        QVERIFY(!m_table->post());
        QCOMPARE(failed.count(), 1);
        QVERIFY(m_table->editing());
        // Deleting it here too is no error.
        QVERIFY(m_table->removeOrder(0));
        QCOMPARE(m_table->rowCount(), int(count()));
    }

    void lostConnectionKeepsTheEdit()
    {
        // Uses its own session, so disconnecting it leaves m_session and m_other working for the
        // other tests.
        auto session = connectBoard(m_server.port());
        QVERIFY(qlkb::test::waitForLogin(*session, kWaitMs));
        OrderTable table(*session, nullptr, kWaitMs);
        table.setRights(board::EditorRights(u("admin"), {}));
        QVERIFY(table.load());
        session->disconnectFromServer();
        QSignalSpy failed(&table, &OrderTable::writeFailed);
        // The edit itself succeeds offline; only the post fails, and the text typed stays in the
        // grid.
        QVERIFY(table.setText(0, table.fieldIndex(u("客户")), u("offline")));
        QVERIFY(!table.post());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(table.value(0, table.fieldIndex(u("客户"))).toString(), u("offline"));
    }

private:
    int field(const char *name) const { return m_table->fieldIndex(u(name)); }

    // QVERIFY returns from the function it sits in, so it is wrapped in a lambda here. A failed
    // reply is then recorded, and read still returns the reply.
    net::Reply read(const QString &sql)
    {
        net::Reply reply = qlkb::test::waitForReply(*m_other, m_other->select(sql), kWaitMs);
        [&] { QVERIFY2(reply.ok, qPrintable(reply.error)); }();
        return reply;
    }
    // Counts every row of orderform through m_other.
    qint64 count()
    {
        return read(QStringLiteral("select count(*) as cnt from orderform"))
            .result.value(0, u("cnt"))
            .toInteger();
    }

    ServerProcess m_server{12};
    std::unique_ptr<net::BoardSession> m_session;
    std::unique_ptr<net::BoardSession> m_other;
    // A new table is built for each test. Members are destroyed in reverse order, so the table
    // goes before its session and the server stops last.
    std::unique_ptr<OrderTable> m_table;
};

QTEST_GUILESS_MAIN(TestOrderTable)
#include "test_order_table.moc"
