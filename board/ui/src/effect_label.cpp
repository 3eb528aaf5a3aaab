/*
 * A widget that shows one line of text with the element font's effects and is sized to fit that
 * text. The text is rendered into a cached image, and each paint only copies that image. The cache
 * is dropped when the text or font changes, and rebuilt when the widget's size in device pixels no
 * longer matches the image. Double-clicks are passed on as a signal.
 */
#include "board_ui/effect_label.h"

#include "board_ui/element_text.h"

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
    return elementTextSize(m_text, m_font).expandedTo(QSize(1, 1));
}

void EffectLabel::fitToText()
{
    // Clearing the image makes the next paintEvent render again at the new size.
    m_rendered = QImage();
    resize(sizeHint());
}

void EffectLabel::paintEvent(QPaintEvent *)
{
    // The effects (blur, noise, shadow) are costly: the text is drawn once and then only copied.
    const qreal ratio = devicePixelRatioF();
    if (m_rendered.isNull() || m_rendered.size() != size() * ratio) {
        m_rendered = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_rendered.setDevicePixelRatio(ratio);
        m_rendered.fill(Qt::transparent);
        QPainter text(&m_rendered);
        paintElementText(text, rect(), m_text, m_font);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_rendered);
}

void EffectLabel::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}

} // namespace qlkb::board
