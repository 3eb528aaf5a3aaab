#pragma once
// Outline of the semi-transparent panel: a rectangle, a rounded rectangle or an ellipse, framed by an
// outer bevel, a border band and an inner bevel, turned about its centre by an angle in tenths of a
// degree. Four nested edges are built unturned in panel coordinates, then turned into the window,
// which is the bounding box of the turned panel. Every edge has the same number of points and point k
// of each edge lies at the same place along the outline, clockwise on screen, so that points k and k+1
// of two neighbouring edges bound one piece of the band between them.
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRegion>
#include <QSize>

#include <optional>

namespace qlkb::paint {

enum class PanelKind { Rect = 0, RoundRect = 1, Ellipse = 2 };

// The cut of a bevel. Only Raised is drawn raised; every other cut that draws a band is drawn lowered.
enum class PanelBevel { None = 0, Lowered = 1, Raised = 2, Space = 3 };

struct PanelShape
{
    PanelKind kind = PanelKind::Rect;
    int width = 185; // before turning
    int height = 41;
    int angle = 0; // tenths of a degree, counter-clockwise on screen
    PanelBevel bevelOuter = PanelBevel::Raised;
    PanelBevel bevelInner = PanelBevel::None;
    int bevelWidth = 1;      // outer bevel
    int bevelWidthInner = 0; // inner bevel
    int borderWidth = 0;     // band between the two bevels
};

// The four edges from the outline inwards: outer (the panel's outline), bevel (inner side of the outer
// bevel), border (inner side of the border band) and inner (outline of the face).
template <typename Point> struct PanelEdges
{
    QList<Point> outer;
    QList<Point> bevel;
    QList<Point> border;
    QList<Point> inner;
};

struct PanelOutline
{
    QSize window;                 // bounding box of the turned panel
    PanelEdges<QPoint> edges;     // turned, in window coordinates
    PanelEdges<QPointF> unturned; // in panel coordinates, origin at the panel's top-left corner
};

// Brings an angle in tenths of a degree into -1799..1800.
int normalizedPanelAngle(int tenths);

// Rounds to the nearest integer, a half going to the even neighbour.
int roundHalfEven(long double value);

// The unturned edges; nothing when the width or the height is not positive.
std::optional<PanelEdges<QPointF>> unturnedPanelEdges(const PanelShape &shape);

// Size of the window that holds the panel turned by its angle.
QSize turnedPanelSize(int width, int height, int angle);

// What a new window size means for the panel. At the axis angles the window is the panel (crosswise at
// 900 and -900) and the outline is built again. At any other angle the panel keeps its size, and the
// outline is built again, which gives the window its size back, only when the window differs from it.
struct PanelResize
{
    int width;
    int height;
    bool rebuild;
};
PanelResize panelSizeForWindow(QSize window, int width, int height, int angle);

// Turns panel points about the panel's centre and puts that centre on the centre of `window`.
QList<QPoint> turnPanelPoints(const QList<QPointF> &points, int width, int height, int angle, QSize window);

// The whole outline; nothing when the width or the height is not positive (the previous outline then
// stays in force).
std::optional<PanelOutline> buildPanelOutline(const PanelShape &shape);

// The area inside the outer edge, even-odd filled: where the panel is visible and takes the mouse.
QRegion panelRegion(const PanelOutline &outline);

} // namespace qlkb::paint
