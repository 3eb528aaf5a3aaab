/*
 * Converts INI value text to and from qint32 and bool. Hex and decimal both go through
 * parseDigits, which adds up digits in a quint64 after a length check. Booleans are integers read
 * with parseIniInteger and written as 1 or 0.
 */
#include "settings/ini_values.h"

namespace qlkb::settings {

namespace {

std::optional<quint64> parseDigits(QStringView digits, int base, int maxDigits)
{
    // maxDigits bounds the result: 8 hex digits stay below 2^32 and 10 decimal digits below 2^34,
    // so the quint64 cannot overflow.
    if (digits.isEmpty() || digits.size() > maxDigits)
        return std::nullopt;
    quint64 value = 0;
    for (QChar ch : digits) {
        int d = -1;
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0)
            return std::nullopt;
        value = value * static_cast<quint64>(base) + static_cast<quint64>(d);
    }
    return value;
}

} // namespace

std::optional<qint32> parseIniInteger(QStringView text)
{
    QStringView t = text.trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    if (t.startsWith(u'$') || t.startsWith(u"0x", Qt::CaseInsensitive)) {
        const auto bits = parseDigits(t.mid(t.front() == u'$' ? 1 : 2), 16, 8);
        if (!bits)
            return std::nullopt;
        // The 32-bit pattern is reread as signed, so "$FFFFFFFF" gives -1.
        const auto pattern = static_cast<qint32>(static_cast<quint32>(*bits));
        // The sign negates in unsigned arithmetic, which wraps instead of overflowing: "-$1" gives
        // -1 and "-$80000000" gives INT32_MIN.
        return negative ? static_cast<qint32>(0u - static_cast<quint32>(pattern)) : pattern;
    }
    // 10 digits cover the 32-bit range; the range check below refuses the rest.
    const auto magnitude = parseDigits(t, 10, 10);
    if (!magnitude)
        return std::nullopt;
    const qint64 value = negative ? -static_cast<qint64>(*magnitude) : static_cast<qint64>(*magnitude);
    // The range is checked after the sign is applied, so "-2147483648" is accepted and
    // "2147483648" is not.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<qint32>(value);
}

std::optional<bool> parseIniBool(QStringView text)
{
    const auto value = parseIniInteger(text);
    if (!value)
        return std::nullopt;
    return *value != 0;
}

QString formatIniInteger(qint32 value)
{
    return QString::number(value);
}

QString formatIniBool(bool value)
{
    // Writes 1 or 0, the forms parseIniBool reads back as true and false.
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace qlkb::settings
