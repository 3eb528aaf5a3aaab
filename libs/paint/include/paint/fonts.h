#pragma once
// Font names stored in the settings (宋体, SimSun, 楷体_GB2312, ...) name Windows fonts; this maps them
// to the CJK font installed here so large Chinese text renders.
#include <QString>

namespace qlkb::paint {

// The family every Chinese Windows font name is mapped to.
QString cjkFallbackFamily();

// Registers the substitutions with QFont. Call once after the QGuiApplication exists, before the first
// text is laid out; later calls do nothing. GUI thread.
void installFontSubstitutions();

} // namespace qlkb::paint
