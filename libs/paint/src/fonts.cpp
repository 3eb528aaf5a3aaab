/*
 * Maps Chinese Windows font names to a locally installed CJK family through Qt's font substitution
 * table, with a monospaced family from the same set as the second choice.
 */
#include "paint/fonts.h"

#include <QFont>
#include <QStringList>

namespace qlkb::paint {

QString cjkFallbackFamily()
{
    return QStringLiteral("WenQuanYi Micro Hei");
}

void installFontSubstitutions()
{
    // The flag is a plain bool that makes repeat calls do nothing, so calls belong on one thread.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const QStringList windowsNames = {
        QStringLiteral("宋体"),
        QStringLiteral("SimSun"),
        QStringLiteral("新宋体"),
        QStringLiteral("NSimSun"),
        QStringLiteral("楷体_GB2312"),
        QStringLiteral("楷体"),
        QStringLiteral("KaiTi"),
        QStringLiteral("黑体"),
        QStringLiteral("SimHei"),
        QStringLiteral("微软雅黑"),
        QStringLiteral("Microsoft YaHei"),
        QStringLiteral("仿宋_GB2312"),
    };
    for (const QString &name : windowsNames)
        QFont::insertSubstitutions(name, {cjkFallbackFamily(), QStringLiteral("WenQuanYi Micro Hei Mono")});
}

} // namespace qlkb::paint
