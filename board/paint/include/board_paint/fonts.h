#pragma once
// Font names stored in the settings (宋体, SimSun, 黑体, 微软雅黑, 楷体_GB2312, ...) name Windows fonts; this
// maps them to the CJK fonts installed here so large Chinese text renders. The serif and brush families
// (宋体, 仿宋, 楷体 and their variants) go to Noto Serif CJK SC, the plain ones (黑体, 微软雅黑, ...) to Noto
// Sans CJK SC: both have real bold faces, so bold text keeps its strokes apart instead of being thickened
// into blots. WenQuanYi stays behind them for a system without the Noto fonts.
// The mapping is for drawing only: the stored name stays what the settings say.
#include <QString>

namespace qlkb::paint {

QString cjkSerifFamily(); // "Noto Serif CJK SC"
QString cjkSansFamily();  // "Noto Sans CJK SC"
// The font used when neither Noto family is installed.
QString cjkFallbackFamily(); // "WenQuanYi Micro Hei"

// The installed family a stored Windows Chinese font name is drawn with first; the name itself when it is
// not one of them.
QString drawingFamilyFor(const QString &storedName);

// Registers the substitutions with QFont. Call once after the QGuiApplication exists, before the first
// text is laid out; later calls do nothing. GUI thread.
void installFontSubstitutions();

} // namespace qlkb::paint
