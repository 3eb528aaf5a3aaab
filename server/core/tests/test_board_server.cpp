// BoardServer in-process on loopback: start and stop, session modes, client events and the request log.
#include "server_core/board_server.h"
#include "server_core/log_text.h"
#include "test_support/log_lines.h"
#include "test_support/session_waits.h"
#include "test_support/waits.h"

#include "database_core/board_database.h"
#include "net/board_session.h"
#include "test_support/scripted_peer.h"
#include "wire/codec.h"
#include "wire/passwords.h"
#include "wire/vocabulary.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace qlkb;
using namespace qlkb::server;

namespace {

using test::kWaitMs;

// The server's log as it reaches the main thread.
struct ServerLogLines
{
    // Collects the lines of the server log category; the spy records each line as a signal whose
    // first argument is the text.
    test::LogLines lines{lcServerLog().categoryName()};
    QSignalSpy spy{&lines, &test::LogLines::line};
};

// The lines logged so far, in order: a line of the test's own, logged now, arrives after every line
// logged before it. Its own line is taken out again.
QStringList loggedSoFar(QSignalSpy &log)
{
    const QString mark = QStringLiteral("-- test mark --");
    writeServerLog(mark);
    // Waits until the mark is the last recorded line. On a timeout the returned list holds a
    // single explanatory line, which fails any check on the count or content of the lines.
    if (!QTest::qWaitFor([&] { return !log.isEmpty() && log.last().first().toString() == mark; }, kWaitMs))
        return {QStringLiteral("the test's own line did not arrive")};
    log.removeLast();
    QStringList lines;
    for (const auto &args : std::as_const(log))
        lines << args.first().toString();
    return lines;
}

} // namespace

class TestBoardServer : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // Connection string for the board database made in initTestCase; every config() copies it.
    QString connection;

    // Listens on a port the system picks (0), on loopback only, so tests read the port back from
    // serverPort(). The default of 3 sessions gives a shared pool.
    ServerConfig config(int sessions = 3)
    {
        ServerConfig c;
        c.port = 0;
        c.listenAddress = QHostAddress::LocalHost;
        c.sessionCount = sessions;
        c.connectionString = connection;
        return c;
    }

    // Connects a board client with its default login data; callers wait for the login themselves.
    std::unique_ptr<net::BoardSession> board(const BoardServer &server)
    {
        auto s = std::make_unique<net::BoardSession>();
        s->connectToServer(QStringLiteral("127.0.0.1"), server.serverPort(), kWaitMs);
        return s;
    }

    static net::Reply run(net::BoardSession &s, quint32 id)
    {
        return qlkb::test::waitForReply(s, id, kWaitMs);
    }

    static qint64 orderCount(net::BoardSession &s)
    {
        const auto r = run(s, s.select(QStringLiteral("select count(*) as n from orderform")));
        // A failed query gives -1, which never equals a real count.
        return r.ok ? r.result.value(0, "n").toInteger() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("QLBillboard.db"));
        // The tests below expect orderform to hold 5 rows after this.
        boarddb::createBoardDatabase(path.toStdString(), {5, false});
        connection = QStringLiteral("Provider=SQLite;Data Source='%1'").arg(path);
    }

    void startRefusesWhatCannotServe_data()
    {
        QTest::addColumn<QString>("connectionString");
        QTest::addColumn<QString>("reason");
        // Each row pairs a connection string that start() must refuse with a word the
        // stopped-state reason must contain.
        QTest::newRow("empty") << QString() << "no connection string";
        QTest::newRow("old Jet provider") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source='QLBillboard.mdb'"
                                          << "Microsoft.Jet.OLEDB.4.0";
        QTest::newRow("unterminated quote") << "Provider=SQLite;Data Source='x"
                                            << "quote";
    }

    void startRefusesWhatCannotServe()
    {
        QFETCH(QString, connectionString);
        QFETCH(QString, reason);
        BoardServer server;
        QSignalSpy state(&server, &BoardServer::stateChanged);
        ServerLogLines logLines;
        QSignalSpy &log = logLines.spy;
        ServerConfig c = config();
        c.connectionString = connectionString;
        QVERIFY(!server.start(c));
        QVERIFY(!server.isListening());
        QCOMPARE(server.serverPort(), quint16(0));
        // A refused start emits stateChanged exactly once, carrying Stopped and the reason as its
        // two arguments.
        QCOMPARE(state.count(), 1);
        QCOMPARE(state.first().at(0).value<ServerState>(), ServerState::Stopped);
        QVERIFY2(state.first().at(1).toString().contains(reason, Qt::CaseInsensitive),
                 qPrintable(state.first().at(1).toString()));
        // The refusal is logged as exactly one server line.
        QCOMPARE(loggedSoFar(log).size(), 1);
    }

    void portInUseIsASocketError()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        BoardServer server;
        ServerLogLines logLines;
        QSignalSpy &log = logLines.spy;
        ServerConfig c = config();
        // holder keeps this port bound, so the server's bind fails, and start() must report that
        // as a socket error line.
        c.port = holder.serverPort();
        QVERIFY(!server.start(c));
        QVERIFY(!server.isListening());
        const QStringList lines = loggedSoFar(log);
        QVERIFY2(lines.size() == 1 && lines.first().startsWith(QStringLiteral("Socket Error: ")),
                 qPrintable(lines.join(u'\n')));
    }

    void sessionCountIsClamped_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("used");
        // A negative count is raised to 1 and a large one lowered to kMaxSessions; 0 passes
        // through unchanged and means a session per client.
        QTest::newRow("negative") << -2 << 1;
        QTest::newRow("too many") << 1000 << kMaxSessions;
        QTest::newRow("zero means per client") << 0 << 0;
    }

    void sessionCountIsClamped()
    {
        QFETCH(int, requested);
        QFETCH(int, used);
        BoardServer server;
        ServerLogLines logLines;
        QSignalSpy &log = logLines.spy;
        QVERIFY(server.start(config(requested)));
        QCOMPARE(server.sessionCount(), used);
        bool logged = false;
        for (const QString &line : loggedSoFar(log))
            logged = logged || line.contains(QStringLiteral("out of range"));
        // The out-of-range line is expected only when the count was changed: for -2 and 1000, not
        // for 0.
        QCOMPARE(logged, requested != used);
        auto s = board(server);
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        // Whatever the count, the server still answers a query and finds the 5 rows.
        QCOMPARE(orderCount(*s), 5);
    }

    void clientEventsCarryTheLoginData()
    {
        BoardServer server;
        QVERIFY(server.start(config()));
        QSignalSpy connected(&server, &BoardServer::clientConnected);
        QSignalSpy loggedIn(&server, &BoardServer::clientLoggedIn);
        QSignalSpy gone(&server, &BoardServer::clientDisconnected);
        auto s = board(server);
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        QCOMPARE(connected.count(), 1);
        QCOMPARE(loggedIn.count(), 1);
        // The login data comes as the first argument of clientLoggedIn; the board's default login
        // uses the user name "0".
        const auto info = loggedIn.first().first().value<ClientInfo>();
        QCOMPARE(info.address, QStringLiteral("127.0.0.1"));
        QCOMPARE(info.applicationName, QString(wire::kBoardApplication));
        QCOMPARE(info.version, QString(wire::kBoardVersion));
        QCOMPARE(info.userName, QStringLiteral("0"));
        QCOMPARE(server.clientCount(), 1);
        s->disconnectFromServer();
        QVERIFY(gone.wait(kWaitMs));
        // The same handle ties the disconnect report to the connect and login reports.
        QCOMPARE(gone.first().first().value<ClientInfo>().handle, info.handle);
        QCOMPARE(server.clientCount(), 0);
    }

    // However a connection ends, the client is reported gone exactly once (the log's "Disconnected" line
    // is made from that report).
    void everyEndOfAConnectionIsReportedOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the board closes") << "close";
        QTest::newRow("a malformed frame") << "malformed";
        QTest::newRow("a refused login") << "refused";
        QTest::newRow("the server stops") << "stop";
    }

    void everyEndOfAConnectionIsReportedOnce()
    {
        QFETCH(QString, how);
        BoardServer server;
        QVERIFY(server.start(config()));
        QSignalSpy connected(&server, &BoardServer::clientConnected);
        QSignalSpy gone(&server, &BoardServer::clientDisconnected);
        test::ScriptedClient raw;
        QVERIFY(raw.connectTo(server.serverPort(), kWaitMs));
        // A login with a wrong password makes the server end the connection. The other cases log
        // in properly and read up to the verdict first, so the ending they test comes after a
        // completed login.
        if (how == QStringLiteral("refused")) {
            raw.send(wire::Login{QString::fromLatin1(wire::kBoardApplication),
                                 QString::fromLatin1(wire::kBoardVersion), QStringLiteral("0"),
                                 QStringLiteral("wrong")});
        } else {
            raw.logIn();
            std::optional<wire::Message> m;
            // Skips whatever messages arrive ahead of the login verdict.
            do
                m = raw.next(kWaitMs);
            while (m && !std::holds_alternative<wire::LoginVerdict>(*m));
            QVERIFY(m);
        }
        if (how == QStringLiteral("close"))
            raw.socket().disconnectFromHost();
        else if (how == QStringLiteral("malformed"))
            raw.write(QByteArray("\0\0\0\1x", 5)); // a length below the smallest frame
        else if (how == QStringLiteral("stop"))
            server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, kWaitMs);
        QCOMPARE(connected.count(), 1);
        QCOMPARE(gone.first().first().value<ClientInfo>().handle,
                 connected.first().first().value<ClientInfo>().handle);
        // In every case but close it is the server that ends the connection, so the raw socket
        // must see its state go to unconnected.
        if (how != QStringLiteral("close"))
            QTRY_COMPARE_WITH_TIMEOUT(raw.socket().state(), QAbstractSocket::UnconnectedState, kWaitMs);
        QCOMPARE(server.clientCount(), 0);
        // The last word on every connection: stop() ends the ones still known and hands over every report
        // the server made before it returns. A second report of the client would be among them.
        server.stop();
        QCOMPARE(gone.count(), 1);
    }

    // A committed transaction's provider report reaches the log whatever the request-log switch says; the
    // request log's own lines about the transaction do not.
    void providerReportIsLoggedWithTheRequestLogOff()
    {
        BoardServer server;
        ServerLogLines logLines;
        QSignalSpy &log = logLines.spy;
        // A single session, so the admin's table creation and the board's transaction run on the
        // same connection, one after the other.
        QVERIFY(server.start(config(1)));
        net::LoginData admin;
        // Logs in as the admin application, whose connection creates the customers table before
        // the provider is called.
        admin.applicationName = QString::fromLatin1(wire::kAdminApplication);
        admin.userName = QString::fromLatin1(wire::kAdminUser);
        admin.password = QString::fromLatin1(wire::kAdminPassword);
        net::BoardSession a;
        a.setLoginData(admin);
        a.connectToServer(QStringLiteral("127.0.0.1"), server.serverPort());
        QVERIFY(qlkb::test::waitForLogin(a, kWaitMs));
        // "if not exists" lets later runs reuse the database file that initTestCase made once for
        // the whole test case.
        const net::Reply table = run(
            a,
            a.execute(QStringLiteral("create table if not exists customers (CustNo integer, Company text)")));
        QVERIFY2(table.ok, qPrintable(table.error));

        auto s = board(server);
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        // The provider is called between a begin and a committing end, because the report is
        // expected only from a committed transaction.
        QVERIFY(run(*s, s->beginTransaction(QStringLiteral("report"))).ok);
        const net::Reply used = run(*s, s->callProvider(QStringLiteral("CustomerProvider")));
        QVERIFY2(used.ok, qPrintable(used.error));
        QVERIFY(run(*s, s->endTransaction(true)).ok);
        auto lineStartingWith = [&log](const QString &prefix) {
            for (const auto &args : log)
                if (args.first().toString().startsWith(prefix))
                    return true;
            return false;
        };
        // The report comes by the session's own path, so it may arrive after the commit's answer;
        // the check retries until the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(lineStartingWith(QStringLiteral("CustomerProvider ->127.0.0.1:")), kWaitMs);
        // config() leaves request logging at its default, which this check takes to be off, so no
        // line starting with Transaction may appear.
        QVERIFY(!lineStartingWith(QStringLiteral("Transaction")));
    }

    void perClientSessionsAndTransactionsEndWithTheClient()
    {
        BoardServer server;
        // Zero sessions: each client gets a session of its own.
        QVERIFY(server.start(config(0)));
        auto reader = board(server);
        QVERIFY(qlkb::test::waitForLogin(*reader, kWaitMs));
        const qint64 before = orderCount(*reader);
        auto writer = board(server);
        QVERIFY(qlkb::test::waitForLogin(*writer, kWaitMs));
        QVERIFY(run(*writer, writer->beginTransaction()).ok);
        // The delete stays uncommitted inside the writer's open transaction.
        QVERIFY(run(*writer, writer->execute(QStringLiteral("delete from orderform"))).ok);
        // The reader has a session of its own and is not held up by the open transaction.
        QCOMPARE(orderCount(*reader), before);
        QSignalSpy gone(&server, &BoardServer::clientDisconnected);
        // Destroying the BoardSession closes the writer's connection with its transaction still
        // open; the server must roll it back.
        writer.reset();
        QVERIFY(gone.wait(kWaitMs));
        QDeadlineTimer deadline(kWaitMs);
        net::Reply write;
        // Retries until the deadline, because the reader's update may fail while the departed
        // writer's session still holds its transaction, until the release has rolled it back.
        do {
            write =
                run(*reader, reader->execute(QStringLiteral("update marquee set msg = 'x' where id = 1")));
        } while (!write.ok && !deadline.hasExpired());
        QVERIFY2(write.ok, qPrintable(write.error));
        // The count is unchanged, so the delete was rolled back and not committed.
        QCOMPARE(orderCount(*reader), before);
    }

    // Idle sessions hand requests on without waking each other; one holding a transaction must still
    // leave the others' requests to a session that can take them.
    void requestsOfOthersAreServedWhileATransactionHoldsASession()
    {
        BoardServer server;
        // Two sessions: while the writer's transaction holds one of them, only the other can serve
        // the reader.
        QVERIFY(server.start(config(2)));
        auto writer = board(server);
        auto reader = board(server);
        QVERIFY(qlkb::test::waitForLogin(*writer, kWaitMs));
        QVERIFY(qlkb::test::waitForLogin(*reader, kWaitMs));
        auto count = [&reader](int round) {
            const net::Reply r =
                run(*reader, reader->select(QStringLiteral("select count(*) as n from orderform")));
            // An empty string means success, so on failure QCOMPARE shows the round and the error
            // text.
            return r.ok ? QString() : QStringLiteral("round %1: %2").arg(round).arg(r.error);
        };
        for (int round = 0; round < 10; ++round) {
            QVERIFY(run(*writer, writer->beginTransaction()).ok);
            QCOMPARE(count(round), QString());
            // Usually long enough for both sessions to stop watching and sleep, the one holding the
            // transaction first; on a busy machine some rounds cover the sessions still watching.
            QTest::qWait(5);
            QCOMPARE(count(round), QString());
            QCOMPARE(count(round), QString());
            // The rollback frees the session before the next round's begin.
            QVERIFY(run(*writer, writer->endTransaction(false)).ok);
        }
    }

    // A peer that vanishes without closing its connection is found by the kernel's probes: every accepted
    // connection has them on, after a minute of silence.
    void acceptedConnectionsAreProbedWhenSilent()
    {
        BoardServer server;
        QVERIFY(server.start(config()));
        QSignalSpy connected(&server, &BoardServer::clientConnected);
        QTcpSocket client;
        client.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
        QVERIFY(client.waitForConnected(kWaitMs));
        QVERIFY(connected.count() > 0 || connected.wait(kWaitMs));
        // The server runs in this process: find its end of the connection among this process's sockets.
        int keepAlive = -1, idle = -1;
        // /proc/self/fd lists this process's descriptors, sockets among them; QDir::System makes
        // those entries visible.
        for (const QFileInfo &entry :
             QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System)) {
            const int fd = entry.fileName().toInt();
            sockaddr_in local{}, peer{};
            socklen_t localSize = sizeof local, peerSize = sizeof peer;
            // Picks the server's end of the connection: its local port is the listening port and
            // its peer port is the client's local port. The listening socket itself fails
            // getpeername and is skipped.
            if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) != 0 ||
                ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0 ||
                local.sin_family != AF_INET || ntohs(local.sin_port) != server.serverPort() ||
                ntohs(peer.sin_port) != client.localPort())
                continue;
            socklen_t size = sizeof keepAlive;
            ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &size);
            size = sizeof idle;
            ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size);
        }
        QCOMPARE(keepAlive, 1);
        // 60 seconds of silence before the first probe.
        QCOMPARE(idle, 60);
    }

    void stopRollsBackAndClosesEveryConnection()
    {
        BoardServer server;
        QVERIFY(server.start(config(2)));
        auto writer = board(server);
        QVERIFY(qlkb::test::waitForLogin(*writer, kWaitMs));
        const qint64 before = orderCount(*writer);
        QVERIFY(run(*writer, writer->beginTransaction()).ok);
        QVERIFY(run(*writer, writer->execute(QStringLiteral("delete from orderform"))).ok);
        // The writer's side must see the server close its connection.
        QSignalSpy lost(writer.get(), &net::BoardSession::disconnected);
        QSignalSpy state(&server, &BoardServer::stateChanged);
        // stop() works synchronously: by the time it returns it has emitted one state change and
        // left no clients.
        server.stop();
        QVERIFY(!server.isListening());
        QCOMPARE(state.count(), 1);
        QCOMPARE(server.clientCount(), 0);
        QVERIFY(lost.wait(kWaitMs));

        // A restart on the same database must find the uncommitted delete rolled back, with the
        // count as it was before.
        QVERIFY(server.start(config(2)));
        auto after = board(server);
        QVERIFY(qlkb::test::waitForLogin(*after, kWaitMs));
        QCOMPARE(orderCount(*after), before);
    }

    void missingDatabaseKeepsServingWithItsError()
    {
        BoardServer server;
        ServerLogLines logLines;
        QSignalSpy &log = logLines.spy;
        ServerConfig c = config(2);
        // A database file that does not exist: start() still succeeds, and each request fails with
        // an error that names the file.
        c.connectionString =
            QStringLiteral("Provider=SQLite;Data Source='%1'").arg(dir.filePath("missing.db"));
        c.requestLogging = true;
        QVERIFY(server.start(c));
        auto s = board(server);
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        const auto r = run(*s, s->select(QStringLiteral("select 1 as one")));
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QStringLiteral("missing.db")), qPrintable(r.error));
        QSignalSpy errors(s.get(), &net::BoardSession::serverError);
        // Storing a marquee text needs the database too, so it comes back as a serverError.
        s->sendCodedMessage(wire::coded_message::kMarqueeText, QStringLiteral("x"));
        QVERIFY(errors.wait(kWaitMs));
        auto linesStartingWith = [&log](const QString &prefix) {
            int n = 0;
            for (const auto &args : log)
                n += args.first().toString().startsWith(prefix) ? 1 : 0;
            return n;
        };
        // Each session reports its failed connection (sessions open in parallel, in any order).
        QTRY_COMPARE_WITH_TIMEOUT(linesStartingWith(QStringLiteral("Create ADO Connection Error ")), 2,
                                  kWaitMs);
        // Exactly one general-error line is expected from the failed requests.
        QCOMPARE(linesStartingWith(QStringLiteral("General Error: ")), 1);
        // The failures leave the server listening.
        QVERIFY(server.isListening());
    }

    void slowReaderGetsItsWholeResultWhileOthersAreServed()
    {
        BoardServer server;
        QVERIFY(server.start(config(2)));
        // A raw client that sends a select of about 24 MB and then reads nothing for a while.
        test::ScriptedClient slow;
        QVERIFY(slow.connectTo(server.serverPort(), kWaitMs));
        slow.logIn();
        // 240 rows of 100000 bytes each make 24,000,000 bytes of blobs, more than the socket
        // buffers take, so the answer backs up while this client does not read.
        slow.send(wire::Select{
            7,
            {},
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 240) "
                           "select i, randomblob(100000) as b from n"),
            {}});
        QVERIFY(slow.socket().waitForBytesWritten(kWaitMs));

        auto other = board(server);
        QVERIFY(qlkb::test::waitForLogin(*other, kWaitMs));
        // While the slow client's answer waits, the pool serves another board five times.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(orderCount(*other), 5);

        quint64 rows = 0;
        bool ended = false;
        // A long deadline for reading the whole answer once the client starts to read.
        QDeadlineTimer deadline(30000);
        while (!ended && !deadline.hasExpired()) {
            const auto m = slow.next(int(deadline.remainingTime()));
            if (!m)
                break;
            if (auto *b = std::get_if<wire::RowBatch>(&*m))
                rows += quint64(b->rows.size());
            if (auto *e = std::get_if<wire::ResultEnd>(&*m)) {
                ended = true;
                QCOMPARE(e->totalRows, quint64(240));
            }
        }
        QVERIFY(ended);
        QCOMPARE(rows, quint64(240));
        // Having read everything, the client is still connected: the wait did not get it dropped.
        QCOMPARE(slow.socket().state(), QAbstractSocket::ConnectedState);
    }

    // A client sends many requests at once and reads nothing until it has sent them all, while another
    // board's marquee texts are broadcast to it: every answer comes whole and in request order, whether
    // its session or the network thread writes it, and the broadcasts come between answers, whole.
    void pipelinedAnswersComeInOrderAmongBroadcasts_data()
    {
        QTest::addColumn<int>("sessions");
        QTest::newRow("shared sessions") << 3;
        QTest::newRow("a session per client") << 0;
    }

    void pipelinedAnswersComeInOrderAmongBroadcasts()
    {
        QFETCH(int, sessions);
        BoardServer server;
        QVERIFY(server.start(config(sessions)));
        test::ScriptedClient client;
        QVERIFY(client.connectTo(server.serverPort(), kWaitMs));
        client.logIn();
        test::ScriptedClient sender;
        QVERIFY(sender.connectTo(server.serverPort(), kWaitMs));
        sender.logIn();

        constexpr quint32 kRequests = 200;
        constexpr int kTexts = 4; // as many as a board may have waiting to be stored
        // Row counts vary with the id, so answers differ in size: id 1 gives 61 rows, id 7 gives 1
        // and id 6 gives 361.
        auto rowsOf = [](quint32 id) { return quint64(id % 7 * 60 + 1); };
        for (quint32 id = 1; id <= kRequests; ++id) {
            // Each row carries i padded to 100 digits, so a 361-row answer holds about 36 KB of
            // text.
            client.send(wire::Select{
                id,
                {},
                QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                               "select i, printf('%0100d', i) as t from n")
                    .arg(rowsOf(id)),
                {}});
            // At every 50th request (200 / 4) the sender stores a marquee text, so 4 broadcasts
            // fall among the client's answers.
            if (id % (kRequests / kTexts) == 0)
                sender.send(wire::ClientCodedMessage{wire::coded_message::kMarqueeText,
                                                     QStringLiteral("text %1").arg(id)});
        }
        quint32 expected = 1;
        int broadcasts = 0;
        // Reads until the end of every answer and every broadcast have arrived, checking each end
        // against the next id in order.
        while (expected <= kRequests || broadcasts < kTexts) {
            const std::optional<wire::Message> m = client.next(kWaitMs);
            QVERIFY2(m, qPrintable(QStringLiteral("waiting for answer %1").arg(expected)));
            if (std::holds_alternative<wire::Broadcast>(*m)) {
                ++broadcasts;
            } else if (const auto *end = std::get_if<wire::ResultEnd>(&*m)) {
                QCOMPARE(end->requestId, expected);
                QCOMPARE(end->totalRows, rowsOf(expected));
                ++expected;
            } else if (const auto *error = std::get_if<wire::Error>(&*m)) {
                QFAIL(qPrintable(error->text));
            }
        }
        QCOMPARE(broadcasts, kTexts);
        QCOMPARE(client.socket().state(), QAbstractSocket::ConnectedState);
    }

    // A client that stops reading is dropped with a log line, by either limit; the others go on. Its
    // own answers are held back while it does not read, so only broadcasts (here: marquee texts of
    // another board) pile up to the byte limit.
    void clientThatStopsReadingIsDisconnected_data()
    {
        QTest::addColumn<int>("stallLimitMs");
        QTest::addColumn<qint64>("unreadLimitBytes");
        QTest::addColumn<bool>("floodMarquee");
        // The first row can trip only the 300 ms stall limit; the second, with its 30 s stall
        // limit, only the 2 MB byte limit.
        QTest::newRow("nothing read for a while") << 300 << 64ll * 1024 * 1024 << false;
        QTest::newRow("too many unread bytes") << 30000 << 2ll * 1024 * 1024 << true;
    }

    void clientThatStopsReadingIsDisconnected()
    {
        QFETCH(int, stallLimitMs);
        QFETCH(qint64, unreadLimitBytes);
        QFETCH(bool, floodMarquee);
        BoardServer server;
        ServerLogLines logLines;
        QSignalSpy &log = logLines.spy;
        ServerConfig c = config(2);
        c.stallLimitMs = stallLimitMs;
        c.unreadLimitBytes = unreadLimitBytes;
        QVERIFY(server.start(c));

        // Reads no more than its socket's small buffer takes.
        test::ScriptedClient stopped;
        // A 64 KB read buffer keeps this client from taking more than that off its socket, so the
        // server's backlog for it grows.
        stopped.socket().setReadBufferSize(64 * 1024);
        QVERIFY(stopped.connectTo(server.serverPort(), kWaitMs));
        stopped.logIn();
        test::ScriptedClient sender;
        if (floodMarquee) {
            // Another board sends the longest marquee texts one after the other, each when the one
            // before has come back to it as a broadcast.
            QVERIFY(stopped.socket().waitForBytesWritten(kWaitMs));
            QVERIFY(sender.connectTo(server.serverPort(), kWaitMs));
            sender.logIn();
            const QString text(64 * 1024, QLatin1Char('m'));
            // Stops as soon as the stopped client is gone, after at most 200 texts; each text
            // waits for its own broadcast, so the server sets the pace.
            for (int i = 0; i < 200 && stopped.socket().state() == QAbstractSocket::ConnectedState; ++i) {
                sender.send(wire::ClientCodedMessage{wire::coded_message::kMarqueeText, text});
                std::optional<wire::Message> m;
                do
                    m = sender.next(kWaitMs);
                while (m && !std::holds_alternative<wire::Broadcast>(*m));
                QVERIFY(m);
            }
        } else {
            // 400 rows of 100000 bytes are far more than a 64 KB read buffer takes, so the answer
            // stops moving and the 300 ms stall limit is passed.
            stopped.send(wire::Select{
                7,
                {},
                QStringLiteral(
                    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 400) "
                    "select i, randomblob(100000) as b from n"),
                {}});
            QVERIFY(stopped.socket().waitForBytesWritten(kWaitMs));
        }

        auto dropped = [&log] {
            for (const auto &args : log)
                if (args.first().toString().startsWith(QStringLiteral("Slow reader disconnected: ")))
                    return true;
            return false;
        };
        // Both limits log the drop with this prefix.
        QTRY_VERIFY_WITH_TIMEOUT(dropped(), kWaitMs);
        // The sender goes too, so a client count of 0 shows that the stopped client is gone.
        sender.socket().abort();
        QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), 0, kWaitMs);

        auto other = board(server);
        QVERIFY(qlkb::test::waitForLogin(*other, kWaitMs));
        // A new board is still served after the drop.
        QCOMPARE(orderCount(*other), 5);
    }

    // Clients that stop reading each stay under their own limit, but together pass the limit on all unread
    // answers: they are disconnected, the board that reads what it is sent stays.
    void clientsThatStopReadingTogetherAreDisconnected()
    {
        BoardServer server;
        ServerLogLines logLines;
        QSignalSpy &log = logLines.spy;
        ServerConfig c = config(2);
        // 3 × 1024 × 1024 = 3145728 bytes, the number the log line is checked for below.
        c.unreadTotalLimitBytes = 3 * 1024 * 1024;
        QVERIFY(server.start(c));

        test::ScriptedClient stopped[3];
        for (test::ScriptedClient &s : stopped) {
            s.socket().setReadBufferSize(64 * 1024);
            QVERIFY(s.connectTo(server.serverPort(), kWaitMs));
            s.logIn();
            QVERIFY(s.socket().waitForBytesWritten(kWaitMs));
        }
        auto anyStoppedConnected = [&stopped] {
            for (test::ScriptedClient &s : stopped) {
                // A zero wait lets the socket take in pending events, so a close by the server
                // shows in its state.
                s.socket().waitForReadyRead(0);
                if (s.socket().state() == QAbstractSocket::ConnectedState)
                    return true;
            }
            return false;
        };
        test::ScriptedClient sender;
        QVERIFY(sender.connectTo(server.serverPort(), kWaitMs));
        sender.logIn();
        const QString text(64 * 1024, QLatin1Char('m'));
        // Sends texts while any stopped client is still connected, at most 400; each waits for its
        // own broadcast.
        for (int i = 0; i < 400 && anyStoppedConnected(); ++i) {
            sender.send(wire::ClientCodedMessage{wire::coded_message::kMarqueeText, text});
            std::optional<wire::Message> m;
            do
                m = sender.next(kWaitMs);
            while (m && !std::holds_alternative<wire::Broadcast>(*m));
            QVERIFY(m);
        }
        // Only the sender, which reads its broadcasts, may remain.
        QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), 1, kWaitMs);
        QCOMPARE(sender.socket().state(), QAbstractSocket::ConnectedState);
        int totalDrops = 0;
        for (const QString &line : loggedSoFar(log))
            totalDrops += line.contains(QStringLiteral("unread answers passed 3145728 bytes"));
        // At least one drop must name the total limit.
        QVERIFY2(totalDrops >= 1, "the total limit disconnected nobody");
    }

    // Two clients each send most of a large frame; together they pass the cap on incomplete frames, so
    // one of them is closed with a log line while the other completes its frame and is answered.
    void incompleteFramesOfAllClientsAreCapped()
    {
        BoardServer server;
        ServerLogLines logLines;
        QSignalSpy &log = logLines.spy;
        ServerConfig c = config(2);
        // A 1 MB cap on the bytes of incomplete frames, summed over all clients.
        c.incomingFrameLimitBytes = 1024 * 1024;
        QVERIFY(server.start(c));

        // About 950 KB of SQL comment makes a frame that alone fits under the cap; 800 KB of it
        // from each of two clients makes 1,638,400 bytes together, over the 1,048,576-byte cap.
        const QString sql = QStringLiteral("select 42 as n -- ") + QString(950 * 1024, QLatin1Char('x'));
        const QByteArray frame = wire::encodeFrame(wire::Select{5, {}, sql, {}});
        const qsizetype part = 800 * 1024;
        test::ScriptedClient clients[2];
        for (test::ScriptedClient &s : clients) {
            QVERIFY(s.connectTo(server.serverPort(), kWaitMs));
            s.logIn();
            s.write(frame.left(part));
            QVERIFY(s.socket().waitForBytesWritten(kWaitMs));
            // The pause lets the server take in one client's part before the next one arrives.
            QTest::qWait(100);
        }
        // One of the two is closed; which one depends on the order in which the parts arrived.
        QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), 1, kWaitMs);
        bool logged = false;
        for (const QString &line : loggedSoFar(log))
            logged = logged || line.contains(QStringLiteral("incomplete frames"));
        QVERIFY(logged);

        // Sends the rest of the frame and returns the first value of the first row batch, or
        // nothing on timeout.
        auto answerOf = [&](test::ScriptedClient &s, qsizetype sent) {
            s.write(frame.mid(sent));
            std::optional<wire::Value> answer;
            QDeadlineTimer deadline(kWaitMs);
            while (!answer && !deadline.hasExpired()) {
                const auto m = s.next(int(deadline.remainingTime()));
                if (!m)
                    break;
                if (auto *b = std::get_if<wire::RowBatch>(&*m))
                    answer = b->rows.value(0).value(0);
            }
            return answer;
        };
        const std::optional<wire::Value> fortyTwo = wire::Value::integer(42);
        QCOMPARE(
            answerOf(clients[0].socket().state() == QAbstractSocket::ConnectedState ? clients[0] : clients[1],
                     part),
            fortyTwo);

        // What the closed and the answered connection held is free again: a frame larger than either
        // earlier part fits.
        const qsizetype largerPart = 940 * 1024;
        test::ScriptedClient later;
        QVERIFY(later.connectTo(server.serverPort(), kWaitMs));
        later.logIn();
        later.write(frame.left(largerPart));
        QVERIFY(later.socket().waitForBytesWritten(kWaitMs));
        QTest::qWait(100);
        QCOMPARE(answerOf(later, largerPart), fortyTwo);
    }

    void requestLogFollowsTheSwitch()
    {
        BoardServer server;
        ServerLogLines logLines;
        QSignalSpy &log = logLines.spy;
        QVERIFY(server.start(config(1)));
        auto s = board(server);
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        QVERIFY(run(*s, s->beginTransaction(QStringLiteral("import"))).ok);
        QVERIFY(run(*s, s->endTransaction(false)).ok);
        // With request logging off, a transaction begun and rolled back leaves no line at all.
        QCOMPARE(loggedSoFar(log), QStringList());

        // Switched on while the server runs: the requests that follow are logged without a
        // restart.
        server.setRequestLogging(true);
        QVERIFY(run(*s, s->beginTransaction(QStringLiteral("import"))).ok);
        QVERIFY(run(*s, s->endTransaction(true)).ok);
        QVERIFY(!run(*s, s->execute(QStringLiteral("bogus"))).ok);
        QSignalSpy gone(&server, &BoardServer::clientDisconnected);
        s.reset();
        QVERIFY(gone.wait(kWaitMs));
        const QStringList lines = loggedSoFar(log);
        const QString at = QStringLiteral(" ->127.0.0.1:");
        // Four lines: the named begin, the commit, the failed "bogus" statement and the
        // disconnect.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith(QStringLiteral("Transaction Started import") + at),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("Transaction Committed") + at), qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("Exec SQL Error->")), qPrintable(lines[2]));
        QVERIFY2(lines[3].startsWith(QStringLiteral("Disconnected: 127.0.0.1") + at), qPrintable(lines[3]));
    }

    void clientTextInLogLinesIsCut()
    {
        BoardServer server;
        ServerLogLines logLines;
        QSignalSpy &log = logLines.spy;
        ServerConfig c = config(1);
        c.requestLogging = true;
        QVERIFY(server.start(c));
        auto s = board(server);
        QVERIFY(qlkb::test::waitForLogin(*s, kWaitMs));
        // A provider name of 1 << 20 = 1048576 characters.
        const QString name(1 << 20, u'p');
        const auto r = run(*s, s->callProvider(name));
        QVERIFY(!r.ok);
        QVERIFY(r.error.endsWith(name)); // the client itself gets its whole error text
        // The session's log line reaches the main thread on its own way, maybe after the answer.
        auto providerLine = [&log] {
            for (const auto &args : log)
                if (args.first().toString().startsWith(QStringLiteral("Provider not found: ")))
                    return args.first().toString();
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!providerLine().isEmpty(), kWaitMs);
        const QString line = providerLine();
        // The line is cut to exactly kLogLineLengthLimit, with an ellipsis (U+2026) after the
        // client's text and the address still following, so only the client text is shortened.
        QCOMPARE(line.size(), kLogLineLengthLimit);
        QVERIFY2(line.contains(QStringLiteral("ppp") + QChar(0x2026) + QStringLiteral(" ->127.0.0.1:")),
                 qPrintable(line.right(40)));
    }
};

// Runs the test class under a QCoreApplication, whose event loop the waits above drive.
QTEST_GUILESS_MAIN(TestBoardServer)
#include "test_board_server.moc"
