/*
 * Presents one page of query results as a flat table for the order grid, mapping each configured
 * grid column to a result field by name. setColumns and setPage both reset the model and rebuild
 * that mapping, the per-cell picture caches and the per-row colour bands, so the two may arrive in
 * either order. setColouring, setColouringEnabled and setRowColours leave the data alone and only
 * repaint existing cells by emitting dataChanged for one role. data serves text, raw values,
 * colours and pictures, decoding each picture the first time its cell is asked for it and caching
 * the result.
 */
#include "board_ui/order_grid_model.h"

#include "board_screens/cell_text.h"

#include "board_paint/background.h"
#include "board_paint/color.h"

#include <algorithm>

namespace qlkb::board::screens {

namespace {

// Pictures larger than this are not decoded for a grid cell.
constexpr qsizetype kMaxPictureBytes = 16 * 1024 * 1024;
// A larger picture is scaled to fit inside this square with its aspect kept; for example, 1024×512
// becomes 256×128.
constexpr int kMaxPictureSide = 256;

} // namespace

OrderGridModel::OrderGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void OrderGridModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    bindColumns();
    endResetModel();
}

void OrderGridModel::setPage(const ResultTable &page)
{
    beginResetModel();
    m_page = page;
    bindColumns();
    endResetModel();
}

void OrderGridModel::setColouring(const RowColouring &colouring)
{
    m_colouring = colouring;
    computeBands();
    // Only the foreground role changes, so the whole range is refreshed without a reset; an empty
    // grid emits nothing, since index(-1, …) would be invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
}

void OrderGridModel::setColouringEnabled(bool enabled)
{
    m_colouringEnabled = enabled;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
}

void OrderGridModel::setRowColours(const QColor &even, const QColor &odd)
{
    m_even = even;
    m_odd = odd;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

void OrderGridModel::bindColumns()
{
    // Each entry holds the page's column index for that grid column, or a negative value when the
    // page has no such field; value() then yields an empty QVariant.
    m_fieldOfColumn.assign(static_cast<std::size_t>(m_columns.size()), -1);
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        m_fieldOfColumn[static_cast<std::size_t>(c)] = m_page.column(m_columns[c].field);
    const auto rows = static_cast<std::size_t>(m_page.rows.size());
    const auto columns = static_cast<std::size_t>(m_columns.size());
    // Both caches are sized rows × columns and cleared, so pictures from a previous page or column
    // set are never shown again.
    m_pictures.assign(rows, std::vector<QImage>(columns));
    m_decoded.assign(rows, std::vector<bool>(columns, false));
    computeBands();
}

void OrderGridModel::computeBands()
{
    // Band 0 means no colour, so every row starts uncoloured and stays that way when colouring is
    // inactive, the field is unbound or the page lacks it.
    m_bandOfRow.assign(static_cast<std::size_t>(m_page.rows.size()), 0);
    if (!m_colouring.active())
        return;
    // The condition field decides only while the grid has a column bound to it (shown or hidden).
    const bool bound = std::any_of(m_columns.cbegin(), m_columns.cend(),
                                   [&](const GridColumn &c) { return c.field == m_colouring.fieldName(); });
    const int field = m_page.column(m_colouring.fieldName());
    if (!bound || field < 0)
        return;
    for (qsizetype r = 0; r < m_page.rows.size(); ++r) {
        const QList<QVariant> &row = m_page.rows[r];
        // A row shorter than the field index gets band 0 instead of being read past its end.
        m_bandOfRow[static_cast<std::size_t>(r)] = field < row.size() ? m_colouring.band(row[field]) : 0;
    }
}

int OrderGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_page.rows.size());
}

int OrderGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant OrderGridModel::value(int row, int column) const
{
    // Callers must pass an in-range row and column; data() checks them before calling.
    const int field = m_fieldOfColumn[static_cast<std::size_t>(column)];
    const QList<QVariant> &values = m_page.rows[row];
    return field >= 0 && field < values.size() ? values[field] : QVariant();
}

QVariant OrderGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Non-text kinds return no display text, which leaves their cells to the column's
        // delegate.
        return m_columns[column].kind == ColumnKind::Text ? cellText(value(row, column)) : QVariant();
    case RawValueRole:
        return value(row, column);
    case Qt::ForegroundRole: {
        // While colouring is disabled, every row reports band 0, which returns no foreground and
        // so leaves the default text colour.
        const int band = m_colouringEnabled ? m_bandOfRow[static_cast<std::size_t>(row)] : 0;
        if (band == 0)
            return {};
        return QColor(paint::boardColor(m_colouring.bandColour(band)));
    }
    case Qt::BackgroundRole:
        // Row 0 takes the even colour, row 1 the odd colour, and so on.
        return row % 2 == 0 ? m_even : m_odd;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case PictureRole: {
        if (m_columns[column].kind != ColumnKind::Picture)
            return {};
        const auto r = static_cast<std::size_t>(row);
        const auto c = static_cast<std::size_t>(column);
        // A cell is marked as decoded before decoding starts, so an empty, oversized or
        // undecodable value is tried only once and then reported as no picture until the next
        // reset.
        if (!m_decoded[r][c]) {
            m_decoded[r][c] = true;
            const QByteArray bytes = value(row, column).toByteArray();
            if (!bytes.isEmpty() && bytes.size() <= kMaxPictureBytes) {
                // Kept no larger than a cell can show, so that a page of photos stays small.
                const QImage picture = paint::decodePicture(bytes, nullptr);
                m_pictures[r][c] = picture.width() > kMaxPictureSide || picture.height() > kMaxPictureSide
                                       ? picture.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio,
                                                        Qt::SmoothTransformation)
                                       : picture;
            }
        }
        return m_pictures[r][c].isNull() ? QVariant() : QVariant(m_pictures[r][c]);
    }
    default:
        return {};
    }
}

QVariant OrderGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

} // namespace qlkb::board::screens
