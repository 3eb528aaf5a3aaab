#pragma once
// Drawing of a text element's text with its stored font and effect.

#include "board_core/element_font.h"
#include "board_paint/effect_text.h"

#include <QFont>
#include <QRect>
#include <QSize>

class QPainter;

namespace qlkb::board {

// The effect as the painting library draws it; colours resolved, the texture picture included.
paint::TextEffect toPaintEffect(const ElementFont &font);

// Size the text takes with its effect.
QSize elementTextSize(const QString &text, const ElementFont &font);
void paintElementText(QPainter &painter, const QRect &area, const QString &text, const ElementFont &font,
                      Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace qlkb::board
