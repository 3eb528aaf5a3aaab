#pragma once

#include <QByteArray>
#include <QString>

namespace qlkb::settings {

// Writes `bytes` to a new file beside `path`, flushes it to the disk and renames it over `path`, so
// `path` holds either its old or its new contents, never a part. A short write (a full disk) is an
// error. An existing file keeps its permissions. Returns an empty text on success, else what failed.
QString writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace qlkb::settings
