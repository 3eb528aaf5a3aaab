/*
 * Holds one connection's outgoing answer bytes and writes them to a non-blocking socket while
 * holding a mutex. A session may call writeDirect to send at once, but only while nothing is
 * queued, so an answer never overtakes an earlier one. Otherwise the bytes go through queue, and
 * write drains them. m_queuedBytes mirrors the unsent count for readers outside the lock. close
 * and refuseDirect are never undone.
 */
#include "answer_output.h"

#include <cerrno>

#include <sys/socket.h>

namespace qlkb::server {

namespace {
// A queue whose written part passes this (and half of it) drops that part, so that a long stream does not
// grow the buffer.
constexpr qsizetype kCompactAfter = 1024 * 1024;
} // namespace

AnswerOutput::Direct AnswerOutput::writeDirect(const QByteArray &frames)
{
    std::lock_guard lock(m_mutex);
    if (m_closed || m_directRefused || m_out.size() > m_outOffset)
        return Direct::NotTaken;
    if (frames.isEmpty())
        return Direct::Written;
    setQueued(frames, 0); // shared, not copied
    bool wrote = false;
    std::error_code error;
    // A failure stays queued: the network thread meets it again on its write and ends the connection.
    return writeQueued(wrote, error) == Progress::Done ? Direct::Written : Direct::LeftQueued;
}

void AnswerOutput::queue(const QByteArray &frames)
{
    std::lock_guard lock(m_mutex);
    if (m_closed || frames.isEmpty())
        return;
    // When everything so far is sent, the new frames replace the buffer instead of being appended,
    // which also drops the sent prefix.
    if (m_out.size() == m_outOffset) {
        setQueued(frames, 0);
    } else {
        m_out.append(frames);
        m_queuedBytes.store(m_out.size() - m_outOffset, std::memory_order_relaxed);
    }
}

AnswerOutput::Progress AnswerOutput::write(bool &wrote, std::error_code &error)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return Progress::Done;
    return writeQueued(wrote, error);
}

AnswerOutput::Progress AnswerOutput::writeQueued(bool &wrote, std::error_code &error)
{
    Progress progress = Progress::Done;
    while (m_out.size() > m_outOffset) {
        // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. MSG_DONTWAIT makes a full socket
        // return EAGAIN instead of blocking while the mutex is held.
        const ssize_t n = ::send(m_socket, m_out.constData() + m_outOffset,
                                 size_t(m_out.size() - m_outOffset), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            m_outOffset += qsizetype(n);
            // `wrote` only ever turns true, so the caller learns whether any byte left during this
            // call.
            wrote = wrote || n > 0;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            progress = Progress::WouldBlock;
        } else {
            error = std::error_code(errno, std::system_category());
            progress = Progress::Failed;
        }
        break;
    }
    if (m_out.size() == m_outOffset)
        setQueued({}, 0);
    else if (m_outOffset > kCompactAfter && m_outOffset > m_out.size() / 2)
        setQueued(m_out.mid(m_outOffset), 0);
    else
        m_queuedBytes.store(m_out.size() - m_outOffset, std::memory_order_relaxed);
    return progress;
}

void AnswerOutput::refuseDirect()
{
    std::lock_guard lock(m_mutex);
    m_directRefused = true;
}

void AnswerOutput::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    setQueued({}, 0);
}

void AnswerOutput::setQueued(QByteArray out, qsizetype offset)
{
    m_out = std::move(out);
    m_outOffset = offset;
    m_queuedBytes.store(m_out.size() - m_outOffset, std::memory_order_relaxed);
}

} // namespace qlkb::server
