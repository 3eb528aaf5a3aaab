/*
 * A horizontal header that paints no background of its own. Each section is filled with
 * m_background, framed in grey and captioned in m_text. A caption that is too wide is wrapped onto
 * more lines when the section is tall enough, and otherwise cut with an ellipsis.
 */
#include "board_ui/grid_header.h"

#include <QPainter>

namespace qlkb::board::screens {

GridHeader::GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
}

void GridHeader::setColours(const QColor &background, const QColor &text)
{
    m_background = background;
    m_text = text;
    // The sections are painted on the viewport, so the viewport is what must repaint to show the
    // new colours.
    viewport()->update();
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    painter->fillRect(rect, m_background);
    painter->setPen(QColor(0x7F, 0x7F, 0x7F));
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    const QString caption = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    const QRect area = rect.adjusted(3, 1, -3, -1);
    painter->setPen(m_text);
    painter->setFont(font());
    const QFontMetrics metrics = painter->fontMetrics();
    const int wrapFlags = Qt::AlignCenter | Qt::TextWrapAnywhere;
    if (metrics.horizontalAdvance(caption) > area.width() &&
        metrics.boundingRect(area, wrapFlags, caption).height() <= area.height()) {
        painter->drawText(area, wrapFlags, caption); // on more lines where the header is high enough
    } else {
        painter->drawText(area, Qt::AlignCenter, metrics.elidedText(caption, Qt::ElideRight, area.width()));
    }
    painter->restore();
}

} // namespace qlkb::board::screens
