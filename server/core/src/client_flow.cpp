#include "client_flow.h"

namespace qlkb::server {

void ClientFlow::cancel()
{
    m_cancelled = true;
    wakeWaiter();
}

void ClientFlow::handedToSocket(qint64 bytes)
{
    m_queuedBytes -= bytes;
    wakeWaiter();
}

void ClientFlow::setSocketBacklog(qint64 bytes)
{
    m_socketBacklog = bytes;
    wakeWaiter();
}

// Every access is sequentially consistent: either the waiter, counted before it checks, sees the change,
// or the change's writer sees the waiter and wakes it under the lock it checks under.
void ClientFlow::waitForRoom()
{
    if (hasRoom() || cancelled())
        return;
    std::unique_lock lock(m_mutex);
    ++m_waiters;
    m_room.wait(lock, [this] { return hasRoom() || cancelled(); });
    --m_waiters;
}

void ClientFlow::wakeWaiter()
{
    if (m_waiters.load() == 0)
        return;
    {
        std::lock_guard lock(m_mutex);
    }
    m_room.notify_all();
}

} // namespace qlkb::server
