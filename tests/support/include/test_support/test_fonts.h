#pragma once
// The font tests draw text in: one face that scripts/install-deps installs, whatever else the machine has,
// so that pictures and text metrics do not move with the fonts installed beside it.
#include <QFont>
#include <QString>

namespace qlkb::test {

// "Noto Sans CJK SC" (fonts-noto-cjk): Latin letters, digits and Chinese in one face.
QString testFontFamily();

// The test font at `pixelSize` pixels. Loaded from its file, checked to resolve to exactly that face, and
// drawn from it alone: glyphs it lacks show as its own missing-glyph box, never from another installed
// font; no hinting, so the metrics do not follow the machine's fontconfig settings. Add to the style
// strategy rather than replace it (font.setStyleStrategy(font.styleStrategy() | ...)).
// Throws std::runtime_error naming the file and what was found instead when the face is not installed.
// Needs a QGuiApplication.
QFont testFont(int pixelSize);

} // namespace qlkb::test
