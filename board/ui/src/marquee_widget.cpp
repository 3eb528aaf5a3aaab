/*
 * Scrolls one line of text across a translucent widget on a timer. The text is drawn once into
 * m_image, and drawn again when the text, the font or the screen's pixel ratio changes. Each
 * setter calls restart, which puts the image back at its starting edge. restart runs the timer
 * only when the widget is moving, visible and has text. On each tick, advance shifts m_offset by
 * m_step and wraps it, and paintEvent draws the image at that offset, centred vertically.
 */
#include "board_ui/marquee_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace qlkb::board {

MarqueeWidget::MarqueeWidget(QWidget *parent) : QWidget(parent), m_font(designElementFont(u"Marquee"))
{
    setObjectName(QStringLiteral("Marquee"));
    setAttribute(Qt::WA_TranslucentBackground);
    // 100 ms per step until setScrolling sets another delay.
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &MarqueeWidget::advance);
    resize(200, 200);
}

void MarqueeWidget::setText(const QString &text)
{
    m_text = text;
    renderText();
    restart();
}

void MarqueeWidget::setElementFont(const ElementFont &font)
{
    m_font = font;
    renderText();
    restart();
}

void MarqueeWidget::setScrolling(Mode mode, int step, int delayMs)
{
    m_mode = mode;
    // At least 1 px per step, so the text always moves, and at least 10 ms between steps.
    m_step = std::max(1, step);
    m_timer.setInterval(std::max(10, delayMs));
    restart();
}

void MarqueeWidget::renderText()
{
    m_image.set(m_text, m_font, devicePixelRatio());
}

void MarqueeWidget::restart()
{
    const int textWidth = m_image.size().width();
    // For a width of 200 and text 80 wide: RightToLeft starts at 200, just past the right edge,
    // LeftToRight at -80, just past the left edge, and Still sits at 0.
    m_offset = m_mode == Mode::RightToLeft ? width() : m_mode == Mode::LeftToRight ? -textWidth : 0;
    if (m_mode != Mode::Still && isVisible() && !m_text.isEmpty())
        m_timer.start();
    else
        m_timer.stop();
    update();
}

void MarqueeWidget::advance()
{
    const int textWidth = m_image.size().width();
    if (m_mode == Mode::RightToLeft) {
        m_offset -= m_step;
        // Only once the whole image has left on the left does it come back in from the right edge.
        if (m_offset < -textWidth)
            m_offset = width();
    } else if (m_mode == Mode::LeftToRight) {
        m_offset += m_step;
        if (m_offset > width())
            m_offset = -textWidth;
    }
    update();
}

void MarqueeWidget::paintEvent(QPaintEvent *event)
{
    // Moved to a screen of another pixel ratio: drawn again for it.
    if (m_image.pixelRatio() != devicePixelRatio())
        renderText();
    QPainter painter(this);
    // The image is centred vertically, and the clip is kept to the exposed part of the widget.
    m_image.paint(painter, QPoint(m_offset, (height() - m_image.size().height()) / 2),
                  event->rect() & rect());
}

void MarqueeWidget::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}

void MarqueeWidget::showEvent(QShowEvent *)
{
    restart();
}

void MarqueeWidget::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void MarqueeWidget::resizeEvent(QResizeEvent *)
{
    // The RightToLeft starting offset depends on width(), so a resize starts the scroll again.
    restart();
}

} // namespace qlkb::board
