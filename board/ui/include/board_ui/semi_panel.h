#pragma once

#include "board_ui/panel_refresh.h"

#include "board_paint/panel_outline.h"
#include "board_paint/panel_painting.h"

#include <QWidget>

#include <cstdint>
#include <optional>

namespace qlkb::board::screens {

// Largest panel side and largest bevel or border band the setters accept: beyond them the outline's
// point arrays and the images would only grow without showing more.
inline constexpr int kMaxPanelSide = 4096;
inline constexpr int kMaxPanelBand = 1024;

// A container that looks translucent: it keeps a capture of what its parent paints beneath it and
// shows its own face (colour, gradient or skin, bevels, border, caption) blended over that capture at
// its share. Rectangular, rounded or round, turned by an angle; the window is the turned panel's
// bounding box, cut to its outline. The capture is refreshed every two seconds and after every move,
// resize and paint; the panel repaints only when the capture changed. Children draw on top. GUI thread.
class SemiPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SemiPanel(QWidget *parent = nullptr);
    ~SemiPanel() override;

    // Angles are in tenths of a degree, counter-clockwise, kept within -1799..1800. Colours are stored
    // colour values (paint/color.h). Setters ignore unchanged values.
    int angle() const { return m_shape.angle; }
    // With a fixed caption the caption turns along by the difference.
    void setAngle(int angle);
    int panelWidth() const { return m_shape.width; }
    int panelHeight() const { return m_shape.height; }
    // Negative values are ignored, larger ones than kMaxPanelSide taken as kMaxPanelSide. A side of 0
    // is kept but leaves the previous outline in force.
    void setPanelWidth(int width);
    void setPanelHeight(int height);
    void setPanelKind(paint::PanelKind kind);

    paint::PanelBevel bevelInner() const { return m_shape.bevelInner; }
    paint::PanelBevel bevelOuter() const { return m_shape.bevelOuter; }
    void setBevelInner(paint::PanelBevel bevel);
    void setBevelOuter(paint::PanelBevel bevel);
    // Band widths are taken within 1..kMaxPanelBand (outer bevel) and 0..kMaxPanelBand (the others).
    int bevelWidth() const { return m_shape.bevelWidth; }
    void setBevelWidth(int width);
    int bevelWidthInner() const { return m_shape.bevelWidthInner; }
    void setBevelWidthInner(int width);
    int borderWidth() const { return m_shape.borderWidth; }
    void setBorderWidth(int width);

    // Share of the background, 0..100; other values are ignored.
    int semiPercent() const { return m_look.semiPercent; }
    void setSemiPercent(int percent);
    std::int64_t color() const { return m_look.color; }
    void setColor(std::int64_t color);
    // End of the gradient; the start is color().
    std::int64_t color1() const { return m_look.color1; }
    void setColor1(std::int64_t color);
    int gradientAngle() const { return m_look.gradientAngle; }
    void setGradientAngle(int angle);

    // A null picture or one of height 0 empties the skin.
    const QImage &skin() const { return m_look.skin.picture; }
    void setSkin(const QImage &picture);
    paint::PanelSkinMode skinMode() const { return m_look.skinMode; }
    void setSkinMode(paint::PanelSkinMode mode);

    QString caption() const { return m_look.caption; }
    void setCaption(const QString &caption);
    std::int64_t fontColor() const { return m_look.fontColor; }
    void setFontColor(std::int64_t color);
    bool captionFixed() const { return m_look.captionFixed; }
    void setCaptionFixed(bool fixed);
    // Set directly the caption angle is normalised; turning the panel may carry it beyond the range.
    int captionAngle() const { return m_look.captionAngle; }
    void setCaptionAngle(int angle);
    paint::PanelCaptionHAlign captionHAlign() const { return m_look.captionHAlign; }
    void setCaptionHAlign(paint::PanelCaptionHAlign align);
    paint::PanelCaptionVAlign captionVAlign() const { return m_look.captionVAlign; }
    void setCaptionVAlign(paint::PanelCaptionVAlign align);
    int captionLeft() const { return m_look.captionLeft; }
    void setCaptionLeft(int left);
    int captionTop() const { return m_look.captionTop; }
    void setCaptionTop(int top);
    paint::PanelCaption3d caption3d() const { return m_look.caption3d; }
    void setCaption3d(paint::PanelCaption3d kind);
    bool captionTransparent() const { return m_look.captionTransparent; }
    void setCaptionTransparent(bool transparent);

    // The refresh of the background capture, running from construction until destruction.
    PanelRefresh &backgroundRefresh() { return m_refresh; }
    // What the parent painted beneath the panel at the last refresh.
    QImage captureBackground() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildOutline();
    template <typename T> void setLook(T &field, T value);

    paint::PanelShape m_shape;
    paint::PanelLook m_look;
    std::optional<paint::PanelOutline> m_outline;
    PanelRefresh m_refresh;
};

// The board's panel under the totals screen: 80 % background over a gradient from the button-shadow
// colour at the top to the button-face colour at the bottom, no bevels, no caption.
void applyTotalsPanelSettings(SemiPanel &panel);

} // namespace qlkb::board::screens
