/*
 * Maps the Chinese font names that settings files store onto the families used for drawing.
 * drawingFamilyFor translates one stored name, and installFontSubstitutions registers the same
 * mapping in Qt's substitution table, with a shared fallback list behind each name. A name in
 * neither list passes through unchanged.
 */
#include "board_paint/fonts.h"

#include <QFont>
#include <QStringList>

#include <array>

namespace qlkb::paint {

namespace {

// Windows Chinese font names as settings files carry them, Chinese and Latin, with the GB2312 variants.
constexpr std::array<const char16_t *, 14> kSerifNames = {
    u"宋体", u"SimSun", u"新宋体",      u"NSimSun",  u"仿宋",   u"FangSong", u"仿宋_GB2312",
    u"楷体", u"KaiTi",  u"楷体_GB2312", u"华文宋体", u"STSong", u"华文楷体", u"STKaiti",
};
constexpr std::array<const char16_t *, 8> kSansNames = {
    u"黑体", u"SimHei", u"微软雅黑", u"Microsoft YaHei", u"幼圆", u"YouYuan", u"华文细黑", u"STXihei",
};

} // namespace

QString cjkSerifFamily()
{
    return QStringLiteral("Noto Serif CJK SC");
}

QString cjkSansFamily()
{
    return QStringLiteral("Noto Sans CJK SC");
}

QString cjkFallbackFamily()
{
    return QStringLiteral("WenQuanYi Micro Hei");
}

QString drawingFamilyFor(const QString &storedName)
{
    // The comparison is exact and case-sensitive, so any other spelling is returned as stored.
    for (const char16_t *name : kSerifNames)
        if (storedName == QStringView(name))
            return cjkSerifFamily();
    for (const char16_t *name : kSansNames)
        if (storedName == QStringView(name))
            return cjkSansFamily();
    return storedName;
}

void installFontSubstitutions()
{
    // Only the first call inserts anything; every later call returns at once.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Each stored name is substituted by its mapped family first, then by these two fallbacks in
    // order.
    const QStringList behind = {cjkFallbackFamily(), QStringLiteral("WenQuanYi Micro Hei Mono")};
    for (const char16_t *name : kSerifNames)
        QFont::insertSubstitutions(QString::fromUtf16(name), QStringList{cjkSerifFamily()} + behind);
    for (const char16_t *name : kSansNames)
        QFont::insertSubstitutions(QString::fromUtf16(name), QStringList{cjkSansFamily()} + behind);
}

} // namespace qlkb::paint
