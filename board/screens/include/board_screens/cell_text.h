#pragma once

#include <QString>
#include <QVariant>

namespace qlkb::board::screens {

// Text a grid cell shows for a value: dates without a time of day as the date alone, numbers with at most
// two decimals and no trailing zeros, null as empty. Blobs show nothing.
QString cellText(const QVariant &value);

} // namespace qlkb::board::screens
