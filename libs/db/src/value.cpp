/*
 * Converts values between the database's kinds without throwing on bad text. Date-times are parsed
 * from and written as "YYYY-MM-DD HH:MM:SS". Text and decimal values go through the same number
 * readers: they try an integer parse and fall back to strtod. ValueView::toValue copies a view's
 * kind and data into a Value.
 */
#include "db/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qlkb::db {

namespace {

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must already be 1 to 12: isValid tests the month before it calls this, so the table index
    // stays in range.
    return m == 2 && isLeap(y) ? 29 : kDaysInMonth[m - 1];
}

// Reads exactly `width` digits at text[pos].
bool digits(std::string_view text, std::size_t pos, std::size_t width, int &out)
{
    // Bounds are tested first, so callers may ask for digits past the end of a short text and just
    // get false.
    if (pos + width > text.size())
        return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

} // namespace

bool DateTime::isValid() const noexcept
{
    // 2024-02-29 passes because 2024 is a leap year; 2026-02-29 and 1900-02-29 fail.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
           second >= 0 && second <= 59;
}

std::optional<DateTime> DateTime::parse(std::string_view t) noexcept
{
    DateTime d;
    d.hour = d.minute = d.second = 0;
    // Accepts YYYY-MM-DD, optionally followed by a space or T and HH:MM, then optionally :SS. A
    // missing time reads as 00:00:00.
    if (!digits(t, 0, 4, d.year) || t.size() < 10 || t[4] != '-' || !digits(t, 5, 2, d.month) ||
        t[7] != '-' || !digits(t, 8, 2, d.day))
        return std::nullopt;
    if (t.size() > 10) {
        if ((t[10] != ' ' && t[10] != 'T') || !digits(t, 11, 2, d.hour) || t.size() < 16 || t[13] != ':' ||
            !digits(t, 14, 2, d.minute))
            return std::nullopt;
        // With seconds, the text must be exactly 19 characters long, so lengths 17 and 18,
        // fractions or a trailing zone are refused.
        if (t.size() > 16 && (t.size() != 19 || t[16] != ':' || !digits(t, 17, 2, d.second)))
            return std::nullopt;
    }
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::string DateTime::toString() const
{
    char buf[32];
    // Always writes the seconds and a space, so a parsed "2026-12-12T08:00" comes back as
    // "2026-12-12 08:00:00".
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

namespace {

// Truncates towards zero; values beyond 64 bits saturate, not-a-number gives 0.
std::int64_t truncated(double d) noexcept
{
    if (std::isnan(d))
        return 0;
    // The limits sit just inside the int64 range, so the cast below never sees a double it cannot
    // hold.
    if (d >= 9.2e18)
        return INT64_MAX;
    if (d <= -9.2e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(d);
}

std::int64_t textToInteger(const std::string &s) noexcept
{
    const char *b = s.data();
    while (*b == ' ')
        ++b;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
    // An integer followed by '.', 'e' or 'E' is reread as a real: "12.7" gives 12 and "1e3" gives
    // 1000. Other trailing text is ignored, so "12abc" gives 12. A failed integer parse, such as
    // "+5" or an overflow, also goes through strtod.
    if (ec == std::errc() && (p == s.data() + s.size() || (*p != '.' && *p != 'e' && *p != 'E')))
        return v;
    char *end = nullptr;
    const double d = std::strtod(b, &end);
    return end == b ? 0 : truncated(d);
}

double textToReal(const std::string &s) noexcept
{
    char *end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    return end == s.c_str() ? 0.0 : d;
}

} // namespace

std::int64_t Value::toInteger() const noexcept
{
    switch (kind()) {
    case ValueKind::Integer:
        return asInteger();
    case ValueKind::Float:
        return truncated(asReal());
    case ValueKind::Decimal:
        return textToInteger(asDecimal());
    case ValueKind::Text:
        return textToInteger(asText());
    default:
        return 0;
    }
}

double Value::toReal() const noexcept
{
    switch (kind()) {
    case ValueKind::Integer:
        return static_cast<double>(asInteger());
    case ValueKind::Float:
        return asReal();
    case ValueKind::Decimal:
        return textToReal(asDecimal());
    case ValueKind::Text:
        return textToReal(asText());
    default:
        return 0.0;
    }
}

bool Value::toBool() const noexcept
{
    if (kind() == ValueKind::Text) {
        const std::string &t = asText();
        // Only "true" and "yes", in any case, are read as words. Any other text, "false" included,
        // goes by its numeric reading, so "2" is true and "no" is false.
        if (t.size() == 4 && (t[0] == 't' || t[0] == 'T') && (t[1] | 0x20) == 'r' && (t[2] | 0x20) == 'u' &&
            (t[3] | 0x20) == 'e')
            return true;
        if (t.size() == 3 && (t[0] | 0x20) == 'y' && (t[1] | 0x20) == 'e' && (t[2] | 0x20) == 's')
            return true;
    }
    return toReal() != 0.0;
}

std::string Value::toText() const
{
    switch (kind()) {
    case ValueKind::Null:
        return {};
    case ValueKind::Integer:
        return std::to_string(asInteger());
    case ValueKind::Float: {
        char buf[64];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, asReal());
        // Writes the shortest text that reads back as the same double; if that fails, the result
        // is empty.
        return std::string(buf, ec == std::errc() ? p : buf);
    }
    case ValueKind::Decimal:
        return asDecimal();
    case ValueKind::DateTime:
        return asDateTime().toString();
    case ValueKind::Text:
        return asText();
    case ValueKind::Bytes:
        return std::string(asBytes().begin(), asBytes().end());
    }
    return {};
}

Value ValueView::toValue() const
{
    switch (m_kind) {
    case ValueKind::Null:
        return Value::null();
    case ValueKind::Integer:
        return Value::integer(m_integer);
    case ValueKind::Float:
        return Value::real(m_real);
    case ValueKind::Decimal:
        // Decimal and text both read their characters through asText.
        return Value::decimal(std::string(asText()));
    case ValueKind::DateTime:
        return Value::dateTime(m_dateTime);
    case ValueKind::Text:
        return Value::text(std::string(asText()));
    case ValueKind::Bytes: {
        const auto *p = reinterpret_cast<const std::uint8_t *>(m_data);
        return Value::bytes(ByteVector(p, p + m_size));
    }
    }
    return Value::null();
}

} // namespace qlkb::db
