/*
 * Scrolls one pre-rendered image of the text across the widget on a timer. setText and
 * setElementFont re-render the image and restart; setScrolling, show and resize restart from the
 * entry edge. Each tick moves the offset by the step and wraps it, and paintEvent draws the image
 * at that offset, centred vertically. The timer runs only while visible, with text and a moving
 * mode.
 */
#include "marquee_widget.h"

#include "element_text.h"

#include <QPainter>
#include <algorithm>

namespace qlkb::board {

MarqueeWidget::MarqueeWidget(QWidget *parent) : QWidget(parent), m_font(designElementFont(u"Marquee"))
{
    setObjectName(QStringLiteral("Marquee"));
    setAttribute(Qt::WA_TranslucentBackground);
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
    m_step = std::max(1, step);
    m_timer.setInterval(std::max(10, delayMs));
    restart();
}

void MarqueeWidget::renderText()
{
    const QSize size = elementTextSize(m_text, m_font).expandedTo(QSize(1, 1));
    // Sized in device pixels and tagged with the ratio so it draws at the logical size; the 1x1
    // minimum gives an empty text a usable image.
    m_rendered = QImage(size * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    m_rendered.setDevicePixelRatio(devicePixelRatioF());
    m_rendered.fill(Qt::transparent);
    QPainter painter(&m_rendered);
    paintElementText(painter, QRect(QPoint(0, 0), size), m_text, m_font);
}

void MarqueeWidget::restart()
{
    const int textWidth = qRound(m_rendered.width() / m_rendered.devicePixelRatio());
    // RightToLeft starts just past the right edge, LeftToRight just before the left edge, so
    // either enters fully hidden; Still sits at 0.
    m_offset = m_mode == Mode::RightToLeft ? width() : m_mode == Mode::LeftToRight ? -textWidth : 0;
    if (m_mode != Mode::Still && isVisible() && !m_text.isEmpty())
        m_timer.start();
    else
        m_timer.stop();
    update();
}

void MarqueeWidget::advance()
{
    const int textWidth = qRound(m_rendered.width() / m_rendered.devicePixelRatio());
    if (m_mode == Mode::RightToLeft) {
        m_offset -= m_step;
        // Wraps only once the image has fully left: with width 300 and textWidth 500, offset -501
        // jumps back to 300.
        if (m_offset < -textWidth)
            m_offset = width();
    } else if (m_mode == Mode::LeftToRight) {
        m_offset += m_step;
        if (m_offset > width())
            m_offset = -textWidth;
    }
    update();
}

void MarqueeWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal textHeight = m_rendered.height() / m_rendered.devicePixelRatio();
    painter.drawImage(QPointF(m_offset, (height() - textHeight) / 2), m_rendered);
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
    restart();
}

} // namespace qlkb::board
