/*
 * Maps the numbered process fields to grid column names and turns their cell values into a
 * progress percentage or an image index. Values count only as finite numbers, text being trimmed
 * before parsing; null, invalid or unparsable values give no number, and an image index is
 * returned only when it lies inside the image list.
 */
#include "board_screens/process_columns.h"

#include <algorithm>
#include <cmath>

namespace qlkb::board::screens {

namespace {

std::optional<double> numericValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = value.metaType().id() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                                 : value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<int> imageInRange(int index, int imageCount)
{
    if (index < 0 || index >= imageCount)
        return std::nullopt;
    return index;
}

} // namespace

QString processFieldName(int n)
{
    return QStringLiteral("工序") + QString::number(n) + u'_';
}

QString processColumnName(int n)
{
    return QStringLiteral("col_gx") + QString::number(n);
}

std::optional<int> processColumnOfField(const QString &fieldName)
{
    // A linear search over 1..kProcessColumnCount: 工序3_ gives 3, while 工序3 without the underscore
    // gives nothing.
    for (int n = 1; n <= kProcessColumnCount; ++n) {
        if (fieldName == processFieldName(n))
            return n;
    }
    return std::nullopt;
}

int progressPercent(const QVariant &value)
{
    const std::optional<double> d = numericValue(value);
    if (!d)
        return 0;
    // Values are clamped before rounding: 120 shows 100, -5 shows 0, and 49.5 rounds to 50.
    return static_cast<int>(std::lround(std::clamp(*d, 0.0, 100.0)));
}

std::optional<int> processImage(const QVariant &value, int doneImage, int imageCount)
{
    const std::optional<double> d = numericValue(value);
    if (!d)
        return std::nullopt;
    // Only exactly 0 and exactly 100 get an image; a partly done step such as 40 gets none.
    if (*d == 0.0)
        return imageInRange(0, imageCount);
    if (*d == 100.0)
        return imageInRange(doneImage, imageCount);
    return std::nullopt;
}

std::optional<int> yesNoImage(const QVariant &value, int trueImage, int imageCount)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool truth = value.toBool();
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        bool isNumber = false;
        const int number = text.toInt(&isNumber);
        // For text a number decides ("0" false, "2" true); otherwise only "true" in any letter
        // case counts, so "yes" is false.
        truth = isNumber ? number != 0 : text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    if (!truth)
        return std::nullopt;
    return imageInRange(trueImage, imageCount);
}

} // namespace qlkb::board::screens
