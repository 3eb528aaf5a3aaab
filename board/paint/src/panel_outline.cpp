/*
 * Builds a panel's outline, as rectangle, rounded rectangle or ellipse, as four nested edges:
 * outer, outer bevel, border and inner bevel. Edges are first made as real points in the unturned
 * panel's coordinates. turnPanelPoints then rotates them by an angle in tenths of a degree about
 * the centre into a window sized to the turned bounding box, rounding half to even.
 * buildPanelOutline runs this whole path and keeps both the unturned and turned edges; panelRegion
 * clips with the outer turned edge.
 */
#include "board_paint/panel_outline.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qlkb::paint {

namespace {

using Real = long double;
constexpr Real kPi = std::numbers::pi_v<long double>;

// Example: 900 tenths gives pi/2.
Real radians(int tenths)
{
    return static_cast<Real>(tenths) * kPi / 1800;
}

// The rectangle's four corners, each moved inwards by `inset` from `from`.
QList<QPointF> insetRect(const QList<QPointF> &from, int inset)
{
    // Needs four corners ordered top-left, top-right, bottom-right, bottom-left, as rectEdges
    // builds them.
    const qreal d = inset;
    return {from[0] + QPointF(d, d), from[1] + QPointF(-d, d), from[2] + QPointF(-d, -d),
            from[3] + QPointF(d, -d)};
}

PanelEdges<QPointF> rectEdges(const PanelShape &s)
{
    PanelEdges<QPointF> e;
    e.outer = {QPointF(0, 0), QPointF(s.width, 0), QPointF(s.width, s.height), QPointF(0, s.height)};
    // A bevel set to None takes no width, so the next edge starts where the previous one did.
    e.bevel = s.bevelOuter != PanelBevel::None ? insetRect(e.outer, s.bevelWidth) : e.outer;
    e.border = insetRect(e.bevel, s.borderWidth);
    e.inner = s.bevelInner != PanelBevel::None ? insetRect(e.border, s.bevelWidthInner) : e.border;
    return e;
}

// One edge of the rounded rectangle: the corner centres are shared by all edges, the radius is the
// edge's own. The arcs leave out the ends of each quarter circle, which are the side points.
QList<QPointF> roundRectEdge(Real pw, Real ph, Real bigR, int n, Real r)
{
    QList<QPointF> p;
    p.reserve(4 * n + 8);
    auto add = [&p](Real x, Real y) { p.append(QPointF(static_cast<qreal>(x), static_cast<qreal>(y))); };
    // n interior points split each quarter circle into n + 1 equal steps; n = 2 gives 30 and 60
    // degrees.
    auto t = [n](int l) { return static_cast<Real>(l) * (kPi / 2) / (n + 1); };
    // Points run clockwise from the left end of the top side. Each of the four sides adds two
    // points and each corner adds n, which totals the reserved 4n + 8.
    add(bigR, bigR - r);
    add(pw - bigR, bigR - r);
    for (int l = 1; l <= n; ++l)
        add(pw - bigR + r * std::sin(t(l)), bigR - r * std::cos(t(l)));
    add(pw - bigR + r, bigR);
    add(pw - bigR + r, ph - bigR);
    for (int l = 1; l <= n; ++l)
        add(pw - bigR + r * std::cos(t(l)), ph - bigR + r * std::sin(t(l)));
    add(pw - bigR, ph - bigR + r);
    add(bigR, ph - bigR + r);
    for (int l = 1; l <= n; ++l)
        add(bigR - r * std::sin(t(l)), ph - bigR + r * std::cos(t(l)));
    add(bigR - r, ph - bigR);
    add(bigR - r, bigR);
    for (int l = 1; l <= n; ++l)
        add(bigR - r * std::cos(t(l)), bigR - r * std::sin(t(l)));
    return p;
}

PanelEdges<QPointF> roundRectEdges(const PanelShape &s)
{
    // All three widths make the corner, whether or not the bevels are on.
    const int bigR = s.bevelWidth + s.bevelWidthInner + s.borderWidth;
    // Corner centres sit bigR in from each side, so an edge's inset is bigR minus its radius.
    // Example: bevel 2, border 3, inner bevel 1 give bigR 6, n 3, and radii 6, 4, 1 and 0.
    const int n = bigR / 2;
    const int rOuter = bigR;
    const int rBevel = s.bevelOuter != PanelBevel::None ? rOuter - s.bevelWidth : rOuter;
    const int rBorder = rBevel - s.borderWidth;
    const int rInner = s.bevelInner != PanelBevel::None ? rBorder - s.bevelWidthInner : rBorder;
    const Real pw = s.width, ph = s.height, r = bigR;
    return {roundRectEdge(pw, ph, r, n, rOuter), roundRectEdge(pw, ph, r, n, rBevel),
            roundRectEdge(pw, ph, r, n, rBorder), roundRectEdge(pw, ph, r, n, rInner)};
}

// The shrink comes off the ellipse's width and height, so each side of a band is half its width.
QList<QPointF> ellipseEdge(Real pw, Real ph, int count, Real shrink)
{
    QList<QPointF> p;
    p.reserve(count);
    for (int k = 0; k < count; ++k) {
        const Real a = 2 * kPi * k / count;
        p.append(QPointF(static_cast<qreal>(pw / 2 + std::sin(a) * (pw - shrink) / 2),
                         static_cast<qreal>(ph / 2 - std::cos(a) * (ph - shrink) / 2)));
    }
    return p;
}

PanelEdges<QPointF> ellipseEdges(const PanelShape &s)
{
    // The point count is the mean of width and height, at least 8. Point k sits at angle
    // 2πk/count, clockwise from the top.
    const int count = std::max((s.width + s.height) / 2, 8);
    const int sOuter = 0;
    const int sBevel = s.bevelOuter != PanelBevel::None ? s.bevelWidth : 0;
    const int sBorder = sBevel + s.borderWidth;
    const int sInner = s.bevelInner != PanelBevel::None ? sBorder + s.bevelWidthInner : sBorder;
    const Real pw = s.width, ph = s.height;
    return {ellipseEdge(pw, ph, count, sOuter), ellipseEdge(pw, ph, count, sBevel),
            ellipseEdge(pw, ph, count, sBorder), ellipseEdge(pw, ph, count, sInner)};
}

} // namespace

int normalizedPanelAngle(int tenths)
{
    // Brought near the range first, so that huge values take no long loop.
    tenths %= 3600;
    while (tenths > 1800)
        tenths -= 3600;
    while (tenths <= -1800)
        tenths += 3600;
    return tenths;
}

int roundHalfEven(long double value)
{
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0.
    const long double down = std::floor(value);
    const long double diff = value - down;
    long double result = down;
    if (diff > 0.5L)
        result = down + 1;
    else if (diff == 0.5L)
        result = std::fmod(down, 2.0L) == 0 ? down : down + 1;
    return static_cast<int>(result);
}

std::optional<PanelEdges<QPointF>> unturnedPanelEdges(const PanelShape &shape)
{
    // A non-positive size gives no edges, so buildPanelOutline also returns nothing.
    if (shape.width <= 0 || shape.height <= 0)
        return std::nullopt;
    switch (shape.kind) {
    case PanelKind::RoundRect:
        return roundRectEdges(shape);
    case PanelKind::Ellipse:
        return ellipseEdges(shape);
    case PanelKind::Rect:
        break;
    }
    return rectEdges(shape);
}

QSize turnedPanelSize(int width, int height, int angle)
{
    const Real theta = radians(angle);
    const Real c = std::cos(theta), s = std::sin(theta);
    // Example: 100x50 at 900 gives 50x100, and at 450 each side is 0.7071 * 150 = 106.07, which
    // rounds to 106.
    return {roundHalfEven(std::fabs(c * width) + std::fabs(s * height)),
            roundHalfEven(std::fabs(s * width) + std::fabs(c * height))};
}

PanelResize panelSizeForWindow(QSize window, int width, int height, int angle)
{
    // At 0 and 1800 the panel takes the window size, and at ±900 the same size with width and
    // height swapped; in both cases the flag is true. At other angles the panel keeps its size,
    // and the flag is true only when the window differs from the turned size.
    if (angle == 0 || angle == 1800)
        return {window.width(), window.height(), true};
    if (angle == 900 || angle == -900)
        return {window.height(), window.width(), true};
    return {width, height, window != turnedPanelSize(width, height, angle)};
}

QList<QPoint> turnPanelPoints(const QList<QPointF> &points, int width, int height, int angle, QSize window)
{
    const Real theta = radians(angle);
    const Real c = std::cos(theta), s = std::sin(theta);
    // The shift maps the unturned centre (width/2, height/2) onto the window centre. In y-down
    // coordinates this matrix turns positive angles counter-clockwise on screen: at 900, the point
    // (1, 0) goes to (0, -1).
    const Real shiftX = static_cast<Real>(window.width()) / 2 - (c * width + s * height) / 2;
    const Real shiftY = static_cast<Real>(window.height()) / 2 - (-s * width + c * height) / 2;
    QList<QPoint> turned;
    turned.reserve(points.size());
    for (const QPointF &p : points) {
        const Real x = p.x(), y = p.y();
        turned.append(QPoint(roundHalfEven(c * x + s * y + shiftX), roundHalfEven(-s * x + c * y + shiftY)));
    }
    return turned;
}

std::optional<PanelOutline> buildPanelOutline(const PanelShape &shape)
{
    auto unturned = unturnedPanelEdges(shape);
    if (!unturned)
        return std::nullopt;
    PanelOutline o;
    o.window = turnedPanelSize(shape.width, shape.height, shape.angle);
    o.unturned = std::move(*unturned);
    auto turn = [&](const QList<QPointF> &edge) {
        return turnPanelPoints(edge, shape.width, shape.height, shape.angle, o.window);
    };
    o.edges = {turn(o.unturned.outer), turn(o.unturned.bevel), turn(o.unturned.border),
               turn(o.unturned.inner)};
    return o;
}

QRegion panelRegion(const PanelOutline &outline)
{
    // Only the outer turned edge bounds the region.
    return QRegion(QPolygon(outline.edges.outer), Qt::OddEvenFill);
}

} // namespace qlkb::paint
