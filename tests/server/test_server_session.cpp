// The data server as a board sees it: a real QLKBServer process on loopback, a real board database.
#include "server_process.h"
#include "test_support/scripted_peer.h"
#include "test_support/session_waits.h"
#include "test_support/waits.h"

#include "net/board_session.h"
#include "wire/codec.h"
#include "wire/passwords.h"
#include "wire/vocabulary.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qlkb;
using wire::Value;

namespace {

using test::kWaitMs;

// Blocks until the reply whose request id the session returned arrives, or until kWaitMs runs out.
// Every test sends a request and passes the returned id here, so the calls run one after another.
net::Reply run(net::BoardSession &s, quint32 id)
{
    return qlkb::test::waitForReply(s, id, kWaitMs);
}

// Counts orderform rows over the session s. Tests read it before and after their writes to prove
// the data came back to its earlier state.
qint64 orderCount(net::BoardSession &s)
{
    const net::Reply r = run(s, s.select(QStringLiteral("select count(*) as cnt from orderform")));
    // A failed select gives -1 instead of reading a row that is not there, so a comparison with a
    // real count then fails.
    return r.ok ? r.result.value(0, QStringLiteral("cnt")).toInteger() : -1;
}

} // namespace

// All slots share one server process and one database, and Qt runs them in the order they are
// declared. So each test that writes puts the data back. It deletes its inserted orders, restores
// marquee row 1, and checks the orderform count of 23 that later tests also rely on.
class TestServerSession : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServerProcess> server;

private slots:
    void initTestCase()
    {
        // The server is started once for the whole class. If QVERIFY2 fails here, every test is
        // skipped and the server's own error text is shown.
        server = std::make_unique<ServerProcess>(23);
        QVERIFY2(server->start(), qPrintable(server->error()));
    }

    void cleanupTestCase()
    {
        // SIGTERM stops the service cleanly: a stop line and exit code 0.
        QCOMPARE(server->stop(), 0);
        QVERIFY(server->log().contains(QStringLiteral("服务停止 ")));
        // Reset only after the log was read, since the log belongs to the ServerProcess object.
        server.reset();
    }

    // Each value must be refused. Letters and trailing text show the whole string must parse as a
    // number. 0 and 70000 fall outside 1..65535.
    void badPortOverrideEndsTheServiceWithItsReason_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("letters") << "abc";
        QTest::newRow("zero") << "0";
        QTest::newRow("too large") << "70000";
        QTest::newRow("trailing text") << "9009x";
    }

    // Starts a separate service process, not the shared one, in a fresh empty temporary directory.
    // It has only the bad port in its environment.
    void badPortOverrideEndsTheServiceWithItsReason()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        QProcess service;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QLKB_SERVER_PORT"), value);
        service.setProcessEnvironment(env);
        service.setWorkingDirectory(dir.path());
        service.start(qEnvironmentVariable("QLKB_BIN_DIR") + QStringLiteral("/QLKBServer"),
                      {QStringLiteral("-service")});
        // The service must end by itself within kWaitMs. A normal exit with code 1 means it chose
        // to stop rather than crashing.
        QVERIFY(service.waitForFinished(kWaitMs));
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.exitCode(), 1);
        const QString stderrText = QString::fromUtf8(service.readAllStandardError());
        // The message quotes the refused value back, so each data row checks its own text.
        QVERIFY2(
            stderrText.contains(
                QStringLiteral("QLKB_SERVER_PORT must be a port number 1..65535, not \"%1\"").arg(value)),
            qPrintable(stderrText));
    }

    // A board login takes any user name. The password must match exactly: other case, a trailing
    // blank and empty are all refused. Application names are compared case-sensitively, and each
    // application accepts only its own password. The admin user must be exactly "admin".
    void login_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        const QString board = QString::fromLatin1(wire::kBoardPassword);
        const QString admin = QString::fromLatin1(wire::kAdminPassword);
        QTest::newRow("board, any user") << QString(wire::kBoardApplication) << "anybody" << board << true;
        QTest::newRow("board, user 0") << QString(wire::kBoardApplication) << "0" << board << true;
        QTest::newRow("board password other case")
            << QString(wire::kBoardApplication) << "0" << board.toUpper() << false;
        QTest::newRow("board password trailing blank")
            << QString(wire::kBoardApplication) << "0" << board + " " << false;
        QTest::newRow("board, empty password") << QString(wire::kBoardApplication) << "0"
                                               << "" << false;
        QTest::newRow("application lower case") << "showclient"
                                                << "0" << board << false;
        QTest::newRow("admin") << QString(wire::kAdminApplication) << "admin" << admin << true;
        QTest::newRow("admin with capital A")
            << QString(wire::kAdminApplication) << "Admin" << admin << false;
        QTest::newRow("admin with board password")
            << QString(wire::kAdminApplication) << "admin" << board << false;
        QTest::newRow("board with admin password")
            << QString(wire::kBoardApplication) << "0" << admin << false;
        QTest::newRow("other application") << "Other"
                                           << "admin" << admin << false;
    }

    void login()
    {
        QFETCH(QString, application);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        net::LoginData data;
        data.applicationName = application;
        data.userName = user;
        data.password = password;
        auto s = connectBoard(server->port(), data);
        // The spy is made before the login wait, so a disconnect during the login is still
        // counted.
        QSignalSpy gone(s.get(), &net::BoardSession::disconnected);
        QCOMPARE(qlkb::test::waitForLogin(*s, kWaitMs), accepted);
        if (!accepted) {
            // Refused: the server closes the connection.
            QVERIFY(gone.count() > 0 || gone.wait(kWaitMs));
        } else {
            // An accepted login is proven by a request the server actually serves.
            const net::Reply r = run(*s, s->select(QStringLiteral("select 1 as one")));
            QVERIFY2(r.ok, qPrintable(r.error));
        }
    }

    void greetingComesBeforeLoginAndNothingElseIsServed()
    {
        // A raw client sends frames by hand, without the session's automatic login.
        test::ScriptedClient raw;
        QVERIFY(raw.connectTo(server->port(), kWaitMs));
        // The greeting must be the very first message, before any login is sent.
        auto first = raw.next(kWaitMs);
        QVERIFY(first);
        QCOMPARE(std::get<wire::ServerCodedMessage>(*first),
                 (wire::ServerCodedMessage{wire::coded_message::kServerGreeting,
                                           wire::coded_message::kServerGreetingText}));
        // A select before the login is not served: the connection closes without an answer.
        raw.send(wire::Select{1, {}, QStringLiteral("select * from qx"), {}});
        QVERIFY(raw.waitClosed(kWaitMs));
        // With a timeout of 0, next() only looks at what already arrived; nothing may have been
        // queued before the close.
        QVERIFY(!raw.next(0));
    }

    void codedMessagesOtherThan88GetNoAnswer()
    {
        auto s = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        // The spies are made after login, so messages from the login itself are not counted.
        QSignalSpy coded(s.get(), &net::BoardSession::codedMessage);
        QSignalSpy broadcasts(s.get(), &net::BoardSession::broadcast);
        // Two coded messages the server accepts but must not answer, echo or broadcast.
        s->sendCodedMessage(wire::coded_message::kBoardGreeting, {});
        s->sendCodedMessage(wire::coded_message::kVerifiedUser, QStringLiteral("x"));
        // A request behind them is answered: the coded messages were handled (and dropped) before it.
        QVERIFY(run(*s, s->select(QStringLiteral("select 1 as one"))).ok);
        QCOMPARE(coded.count(), 0);
        QCOMPARE(broadcasts.count(), 0);
    }

    void marqueeReachesEveryClientSenderIncluded()
    {
        // Three boards, each logged in before its spy is made, so only the marquee broadcast can
        // reach the spies.
        std::vector<std::unique_ptr<net::BoardSession>> boards;
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (int i = 0; i < 3; ++i) {
            boards.push_back(connectBoard(server->port()));
            QVERIFY(qlkb::test::waitForLogin(*boards.back(), kWaitMs));
            spies.push_back(std::make_unique<QSignalSpy>(boards.back().get(), &net::BoardSession::broadcast));
        }
        // The middle board sends, so both an earlier and a later connection must hear it, as well
        // as the sender.
        boards[1]->sendCodedMessage(wire::coded_message::kMarqueeText, QStringLiteral("A"));
        for (auto &spy : spies) {
            // The broadcast can arrive while earlier spies wait, so count is checked before
            // waiting up to 5 s.
            QVERIFY(spy->count() > 0 || spy->wait(5000));
            // The broadcast is the marquee prefix followed by the text, as the next test checks
            // with kMarqueeBroadcastPrefix.
            QCOMPARE(spy->first().first().toString(), QStringLiteral("UMA"));
        }
        // Besides being broadcast, the text is stored in marquee row id 1.
        const auto r =
            run(*boards[0], boards[0]->select(QStringLiteral("select msg from marquee where id=1")));
        QCOMPARE(r.result.value(0, "msg").toString(), QStringLiteral("A"));
    }

    void marqueeTextIsStoredAndBroadcastExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("single quote") << QStringLiteral("it's ready");
        // The text would end a quoted SQL literal and add a where clause if it were spliced into
        // the statement. Storing it unchanged shows it is bound as a value.
        QTest::newRow("quote that would end a literal") << QStringLiteral("x' where id=2 --");
        QTest::newRow("Chinese and double quotes") << QStringLiteral("今日\"加班\"通知");
        // A null QString: the stored and broadcast text must come back empty.
        QTest::newRow("empty") << QString();
    }

    void marqueeTextIsStoredAndBroadcastExactly()
    {
        QFETCH(QString, text);
        auto s = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        QSignalSpy spy(s.get(), &net::BoardSession::broadcast);
        s->sendCodedMessage(wire::coded_message::kMarqueeText, text);
        QVERIFY(spy.wait(kWaitMs));
        QCOMPARE(spy.first().first().toString(), QLatin1String(wire::kMarqueeBroadcastPrefix) + text);
        const auto r = run(*s, s->select(QStringLiteral("select id, msg from marquee order by id")));
        // Exactly one marquee row after every data row: the text replaces row 1 rather than adding
        // a row.
        QCOMPARE(r.result.rows.size(), 1);
        QCOMPARE(r.result.value(0, "msg").toString(), text);
    }

    void marqueeThatCannotBeStoredIsNotBroadcast()
    {
        auto sender = connectBoard(server->port());
        auto other = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*sender, kWaitMs) && qlkb::test::waitForLogin(*other, kWaitMs));
        // With no marquee row left, storing the text must fail.
        QVERIFY(run(*sender, sender->execute(QStringLiteral("delete from marquee"))).ok);
        QSignalSpy errors(sender.get(), &net::BoardSession::serverError);
        QSignalSpy senderHeard(sender.get(), &net::BoardSession::broadcast);
        QSignalSpy otherHeard(other.get(), &net::BoardSession::broadcast);
        sender->sendCodedMessage(wire::coded_message::kMarqueeText, QStringLiteral("lost"));
        // The failure reaches the sender as a server error that names the table.
        QVERIFY(errors.wait(kWaitMs));
        QVERIFY(errors.first().first().toString().contains(QStringLiteral("marquee")));
        // Let a round trip pass on the other connection too, then nobody may have heard the text.
        QVERIFY(run(*other, other->select(QStringLiteral("select 1 as one"))).ok);
        QCOMPARE(senderHeard.count(), 0);
        QCOMPARE(otherHeard.count(), 0);
        // Puts marquee row 1 back, since the later marquee and fields tests read it.
        QVERIFY(
            run(*sender, sender->execute(QStringLiteral("insert into marquee (id, msg) values (1, '')"))).ok);
    }

    void selectCarriesEveryFieldType()
    {
        auto s = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        // The bytes hold a NUL, so the length 11 is given explicitly; without it QByteArray would
        // stop at the NUL.
        const QByteArray picture("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
        // Each parameter binds to the placeholder of the same name in the insert. note sends SQL
        // NULL.
        const wire::ParamList params{
            {"no", wire::ParamDirection::Input, wire::FieldType::String,
             Value::text(QStringLiteral("订单-α"))},
            {"qty", wire::ParamDirection::Input, wire::FieldType::Integer, Value::integer(120)},
            {"dec", wire::ParamDirection::Input, wire::FieldType::BCD, Value::real(1.23456)},
            {"due", wire::ParamDirection::Input, wire::FieldType::DateTime,
             Value::dateTime("2026-12-24 08:30:00")},
            {"pic", wire::ParamDirection::Input, wire::FieldType::Graphic, Value::bytes(picture)},
            {"note", wire::ParamDirection::Input, wire::FieldType::String, Value::null()},
        };
        const auto ins = run(
            *s,
            s->execute(QStringLiteral(
                           "insert into orderform (订单编号, 订单数量, 小数字段, 交货日期, 图片字段, 备注) "
                           "values (:no, :qty, :dec, :due, :pic, :note)"),
                       params));
        QVERIFY2(ins.ok, qPrintable(ins.error));
        QCOMPARE(ins.rowsAffected, 1);
        // The id the server gave the new row, used below to select and later delete just that row.
        const auto key = run(*s, s->fetchAutoIncrement());
        QVERIFY(key.found);

        const auto r = run(*s, s->select(QStringLiteral("select * from orderform where id = :id"),
                                         {{"id", wire::ParamDirection::Input, wire::FieldType::Integer,
                                           Value::integer(key.autoIncrement)}}));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.result.rows.size(), 1);
        QCOMPARE(r.result.value(0, "订单编号"), Value::text(QStringLiteral("订单-α")));
        QCOMPARE(r.result.value(0, "订单数量"), Value::integer(120));
        // The BCD column keeps four decimals: 1.23456 comes back rounded to 1.2346.
        QCOMPARE(r.result.value(0, "小数字段").toDouble(), 1.2346);
        QCOMPARE(r.result.value(0, "交货日期"), Value::dateTime("2026-12-24 08:30:00"));
        QCOMPARE(r.result.value(0, "图片字段"), Value::bytes(picture));
        QVERIFY(r.result.value(0, "备注").isNull());
        // A column the insert left out also reads as NULL.
        QVERIFY(r.result.value(0, "日期字段").isNull());

        // Looks up a column's declared type by name. The type comes from the table, so columns
        // holding no value, like 是否字段, still report one.
        auto typeOf = [&r](const char *name) {
            return r.result.columns[r.result.columnIndex(name)].fieldType;
        };
        QCOMPARE(typeOf("id"), wire::FieldType::AutoInc);
        QCOMPARE(typeOf("订单编号"), wire::FieldType::WideString);
        // The wide string column reports its declared size of 50.
        QCOMPARE(r.result.columns[r.result.columnIndex("订单编号")].size, 50);
        QCOMPARE(typeOf("订单数量"), wire::FieldType::Integer);
        QCOMPARE(typeOf("小数字段"), wire::FieldType::BCD);
        QCOMPARE(typeOf("交货日期"), wire::FieldType::DateTime);
        QCOMPARE(typeOf("是否字段"), wire::FieldType::Boolean);
        QCOMPARE(typeOf("图片字段"), wire::FieldType::Blob);

        // The picture through a blob fetch, with a CR-LF in the where text standing for a blank.
        const auto blob = run(*s, s->fetchBlob(QStringLiteral("orderform"), QStringLiteral("图片字段"),
                                               QStringLiteral("where\r\nid=%1").arg(key.autoIncrement)));
        QVERIFY2(blob.ok, qPrintable(blob.error));
        QVERIFY(blob.found);
        QCOMPARE(blob.blob, picture);
        // Deletes the test row, so the orderform count goes back to 23 for later tests.
        QVERIFY(
            run(*s, s->execute(QStringLiteral("delete from orderform where id=%1").arg(key.autoIncrement)))
                .ok);
    }

    void boardPagesCoverEveryOrderOnce()
    {
        auto s = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        const auto count = run(*s, s->select(QStringLiteral("select count(*) as cnt from abc")));
        QVERIFY2(count.ok, qPrintable(count.error));
        const qint64 total = count.result.value(0, "cnt").toInteger();
        // The paging below relies on this count; the row counts per page are computed from it.
        QCOMPARE(total, 23);
        const int rowsPerPage = 10;
        // Rounds up: (23 + 9) / 10 = 3 pages.
        const int pages = int((total + rowsPerPage - 1) / rowsPerPage);
        QSet<qint64> seen;
        for (int page = 0; page < pages; ++page) {
            QString sql = QStringLiteral("select top %1").arg(rowsPerPage);
            // Page 0 takes the first 10. Each later page skips the ids of the first page*10 rows
            // in the same order. Both use 交货日期,id so that ties in the date still give a fixed
            // order.
            if (page == 0)
                sql += QStringLiteral(" * from abc order by 交货日期,id");
            else
                sql += QStringLiteral(
                           " * from abc where (id not in (select top %1 id from abc order by 交货日期,id))"
                           " order by 交货日期,id")
                           .arg(page * rowsPerPage);
            const auto r = run(*s, s->select(sql));
            QVERIFY2(r.ok, qPrintable(r.error));
            // Full pages hold 10 rows; the last holds 23 - 2*10 = 3.
            QCOMPARE(r.result.rows.size(), page < pages - 1 ? rowsPerPage : int(total) - page * rowsPerPage);
            for (int row = 0; row < r.result.rows.size(); ++row)
                seen.insert(r.result.value(row, "id").toInteger());
        }
        // 23 distinct ids across the pages means no order was repeated or skipped.
        QCOMPARE(seen.size(), int(total));
    }

    void executeReportsRowsAffectedAndErrors()
    {
        auto s = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        // No matching row is still a success, with 0 rows affected.
        const auto none = run(*s, s->execute(QStringLiteral("delete from orderform where id = -5")));
        QVERIFY(none.ok);
        QCOMPARE(none.rowsAffected, 0);
        // Sets the column to itself, so the data does not change, yet the three matched rows still
        // count as affected.
        const auto some =
            run(*s, s->execute(QStringLiteral("update orderform set 备注 = 备注 where id <= 3")));
        QVERIFY(some.ok);
        QCOMPARE(some.rowsAffected, 3);
        // The misspelled keyword must come back as the database's syntax error text.
        const auto bad = run(*s, s->execute(QStringLiteral("updat orderform set x=1")));
        QVERIFY(!bad.ok);
        QVERIFY(bad.error.contains(QStringLiteral("syntax error")));
        // A parameter the statement lacks fails the request instead of being dropped.
        const auto unknown = run(*s, s->execute(QStringLiteral("delete from orderform where id = :id"),
                                                {{"idx", wire::ParamDirection::Input,
                                                  wire::FieldType::Integer, Value::integer(1)}}));
        QVERIFY(!unknown.ok);
        QVERIFY(unknown.error.contains(QStringLiteral("idx")));
        // None of the requests above changed the number of orders.
        QCOMPARE(orderCount(*s), 23);
    }

    void transactionCommitAndRollback()
    {
        auto s = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        const qint64 before = orderCount(*s);
        const QString insert = QStringLiteral("insert into orderform (订单编号) values ('T')");

        // With false, endTransaction rolls back; with true, it commits.
        QVERIFY(run(*s, s->beginTransaction(QStringLiteral("import"))).ok);
        QVERIFY(run(*s, s->execute(insert)).ok);
        QVERIFY(run(*s, s->execute(insert)).ok);
        // Reads on the same connection inside the transaction already see both inserts.
        QCOMPARE(orderCount(*s), before + 2); // the client sees its own rows inside the transaction
        QVERIFY(run(*s, s->endTransaction(false)).ok);
        QCOMPARE(orderCount(*s), before);

        QVERIFY(run(*s, s->beginTransaction()).ok);
        QVERIFY(run(*s, s->execute(insert)).ok);
        QVERIFY(run(*s, s->endTransaction(true)).ok);
        QCOMPARE(orderCount(*s), before + 1);

        // Ending a transaction that is not open fails with the transaction error prefix.
        const auto noTransaction = run(*s, s->endTransaction(true));
        QVERIFY(!noTransaction.ok);
        QVERIFY(noTransaction.error.startsWith(QStringLiteral("Transaction Start Error ")));
        // Removes the committed row, so the count is back to what it was.
        QVERIFY(run(*s, s->execute(QStringLiteral("delete from orderform where 订单编号 = 'T'"))).ok);
    }

    void aBoardThatLeavesIsLogged()
    {
        auto s = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        // MultilineOption lets ^ and $ match each log line. The client port varies, hence \d+.
        const QRegularExpression left(
            QStringLiteral("^Disconnected: 127\\.0\\.0\\.1 ->127\\.0\\.0\\.1:\\d+$"),
            QRegularExpression::MultilineOption);
        // Earlier tests also disconnected, so only the rise by one from this count is checked.
        const qsizetype before = server->log().count(left);
        s->disconnectFromServer();
        QTRY_COMPARE_WITH_TIMEOUT(server->log().count(left), before + 1, kWaitMs);
    }

    void anotherClientsWriteWaitsForTheTransactionThenFails()
    {
        auto holder = connectBoard(server->port());
        auto other = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*holder, kWaitMs));
        QVERIFY(qlkb::test::waitForLogin(*other, kWaitMs));
        const qint64 before = orderCount(*other);
        // The open transaction holds the write lock once its insert runs.
        QVERIFY(run(*holder, holder->beginTransaction()).ok);
        QVERIFY(run(*holder, holder->execute(QStringLiteral("insert into orderform (订单编号) values ('H')")))
                    .ok);

        // Reads go on and see the last committed data; a write waits for the lock, then gives up.
        QCOMPARE(orderCount(*other), before);
        // The timer starts before the write is sent, so the time measured includes the database's
        // whole busy wait.
        QElapsedTimer waited;
        waited.start();
        const auto write =
            run(*other, other->execute(QStringLiteral("insert into orderform (订单编号) values ('O')")));
        QVERIFY(!write.ok);
        QCOMPARE(write.error, QStringLiteral("database is locked"));
        // The database's busy wait of 5 s sleeps no less than it counts; this clock started before it.
        QVERIFY2(waited.elapsed() >= 4500, qPrintable(QString::number(waited.elapsed())));
        // Beginning a transaction also fails while the other client holds the lock, with the start
        // error prefix.
        const auto begin = run(*other, other->beginTransaction());
        QCOMPARE(begin.error, QStringLiteral("Transaction Start Error database is locked"));

        // The rollback removes the 'H' row and frees the lock.
        QVERIFY(run(*holder, holder->endTransaction(false)).ok);
        QVERIFY(run(*other, other->execute(QStringLiteral("delete from orderform where 订单编号 = 'O'"))).ok);
        // The holder's insert was rolled back, so the count is as before.
        QCOMPARE(orderCount(*other), before);
    }

    void clientLostInsideTransactionLeavesDataAsBefore()
    {
        auto watcher = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*watcher, kWaitMs));
        const qint64 before = orderCount(*watcher);
        {
            auto importer = connectBoard(server->port());
            QVERIFY(qlkb::test::waitForLogin(*importer, kWaitMs));
            QVERIFY(run(*importer, importer->beginTransaction()).ok);
            QVERIFY(run(*importer, importer->execute(QStringLiteral("delete from orderform"))).ok);
            QCOMPARE(orderCount(*importer), 0);
        } // the importer's connection is dropped without an end of its transaction
        // The rollback frees the write lock: a writer on another connection gets through.
        QDeadlineTimer deadline(kWaitMs);
        net::Reply write;
        do {
            write =
                run(*watcher, watcher->execute(QStringLiteral("update marquee set msg = msg where id = 1")));
        } while (!write.ok && !deadline.hasExpired());
        QVERIFY2(write.ok, qPrintable(write.error));
        // The rolled-back delete left every order in place.
        QCOMPARE(orderCount(*watcher), before);
    }

    void malformedFrameClosesOnlyThatConnection()
    {
        auto good = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*good, kWaitMs));
        struct Garbage
        {
            const char *name;
            QByteArray bytes;
        };
        // Each frame is invalid in its own way, as its name says. Each is sent on its own fresh
        // connection.
        const Garbage cases[] = {
            {"oversized length", QByteArray::fromHex("7fffffff0101")},
            {"unknown type", QByteArray::fromHex("00000002017f")},
            {"bad body", QByteArray::fromHex("0000000401020000")},
        };
        for (const Garbage &g : cases) {
            test::ScriptedClient raw;
            QVERIFY(raw.connectTo(server->port(), kWaitMs));
            // The raw client logs in first, so the close comes from the bad frame and not from a
            // missing login.
            raw.logIn();
            raw.write(g.bytes);
            QVERIFY2(raw.waitClosed(kWaitMs), g.name);
            // After each close, the good connection is still served.
            const auto r = run(*good, good->select(QStringLiteral("select count(*) as cnt from qx")));
            QVERIFY2(r.ok, g.name);
        }
        // The server logs the protocol error rather than only closing the connection.
        QVERIFY(server->log().contains(QStringLiteral("Protocol Error: ")));
    }

    void metadataListsTablesAndFields()
    {
        auto s = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        const auto tables = run(*s, s->fetchMetaData(wire::metadata_kind::kTables));
        QVERIFY2(tables.ok, qPrintable(tables.error));
        QStringList names;
        for (int i = 0; i < tables.result.rows.size(); ++i)
            names << tables.result.value(i, "TableName").toString();
        // User tables must be listed, including one with a Chinese name.
        for (const char *expected : {"orderform", "FieldSet", "qx", "marquee", "abc", "总体统计"})
            QVERIFY2(names.contains(QString::fromUtf8(expected)), expected);
        // Internal tables must not be listed under any letter case.
        for (const char *hidden : {"stored_procedures", "stored_procedure_params", "view_column_types"})
            QVERIFY2(!names.contains(QString::fromUtf8(hidden), Qt::CaseInsensitive), hidden);

        const auto fields =
            run(*s, s->fetchMetaData(wire::metadata_kind::kFields, QStringLiteral("marquee")));
        QVERIFY(fields.ok);
        // marquee has two fields: id first, then msg with a size of 1000.
        QCOMPARE(fields.result.rows.size(), 2);
        QCOMPARE(fields.result.value(1, "FieldName").toString(), QStringLiteral("msg"));
        QCOMPARE(fields.result.value(1, "FieldSize").toInteger(), 1000);

        const auto missing =
            run(*s, s->fetchMetaData(wire::metadata_kind::kFields, QStringLiteral("nosuch")));
        // An unknown table fails with the metadata error prefix rather than returning an empty
        // list.
        QVERIFY(!missing.ok);
        QVERIFY(missing.error.startsWith(QStringLiteral("Stored MetaData Error: ")));
    }
};

// Builds a main that runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestServerSession)
#include "test_server_session.moc"
