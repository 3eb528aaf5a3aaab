#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace qlkb::board::screens {

// One column of the order grid as stored in grid.ini.
struct GridColumnLayout
{
    QString field;  // bound field of the column
    int width = -1; // pixels; -1 keeps the designed width
    bool visible = true;

    bool operator==(const GridColumnLayout &) const = default;
};

// The layout of the order grid: its columns in display order.
struct GridLayout
{
    QList<GridColumnLayout> columns;

    bool operator==(const GridLayout &) const = default;
};

inline constexpr qsizetype kMaxGridLayoutBytes = 256 * 1024;
inline constexpr int kMaxGridLayoutColumns = 256;
inline constexpr int kMaxGridColumnWidth = 4000;

// Reads grid.ini (UTF-8 text):
//   [Grid]
//   ColumnCount=2
//   [Column1]
//   Field=订单编号
//   Width=70
//   Visible=1
// Section and key names compare without regard to letter case; unknown sections and keys are ignored;
// a column without a field is skipped; widths are cut to kMaxGridColumnWidth, a negative width keeps the
// designed width. Files over the size limit,
// text that is not UTF-8 and lines that are neither a section, a key=value pair, a comment (";" or "#")
// nor blank give nothing and a message in `error`.
std::optional<GridLayout> parseGridLayout(const QByteArray &text, QString *error = nullptr);

// The text parseGridLayout reads back to the same layout.
QByteArray serializeGridLayout(const GridLayout &layout);

} // namespace qlkb::board::screens
