/*
 * Draws a semi-transparent panel shape over whatever its ancestors paint beneath it. Shape
 * settings in m_shape rebuild the outline, which sets the widget's size and mask. Look settings in
 * m_look only schedule a repaint. The m_refresh helper is given a capture callback
 * (captureBackground) and a repaint callback. paintEvent combines shape, outline, look and the
 * captured background through paint::paintPanel. Paints, moves and resizes post new refresh
 * requests, because each can change what lies beneath. applyTotalsPanelSettings presets a panel
 * through the ordinary setters.
 */
#include "board_ui/semi_panel.h"

#include "board_paint/color.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace qlkb::board::screens {

SemiPanel::SemiPanel(QWidget *parent)
    : QWidget(parent), m_refresh([this] { return captureBackground(); }, [this] { update(); })
{
    // The panel paints its whole window itself: no erase before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_shape.width = 185;
    m_shape.height = 41;
    m_look.color1 = static_cast<std::int32_t>(0xFF00000Fu);
    m_look.semiPercent = 45;
    QFont panelFont = font();
    panelFont.setFamily(QStringLiteral("Times New Roman"));
    setFont(panelFont);
    // The outline is built before the refresh helper starts, so the widget already has its size
    // when the first capture runs; captureBackground returns a null image while width or height is
    // zero.
    buildOutline();
    m_refresh.start();
}

SemiPanel::~SemiPanel()
{
    // The helper's callbacks use this, so it is stopped while the widget is still whole.
    m_refresh.stop();
}

void SemiPanel::buildOutline()
{
    auto outline = paint::buildPanelOutline(m_shape);
    // If no outline can be built from the current shape, the previous outline, size and mask stay
    // as they were.
    if (!outline)
        return;
    m_outline = std::move(outline);
    // The widget's size follows the outline's window, so a rotation or a larger panel grows the
    // widget; the mask limits painting and clicks to the panel's region.
    resize(m_outline->window);
    setMask(paint::panelRegion(*m_outline));
}

template <typename T> void SemiPanel::setLook(T &field, T value)
{
    // Generic look setter: it repaints only when the value differs by ==, so a caption is compared
    // by its text.
    if (field == value)
        return;
    field = value;
    update();
}

void SemiPanel::setAngle(int angle)
{
    angle = paint::normalizedPanelAngle(angle);
    if (angle == m_shape.angle)
        return;
    // A fixed caption turns with the panel by the same step. For example, going from angle 30 to
    // 90 moves a caption angle of 10 to 70.
    if (m_look.captionFixed)
        m_look.captionAngle += angle - m_shape.angle;
    m_shape.angle = angle;
    buildOutline();
    update();
}

void SemiPanel::setPanelWidth(int width)
{
    // Widths above kMaxPanelSide are capped; negative widths are ignored rather than clamped to
    // zero.
    width = std::min(width, kMaxPanelSide);
    if (width < 0 || width == m_shape.width)
        return;
    m_shape.width = width;
    buildOutline();
    update();
}

void SemiPanel::setPanelHeight(int height)
{
    height = std::min(height, kMaxPanelSide);
    if (height < 0 || height == m_shape.height)
        return;
    m_shape.height = height;
    buildOutline();
    update();
}

void SemiPanel::setPanelKind(paint::PanelKind kind)
{
    if (kind == m_shape.kind)
        return;
    m_shape.kind = kind;
    buildOutline();
    update();
}

void SemiPanel::setBevelInner(paint::PanelBevel bevel)
{
    if (bevel == m_shape.bevelInner)
        return;
    m_shape.bevelInner = bevel;
    buildOutline();
    update();
}

void SemiPanel::setBevelOuter(paint::PanelBevel bevel)
{
    if (bevel == m_shape.bevelOuter)
        return;
    m_shape.bevelOuter = bevel;
    buildOutline();
    update();
}

void SemiPanel::setBevelWidth(int width)
{
    // The outer bevel keeps at least 1 pixel, while the inner bevel and the border may be 0.
    width = std::clamp(width, 1, kMaxPanelBand);
    if (width == m_shape.bevelWidth)
        return;
    m_shape.bevelWidth = width;
    buildOutline();
    update();
}

void SemiPanel::setBevelWidthInner(int width)
{
    width = std::clamp(width, 0, kMaxPanelBand);
    if (width == m_shape.bevelWidthInner)
        return;
    m_shape.bevelWidthInner = width;
    buildOutline();
    update();
}

void SemiPanel::setBorderWidth(int width)
{
    width = std::clamp(width, 0, kMaxPanelBand);
    if (width == m_shape.borderWidth)
        return;
    m_shape.borderWidth = width;
    buildOutline();
    update();
}

void SemiPanel::setSemiPercent(int percent)
{
    // Out-of-range percentages are ignored, not clamped: 80 is taken, while 120 leaves the old
    // value.
    if (percent < 0 || percent > 100)
        return;
    setLook(m_look.semiPercent, percent);
}

void SemiPanel::setColor(std::int64_t color)
{
    setLook(m_look.color, color);
}

void SemiPanel::setColor1(std::int64_t color)
{
    setLook(m_look.color1, color);
}

void SemiPanel::setGradientAngle(int angle)
{
    setLook(m_look.gradientAngle, paint::normalizedPanelAngle(angle));
}

void SemiPanel::setSkin(const QImage &picture)
{
    // Skins are not compared, so every call repaints.
    m_look.skin = paint::makePanelSkin(picture);
    update();
}

void SemiPanel::setSkinMode(paint::PanelSkinMode mode)
{
    setLook(m_look.skinMode, mode);
}

void SemiPanel::setCaption(const QString &caption)
{
    setLook(m_look.caption, caption);
}

void SemiPanel::setFontColor(std::int64_t color)
{
    setLook(m_look.fontColor, color);
}

void SemiPanel::setCaptionFixed(bool fixed)
{
    setLook(m_look.captionFixed, fixed);
}

void SemiPanel::setCaptionAngle(int angle)
{
    setLook(m_look.captionAngle, paint::normalizedPanelAngle(angle));
}

void SemiPanel::setCaptionHAlign(paint::PanelCaptionHAlign align)
{
    setLook(m_look.captionHAlign, align);
}

void SemiPanel::setCaptionVAlign(paint::PanelCaptionVAlign align)
{
    setLook(m_look.captionVAlign, align);
}

void SemiPanel::setCaptionLeft(int left)
{
    setLook(m_look.captionLeft, left);
}

void SemiPanel::setCaptionTop(int top)
{
    setLook(m_look.captionTop, top);
}

void SemiPanel::setCaption3d(paint::PanelCaption3d kind)
{
    setLook(m_look.caption3d, kind);
}

void SemiPanel::setCaptionTransparent(bool transparent)
{
    setLook(m_look.captionTransparent, transparent);
}

QImage SemiPanel::captureBackground() const
{
    QWidget *parent = parentWidget();
    if (!parent || width() <= 0 || height() <= 0)
        return {};
    QImage capture(size(), paint::kPanelImageFormat);
    // The parent's background colour is the base, for any part that no ancestor paints.
    capture.fill(parent->palette().color(parent->backgroundRole()));
    // Every ancestor from the window down to the parent paints itself, without its children, into
    // the capture under the panel. No events are processed meanwhile.
    QList<QWidget *> ancestors;
    // The loop walks up to the window; prepending puts the window first, so outer widgets are
    // painted before inner ones.
    for (QWidget *w = parent; w; w = w->isWindow() ? nullptr : w->parentWidget())
        ancestors.prepend(w);
    QPainter painter(&capture);
    for (QWidget *ancestor : ancestors) {
        // This is the panel's origin in the ancestor's coordinates. For example, a panel at
        // (20,30) in a parent that sits at (100,0) in the window gives (120,30) for the window.
        // That area is rendered at (0,0) of the capture.
        const QPoint at = mapTo(ancestor, QPoint(0, 0));
        // Only a window or a widget that fills its background has one of its own to draw.
        const QWidget::RenderFlags flags = ancestor->isWindow() || ancestor->autoFillBackground()
                                               ? QWidget::DrawWindowBackground
                                               : QWidget::RenderFlags();
        // The flags never include DrawChildren, so neither the panel itself nor its siblings end
        // up in the capture.
        ancestor->render(&painter, QPoint(0, 0), QRegion(QRect(at, size())), flags);
    }
    return capture;
}

void SemiPanel::paintEvent(QPaintEvent *)
{
    const PanelRefresh::Hold hold(m_refresh);
    if (!m_outline)
        return;
    // Font and enabled state are read at paint time, which is why changeEvent only needs to call
    // update.
    m_look.font = font();
    m_look.enabled = isEnabled();
    const QImage image = paint::paintPanel(m_shape, *m_outline, m_look, m_refresh.background());
    // With WA_OpaquePaintEvent nothing is erased, so a null image leaves the previous pixels on
    // screen.
    if (!image.isNull()) {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), image);
    }
    // What lies beneath may have changed with whatever made this paint necessary.
    m_refresh.post();
}

void SemiPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_refresh.post();
    // The new window size is mapped back to a panel width and height at the current angle. The
    // outline is rebuilt only when the result asks for it, and both sides are clamped to
    // 0..kMaxPanelSide.
    const paint::PanelResize next =
        paint::panelSizeForWindow(event->size(), m_shape.width, m_shape.height, m_shape.angle);
    m_shape.width = std::clamp(next.width, 0, kMaxPanelSide);
    m_shape.height = std::clamp(next.height, 0, kMaxPanelSide);
    if (next.rebuild)
        buildOutline();
}

void SemiPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    m_refresh.post();
}

void SemiPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange)
        update();
}

// Every setter below rebuilds or repaints only when its value changes. The panel size is set last,
// and the width is capped at kMaxPanelSide.
void applyTotalsPanelSettings(SemiPanel &panel)
{
    panel.setBevelInner(paint::PanelBevel::None);
    panel.setBevelOuter(paint::PanelBevel::None);
    panel.setBevelWidth(1);
    panel.setBorderWidth(0);
    panel.setBevelWidthInner(0);
    panel.setColor(paint::kSystemColorButtonShadow);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(11);
    panel.setFont(font);
    panel.setFontColor(paint::kSystemColorWindowText);
    panel.setSemiPercent(80);
    panel.setPanelWidth(1240);
    panel.setPanelHeight(424);
}

} // namespace qlkb::board::screens
