/*
 * A transparent widget that paints one text in its element font and effect, resizing itself to
 * that text whenever the text or font changes. Its font starts as the design font for its object
 * name, and a double-click just emits doubleClicked.
 */
#include "effect_label.h"

#include "element_text.h"

#include <QPainter>

namespace qlkb::board {

EffectLabel::EffectLabel(const QString &name, QWidget *parent)
    : QWidget(parent), m_font(designElementFont(name))
{
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
    fitToText();
}

void EffectLabel::setText(const QString &text)
{
    // The same text again causes no resize and no repaint.
    if (text == m_text)
        return;
    m_text = text;
    fitToText();
    update();
}

void EffectLabel::setElementFont(const ElementFont &font)
{
    m_font = font;
    fitToText();
    update();
}

QSize EffectLabel::sizeHint() const
{
    // Never smaller than 1x1, so an empty text still gives a non-empty widget.
    return elementTextSize(m_text, m_font).expandedTo(QSize(1, 1));
}

void EffectLabel::fitToText()
{
    resize(sizeHint());
}

void EffectLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintElementText(painter, rect(), m_text, m_font);
}

void EffectLabel::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}

} // namespace qlkb::board
