/*
 * Decides which of four colour bands a row falls in by comparing one chosen field with four
 * thresholds. The field comes from a fixed list: indexes below kFirstTextField are compared as
 * numbers, the rest as text. The direction picks bands by rising past thresholds, by falling
 * between them, or by exact match; band 0 means no colour.
 */
#include "board_screens/row_colouring.h"

#include <optional>

namespace qlkb::board::screens {

namespace {

constexpr int kFirstTextField = 6;

// The value as a number; nothing for null, empty or non-numeric values.
std::optional<double> numberOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return value.toDouble();
    default:
        break;
    }
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

int sign(double d)
{
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

} // namespace

const QStringList &conditionFields()
{
    static const QStringList fields{
        QStringLiteral("剩余天数"),  QStringLiteral("差额"),       QStringLiteral("合格数量"),
        QStringLiteral("订单数量"),  QStringLiteral("不合格数量"), QStringLiteral("整数字段"),
        QStringLiteral("型号"),      QStringLiteral("客户"),       QStringLiteral("紧急程度"),
        QStringLiteral("文本字段1"),
    };
    return fields;
}

RowColouring::RowColouring(const ColouringSettings &settings) : m_settings(settings)
{
    const int k = settings.conditionField;
    if (k >= 0 && k < conditionFields().size()) {
        m_fieldName = conditionFields()[k];
        m_kind = k >= kFirstTextField ? ConditionKind::Text : ConditionKind::Number;
    }
    // A direction outside 0..2 clears the field name too, leaving the same state as an
    // out-of-range field index.
    m_directionValid = settings.direction >= 0 && settings.direction <= 2;
    if (!m_directionValid)
        m_fieldName.clear();
}

// Three-way comparison of the value with threshold `index` (0-based).
int RowColouring::compareWithThreshold(const QVariant &value, int index, bool *comparable) const
{
    const auto i = static_cast<std::size_t>(index);
    if (m_kind == ConditionKind::Number) {
        const std::optional<double> number = numberOf(value);
        *comparable = number.has_value();
        // Example: 3 against threshold 5 gives -1; a blank or non-numeric cell is not comparable,
        // and then the row gets band 0.
        return number ? sign(*number - m_settings.numberThresholds[i]) : 0;
    }
    *comparable = true;
    // A null text compares as the empty text.
    const QString text = value.isNull() ? QString() : value.toString();
    // QString's ordering is case-sensitive, so text bands follow it character by character.
    return sign(text.compare(m_settings.textThresholds[i]));
}

int RowColouring::band(const QVariant &value) const
{
    if (!active())
        return 0;
    bool comparable = true;
    int cmp[4];
    for (int i = 0; i < 4; ++i) {
        cmp[i] = compareWithThreshold(value, i, &comparable);
        if (!comparable)
            return 0;
    }
    // Bands are tested from 1 upward; the first match is the lowest-numbered one.
    switch (static_cast<BandDirection>(m_settings.direction)) {
    case BandDirection::Upward:
        // With thresholds 10, 20, 30, 40: 5 or 10 is band 1, 15 band 2, 35 band 4, and 45 gets no
        // band.
        if (cmp[0] <= 0)
            return 1;
        for (int k = 1; k < 4; ++k) {
            if (cmp[k - 1] > 0 && cmp[k] <= 0)
                return k + 1;
        }
        return 0;
    case BandDirection::Downward:
        // With thresholds 10, 20, 30, 40: 15 is band 1, 25 band 2, 45 band 4, and 5 gets no band.
        for (int k = 0; k < 3; ++k) {
            if (cmp[k] >= 0 && cmp[k + 1] < 0)
                return k + 1;
        }
        return cmp[3] >= 0 ? 4 : 0;
    case BandDirection::Equal:
        // The first exact match wins: 20 gives band 2.
        for (int k = 0; k < 4; ++k) {
            if (cmp[k] == 0)
                return k + 1;
        }
        return 0;
    }
    return 0;
}

} // namespace qlkb::board::screens
