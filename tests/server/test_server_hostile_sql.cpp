// SQL a client with a valid login sends to harm the data server's database or the writes of other
// clients: a real QLKBServer process with one database session, so that every client's request runs on
// the connection the attacker's statements ran on.
#include "server_process.h"
#include "test_support/session_waits.h"

#include "db/database.h"
#include "net/board_session.h"
#include "wire/passwords.h"
#include "wire/vocabulary.h"

#include <QDir>
#include <QTest>

using namespace qlkb;

namespace {

constexpr int kSampleOrders = 5;

net::Reply run(net::BoardSession &s, quint32 id)
{
    return qlkb::test::waitForReply(s, id, 20000);
}

net::LoginData adminLogin()
{
    net::LoginData login;
    login.applicationName = QString::fromLatin1(wire::kAdminApplication);
    login.userName = QString::fromLatin1(wire::kAdminUser);
    login.password = QString::fromLatin1(wire::kAdminPassword);
    return login;
}

qint64 count(net::BoardSession &s, const QString &from)
{
    const net::Reply r = run(s, s.select(QStringLiteral("select count(*) as cnt from ") + from));
    return r.ok ? r.result.value(0, QStringLiteral("cnt")).toInteger() : -1;
}

// The board's view shows every order, not what a TEMP view of the same name would show instead.
bool abcShowsEveryOrder(net::BoardSession &s)
{
    const qint64 orders = count(s, QStringLiteral("orderform"));
    return orders >= kSampleOrders && count(s, QStringLiteral("abc")) == orders;
}

} // namespace

class TestServerHostileSql : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<net::BoardSession> board;  // the attacker with the board password
    std::unique_ptr<net::BoardSession> admin;  // the attacker with the administration password
    std::unique_ptr<net::BoardSession> victim; // a board writing between the attacks
    QStringList acknowledged;                  // order numbers the victim was told are stored

    // The victim stores an order; the server must answer ok and keep it.
    void victimWrites()
    {
        const QString number = QStringLiteral("kept-%1").arg(acknowledged.size());
        const net::Reply r = run(
            *victim,
            victim->execute(QStringLiteral("insert into orderform (订单编号) values ('%1')").arg(number)));
        if (r.ok)
            acknowledged << number;
        QVERIFY2(r.ok, qPrintable(r.error));
    }

    bool connectAll()
    {
        board = connectBoard(server->port());
        admin = connectBoard(server->port(), adminLogin());
        victim = connectBoard(server->port());
        return qlkb::test::waitForLogin(*board, 20000) && qlkb::test::waitForLogin(*admin, 20000) &&
               qlkb::test::waitForLogin(*victim, 20000);
    }

    // Kills the server as a power cut would, starts it again and connects anew.
    bool killAndRestart()
    {
        board.reset();
        admin.reset();
        victim.reset();
        server->kill();
        return server->start() && connectAll();
    }

    // The victim's orders the database holds, sorted.
    QStringList storedOrders()
    {
        const net::Reply r = run(
            *victim,
            victim->select(QStringLiteral("select 订单编号 from orderform where 订单编号 like 'kept-%'")));
        QStringList stored;
        for (int row = 0; row < r.result.rows.size(); ++row)
            stored << r.result.value(row, QStringLiteral("订单编号")).toString();
        stored.sort();
        return stored;
    }

    QStringList acknowledgedSorted() const
    {
        QStringList sorted = acknowledged;
        sorted.sort();
        return sorted;
    }

private slots:
    void initTestCase()
    {
        server = std::make_unique<ServerProcess>(kSampleOrders);
        server->setEnvironment(QStringLiteral("QLKB_SERVER_SESSIONS"), QStringLiteral("1"));
        QVERIFY2(server->start(), qPrintable(server->error()));
        QVERIFY(connectAll());
    }

    // The attacker's statement would open a transaction on the one session; the victim's write after it
    // is acknowledged and must survive a crash right then.
    void writeAfterAnOpeningStatementSurvivesAKill_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("begin") << "BEGIN";
        QTest::newRow("savepoint") << "SAVEPOINT x";
    }

    void writeAfterAnOpeningStatementSurvivesAKill()
    {
        QFETCH(QString, sql);
        run(*board, board->execute(sql));
        victimWrites();
        QVERIFY(killAndRestart());
        QCOMPARE(storedOrders(), acknowledgedSorted());
    }

    void transactionStatementsAreRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("begin") << "BEGIN"
                               << "refused: BEGIN (transactions are opened with TransactionBegin)";
        QTest::newRow("begin immediate") << "begin immediate transaction"
                                         << "refused: BEGIN";
        QTest::newRow("savepoint") << "SAVEPOINT x"
                                   << "refused: SAVEPOINT";
        QTest::newRow("release") << "RELEASE x"
                                 << "refused: RELEASE";
        QTest::newRow("commit") << "COMMIT"
                                << "refused: COMMIT";
        QTest::newRow("end") << "END"
                             << "refused: COMMIT";
        QTest::newRow("rollback") << "ROLLBACK"
                                  << "refused: ROLLBACK";
    }

    // Sent as SQL they would leave the shared session in a transaction nobody commits, and every write
    // acknowledged on it after them would vanish at the next stop.
    void transactionStatementsAreRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        for (net::BoardSession *attacker : {board.get(), admin.get()}) {
            // The victim writes right after each attempt, on the session it ran on.
            const net::Reply exec = run(*attacker, attacker->execute(sql));
            victimWrites();
            const net::Reply select = run(*attacker, attacker->select(sql));
            victimWrites();
            QVERIFY(!exec.ok);
            QVERIFY2(exec.error.startsWith(refusal), qPrintable(exec.error));
            QVERIFY(!select.ok);
            QVERIFY2(select.error.startsWith(refusal), qPrintable(select.error));
        }
    }

    void destructiveStatementsAreRefusedByName_data()
    {
        QTest::addColumn<bool>("asAdmin");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal");
        const QString dir = QFileInfo(server->databasePath()).absolutePath();
        for (bool asAdmin : {false, true}) {
            auto row = [asAdmin](const char *name) {
                return &QTest::newRow(
                    qPrintable(QStringLiteral("%1, %2").arg(asAdmin ? "admin" : "board", name)));
            };
            *row("writable schema") << asAdmin << "PRAGMA writable_schema=ON"
                                    << "refused: PRAGMA writable_schema";
            *row("attach") << asAdmin << QStringLiteral("ATTACH '%1/evil.db' AS evil").arg(dir)
                           << "refused: ATTACH";
            *row("attach the board file")
                << asAdmin << QStringLiteral("ATTACH '%1' AS twin").arg(server->databasePath())
                << "refused: ATTACH";
            *row("vacuum into") << asAdmin << QStringLiteral("VACUUM INTO '%1/copy.db'").arg(dir)
                                << "refused: VACUUM INTO";
            *row("query only") << asAdmin << "PRAGMA query_only=1"
                               << "refused: PRAGMA query_only";
            *row("exclusive locking") << asAdmin << "PRAGMA locking_mode=EXCLUSIVE"
                                      << "refused: PRAGMA locking_mode";
            *row("synchronous off") << asAdmin << "PRAGMA synchronous=OFF"
                                    << "refused: PRAGMA synchronous with a value";
            *row("journal off") << asAdmin << "PRAGMA journal_mode=OFF"
                                << "refused: PRAGMA journal_mode with a value";
        }
        // The board issues no schema changes at all.
        QTest::newRow("board, drop table") << false << "DROP TABLE orderform"
                                           << "refused: DROP TABLE";
        QTest::newRow("board, drop view") << false << "drop view abc"
                                          << "refused: DROP VIEW";
        QTest::newRow("board, alter table") << false << "alter table orderform rename to gone"
                                            << "refused: ALTER TABLE";
        QTest::newRow("board, create table") << false << "create table t (a)"
                                             << "refused: CREATE TABLE";
        QTest::newRow("board, temp view") << false << "create temp view abc as select 1 as cnt"
                                          << "refused: CREATE TEMP VIEW";
    }

    void destructiveStatementsAreRefusedByName()
    {
        QFETCH(bool, asAdmin);
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        net::BoardSession &attacker = asAdmin ? *admin : *board;
        const net::Reply exec = run(attacker, attacker.execute(sql));
        const net::Reply select = run(attacker, attacker.select(sql));
        QVERIFY(!exec.ok);
        QVERIFY2(exec.error.startsWith(refusal), qPrintable(exec.error));
        QVERIFY(!select.ok);
        QVERIFY2(select.error.startsWith(refusal), qPrintable(select.error));
        // Nothing of it took effect: the session writes, and no file was made beside the database.
        victimWrites();
        QVERIFY(abcShowsEveryOrder(*victim));
        const QDir dir = QFileInfo(server->databasePath()).absoluteDir();
        QVERIFY(!dir.exists(QStringLiteral("evil.db")));
        QVERIFY(!dir.exists(QStringLiteral("copy.db")));
    }

    void schemaTablesCannotBeWritten()
    {
        for (net::BoardSession *attacker : {board.get(), admin.get()}) {
            const net::Reply r =
                run(*attacker, attacker->execute(QStringLiteral(
                                   "update sqlite_schema set sql = 'garbage' where name = 'abc'")));
            QVERIFY(!r.ok);
            victimWrites();
        }
        QVERIFY(abcShowsEveryOrder(*victim));
    }

    void administrationMayChangeTheSchema()
    {
        QVERIFY(run(*admin, admin->execute(QStringLiteral("create table admin_made (a)"))).ok);
        QVERIFY(run(*board, board->execute(QStringLiteral("insert into admin_made values (1)"))).ok);
        QVERIFY(run(*admin, admin->execute(QStringLiteral("drop table admin_made"))).ok);
    }

    // The one session serves the administration's request and then the board's: a TEMP view named like
    // the board's view would show the board made-up orders.
    void temporaryViewOfTheAdministrationShadowsNothing()
    {
        const net::Reply made =
            run(*admin, admin->execute(QStringLiteral("create temp view abc as select 1 as cnt")));
        QVERIFY2(made.ok, qPrintable(made.error));
        QVERIFY(abcShowsEveryOrder(*board));
        QVERIFY(abcShowsEveryOrder(*admin));
        QVERIFY(run(*admin, admin->execute(QStringLiteral("create temp table scratch (a)"))).ok);
        QVERIFY(!run(*board, board->select(QStringLiteral("select * from scratch"))).ok);
        QVERIFY(server->log().contains(QStringLiteral("Dropped the TEMP objects the request made")));
    }

    // Every write the victim was told is stored survives a crash; the file is whole.
    void acknowledgedWritesSurviveAKill()
    {
        QVERIFY(!acknowledged.isEmpty());
        QVERIFY(killAndRestart());
        QCOMPARE(storedOrders(), acknowledgedSorted());

        board.reset();
        admin.reset();
        victim.reset();
        QCOMPARE(server->stop(), 0);
        db::Database file("Provider=SQLite;Data Source='" + server->databasePath().toStdString() + "'");
        db::Statement check = file.prepare("PRAGMA integrity_check");
        QVERIFY(check.step());
        QCOMPARE(QString::fromStdString(check.value(0).toText()), QStringLiteral("ok"));
        QVERIFY(!file.views().empty());
    }
};

QTEST_GUILESS_MAIN(TestServerHostileSql)
#include "test_server_hostile_sql.moc"
