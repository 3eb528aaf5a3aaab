// The data server's memory and connections stay bounded whatever a client sends: requests piled up
// behind a slow one, answers sent to the server, an over-long marquee, connections that never log in,
// password guessing and the process's file limit. A real QLKBServer process on loopback.
#include "server_process.h"
#include "test_support/scripted_peer.h"

#include "net/board_session.h"
#include "wire/big_endian.h"
#include "wire/codec.h"
#include "wire/passwords.h"
#include "wire/vocabulary.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace qlkb;

namespace {

// A request that keeps its session busy for seconds.
const QString kSlowQuery = QStringLiteral("with recursive n(x) as (select 1 union all select x + 1 from n "
                                          "where x < 100000000) select count(*) as cnt from n");

// A raw client that has logged in as the board: the greeting and the verdict are read.
bool logIn(test::ScriptedClient &client, quint16 port)
{
    if (!client.connectTo(port))
        return false;
    client.logIn();
    while (std::optional<wire::Message> m = client.next(10000))
        if (const auto *verdict = std::get_if<wire::LoginVerdict>(&*m))
            return verdict->accepted;
    return false;
}

// Ticks of CPU time (user + system) the process has used, -1 when it cannot be read.
long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

// The most resident memory the process has had, in kB; -1 when it cannot be read.
long peakResidentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int openDescriptors(qint64 pid)
{
    return int(
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Runs the event loop for ms, so that both ends of the test's connections get on.
void pause(int ms)
{
    QTest::qWait(ms);
}

bool boardAnswers(quint16 port)
{
    auto board = connectBoard(port, {}, 20000);
    if (!board->waitForLogin(20000))
        return false;
    return board->waitForReply(board->select(QStringLiteral("select count(*) as cnt from orderform")), 20000)
        .ok;
}

} // namespace

class TestServerLimits : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServerProcess> server;

    QString logSince(qsizetype start) { return server->log().mid(start); }

private slots:
    void init()
    {
        server = std::make_unique<ServerProcess>(5);
        QVERIFY2(server->start(), qPrintable(server->error()));
    }

    void cleanup() { server.reset(); }

    void requestsPiledUpBehindASlowOneCloseTheConnectionNotTheServer()
    {
        test::ScriptedClient piler;
        QVERIFY(logIn(piler, server->port()));
        const long rssBefore = server->residentKb();
        piler.send(wire::Select{1, {}, kSlowQuery, {}});

        // Requests of 16 MiB on the wire (32 MiB once decoded), sent one after the other while the slow
        // one runs: without a bound in bytes they pile up until the server dies.
        const QString bigSql = QStringLiteral("select 1 -- ") + QString(16 * 1024 * 1024 - 100, u'x');
        const QByteArray frame = wire::encodeFrame(wire::Select{2, {}, bigSql, {}});
        int sent = 0;
        for (; sent < 64 && piler.socket().state() == QAbstractSocket::ConnectedState; ++sent) {
            piler.write(frame);
            while (piler.socket().bytesToWrite() > 0 &&
                   piler.socket().state() == QAbstractSocket::ConnectedState)
                piler.socket().waitForBytesWritten(1000);
        }
        QVERIFY2(piler.waitClosed(30000), "the connection stays open");
        QVERIFY2(sent < 64, "every request was taken");
        QTRY_VERIFY2_WITH_TIMEOUT(
            server->log().contains(QStringLiteral("Protocol Error: requests waiting would pass")),
            qPrintable(QString::number(sent) + server->log().right(2000)), 10000);

        const long rssAfter = peakResidentKb(server->processId());
        QVERIFY2(
            rssAfter - rssBefore < 768 * 1024,
            qPrintable(QStringLiteral("grew from %1 kB to a peak of %2 kB").arg(rssBefore).arg(rssAfter)));
        QVERIFY(boardAnswers(server->port()));
    }

    void anAnswerSentToTheServerIsAProtocolErrorAndIsNeverBuilt()
    {
        test::ScriptedClient client;
        QVERIFY(logIn(client, server->port()));
        const long rssBefore = server->residentKb();

        // A RowBatch of one row of nulls filling a frame: 16 MiB on the wire, more than 1 GiB once built.
        const quint32 length = wire::kMaxFrameBytes;
        QByteArray frame;
        frame.reserve(4 + length);
        wire::appendBigEndian(frame, quint32(length));
        frame.append(char(wire::kProtocolVersion));
        frame.append(char(wire::MessageType::RowBatch));
        wire::appendBigEndian(frame, quint32(7)); // requestId
        wire::appendBigEndian(frame, quint32(1)); // rows
        frame.append(QByteArray(length - 2 - 8, '\0'));
        client.write(frame);

        QVERIFY2(client.waitClosed(30000), "the connection stays open");
        QTRY_VERIFY2_WITH_TIMEOUT(
            server->log().contains(QStringLiteral("Protocol Error: unexpected RowBatch")),
            qPrintable(server->log().right(2000)), 10000);
        // The peak: a batch built and then freed would leave no trace in the resident memory now.
        const long rssAfter = peakResidentKb(server->processId());
        QVERIFY2(
            rssAfter - rssBefore < 256 * 1024,
            qPrintable(QStringLiteral("grew from %1 kB to a peak of %2 kB").arg(rssBefore).arg(rssAfter)));
        QVERIFY(boardAnswers(server->port()));
    }

    void anOverLongMarqueeIsRefusedNotStoredNotBroadcast()
    {
        const qsizetype limit = 64 * 1024;
        test::ScriptedClient sender, watcher;
        QVERIFY(logIn(sender, server->port()));
        QVERIFY(logIn(watcher, server->port()));

        sender.send(wire::ClientCodedMessage{wire::coded_message::MarqueeText, QString(limit + 1, u'长')});
        std::optional<wire::Message> answer = sender.next(10000);
        QVERIFY(answer);
        const auto *error = std::get_if<wire::Error>(&*answer);
        QVERIFY(error);
        QCOMPARE(
            error->text,
            QStringLiteral("Marquee text too long: %1 characters, at most %2").arg(limit + 1).arg(limit));
        QTRY_VERIFY_WITH_TIMEOUT(server->log().contains(error->text), 10000);

        // A text at the limit is stored and broadcast; it is the first broadcast the watcher sees.
        const QString atLimit(limit, u'短');
        sender.send(wire::ClientCodedMessage{wire::coded_message::MarqueeText, atLimit});
        answer = watcher.next(10000);
        QVERIFY(answer);
        const auto *broadcast = std::get_if<wire::Broadcast>(&*answer);
        QVERIFY(broadcast);
        QCOMPARE(broadcast->text, QLatin1StringView(wire::kMarqueeBroadcastPrefix) + atLimit);

        auto board = connectBoard(server->port());
        QVERIFY(board->waitForLogin());
        const net::Reply stored =
            board->waitForReply(board->select(QStringLiteral("select msg from marquee where id = 1")), 20000);
        QVERIFY(stored.ok);
        QCOMPARE(stored.result.value(0, QStringLiteral("msg")).toString(), atLimit);
    }

    void marqueeTextsPiledUpCloseTheirConnection()
    {
        const int waitingLimit = 4;
        test::ScriptedClient sender, watcher;
        QVERIFY(logIn(sender, server->port()));
        QVERIFY(logIn(watcher, server->port()));

        // Five texts in one write reach the server in one read: none is stored before the fifth comes.
        QByteArray frames;
        for (int i = 1; i <= waitingLimit + 1; ++i)
            frames += wire::encodeFrame(
                wire::ClientCodedMessage{wire::coded_message::MarqueeText, QStringLiteral("text %1").arg(i)});
        sender.write(frames);

        QVERIFY2(sender.waitClosed(10000), "the connection stays open");
        QTRY_VERIFY2_WITH_TIMEOUT(
            server->log().contains(QStringLiteral("Protocol Error: more than 4 marquee texts waiting")),
            qPrintable(server->log().right(2000)), 10000);
        // What was taken before is stored and broadcast in order; the fifth text is not.
        QStringList seen;
        while (std::optional<wire::Message> m = watcher.next(seen.size() < waitingLimit ? 10000 : 500))
            if (const auto *b = std::get_if<wire::Broadcast>(&*m))
                seen << b->text;
        QStringList expected;
        for (int i = 1; i <= waitingLimit; ++i)
            expected << QLatin1StringView(wire::kMarqueeBroadcastPrefix) + QStringLiteral("text %1").arg(i);
        QCOMPARE(seen, expected);
    }

    void aConnectionThatDoesNotLogInIsClosedAfterTheLimit()
    {
        const qsizetype logStart = server->log().size();
        test::ScriptedClient silent, loggedIn;
        QVERIFY(silent.connectTo(server->port()));
        QVERIFY(logIn(loggedIn, server->port()));
        QElapsedTimer clock;
        clock.start();

        QVERIFY2(silent.waitClosed(20000), "a silent connection stays open");
        QVERIFY2(clock.elapsed() >= 8000,
                 qPrintable(QStringLiteral("closed after %1 ms").arg(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(
            logSince(logStart).contains(QStringLiteral("Login time limit: no login within 10 s")), 10000);
        // A board that logged in is not timed out.
        QCOMPARE(loggedIn.socket().state(), QAbstractSocket::ConnectedState);
        loggedIn.send(wire::Select{5, {}, QStringLiteral("select 1 as one"), {}});
        std::optional<wire::Message> header = loggedIn.next(10000);
        QVERIFY(header && std::holds_alternative<wire::ResultHeader>(*header));
    }

    void aRefusedLoginIsAnsweredLateWithoutHoldingUpOthers()
    {
        const qsizetype logStart = server->log().size();
        test::ScriptedClient guesser;
        QVERIFY(guesser.connectTo(server->port()));
        QElapsedTimer clock;
        clock.start();
        // A wrong password, and a second guess on the same connection right behind it; the user name
        // carries a line break that must not start a line of its own in the log.
        const wire::Login wrong{wire::kBoardApplication, wire::kBoardVersion,
                                QStringLiteral("guest\nForged line"), QStringLiteral("wrong")};
        guesser.send(wrong);
        guesser.send(wrong);

        // Another board logs in and is served meanwhile.
        QVERIFY(boardAnswers(server->port()));
        const qint64 otherDone = clock.elapsed();

        std::optional<wire::LoginVerdict> verdict;
        while (std::optional<wire::Message> m = guesser.next(10000))
            if (const auto *v = std::get_if<wire::LoginVerdict>(&*m)) {
                verdict = *v;
                break;
            }
        const qint64 verdictAt = clock.elapsed();
        QVERIFY(verdict);
        QVERIFY(!verdict->accepted);
        QVERIFY2(verdictAt >= 800, qPrintable(QStringLiteral("refused after %1 ms").arg(verdictAt)));
        QVERIFY2(
            otherDone < verdictAt,
            qPrintable(
                QStringLiteral("other board done at %1 ms, verdict at %2 ms").arg(otherDone).arg(verdictAt)));
        // One verdict, then the connection closes: the second guess is not heard.
        QVERIFY(guesser.waitClosed(10000));
        QVERIFY(!guesser.next(100));

        const QString log = logSince(logStart);
        QCOMPARE(log.count(QStringLiteral("Login refused: user guest\\nForged line")), 1);
        QVERIFY(!log.contains(QStringLiteral("\nForged line")));
    }

    // Many connections from one address get no more refusals a second: they are answered one after
    // another, those beyond the few that may wait are closed without a verdict, and a board logging in
    // from the same address meanwhile is served at once.
    void refusedLoginsOfOneAddressAreAnsweredOneAfterAnother()
    {
        constexpr int kAnswered = 5; // refusals that may wait per address
        constexpr int kGuessers = kAnswered + 2;
        const qsizetype logStart = server->log().size();
        std::vector<std::unique_ptr<test::ScriptedClient>> guessers;
        for (int i = 0; i < kGuessers; ++i) {
            guessers.push_back(std::make_unique<test::ScriptedClient>());
            QVERIFY(guessers.back()->connectTo(server->port()));
        }
        test::ScriptedClient board;
        QVERIFY(board.connectTo(server->port()));

        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kGuessers; ++i)
            guessers[i]->send(wire::Login{wire::kBoardApplication, wire::kBoardVersion,
                                          QStringLiteral("guesser%1").arg(i), QStringLiteral("wrong")});
        board.logIn();

        // When each connection heard its verdict or was closed without one, in ms from the sending.
        struct Outcome
        {
            qint64 at = -1;
            std::optional<bool> accepted; // none: closed without a verdict
        };
        std::vector<Outcome> outcomes(kGuessers + 1);
        auto poll = [&](test::ScriptedClient &client, Outcome &outcome) {
            if (outcome.at >= 0)
                return;
            while (std::optional<wire::Message> m = client.next(0))
                if (const auto *verdict = std::get_if<wire::LoginVerdict>(&*m)) {
                    outcome = {clock.elapsed(), verdict->accepted};
                    return;
                }
            if (client.socket().state() != QAbstractSocket::ConnectedState)
                outcome.at = clock.elapsed();
        };
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() &&
               std::any_of(outcomes.begin(), outcomes.end(), [](const Outcome &o) { return o.at < 0; })) {
            for (int i = 0; i < kGuessers; ++i)
                poll(*guessers[i], outcomes[i]);
            poll(board, outcomes[kGuessers]);
            pause(5);
        }

        // The order the server took the guesses in is the order of their log lines.
        const QString log = logSince(logStart);
        std::vector<int> taken(kGuessers);
        std::iota(taken.begin(), taken.end(), 0);
        auto logged = [&log](int i) {
            return log.indexOf(QStringLiteral("Login refused: user guesser%1 ").arg(i));
        };
        for (int i : taken)
            QVERIFY2(logged(i) >= 0, qPrintable(log));
        std::sort(taken.begin(), taken.end(), [&](int a, int b) { return logged(a) < logged(b); });

        const Outcome &boardOutcome = outcomes[kGuessers];
        QVERIFY2(boardOutcome.accepted == true, "the board's login was not accepted");
        const qint64 firstRefusal = outcomes[taken.front()].at;
        QVERIFY2(firstRefusal >= 800,
                 qPrintable(QStringLiteral("first refusal after %1 ms").arg(firstRefusal)));
        QVERIFY2(boardOutcome.at < firstRefusal,
                 qPrintable(QStringLiteral("board accepted after %1 ms, first refusal after %2 ms")
                                .arg(boardOutcome.at)
                                .arg(firstRefusal)));
        for (int k = 0; k < kGuessers; ++k) {
            const Outcome &o = outcomes[taken[k]];
            const QString which = QStringLiteral("guess %1 taken, at %2 ms").arg(k).arg(o.at);
            if (k < kAnswered) {
                QVERIFY2(o.accepted == false, qPrintable(which + QStringLiteral(": no refusal")));
                if (k > 0)
                    QVERIFY2(o.at > outcomes[taken[k - 1]].at,
                             qPrintable(which + QStringLiteral(": out of order")));
            } else {
                QVERIFY2(!o.accepted && o.at >= 0,
                         qPrintable(which + QStringLiteral(": not closed unanswered")));
                QVERIFY2(o.at < firstRefusal, qPrintable(which + QStringLiteral(": closed late")));
            }
        }
        // One verdict a second: the last comes seconds after the first.
        const qint64 spread = outcomes[taken[kAnswered - 1]].at - firstRefusal;
        QVERIFY2(spread >= (kAnswered - 1) * 1000 - 500,
                 qPrintable(QStringLiteral("refusals spread over %1 ms").arg(spread)));
    }

    void atTheFileLimitTheServerRefusesNewConnectionsWithoutSpinning()
    {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' runtime checks memory through a pipe of its own: without descriptors it reports
        // every checked call as a fault and stops the server.
        QSKIP("the sanitizer runtime needs file descriptors of its own");
#endif
        auto board = connectBoard(server->port());
        QVERIFY(board->waitForLogin());
        QVERIFY(
            board->waitForReply(board->select(QStringLiteral("select count(*) from orderform")), 20000).ok);

        // A few descriptors above what the server has open now.
        const qint64 pid = server->processId();
        rlimit original{};
        QCOMPARE(::prlimit(pid_t(pid), RLIMIT_NOFILE, nullptr, &original), 0);
        const rlimit limit{rlim_t(openDescriptors(pid) + 8), original.rlim_max};
        QCOMPARE(::prlimit(pid_t(pid), RLIMIT_NOFILE, &limit, nullptr), 0);

        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        for (int i = 0; i < 40; ++i) {
            crowd.push_back(std::make_unique<QTcpSocket>());
            crowd.back()->connectToHost(QStringLiteral("127.0.0.1"), server->port());
        }
        QTRY_VERIFY2_WITH_TIMEOUT(server->log().contains(QStringLiteral("accepting paused")),
                                  qPrintable(server->log().right(2000)), 10000);

        const long before = cpuTicks(pid);
        pause(1000);
        const long after = cpuTicks(pid);
        QVERIFY(before >= 0 && after >= 0);
        const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
        QVERIFY2(after - before < ticksPerSecond / 2,
                 qPrintable(QStringLiteral("%1 ticks of CPU in a second").arg(after - before)));

        // The board that was in keeps being served.
        const net::Reply reply = board->waitForReply(
            board->select(QStringLiteral("select count(*) as cnt from orderform")), 20000);
        QVERIFY2(reply.ok, qPrintable(reply.error));

        // Once descriptors are free again, new boards get in.
        crowd.clear();
        QCOMPARE(::prlimit(pid_t(pid), RLIMIT_NOFILE, &original, nullptr), 0);
        QVERIFY(boardAnswers(server->port()));
    }
};

QTEST_GUILESS_MAIN(TestServerLimits)
#include "test_server_limits.moc"
