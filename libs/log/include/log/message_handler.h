#pragma once
// The programs' one way of logging: each module writes to its own QLoggingCategory ("qlkb.board",
// "qlkb.server", ...), and one message handler hands every message of a category that has a route to that
// route's sink, as the bare message text. Messages of other categories go on to the handler that was in
// place before (Qt's own: "category: text" on stderr).
//
// A program's main installs the handler and makes the routes of its sinks (a log file, stderr). Sinks run
// one at a time, under the handler's lock, on the thread that logged; what a sink logs itself Qt writes
// straight to stderr.

#include <QByteArray>
#include <QString>

#include <functional>

namespace qlkb::log {

using Sink = std::function<void(const QString &text)>;

// Installs the handler for the process, in front of the one in place (Qt's, or one a test framework
// installed since; a later call puts it back in front). A route installs it too, so a program's parts log
// to their sinks when a test makes them without the program's main.
void installHandler();

// While it lives, messages of `category` (its exact name) go to `sink`. The newest route of a category
// is the one in force; when it goes, the one before it is again.
class Route
{
public:
    Route(QByteArray category, Sink sink);
    ~Route();
    Route(const Route &) = delete;
    Route &operator=(const Route &) = delete;

private:
    quint64 m_id;
};

} // namespace qlkb::log
