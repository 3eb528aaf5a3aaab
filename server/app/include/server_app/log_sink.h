#pragma once

#include <QObject>
#include <QString>

namespace qlkb::server {

// The control window's log keeps at most this many lines; older lines are dropped first.
inline constexpr int logLineLimit = 500;

// Hands log lines from any thread to the thread the sink lives on (the main thread), in the order in
// which they were posted.
class LogSink : public QObject
{
    Q_OBJECT
public:
    explicit LogSink(QObject *parent = nullptr);

    // Thread-safe.
    void post(const QString &line) { emit posted(line); }

signals:
    // Emitted on the sink's thread, once per posted line, in posting order.
    void lineReady(const QString &line);
    void posted(const QString &line);
};

} // namespace qlkb::server
