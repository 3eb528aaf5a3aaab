/*
 * Keeps a process-wide list of routes, each a category name and a sink, behind one mutex. The
 * installed handler gives a message's text to the newest route whose name matches exactly, or
 * passes the message to the handler it replaced. Routes add themselves with a fresh id and remove
 * that id on destruction.
 */
#include "log/message_handler.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <vector>

namespace qlkb::log {

namespace {

struct RouteEntry
{
    quint64 id;
    QByteArray category;
    Sink sink;
};

struct HandlerState
{
    QMutex mutex;
    std::vector<RouteEntry> routes; // oldest first
    quint64 nextId = 1;
    QtMessageHandler previous = nullptr;
};

HandlerState &state()
{
    static HandlerState instance;
    return instance;
}

void toPrevious(QtMessageHandler previous, QtMsgType type, const QMessageLogContext &context,
                const QString &text)
{
    if (previous) {
        previous(type, context, text);
        return;
    }
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
    std::fflush(stderr);
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    HandlerState &s = state();
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&s.mutex);
        previous = s.previous;
        if (context.category) {
            const QByteArrayView category(context.category);
            // Searching from the back makes the newest route of a category win; once its id is
            // erased, the older one matches again.
            for (auto it = s.routes.rbegin(); it != s.routes.rend(); ++it) {
                if (it->category != category)
                    continue;
                it->sink(text); // Qt writes what it logs straight to stderr
                return;
            }
        }
    }
    // The previous handler runs after the lock is released, so it can log again without waiting on
    // this mutex.
    toPrevious(previous, type, context, text);
}

} // namespace

void installHandler()
{
    HandlerState &s = state();
    QMutexLocker lock(&s.mutex);
    const QtMessageHandler replaced = qInstallMessageHandler(&handleMessage);
    // Installing again while already in front returns handleMessage itself; storing that as
    // previous would make the handler call itself.
    if (replaced != &handleMessage)
        s.previous = replaced;
}

Route::Route(QByteArray category, Sink sink)
{
    installHandler();
    HandlerState &s = state();
    QMutexLocker lock(&s.mutex);
    m_id = s.nextId++;
    s.routes.push_back(RouteEntry{m_id, std::move(category), std::move(sink)});
}

Route::~Route()
{
    HandlerState &s = state();
    QMutexLocker lock(&s.mutex);
    std::erase_if(s.routes, [this](const RouteEntry &entry) { return entry.id == m_id; });
}

} // namespace qlkb::log
