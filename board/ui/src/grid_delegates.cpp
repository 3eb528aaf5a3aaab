/*
 * Cell painters for the order grids. CellDelegate::paint saves the painter, fills the cell with
 * the row's background colour when m_fillRows is set, sets the cell font and hands the cell to
 * paintContent. Each subclass overrides paintContent to draw centred text, a progress bar, a step
 * image picked from the raw value, or the model's picture.
 */
#include "board_ui/grid_delegates.h"

#include "board_screens/process_columns.h"
#include "board_ui/order_grid_model.h"
#include "board_ui/step_images.h"

#include "board_paint/progress_bar.h"

#include <QPainter>

namespace qlkb::board::screens {

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    painter->save();
    if (m_fillRows) {
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.canConvert<QColor>())
            painter->fillRect(option.rect, background.value<QColor>());
    }
    painter->setFont(option.font);
    paintContent(painter, option.rect, index);
    painter->restore();
}

void TextDelegate::paintContent(QPainter *painter, const QRect &cell, const QModelIndex &index) const
{
    const QVariant band = index.data(Qt::ForegroundRole);
    painter->setPen(band.canConvert<QColor>() ? band.value<QColor>() : m_textColour);
    const QString text = index.data(Qt::DisplayRole).toString();
    // Text gets three pixels of padding on each side; text wider than that is cut with an ellipsis
    // on the right.
    const QRect area = cell.adjusted(3, 0, -3, 0);
    painter->drawText(area, Qt::AlignCenter,
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
}

void ProgressBarDelegate::paintContent(QPainter *painter, const QRect &cell, const QModelIndex &index) const
{
    const int percent = progressPercent(index.data(OrderGridModel::RawValueRole));
    // The vertical margin is a fifth of the cell height, capped at 8. A 30-pixel cell gets 6, and
    // a 60-pixel cell gets 8.
    const int margin = std::min(cell.height() / 5, 8);
    paint::paintProgressBar(*painter, cell.adjusted(3, margin, -3, -margin), percent, m_barColour);
}

void ImageIndexDelegate::paintContent(QPainter *painter, const QRect &cell, const QModelIndex &index) const
{
    const std::optional<int> image = m_chooser(index.data(OrderGridModel::RawValueRole));
    const QList<QImage> &images = stepImages();
    // If m_chooser gives no index, or an index outside stepImages, the cell stays empty.
    if (!image || *image < 0 || *image >= images.size())
        return;
    const QImage &picture = images[*image];
    // The image is drawn square: as large as the cell allows with a pixel spare on each side, but
    // never wider than the picture itself. In a 40 x 22 cell, a 64-pixel picture becomes 20 x 20.
    const int side = std::min({cell.width() - 2, cell.height() - 2, picture.width()});
    if (side <= 0)
        return;
    const QRect target(cell.center().x() - side / 2 + 1, cell.center().y() - side / 2 + 1, side, side);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, picture);
}

void PictureDelegate::paintContent(QPainter *painter, const QRect &cell, const QModelIndex &index) const
{
    const QVariant picture = index.data(OrderGridModel::PictureRole);
    if (!picture.canConvert<QImage>())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(cell.adjusted(1, 1, -1, -1), picture.value<QImage>());
}

} // namespace qlkb::board::screens
