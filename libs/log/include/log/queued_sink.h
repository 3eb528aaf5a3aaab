#pragma once
// A sink for a log that belongs to one thread (a window's log on the main thread) while lines come from
// any thread: each line is posted to the thread of `receiver` and handed to `target` there, also a line
// logged on that thread itself, so the log takes its lines in the order they were logged. Lines that wait
// when `receiver` goes are dropped. Make the route of the sink after `receiver` so that it goes first.

#include "log/message_handler.h"

class QObject;

namespace qlkb::log {

Sink queuedTo(QObject *receiver, Sink target);

} // namespace qlkb::log
