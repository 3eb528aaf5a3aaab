// A client's answers leave in the order they were queued, whether a session or the network thread writes
// them.
#include "answer_output.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

using namespace qlkb::server;

namespace {

// A connected pair of stream sockets: the server's end (non-blocking, small send buffer) and the peer's.
struct SocketPair
{
    int server = -1;
    int peer = -1;

    SocketPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
            return;
        server = fds[0];
        peer = fds[1];
        const int small = 4096;
        ::setsockopt(server, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    }
    ~SocketPair()
    {
        ::close(server);
        ::close(peer);
    }

    QByteArray readAll() const
    {
        QByteArray out;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                return out;
            out.append(buffer, qsizetype(n));
        }
    }
};

// Writes what is queued while the peer reads, until nothing is left; what the peer got.
QByteArray drain(AnswerOutput &output, const SocketPair &pair)
{
    QByteArray got;
    for (int i = 0; i < 100000; ++i) {
        bool wrote = false;
        std::error_code error;
        const AnswerOutput::Progress progress = output.write(wrote, error);
        got += pair.readAll();
        if (progress == AnswerOutput::Progress::Done)
            return got + pair.readAll();
        if (progress == AnswerOutput::Progress::Failed)
            break;
    }
    ADD_FAILURE() << "the queue was not written";
    return got;
}

QByteArray pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 61);
    return bytes;
}

} // namespace

TEST(AnswerOutput, SessionWritesWhatFitsWhenNothingIsQueued)
{
    SocketPair pair;
    ASSERT_GE(pair.server, 0);
    AnswerOutput output(pair.server);
    EXPECT_EQ(output.writeDirect("answer"), AnswerOutput::Direct::Written);
    EXPECT_EQ(output.bytesToWrite(), 0);
    EXPECT_EQ(pair.readAll(), QByteArray("answer"));
}

// Whatever is queued first goes out first: a session's answer never overtakes it, nor does anything
// queued after a session's answer that the socket did not take whole.
TEST(AnswerOutput, NothingOvertakesWhatIsQueued)
{
    SocketPair pair;
    ASSERT_GE(pair.server, 0);
    AnswerOutput output(pair.server);

    output.queue("broadcast;");
    EXPECT_EQ(output.writeDirect("answer"), AnswerOutput::Direct::NotTaken);
    EXPECT_EQ(drain(output, pair), QByteArray("broadcast;"));

    const QByteArray big = pattern(4 * 1024 * 1024, 'a');
    EXPECT_EQ(output.writeDirect(big), AnswerOutput::Direct::LeftQueued);
    EXPECT_GT(output.bytesToWrite(), 0);
    EXPECT_EQ(output.writeDirect("next answer"), AnswerOutput::Direct::NotTaken);
    output.queue("after");
    const QByteArray got = drain(output, pair);
    EXPECT_EQ(got.size(), big.size() + 5);
    EXPECT_TRUE(got == big + "after");
    EXPECT_EQ(output.bytesToWrite(), 0);
}

TEST(AnswerOutput, NoSessionWritesOnceClosedOrRefused)
{
    {
        SocketPair pair;
        AnswerOutput output(pair.server);
        output.queue(pattern(4 * 1024 * 1024, 'q'));
        output.close();
        EXPECT_EQ(output.bytesToWrite(), 0);
        EXPECT_EQ(output.writeDirect("answer"), AnswerOutput::Direct::NotTaken);
        bool wrote = false;
        std::error_code error;
        EXPECT_EQ(output.write(wrote, error), AnswerOutput::Progress::Done);
    }
    {
        SocketPair pair;
        AnswerOutput output(pair.server);
        output.refuseDirect();
        EXPECT_EQ(output.writeDirect("answer"), AnswerOutput::Direct::NotTaken);
        output.queue("verdict");
        EXPECT_EQ(drain(output, pair), QByteArray("verdict"));
    }
}

TEST(AnswerOutput, PeerThatLeftFailsTheWrite)
{
    SocketPair pair;
    AnswerOutput output(pair.server);
    ::close(pair.peer);
    pair.peer = -1;
    // The session leaves the failure to the network thread, which ends the connection with it.
    EXPECT_EQ(output.writeDirect("answer"), AnswerOutput::Direct::LeftQueued);
    bool wrote = false;
    std::error_code error;
    EXPECT_EQ(output.write(wrote, error), AnswerOutput::Progress::Failed);
    EXPECT_EQ(error, std::error_code(EPIPE, std::system_category()));
}
