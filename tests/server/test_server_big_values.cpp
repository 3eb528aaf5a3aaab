// Values larger than one frame against a real QLKBServer: the board's page still comes, the value itself
// comes in pieces, and no frame the server sends is larger than the protocol allows.
#include "server_process.h"
#include "test_support/scripted_peer.h"
#include "test_support/session_waits.h"

#include "board_screens/paging.h"
#include "board_screens/session_data_source.h"
#include "db/database.h"
#include "net/board_session.h"
#include "wire/big_endian.h"
#include "wire/codec.h"

#include <QRandomGenerator>
#include <QTest>

using namespace qlkb;
using wire::Value;

namespace {

const QString kPicture = QStringLiteral("图片字段");

// Bytes that differ from piece to piece and within each, so that a piece lost, repeated or out of order
// shows.
QByteArray pictureBytes(qsizetype size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(out.data()), size / qsizetype(sizeof(quint32)));
    return out;
}

// Stores a value in a column of an order straight into the board database, as the office program does:
// no request can carry a value larger than a frame.
void storeValue(const QString &databasePath, qint64 orderId, const QString &column, const db::Value &value)
{
    db::Database database(QStringLiteral("Provider=SQLite;Data Source='%1'").arg(databasePath).toStdString());
    db::Statement st = database.prepare(
        QStringLiteral("update orderform set %1 = ?1 where id = ?2").arg(column).toStdString());
    st.bind(0, value);
    st.bind(1, db::Value::integer(orderId));
    QCOMPARE(st.execute(), 1);
}

db::Value dbBytes(const QByteArray &bytes)
{
    return db::Value::bytes(db::ByteVector(bytes.begin(), bytes.end()));
}

// The board's first page, as its screen asks for it.
QString firstPage()
{
    return board::screens::pageStatement(1, 10, board::screens::sortClause(1, true));
}

// A frame as it came off the socket: its length field and its decoded message.
struct RawFrame
{
    quint32 length = 0;
    std::optional<wire::Message> message;
};

// Reads whole frames from the socket without the decoder's length check, so that a frame over the
// limit is seen for what it is instead of failing the stream.
class RawFrameReader
{
public:
    explicit RawFrameReader(QTcpSocket &socket) : m_socket(socket) {}

    std::optional<RawFrame> next(int timeoutMs = 60000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (true) {
            m_buffer += m_socket.readAll();
            if (m_buffer.size() >= 4) {
                const quint32 length = wire::readBigEndian<quint32>(m_buffer.constData());
                if (m_buffer.size() >= 4 + qsizetype(length)) {
                    RawFrame frame;
                    frame.length = length;
                    QString error;
                    frame.message = wire::decodePayload(m_buffer.mid(4, length), &error);
                    m_buffer.remove(0, 4 + qsizetype(length));
                    return frame;
                }
            }
            if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState)
                return std::nullopt;
            m_socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
    }

private:
    QTcpSocket &m_socket;
    QByteArray m_buffer;
};

} // namespace

class TestServerBigValues : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServerProcess> server;
    // A picture of 20 MiB: no frame carries it. One of 12 MiB that a frame carries, in another order of
    // the same page. And an order whose note of 10 MiB and picture of 8 MiB fit no frame together.
    QByteArray hugePicture = pictureBytes(20 * 1024 * 1024, 20);
    QByteArray largePicture = pictureBytes(12 * 1024 * 1024, 12);
    QByteArray smallPicture = pictureBytes(8 * 1024 * 1024, 8);
    QString longNote = QString(10 * 1024 * 1024 / 3, u'甲'); // 3 bytes each in UTF-8
    qint64 hugeOrder = 0, largeOrder = 0, notedOrder = 0;

private slots:
    void initTestCase()
    {
        server = std::make_unique<ServerProcess>(6);
        QVERIFY2(server->start(), qPrintable(server->error()));
        auto s = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*s, 20000));
        const net::Reply page = qlkb::test::waitForReply(*s, s->select(firstPage()), 20000);
        QVERIFY2(page.ok, qPrintable(page.error));
        QCOMPARE(page.result.rows.size(), 6);
        hugeOrder = page.result.value(1, "id").toInteger();
        largeOrder = page.result.value(3, "id").toInteger();
        notedOrder = page.result.value(5, "id").toInteger();
        storeValue(server->databasePath(), hugeOrder, kPicture, dbBytes(hugePicture));
        storeValue(server->databasePath(), largeOrder, kPicture, dbBytes(largePicture));
        storeValue(server->databasePath(), notedOrder, kPicture, dbBytes(smallPicture));
        storeValue(server->databasePath(), notedOrder, QStringLiteral("备注"),
                   db::Value::text(longNote.toStdString()));
    }

    void cleanupTestCase()
    {
        QCOMPARE(server->stop(), 0);
        server.reset();
    }

    // The page with a picture no frame can carry comes whole, with that picture left out; the board
    // shows every other column of that order and every other order, its 12 MiB picture included.
    void boardPageComesWithTheHugePictureLeftOut()
    {
        auto s = connectBoard(server->port(), {}, 60000);
        QVERIFY(qlkb::test::waitForLogin(*s, 20000));
        const net::Reply page = qlkb::test::waitForReply(*s, s->select(firstPage()), 60000);
        QVERIFY2(page.ok, qPrintable(page.error));
        QCOMPARE(page.result.rows.size(), 6);
        int hugeRow = -1, largeRow = -1;
        for (int row = 0; row < page.result.rows.size(); ++row) {
            const qint64 id = page.result.value(row, "id").toInteger();
            hugeRow = id == hugeOrder ? row : hugeRow;
            largeRow = id == largeOrder ? row : largeRow;
        }
        QVERIFY(hugeRow >= 0 && largeRow >= 0);
        const Value left = page.result.value(hugeRow, kPicture);
        QVERIFY(left.isLeftOut());
        QCOMPARE(left.leftOutKind(), Value::Kind::Bytes);
        QCOMPARE(left.leftOutBytes(), quint64(hugePicture.size()));
        QVERIFY(page.result.value(largeRow, kPicture) == Value::bytes(largePicture));
        const QString log = server->log();
        QVERIFY2(log.contains(
                     QStringLiteral("Row %1: 1 value(s) too large for one frame left out").arg(hugeRow + 1)),
                 qPrintable(log.right(2000)));

        // The other columns of the order with the huge picture are those the order has.
        const net::Reply order = qlkb::test::waitForReply(
            *s,
            s->select(QStringLiteral("select id, 订单编号, 订单数量, 交货日期, 差额 from abc where id = %1")
                          .arg(hugeOrder)),
            20000);
        QVERIFY2(order.ok, qPrintable(order.error));
        for (const char *column : {"id", "订单编号", "订单数量", "交货日期", "差额"})
            QCOMPARE(page.result.value(hugeRow, column), order.result.value(0, column));

        // The board's own data source takes the page: the huge picture is an empty cell.
        board::screens::SessionDataSource source(*s);
        std::optional<board::screens::SelectOutcome> outcome;
        source.select(firstPage(), [&outcome](board::screens::SelectOutcome o) { outcome = std::move(o); });
        QVERIFY(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 60000));
        QVERIFY2(outcome->ok, qPrintable(outcome->error));
        QCOMPARE(outcome->table.rows.size(), 6);
        QVERIFY(outcome->table.value(hugeRow, kPicture).isNull());
        QCOMPARE(outcome->table.value(hugeRow, QStringLiteral("订单编号")),
                 QVariant(order.result.value(0, "订单编号").textValue()));
        QCOMPARE(outcome->table.value(largeRow, kPicture).toByteArray().size(), largePicture.size());
    }

    // Of values that fit no frame together the largest is left out, whatever its kind; the rest comes.
    void onlyTheLargestValueIsLeftOut()
    {
        auto s = connectBoard(server->port(), {}, 60000);
        QVERIFY(qlkb::test::waitForLogin(*s, 20000));
        const net::Reply order = qlkb::test::waitForReply(
            *s, s->select(QStringLiteral("select * from abc where id = %1").arg(notedOrder)), 60000);
        QVERIFY2(order.ok, qPrintable(order.error));
        QCOMPARE(order.result.rows.size(), 1);
        const Value note = order.result.value(0, QStringLiteral("备注"));
        QVERIFY(note.isLeftOut());
        QCOMPARE(note.leftOutKind(), Value::Kind::Text);
        QCOMPARE(note.leftOutBytes(), quint64(longNote.toUtf8().size()));
        QVERIFY(order.result.value(0, kPicture) == Value::bytes(smallPicture));
        QCOMPARE(order.result.value(0, "id").toInteger(), notedOrder);
    }

    // The left-out picture is fetched on its own, whole, through the client's blob fetch; the one a
    // frame carries still comes as before.
    void leftOutPictureIsFetchedWhole()
    {
        auto s = connectBoard(server->port(), {}, 60000);
        QVERIFY(qlkb::test::waitForLogin(*s, 20000));
        const quint32 huge =
            s->fetchBlob(QStringLiteral("orderform"), kPicture, QStringLiteral("where id=%1").arg(hugeOrder));
        const quint32 large = s->fetchBlob(QStringLiteral("orderform"), kPicture,
                                           QStringLiteral("where id=%1").arg(largeOrder));
        const net::Reply hugeReply = qlkb::test::waitForReply(*s, huge, 60000);
        QVERIFY2(hugeReply.ok, qPrintable(hugeReply.error));
        QVERIFY(hugeReply.found);
        QCOMPARE(hugeReply.blob.size(), hugePicture.size());
        QVERIFY(hugeReply.blob == hugePicture);
        const net::Reply largeReply = qlkb::test::waitForReply(*s, large, 60000);
        QVERIFY2(largeReply.ok, qPrintable(largeReply.error));
        QVERIFY(largeReply.blob == largePicture);
    }

    // What a raw client reads: every frame within the limit, the page's rows in batches, the huge
    // picture in pieces of the documented size and a BlobResult with the rest; the picture that fits
    // in one BlobResult.
    void noFrameIsLargerThanTheLimit()
    {
        test::ScriptedClient client;
        QVERIFY(client.connectTo(server->port(), 20000));
        client.logIn();
        RawFrameReader reader(client.socket());
        quint32 largest = 0;
        // Frames up to the one that ends an answer (or the login verdict); stops at a frame over the limit.
        auto readAnswer = [&]() {
            std::vector<wire::Message> answer;
            while (std::optional<RawFrame> frame = reader.next()) {
                largest = std::max(largest, frame->length);
                if (frame->length > wire::kMaxFrameBytes || !frame->message)
                    return answer;
                const wire::Message &m = *frame->message;
                answer.push_back(m);
                if (std::holds_alternative<wire::LoginVerdict>(m) ||
                    std::holds_alternative<wire::ResultEnd>(m) ||
                    std::holds_alternative<wire::BlobResult>(m) || std::holds_alternative<wire::Error>(m))
                    return answer;
            }
            return answer;
        };
        const auto verdict = readAnswer();
        QVERIFY(!verdict.empty() && std::get<wire::LoginVerdict>(verdict.back()).accepted);

        client.send(wire::Select{1, {}, firstPage(), {}});
        const auto page = readAnswer();
        QVERIFY2(largest <= wire::kMaxFrameBytes, qPrintable(QString::number(largest)));
        QVERIFY(!page.empty() && std::holds_alternative<wire::ResultEnd>(page.back()));
        QCOMPARE(std::get<wire::ResultEnd>(page.back()).totalRows, quint64(6));

        client.send(wire::BlobFetch{
            2, {}, QStringLiteral("orderform"), kPicture, QStringLiteral("where id=%1").arg(hugeOrder)});
        const auto blob = readAnswer();
        QVERIFY2(largest <= wire::kMaxFrameBytes, qPrintable(QString::number(largest)));
        QVERIFY(!blob.empty() && std::holds_alternative<wire::BlobResult>(blob.back()));
        QByteArray joined;
        for (std::size_t i = 0; i + 1 < blob.size(); ++i) {
            const auto &piece = std::get<wire::BlobPiece>(blob[i]);
            QCOMPARE(piece.requestId, 2u);
            QCOMPARE(piece.data.size(), wire::kBlobPieceBytes);
            joined += piece.data;
        }
        const auto &end = std::get<wire::BlobResult>(blob.back());
        QVERIFY(end.found);
        QVERIFY(!end.data.isEmpty() && end.data.size() <= wire::kBlobPieceBytes);
        joined += end.data;
        QVERIFY(joined == hugePicture);

        client.send(wire::BlobFetch{
            3, {}, QStringLiteral("orderform"), kPicture, QStringLiteral("where id=%1").arg(largeOrder)});
        const auto whole = readAnswer();
        QCOMPARE(whole.size(), std::size_t(1));
        QVERIFY(std::get<wire::BlobResult>(whole.back()).data == largePicture);
    }
};

QTEST_GUILESS_MAIN(TestServerBigValues)
#include "test_server_big_values.moc"
