/*
 * Routes SIGTERM and SIGINT through a self-pipe. The handler writes the signal number as one byte
 * to the write end, which is held in a global atomic. A QSocketNotifier on the read end then calls
 * readPipe on the owning thread, and readPipe emits received once for each byte. The constructor
 * saves the earlier handling into a global array, and the destructor puts it back before closing
 * both ends.
 */
#include "process/stop_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace qlkb::process {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT};

// The pipe's writing end, for the signal handler; -1 while no StopSignals lives.
std::atomic<int> g_writeEnd{-1};
// Indexed like kStopSignals; filled by the constructor and read back by the destructor.
struct sigaction g_previous[std::size(kStopSignals)];

extern "C" void onStopSignal(int signalNumber)
{
    // write can change errno, and the code the signal interrupted may be about to read errno, so
    // the handler restores it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds stop requests enough; the byte may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd.load(), &byte, 1);
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    int ends[2] = {-1, -1};
    // A second instance while one lives, or a failed pipe, leaves m_readEnd at -1: no handlers are
    // installed and the destructor does nothing. O_NONBLOCK keeps the handler from ever blocking
    // on a full pipe.
    if (g_writeEnd.load() != -1 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("StopSignals");
        return;
    }
    m_readEnd = ends[0];
    g_writeEnd = ends[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &StopSignals::readPipe);

    struct sigaction action = {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals()
{
    if (m_readEnd == -1)
        return;
    // The handlers are put back before the write end is closed, so a later signal goes to the
    // earlier handling rather than to a closed descriptor.
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
    m_notifier.reset();
    ::close(g_writeEnd.exchange(-1));
    ::close(m_readEnd);
}

void StopSignals::readPipe()
{
    unsigned char bytes[64];
    ssize_t count = 0;
    // The read end is non-blocking, so this drains every pending byte and stops once read finds
    // the pipe empty.
    while ((count = ::read(m_readEnd, bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            emit received(bytes[i]);
}

} // namespace qlkb::process
