#pragma once
// The sink of a program whose log is its stderr (a service, a headless server): each message one line,
// UTF-8, written at once.

#include <QString>

namespace qlkb::log {

void writeToStderr(const QString &text);

} // namespace qlkb::log
