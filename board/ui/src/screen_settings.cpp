/*
 * Turns stored board settings into the looks of the grid, the totals panel and the chart, and
 * applies them to the board screens, reading pictures and a saved column layout from a settings
 * folder. Where a picture file or a usable setting is missing, the builders fall back on the
 * screen's current look, so what is shown stays. Field captions come from a data source query and
 * are merged into the grid's columns when the answer arrives. saveGridLayout writes the grid's
 * columns, in display order and with their stored widths, back to the same folder.
 */
#include "board_ui/screen_settings.h"

#include "board_screens/from_settings.h"
#include "board_screens/grid_columns.h"
#include "board_screens/grid_layout.h"

#include "board_core/element_font.h"
#include "board_paint/background.h"
#include "board_paint/color.h"
#include "settings/atomic_file.h"

#include <QFile>
#include <QPointer>

namespace qlkb::board::screens {

namespace {

// Files the screens read are small; anything larger is not a file of ours.
constexpr qint64 kMaxGridLayoutFileBytes = kMaxGridLayoutBytes;

QImage pictureIn(const QString &folder, const QString &name)
{
    // File names are matched ignoring case; a missing file gives a null image.
    const QString path = findFileIgnoringCase(folder, name);
    return path.isEmpty() ? QImage() : paint::loadPicture(path, nullptr);
}

std::optional<GridLayout> storedGridLayout(const QString &folder)
{
    const QString path = findFileIgnoringCase(folder, QString::fromUtf16(kGridLayoutFile));
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    // The size is checked before opening, and the read is capped one byte past the limit, so a
    // file that grew after the check still cannot be read beyond limit + 1 bytes.
    if (file.size() > kMaxGridLayoutFileBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseGridLayout(file.read(kMaxGridLayoutFileBytes + 1));
}

GridLook gridLookOf(const BoardSettings &s, const QImage &background, const GridLook &previous)
{
    GridLook look;
    look.rowHeight = s.gridRowHeight;
    look.headerHeight = s.gridHeaderHeight;
    look.contentFont = toQFont(s.gridFont);
    look.contentColour = paint::boardColor(s.gridFont.color);
    look.headerFont = toQFont(s.gridHeaderFont);
    look.headerTextColour = paint::boardColor(s.gridHeaderFont.color);
    look.headerBackground = paint::boardColor(s.gridHeaderColor);
    look.evenColour = paint::boardColor(s.evenColor);
    look.oddColour = paint::boardColor(s.oddColor);
    look.yesImage = s.booleanIndex;
    look.process = processColumnLook(s);
    // Without a new picture the grid keeps the one it has.
    look.background = background.isNull() ? previous.background : background;
    return look;
}

TotalsLook totalsLookOf(const BoardSettings &s, const QString &folder, const TotalsLook &previous)
{
    // Starting from the previous look keeps the current icons when their files are missing.
    TotalsLook look = previous;
    look.layout = s.totalsPanel;
    look.gauge.fill = paint::boardColor(s.gaugeColors[0]);
    look.gauge.track = paint::boardColor(s.gaugeColors[1]);
    look.gauge.inner = paint::boardColor(s.gaugeColors[2]);
    // An empty Cp1FontName keeps the font name in use.
    look.gauge.digitsFont =
        toQFont(StoredFont{s.gaugeFontName.isEmpty() ? look.gauge.digitsFont.family() : s.gaugeFontName,
                           s.gaugeFontSize, s.gaugeFontColor, s.gaugeFontStyle});
    look.gauge.digitsColor = paint::boardColor(s.gaugeFontColor);
    if (const QImage icon = pictureIn(folder, QString::fromUtf16(kOrderedIconFile)); !icon.isNull())
        look.orderedIcon = icon;
    if (const QImage icon = pictureIn(folder, QString::fromUtf16(kDoneIconFile)); !icon.isNull())
        look.doneIcon = icon;
    return look;
}

paint::ChartLook chartLookOf(const BoardSettings &s, const QImage &background,
                             const paint::ChartLook &previous)
{
    paint::ChartLook look;
    look.titleFont = QFont(s.chartTitleFontName);
    look.titleFont.setPointSize(std::clamp(s.chartTitleFontSize, kMinFontSize, kMaxFontSize));
    look.titleColor = paint::boardColor(s.chartTitleFontColor);
    look.view3D = s.view3D;
    look.walls = s.view3DWalls;
    look.barBorder = s.barPen;
    look.gradientStart = paint::boardColor(s.chartStartColor);
    look.gradientEnd = paint::boardColor(s.chartEndColor);
    // A direction outside 0..9 keeps the one in use.
    look.direction = paint::chartGradientDirectionFromIndex(s.chartDirection).value_or(previous.direction);
    // Unlike the grid, the chart takes the folder's picture as it is, even when it is null.
    look.backImage = background;
    return look;
}

} // namespace

void applyScreenSettings(BoardScreens &screens, const BoardSettings &s, const QString &folder)
{
    screens.setGeometry(gridRect(s));

    const QImage background = pictureIn(folder, QString::fromUtf16(kGridBackgroundFile));
    OrderGridView &grid = screens.grid();
    // The grid is offered the background only when its setting asks for transparency; a null
    // picture keeps the grid's previous one.
    grid.setLook(gridLookOf(s, s.gridTransparent ? background : QImage(), grid.look()));
    // Columns already on the grid are kept, so captions and widths set earlier survive; the
    // built-in columns are used only while the grid has none.
    QList<GridColumn> columns = grid.gridColumns().isEmpty() ? boardGridColumns() : grid.gridColumns();
    // A saved layout, when present and parsed, is applied over those columns.
    if (const std::optional<GridLayout> stored = storedGridLayout(folder))
        columns = applyGridLayout(columns, *stored);
    grid.setGridColumns(columns);
    // Colouring is set after the columns, because the bands depend on which fields the grid binds.
    grid.gridModel().setColouring(RowColouring(colouringSettings(s)));

    screens.totals().setLook(totalsLookOf(s, folder, screens.totals().look()));
    screens.chart().setLook(chartLookOf(s, background, screens.chart().look()));
}

void loadFieldCaptions(BoardScreens &screens, BoardDataSource &source,
                       std::function<void(const QString &, const QString &)> failed)
{
    // The query answers later; this guarded pointer lets the callback do nothing if the screens
    // were destroyed in the meantime.
    QPointer<BoardScreens> target(&screens);
    source.select(fieldCaptionsStatement(), [target, failed = std::move(failed)](SelectOutcome outcome) {
        if (!target)
            return;
        if (!outcome.ok) {
            if (failed)
                failed(fieldCaptionsStatement(), outcome.error);
            return;
        }
        QList<GridColumn> columns = target->grid().gridColumns();
        // Captions are merged into the current columns, so a move or resize made before the answer
        // arrives is kept.
        applyFieldCaptions(columns, outcome.table);
        target->grid().setGridColumns(columns);
    });
}

QString saveGridLayout(const BoardScreens &screens, const QString &folder)
{
    // The folder is joined without a separator, so it must already end in one.
    const QString path = folder + QString::fromUtf16(kGridLayoutFile);
    return settings::writeFileAtomically(path,
                                         serializeGridLayout(gridLayoutOf(screens.grid().gridColumns())));
}

} // namespace qlkb::board::screens
