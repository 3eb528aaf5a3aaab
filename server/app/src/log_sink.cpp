/*
 * Re-emits each posted line as lineReady through a queued connection, so receivers get it later
 * from the event loop of the thread this sink lives in.
 */
#include "server_app/log_sink.h"

namespace qlkb::server {

LogSink::LogSink(QObject *parent) : QObject(parent)
{
    connect(this, &LogSink::posted, this, &LogSink::lineReady, Qt::QueuedConnection);
}

} // namespace qlkb::server
