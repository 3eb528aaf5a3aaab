#pragma once
// The lines of a log category as a test reads them: while it lives, the category's lines (routed here,
// the newest route) arrive on the main thread in the order they were logged, each as the signal line().
// A QSignalSpy on line() then waits for and counts them.

#include "log/message_handler.h"
#include "log/queued_sink.h"

#include <QObject>

namespace qlkb::test {

class LogLines : public QObject
{
    Q_OBJECT
public:
    explicit LogLines(QByteArray category)
        : m_route(std::move(category), log::queuedTo(this, [this](const QString &text) { emit line(text); }))
    {
    }

signals:
    void line(const QString &text);

private:
    log::Route m_route;
};

} // namespace qlkb::test
