#include "log/queued_sink.h"

#include <QMetaObject>
#include <QObject>

namespace qlkb::log {

Sink queuedTo(QObject *receiver, Sink target)
{
    // Posted events of one thread are taken in the order they were posted.
    return [receiver, target = std::move(target)](const QString &text) {
        QMetaObject::invokeMethod(
            receiver, [target, text] { target(text); }, Qt::QueuedConnection);
    };
}

} // namespace qlkb::log
