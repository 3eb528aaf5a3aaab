/*
 * A push button that shows a swatch of a board colour number. A click opens the colour dialog; a
 * chosen colour is stored through boardColorValue, redrawn and emitted as valueChanged.
 */
#include "board_ui/colour_edit.h"

#include "board_paint/color.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace qlkb::board {

ColourEdit::ColourEdit(QWidget *parent) : QPushButton(parent)
{
    setIconSize(QSize(44, 12));
    setFixedSize(60, 22);
    connect(this, &QPushButton::clicked, this, &ColourEdit::choose);
    showSwatch();
}

void ColourEdit::setValue(qint32 value)
{
    // The same value changes nothing and emits no signal, so loading a control or picking the
    // colour it already has stays quiet.
    if (value == m_value)
        return;
    m_value = value;
    showSwatch();
    emit valueChanged(value);
}

void ColourEdit::choose()
{
    const QColor chosen = QColorDialog::getColor(paint::boardColor(m_value), this);
    // A cancelled dialog returns an invalid colour, and the value is left unchanged.
    if (chosen.isValid())
        setValue(paint::boardColorValue(chosen));
}

void ColourEdit::showSwatch()
{
    QPixmap swatch(iconSize());
    swatch.fill(paint::boardColor(m_value));
    // The rectangle is shrunk by one pixel so the outline's right and bottom edges fall inside the
    // pixmap.
    QPainter(&swatch).drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    setIcon(QIcon(swatch));
}

} // namespace qlkb::board
