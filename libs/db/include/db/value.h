#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qlkb::db {

// A calendar date and time of day to the second, as the board database stores it
// ('YYYY-MM-DD HH:MM:SS', local time, always with the time part).
struct DateTime
{
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;

    // Accepts 'YYYY-MM-DD', 'YYYY-MM-DD HH:MM' and 'YYYY-MM-DD HH:MM:SS' (also with 'T' between date
    // and time); nothing else. Checks the calendar (no 2026-02-30).
    static std::optional<DateTime> parse(std::string_view text) noexcept;
    // 'YYYY-MM-DD HH:MM:SS'.
    std::string toString() const;
    bool isValid() const noexcept;

    friend bool operator==(const DateTime &, const DateTime &) = default;
};

using ByteVector = std::vector<std::uint8_t>;

enum class ValueKind { Null, Integer, Float, Decimal, DateTime, Text, Bytes };

// One field value, carried without loss: integers as 64-bit, floats as double, fixed-point numbers as
// their decimal text (e.g. "12.50"), date-times as DateTime, text as UTF-8, binary as bytes.
// Yes/no values are integers: -1 for yes, 0 for no.
class Value
{
public:
    Value() = default; // null

    static Value null() { return {}; }
    static Value integer(std::int64_t v) { return make<1>(v); }
    static Value real(double v) { return make<2>(v); }
    static Value decimal(std::string text) { return make<3>(std::move(text)); }
    static Value dateTime(DateTime v) { return make<4>(v); }
    static Value text(std::string v) { return make<5>(std::move(v)); }
    static Value bytes(ByteVector v) { return make<6>(std::move(v)); }
    static Value boolean(bool v) { return integer(v ? -1 : 0); }

    ValueKind kind() const noexcept { return static_cast<ValueKind>(m_v.index()); }
    bool isNull() const noexcept { return m_v.index() == 0; }

    // Exact accessors: valid only for the matching kind (std::bad_variant_access otherwise).
    std::int64_t asInteger() const { return std::get<1>(m_v); }
    double asReal() const { return std::get<2>(m_v); }
    const std::string &asDecimal() const { return std::get<3>(m_v); }
    const DateTime &asDateTime() const { return std::get<4>(m_v); }
    const std::string &asText() const { return std::get<5>(m_v); }
    const ByteVector &asBytes() const { return std::get<6>(m_v); }

    // Converting readers, never throwing: null gives 0 / "" ; text that is no number gives 0.
    std::int64_t toInteger() const noexcept;
    double toReal() const noexcept;
    bool toBool() const noexcept; // non-zero number, or text "true"/"yes"/non-zero number
    // Text form: integers and decimals as written, floats shortest round-trip, date-times in the
    // stored format, bytes as their raw bytes, null as "".
    std::string toText() const;

    friend bool operator==(const Value &, const Value &) = default;

private:
    using Storage =
        std::variant<std::monostate, std::int64_t, double, std::string, DateTime, std::string, ByteVector>;
    template <std::size_t Kind, typename T> static Value make(T &&v)
    {
        Value r;
        r.m_v.template emplace<Kind>(std::forward<T>(v));
        return r;
    }
    Storage m_v;
};

// A column value of a statement's current row as the engine holds it (Statement::view()): text and bytes
// are not copied but point into the engine's memory, valid until the statement steps again, is reset or
// is destroyed. The kinds and contents are exactly those Statement::value() gives; toValue() makes that
// Value. A decimal the engine stores as a float is formatted into the view itself, so a view may be copied.
class ValueView
{
public:
    ValueView() = default; // null

    ValueKind kind() const noexcept { return m_kind; }
    bool isNull() const noexcept { return m_kind == ValueKind::Null; }
    // Valid for the matching kind; other kinds give 0, an empty text or the default DateTime.
    std::int64_t asInteger() const noexcept { return m_integer; }
    double asReal() const noexcept { return m_real; }
    const DateTime &asDateTime() const noexcept { return m_dateTime; }
    // Decimal and Text: the UTF-8 text; Bytes: the bytes.
    std::string_view asText() const noexcept
    {
        return m_ownDigits ? std::string_view(m_digits, m_size) : std::string_view(m_data, m_size);
    }

    Value toValue() const;

private:
    friend class Statement;
    ValueKind m_kind = ValueKind::Null;
    bool m_ownDigits = false;
    std::int64_t m_integer = 0;
    double m_real = 0;
    DateTime m_dateTime;
    const char *m_data = nullptr;
    std::size_t m_size = 0;
    char m_digits[32] = {};
};

} // namespace qlkb::db
