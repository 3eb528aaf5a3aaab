// The data server's memory and connections stay bounded whatever a client sends: requests piled up
// behind a slow one, answers sent to the server, an over-long marquee, connections that never log in,
// password guessing and the process's file limit. A real QLKBServer process on loopback.
#include "server_process.h"
#include "test_support/scripted_peer.h"
#include "test_support/session_waits.h"
#include "test_support/waits.h"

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

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace qlkb;

namespace {

using test::kWaitMs;
// The server's own times, in ms: a refusal's verdict waits this long after the one before it of the same
// address, and a connection has this long to log in.
constexpr int kRefusalDelayMs = 1000;
constexpr int kLoginTimeLimitMs = 10000;

// A request that keeps its session busy for seconds.
const QString kSlowQuery = QStringLiteral("with recursive n(x) as (select 1 union all select x + 1 from n "
                                          "where x < 100000000) select count(*) as cnt from n");

// A raw client that has logged in as the board: the greeting and the verdict are read.
bool logIn(test::ScriptedClient &client, quint16 port)
{
    if (!client.connectTo(port, kWaitMs))
        return false;
    client.logIn();
    while (std::optional<wire::Message> m = client.next(kWaitMs))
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
    auto board = connectBoard(port, {}, kWaitMs);
    if (!qlkb::test::waitForLogin(*board, kWaitMs))
        return false;
    return qlkb::test::waitForReply(
               *board, board->select(QStringLiteral("select count(*) as cnt from orderform")), kWaitMs)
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
            qPrintable(QString::number(sent) + server->log().right(2000)), kWaitMs);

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
            qPrintable(server->log().right(2000)), kWaitMs);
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

        sender.send(wire::ClientCodedMessage{wire::coded_message::kMarqueeText, QString(limit + 1, u'长')});
        std::optional<wire::Message> answer = sender.next(kWaitMs);
        QVERIFY(answer);
        const auto *error = std::get_if<wire::Error>(&*answer);
        QVERIFY(error);
        QCOMPARE(
            error->text,
            QStringLiteral("Marquee text too long: %1 characters, at most %2").arg(limit + 1).arg(limit));
        QTRY_VERIFY_WITH_TIMEOUT(server->log().contains(error->text), kWaitMs);

        // A text at the limit is stored and broadcast; it is the first broadcast the watcher sees.
        const QString atLimit(limit, u'短');
        sender.send(wire::ClientCodedMessage{wire::coded_message::kMarqueeText, atLimit});
        answer = watcher.next(kWaitMs);
        QVERIFY(answer);
        const auto *broadcast = std::get_if<wire::Broadcast>(&*answer);
        QVERIFY(broadcast);
        QCOMPARE(broadcast->text, QLatin1StringView(wire::kMarqueeBroadcastPrefix) + atLimit);

        auto board = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*board, kWaitMs));
        const net::Reply stored = qlkb::test::waitForReply(
            *board, board->select(QStringLiteral("select msg from marquee where id = 1")), kWaitMs);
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
            frames += wire::encodeFrame(wire::ClientCodedMessage{wire::coded_message::kMarqueeText,
                                                                 QStringLiteral("text %1").arg(i)});
        sender.write(frames);

        QVERIFY2(sender.waitClosed(kWaitMs), "the connection stays open");
        QTRY_VERIFY2_WITH_TIMEOUT(
            server->log().contains(QStringLiteral("Protocol Error: more than 4 marquee texts waiting")),
            qPrintable(server->log().right(2000)), kWaitMs);
        // What was taken before is stored and broadcast in order; the fifth text is not. The watcher's own
        // text, sent now, is stored after anything of the sender's: the broadcasts end with it.
        const QString last = QLatin1StringView(wire::kMarqueeBroadcastPrefix) + QStringLiteral("watcher");
        watcher.send(wire::ClientCodedMessage{wire::coded_message::kMarqueeText, QStringLiteral("watcher")});
        QStringList seen;
        while (seen.isEmpty() || seen.last() != last) {
            const std::optional<wire::Message> m = watcher.next(kWaitMs);
            QVERIFY2(m, qPrintable(QStringLiteral("broadcasts so far: ") + seen.join(u'|')));
            if (const auto *b = std::get_if<wire::Broadcast>(&*m))
                seen << b->text;
        }
        QStringList expected;
        for (int i = 1; i <= waitingLimit; ++i)
            expected << QLatin1StringView(wire::kMarqueeBroadcastPrefix) + QStringLiteral("text %1").arg(i);
        expected << last;
        QCOMPARE(seen, expected);
    }

    void aConnectionThatDoesNotLogInIsClosedAfterTheLimit()
    {
        const qsizetype logStart = server->log().size();
        test::ScriptedClient silent, loggedIn;
        // Started before the server can accept the connection: the server's monotonic deadline, counted
        // from its accept, passes no sooner on this clock.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(silent.connectTo(server->port(), kWaitMs));
        QVERIFY(logIn(loggedIn, server->port()));

        QVERIFY2(silent.waitClosed(kLoginTimeLimitMs + kWaitMs), "a silent connection stays open");
        QVERIFY2(clock.elapsed() >= kLoginTimeLimitMs,
                 qPrintable(QStringLiteral("closed after %1 ms").arg(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(
            logSince(logStart).contains(QStringLiteral("Login time limit: no login within 10 s")), kWaitMs);
        // A board that logged in is not timed out.
        QCOMPARE(loggedIn.socket().state(), QAbstractSocket::ConnectedState);
        loggedIn.send(wire::Select{5, {}, QStringLiteral("select 1 as one"), {}});
        std::optional<wire::Message> header = loggedIn.next(kWaitMs);
        QVERIFY(header && std::holds_alternative<wire::ResultHeader>(*header));
    }

    void aRefusedLoginIsAnsweredLateWithoutHoldingUpOthers()
    {
        const qsizetype logStart = server->log().size();
        auto other = connectBoard(server->port(), {}, kWaitMs);
        QVERIFY(qlkb::test::waitForLogin(*other, kWaitMs));
        test::ScriptedClient guesser;
        QVERIFY(guesser.connectTo(server->port(), kWaitMs));
        QElapsedTimer clock; // monotonic, as the server's verdict times
        clock.start();
        // A wrong password, and a second guess on the same connection right behind it; the user name
        // carries a line break that must not start a line of its own in the log.
        const wire::Login wrong{wire::kBoardApplication, wire::kBoardVersion,
                                QStringLiteral("guest\nForged line"), QStringLiteral("wrong")};
        guesser.send(wrong);
        guesser.send(wrong);

        // Another board is served meanwhile: its answer comes while the verdict still waits, a second
        // away, where a server held up by the refusal would answer after it.
        const net::Reply served = qlkb::test::waitForReply(
            *other, other->select(QStringLiteral("select count(*) as cnt from orderform")), kWaitMs);
        QVERIFY2(served.ok, qPrintable(served.error));
        const qint64 otherDone = clock.elapsed();
        bool verdictCame = false; // what came so far: the greeting, the verdict if it is early
        while (std::optional<wire::Message> m = guesser.next(0))
            verdictCame = verdictCame || std::holds_alternative<wire::LoginVerdict>(*m);
        QVERIFY2(!verdictCame, qPrintable(QStringLiteral("the verdict came before the other board, served "
                                                         "after %1 ms, had its answer")
                                              .arg(otherDone)));

        std::optional<wire::LoginVerdict> verdict;
        while (std::optional<wire::Message> m = guesser.next(kWaitMs))
            if (const auto *v = std::get_if<wire::LoginVerdict>(&*m)) {
                verdict = *v;
                break;
            }
        const qint64 verdictAt = clock.elapsed();
        QVERIFY(verdict);
        QVERIFY(!verdict->accepted);
        // Its time was set when the server read the guess, after the clock started.
        QVERIFY2(verdictAt >= kRefusalDelayMs,
                 qPrintable(QStringLiteral("refused after %1 ms").arg(verdictAt)));
        // One verdict, then the connection closes: the second guess is not heard.
        QVERIFY(guesser.waitClosed(kWaitMs));
        QVERIFY(!guesser.next(0));

        const QString log = logSince(logStart);
        QCOMPARE(log.count(QStringLiteral("Login refused: user guest\\nForged line")), 1);
        QVERIFY(!log.contains(QStringLiteral("\nForged line")));
    }

    // Many connections from one address get no more refusals a second: they are answered one after
    // another, those beyond the few that may wait are closed at once without a verdict, and a board
    // logging in from the same address meanwhile is served while they wait.
    void refusedLoginsOfOneAddressAreAnsweredOneAfterAnother()
    {
        constexpr int kAnswered = 5; // refusals that may wait per address
        constexpr int kGuessers = kAnswered + 2;
        const qsizetype logStart = server->log().size();
        std::vector<std::unique_ptr<test::ScriptedClient>> guessers;
        std::vector<quint16> ports; // kept: a closed socket forgets its port
        for (int i = 0; i < kGuessers; ++i) {
            guessers.push_back(std::make_unique<test::ScriptedClient>());
            QVERIFY(guessers.back()->connectTo(server->port(), kWaitMs));
            ports.push_back(guessers.back()->socket().localPort());
        }
        test::ScriptedClient board;
        QVERIFY(board.connectTo(server->port(), kWaitMs));

        QElapsedTimer clock; // monotonic, as the server's verdict times
        clock.start();
        for (int i = 0; i < kGuessers; ++i)
            guessers[i]->send(wire::Login{wire::kBoardApplication, wire::kBoardVersion,
                                          QStringLiteral("guesser%1").arg(i), QStringLiteral("wrong")});
        board.logIn();

        // When each connection heard its verdict or was closed without one, in ms from the sending: the
        // time this process saw it, no sooner than the server sent it.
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
        QDeadlineTimer deadline(kAnswered * kRefusalDelayMs + kWaitMs);
        while (!deadline.hasExpired() &&
               std::any_of(outcomes.begin(), outcomes.end(), [](const Outcome &o) { return o.at < 0; })) {
            for (int i = 0; i < kGuessers; ++i)
                poll(*guessers[i], outcomes[i]);
            poll(board, outcomes[kGuessers]);
            pause(5);
        }

        // Where the server wrote that it let a guesser's connection go; the line may come after the close.
        auto goneLine = [&](int i) {
            return QStringLiteral("Disconnected: 127.0.0.1 ->127.0.0.1:%1\n").arg(ports[i]);
        };
        auto allGone = [&] {
            const QString log = logSince(logStart);
            for (int i = 0; i < kGuessers; ++i)
                if (!log.contains(goneLine(i)))
                    return false;
            return true;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(allGone(), qPrintable(logSince(logStart)), kWaitMs);

        // The order the server took the guesses in is the order of their log lines.
        const QString log = logSince(logStart);
        auto gone = [&](int i) { return log.indexOf(goneLine(i)); };
        std::vector<int> taken(kGuessers);
        std::iota(taken.begin(), taken.end(), 0);
        auto logged = [&log](int i) {
            return log.indexOf(QStringLiteral("Login refused: user guesser%1 ").arg(i));
        };
        for (int i : taken)
            QVERIFY2(logged(i) >= 0, qPrintable(log));
        std::sort(taken.begin(), taken.end(), [&](int a, int b) { return logged(a) < logged(b); });
        // Served while the refusals of its address wait: the last of them comes seconds later.
        const Outcome &boardOutcome = outcomes[kGuessers];
        const qint64 lastRefusal = outcomes[taken[kAnswered - 1]].at;
        QVERIFY2(boardOutcome.accepted == true, "the board's login was not accepted");
        QVERIFY2(boardOutcome.at < lastRefusal,
                 qPrintable(QStringLiteral("board accepted after %1 ms, last refusal after %2 ms")
                                .arg(boardOutcome.at)
                                .arg(lastRefusal)));
        for (int k = 0; k < kGuessers; ++k) {
            const Outcome &o = outcomes[taken[k]];
            const QString which = QStringLiteral("guess %1 taken, at %2 ms").arg(k).arg(o.at);
            if (k < kAnswered) {
                // One verdict a delay after the one before it, the first a delay after the guesses.
                QVERIFY2(o.accepted == false, qPrintable(which + QStringLiteral(": no refusal")));
                QVERIFY2(o.at >= (k + 1) * kRefusalDelayMs,
                         qPrintable(which + QStringLiteral(": too early")));
            } else {
                // Let go as soon as the server took it, before the first verdict was due.
                QVERIFY2(!o.accepted && o.at >= 0,
                         qPrintable(which + QStringLiteral(": not closed unanswered")));
                QVERIFY2(gone(taken[k]) < gone(taken[0]),
                         qPrintable(which + QStringLiteral(": closed late\n") + log));
            }
        }
    }

    void atTheFileLimitTheServerRefusesNewConnectionsWithoutSpinning()
    {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' runtime checks memory through a pipe of its own: without descriptors it reports
        // every checked call as a fault and stops the server.
        QSKIP("the sanitizer runtime needs file descriptors of its own");
#endif
        auto board = connectBoard(server->port());
        QVERIFY(qlkb::test::waitForLogin(*board, kWaitMs));
        QVERIFY(qlkb::test::waitForReply(
                    *board, board->select(QStringLiteral("select count(*) from orderform")), kWaitMs)
                    .ok);

        // A few descriptors above what the server has open now. Where this process may not read or set
        // the server's limits (a container's seccomp filter, /proc mounted with hidepid), nothing is tried.
        const qint64 pid = server->processId();
        rlimit original{};
        if (::prlimit(pid_t(pid), RLIMIT_NOFILE, nullptr, &original) != 0)
            QSKIP(qPrintable(QStringLiteral("the server's file limit cannot be read here: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        const int open = openDescriptors(pid);
        if (open <= 0)
            QSKIP("the server's open descriptors cannot be counted here (/proc/<pid>/fd)");
        const rlimit limit{std::min(rlim_t(open + 8), original.rlim_max), original.rlim_max};
        if (::prlimit(pid_t(pid), RLIMIT_NOFILE, &limit, nullptr) != 0)
            QSKIP(qPrintable(QStringLiteral("the server's file limit cannot be set here: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));

        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        for (int i = 0; i < 40; ++i) {
            crowd.push_back(std::make_unique<QTcpSocket>());
            crowd.back()->connectToHost(QStringLiteral("127.0.0.1"), server->port());
        }
        QTRY_VERIFY2_WITH_TIMEOUT(server->log().contains(QStringLiteral("accepting paused")),
                                  qPrintable(server->log().right(2000)), kWaitMs);

        // The CPU the server uses in a second of paused accepting: a loop retrying the accept would use
        // all of it (less on a busy machine, never more); a paused server uses next to none.
        const long before = cpuTicks(pid);
        pause(1000);
        const long after = cpuTicks(pid);
        QVERIFY(before >= 0 && after >= 0);
        const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
        QVERIFY2(after - before < ticksPerSecond / 2,
                 qPrintable(QStringLiteral("%1 ticks of CPU in a second").arg(after - before)));

        // The board that was in keeps being served.
        const net::Reply reply = qlkb::test::waitForReply(
            *board, board->select(QStringLiteral("select count(*) as cnt from orderform")), kWaitMs);
        QVERIFY2(reply.ok, qPrintable(reply.error));

        // Once descriptors are free again, new boards get in.
        crowd.clear();
        QCOMPARE(::prlimit(pid_t(pid), RLIMIT_NOFILE, &original, nullptr), 0);
        QVERIFY(boardAnswers(server->port()));
    }
};

QTEST_GUILESS_MAIN(TestServerLimits)
#include "test_server_limits.moc"
