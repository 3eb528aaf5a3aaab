#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>

namespace qlkb::board::screens {

// Columns that can decide a row's colour, indexed by the setting ConditionField: 0..5 numeric, 6..9 text.
const QStringList &conditionFields();

enum class ConditionKind { Number, Text };

// How the thresholds split the values into bands 1..4.
enum class BandDirection : int {
    Upward = 0,   // band 1: V <= T1, band k: T(k-1) < V <= Tk
    Downward = 1, // band 4: V >= T4, band k: Tk <= V < T(k+1)
    Equal = 2,    // band k: V = Tk
};

// Row-colouring settings as stored (ConditionField, condition_direction, con1_i.., con1_s.., color1..).
// Colours are stored colour values: RGB with red in the low byte, negative for a system colour.
struct ColouringSettings
{
    int conditionField = 0;
    int direction = 0;
    std::array<int, 4> numberThresholds{5, 10, 20, 30};
    std::array<QString, 4> textThresholds{};
    std::array<std::int32_t, 4> colours{0x0000FF, 0xFF0000, 0x008000, 0x008000};
};

// The colouring rule of the order grid. A condition field outside 0..9 or a direction outside 0..2 colours
// nothing. Values that cannot be compared (null or non-numeric values of a numeric field) colour nothing.
class RowColouring
{
public:
    RowColouring() = default;
    explicit RowColouring(const ColouringSettings &settings);

    // Field whose value decides the colour; empty when nothing is coloured.
    const QString &fieldName() const { return m_fieldName; }
    ConditionKind kind() const { return m_kind; }
    bool active() const { return !m_fieldName.isEmpty(); }

    // Band 1..4 of `value`, or 0 when no band matches; with overlapping bands the lowest one wins.
    int band(const QVariant &value) const;

    // Stored colour of band 1..4.
    std::int32_t bandColour(int band) const
    {
        return m_settings.colours.at(static_cast<std::size_t>(band - 1));
    }

private:
    int compareWithThreshold(const QVariant &value, int index, bool *comparable) const;

    ColouringSettings m_settings;
    QString m_fieldName;
    ConditionKind m_kind = ConditionKind::Number;
    bool m_directionValid = false;
};

} // namespace qlkb::board::screens
