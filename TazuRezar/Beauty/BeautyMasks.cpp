// Region masks of one face, and the protection and coverage masks of the skin stages.

#include "Beauty/Beauty.h"
#include "Beauty/BeautyLinear.h"
#include "Beauty/BeautyMaskCanvas.h"

#include <QPainterPath>
#include <QPen>

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>

namespace BeautyEngine {

using detail::MaskCanvas;

namespace {

// The blur of one region: `factor` is a fraction of the face width, `minimum` the least standard
// deviation, both resolved to picture pixels in maskBlurRadius.
struct BlurEntry {
    double factor, minimum;
};

// Indexed by the numeric value of Region, so the rows must follow the order of the enumerators, as
// the names in regionName do. A row left out would not fail to compile: the last entries would
// become zeros, which means no blur.
constexpr std::array<BlurEntry, regionCount> blurTable{{
    {0.1, 1.0},    {0.005, 0.6}, {0.032, 0.6}, {0.004, 0.6}, {0.004, 0.6}, {0.012, 0.6},
    {0.014, 0.6},  {0.002, 0.35}, {0.005, 0.6}, {0.045, 0.6}, {0.042, 0.6}, {0.018, 0.6},
    {0.003, 0.35}, {0.004, 0.35}, {0.036, 0.6}, {0.02, 0.6},  {0.008, 0.6}, {0.006, 0.5},
}};

// All four are fractions of the face width F: how far the lid line is raised, how thick it is, and
// how far the wing at the outer corner runs outwards and upwards.
struct LashEntry {
    double lift, width, tail, rise;
};

// Indexed by the value of the lash style, clamped to 0…3 in drawRegion. The first row has no wing,
// and the drawing code skips the wing for the natural style.
constexpr std::array<LashEntry, 4> lashTable{{
    {0.01, 0.024, 0, 0}, {0.014, 0.02, 0.03, 0.012}, {0.013, 0.036, 0.012, 0.004}, {0.012, 0.022, 0.038, 0.02}}};

// These regions are drawn on a bitmap of up to 3200 pixels on the longer side instead of 1600 (see
// maskWorkingSize).
bool isFine(Region r)
{
    return r == Region::eyeliner || r == Region::lashes || r == Region::eyelidCrease || r == Region::iris;
}

double dot(QPointF a, QPointF b)
{
    return a.x() * b.x() + a.y() * b.y();
}

double length(QPointF p)
{
    return std::sqrt(dot(p, p));
}

// A closed polygon path filled by the non-zero winding rule.
QPainterPath closedPath(const QPolygonF &poly)
{
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    return path;
}

// The values of one face in working pixels (y up).
struct Geometry {
    // Size of the working bitmap and, as F, the width of the face in it. Nearly every distance in
    // drawRegion is a multiple of F, so the shapes scale with the face.
    double W, H, F;
    // Eye centres, the unit vector `a` along the eye line, the vector `n` at right angles to it
    // pointing up the face, and the midpoint `m` of the eyes. Shapes are placed by steps along a
    // and n, which makes them follow a tilted head.
    QPointF eL, eR, a, n, m;
    double theta;
    // Pointers into the BeautyFace, not copies: the face has to outlive this object.
    QList<const QList<QPointF> *> eyes, brows;

    // Points of a face are fractions of the picture with y up; this gives working pixels, still y
    // up.
    QPointF px(QPointF p) const { return QPointF(p.x() * W, p.y() * H); }
};

Geometry geometry(const BeautyFace &face, QSize working)
{
    Geometry g;
    g.W = working.width();
    g.H = working.height();
    g.F = face.bounds.width() * g.W;
    g.eL = g.px(center(face.leftEye));
    g.eR = g.px(center(face.rightEye));
    const QPointF d = g.eR - g.eL;
    // The floor of 1 avoids a division by zero when the eye centres coincide. Then a and n are
    // both zero and theta is 0, so offsets along them vanish.
    g.a = d / std::max(length(d), 1.0);
    // Whichever eye comes first, `a` has to point to the right, or n would point down the face and
    // every "above" would become "below". With d = (-300, 40), a is (-0.99, 0.13), turned to
    // (0.99, -0.13), and n becomes (0.13, 0.99).
    if (g.a.x() < 0)
        g.a = -g.a;
    g.n = QPointF(-g.a.y(), g.a.x());
    g.theta = std::atan2(g.a.y(), g.a.x());
    g.m = (g.eL + g.eR) / 2;
    // Eyes with fewer than three points and brows with fewer than two are left out here, so the
    // loops over g.eyes and g.brows need no size check of their own.
    for (const auto *eye : {&face.leftEye, &face.rightEye})
        if (eye->size() >= 3)
            g.eyes.append(eye);
    for (const auto *brow : {&face.leftBrow, &face.rightBrow})
        if (brow->size() >= 2)
            g.brows.append(brow);
    return g;
}

// Centre of a group of points and its half-sizes along the eye line and at right angles to it, in
// working pixels.
struct Extents {
    QPointF c;
    double along, across;
};

// The drawing functions of one region. A drawer given `reach` paints nothing: it gathers there
// the bounds (device pixels) of every shape it would paint or clip to.
class Drawer {
public:
    // Keeps references to the painter and the geometry, so both must outlive the drawer. With
    // `reach` set the painter still matters: its transform places the measured shapes.
    Drawer(QPainter &painter, const Geometry &g, detail::MaskShapes *reach = nullptr) : p(painter), g(g), reach(reach) {}

    void fill(const QPainterPath &path, bool white)
    {
        if (reach)
            return measure(path, 0, white);
        p.fillPath(path, white ? Qt::white : Qt::black);
    }

    // A stroke reaches half its width to either side of the path, which is what the measuring pass
    // adds.
    void strokeAlong(const QPainterPath &path, double width, bool white, Qt::PenCapStyle cap)
    {
        if (reach)
            return measure(path, width / 2, white);
        p.strokePath(path, QPen(white ? Qt::white : Qt::black, width, Qt::SolidLine, cap, Qt::RoundJoin));
    }

    // The rectangle is in the painter's current, possibly turned, coordinates, so measuring sends
    // it through the same path mapping as other shapes. Black shapes widen the area that is made,
    // not the area searched for white.
    void blackRect(const QRectF &rect)
    {
        if (reach) {
            QPainterPath path;
            path.addRect(rect);
            return measure(path, 0, false);
        }
        p.fillRect(rect, Qt::black);
    }

    // Intersects with any clip already set, so clips can only narrow until the painter is
    // restored. Measured as not white, since a clip paints nothing itself.
    void clip(const QPainterPath &path)
    {
        if (reach)
            return measure(path, 0, false);
        p.setClipPath(path, Qt::IntersectClip);
    }

    QPolygonF mapped(const QList<QPointF> &points) const
    {
        QPolygonF poly;
        for (const QPointF &pt : points)
            poly << g.px(pt);
        return poly;
    }

    // Grows the polygon by stroking its outline at twice `expand`: half of the stroke falls
    // inside, so an expand of 3 adds 3 pixels all round. Fewer than three points draw nothing.
    void polygonPx(const QPolygonF &poly, bool white, double expand)
    {
        if (poly.size() < 3)
            return;
        const QPainterPath path = closedPath(poly);
        fill(path, white);
        if (expand > 0)
            strokeAlong(path, 2 * expand, white, Qt::RoundCap);
    }

    void polygon(const QList<QPointF> &points, bool white, double expand = 0) { polygonPx(mapped(points), white, expand); }

    // Lines are at least one working pixel wide, so thin ones on small faces don't fade away. The
    // floor is applied before strokeAlong, so the measured and the painted width agree.
    void stroke(const QPolygonF &points, double width, bool white, Qt::PenCapStyle cap)
    {
        if (points.size() < 2)
            return;
        QPainterPath path;
        path.addPolygon(points);
        strokeAlong(path, std::max(width, 1.0), white, cap);
    }

    void band(const QList<QPointF> &points, double width, bool white, Qt::PenCapStyle cap)
    {
        stroke(mapped(points), width, white, cap);
    }

    // `c` and the half-sizes are in working pixels. The test is written so that NaN sizes are
    // refused as well as zero and negative ones.
    void ellipse(QPointF c, double along, double across, bool white)
    {
        if (!(along > 0 && across > 0))
            return;
        p.save();
        // Moving first and turning second makes the ellipse turn about its own centre, with its
        // long side of `along` on the eye line.
        p.translate(c);
        p.rotate(g.theta * 180.0 / M_PI);
        QPainterPath path;
        path.addEllipse(QRectF(-along, -across, 2 * along, 2 * across));
        fill(path, white);
        p.restore();
    }

    // The centre is the mean of the points, and each half-size is the distance to the farthest
    // point on either side of it. An empty list gives a centre at the origin, so callers check the
    // number of points first.
    Extents extents(const QList<QPointF> &points) const
    {
        Extents e{QPointF(), 0, 0};
        if (points.isEmpty()) {
            e.along = 0.02 * g.F;
            e.across = 0.008 * g.F;
            return e;
        }
        const QPolygonF poly = mapped(points);
        for (const QPointF &pt : poly)
            e.c += pt;
        e.c /= poly.size();
        for (const QPointF &pt : poly) {
            e.along = std::max(e.along, std::abs(dot(pt - e.c, g.a)));
            e.across = std::max(e.across, std::abs(dot(pt - e.c, g.n)));
        }
        // The floors keep a nearly closed eye from giving a flat shape: at F = 500 the half-sizes
        // are at least 10 and 4 pixels.
        e.along = std::max(e.along, 0.02 * g.F);
        e.across = std::max(e.across, 0.008 * g.F);
        return e;
    }

    // The upper lid of one eye (fractions).
    QList<QPointF> upperArc(const QList<QPointF> &eye) const
    {
        if (eye.isEmpty())
            return {};
        // The two corners of the eye are the points lying farthest left and farthest right along
        // the eye line; on a tie the first one counts.
        qsizetype lo = 0, hi = 0;
        for (qsizetype i = 0; i < eye.size(); ++i) {
            const double v = dot(g.px(eye[i]), g.a);
            if (v < dot(g.px(eye[lo]), g.a))
                lo = i;
            if (v > dot(g.px(eye[hi]), g.a))
                hi = i;
        }
        // Walks round the closed outline from the left corner to the right one, in either
        // direction. Adding the size before the modulo keeps the index from going negative: from 0
        // with step -1 and six points it goes to 5. If both corners are the same point, the result
        // is that single point, which stroke() ignores.
        auto arc = [&](int step) {
            QList<QPointF> out;
            qsizetype i = lo;
            out.append(eye[i]);
            while (i != hi) {
                i = (i + step + eye.size()) % eye.size();
                out.append(eye[i]);
            }
            return out;
        };
        const QList<QPointF> plus = arc(1), minus = arc(-1);
        auto mean = [&](const QList<QPointF> &chain) {
            double s = 0;
            for (const QPointF &pt : chain)
                s += dot(g.px(pt), g.n);
            return s / chain.size();
        };
        // The chain lying higher along n is the upper lid, so the result doesn't depend on whether
        // the points run clockwise or not. It runs from left to right along the eye line.
        return mean(minus) < mean(plus) ? plus : minus;
    }

    // With fewer than three points no clip is set and what follows is drawn unclipped.
    void clipTo(const QList<QPointF> &outlinePoints)
    {
        const QPolygonF poly = mapped(outlinePoints);
        if (poly.size() < 3)
            return;
        clip(closedPath(poly));
    }

    // Both cuts paint black over what is there, so they have to come after the white shapes of the
    // region. Here `width` is the whole width of the band, while cutEyes takes the growth on each
    // side.
    void cutBrows(double width)
    {
        for (const auto *brow : g.brows)
            band(*brow, width, false, Qt::RoundCap);
    }

    void cutEyes(double expand)
    {
        for (const auto *eye : g.eyes)
            polygon(*eye, false, expand);
    }

    QPainter &p;
    const Geometry &g;

private:
    // The device pixels a shape `around` pixels around `path` can touch, with a pixel to spare
    // for the smoothed edges.
    void measure(const QPainterPath &path, double around, bool white)
    {
        // The control points enclose the curve, so this box can be larger than the shape but not
        // smaller. The transforms used here flip, turn and shift without scaling, so `around` can
        // be added in device pixels as it is.
        const QRectF box = p.worldTransform().map(path).controlPointRect();
        const double r = around + 1;
        const QRectF grown = box.adjusted(-r, -r, r, r);
        // The first shape replaces the empty rectangle instead of being united with it. Grown
        // boxes are at least two pixels across, so the test for empty holds just for the first.
        auto add = [&](QRectF &into) { into = into.isEmpty() ? grown : into.united(grown); };
        add(reach->all);
        if (white)
            add(reach->white);
    }

    detail::MaskShapes *reach;
};

// Run twice for each mask, first measuring and then painting, and both runs must issue the same
// shapes: anything drawn beyond the measured bounds could be cut off or missed by the search.
// Nothing here may depend on what the bitmap holds. Later shapes cover earlier ones, so white
// comes first and black cuts follow.
void drawRegion(Drawer &d, const BeautyFace &face, Region region, QSize size, BeautyLashStyle lashStyle)
{
    const Geometry &g = d.g;
    const double F = g.F;
    auto clip = [&] { d.clipTo(outline(face, size)); };
    switch (region) {
    case Region::skin:
        d.polygon(outline(face, size), true);
        break;
    case Region::lips:
    case Region::lipCore: // the same shape; the core's fading comes from the finishing step
        d.polygon(face.outerLips, true);
        // An open mouth is cut out of the lips, slightly enlarged; a closed one leaves the lips as
        // one filled shape.
        if (face.mouthOpen())
            d.polygon(face.innerLips, false, 0.004 * F);
        break;
    case Region::cheeks:
        d.polygon(outline(face, size), true);
        for (const auto *list : {&face.leftEye, &face.rightEye, &face.leftBrow, &face.rightBrow})
            d.polygon(*list, false, 0.035 * F);
        d.polygon(face.outerLips, false, 0.016 * F);
        break;
    case Region::eyes:
        for (const auto *eye : g.eyes)
            d.polygon(*eye, true, 0.004 * F);
        break;
    case Region::teeth: {
        // Nothing is drawn for a closed mouth, which gives an empty mask part.
        if (!face.mouthOpen())
            break;
        const QPolygonF inner = d.mapped(face.innerLips);
        QPointF c;
        for (const QPointF &pt : inner)
            c += pt;
        c /= inner.size();
        QPolygonF stretched;
        // Widens the inner lips 1.6 times along the eye line about their centre and keeps their
        // height: a point 10 right and 4 up moves to 16 right and 4 up. The clip to the outer lips
        // below stops the widened shape from spilling past the mouth.
        for (const QPointF &pt : inner)
            stretched << c + 1.6 * dot(pt - c, g.a) * g.a + dot(pt - c, g.n) * g.n;
        d.p.save();
        if (face.outerLips.size() >= 3) {
            d.clip(closedPath(d.mapped(face.outerLips)));
        }
        d.polygonPx(stretched, true, 0);
        d.p.restore();
        break;
    }
    case Region::underEye:
        clip();
        for (const auto *eye : g.eyes) {
            const Extents e = d.extents(*eye);
            // The centre lies as far below the eye as the ellipse is half high, so its top edge
            // just touches the eye's centre. With across = 10 it runs from the centre down to 27
            // pixels below. The eye itself is cut out afterwards.
            d.ellipse(e.c - 1.35 * e.across * g.n, 0.95 * e.along, 1.35 * e.across, true);
        }
        d.cutEyes(0.006 * F);
        break;
    case Region::eyelid:
        clip();
        for (const auto *eye : g.eyes) {
            const Extents e = d.extents(*eye);
            // With across = 10 this covers from 6.5 pixels below the eye's centre to 31.5 above
            // it, before the eye and brow are cut out.
            d.ellipse(e.c + 1.25 * e.across * g.n, 1.05 * e.along, 1.9 * e.across, true);
        }
        d.cutEyes(0.004 * F);
        d.cutBrows(0.035 * F);
        break;
    case Region::eyeliner:
        clip();
        for (const auto *eye : g.eyes) {
            // The band is centred on the lid line and the eye is then blacked out, so roughly the
            // outer half remains: at F = 500 about 3 of 6 pixels.
            d.band(d.upperArc(*eye), std::max(0.012 * F, 1.5), true, Qt::RoundCap);
            d.polygon(*eye, false, 0);
        }
        break;
    case Region::brows:
        clip();
        for (const auto *brow : g.brows) {
            QList<QPointF> line = *brow;
            // With five points or more the band leaves out both end points and stops flat, so the
            // tips of the brow come from the filled polygon alone and stay narrow.
            if (line.size() >= 5)
                line = line.mid(1, line.size() - 2);
            d.band(line, 0.026 * F, true, Qt::FlatCap);
            d.polygon(*brow, true, 0);
        }
        break;
    case Region::contourShade: {
        const QList<QPointF> out = outline(face, size);
        d.polygon(out, true);
        const QPointF c = center(out);
        QList<QPointF> shrunk;
        for (const QPointF &pt : out)
            shrunk.append(c + 0.86 * (pt - c));
        // Blacking out the outline shrunk to 86% leaves a ring: where the edge is 100 pixels from
        // the centre, it is 14 wide.
        d.polygon(shrunk, false);
        d.p.save();
        d.p.translate(g.m);
        d.p.rotate(g.theta * 180.0 / M_PI);
        // In the turned coordinates y points up the face from the eye line, so this wipes the
        // upper half of the ring. The size is generous enough to pass the picture's sides at a
        // tilt.
        d.blackRect(QRectF(-2 * g.W, 0, 4 * g.W, 2 * g.H));
        d.p.restore();
        break;
    }
    case Region::contourLight:
        clip();
        // The band along the nose crest is preferred; the ellipse built from the nose outline
        // stands in when there are fewer than two crest points.
        if (face.noseCrest.size() >= 2) {
            d.band(face.noseCrest, 0.05 * F, true, Qt::RoundCap);
        } else if (face.nose.size() >= 3) {
            const Extents e = d.extents(face.nose);
            d.ellipse(e.c + 0.4 * e.across * g.n, 0.035 * F, 1.1 * e.across, true);
        }
        d.ellipse(g.m + 0.28 * F * g.n, 0.16 * F, 0.09 * F, true);
        if (face.outerLips.size() >= 3) {
            const Extents e = d.extents(face.outerLips);
            d.ellipse(e.c - 3.2 * e.across * g.n, 0.13 * F, 0.07 * F, true);
        }
        break;
    case Region::nasolabial: {
        clip();
        if (face.nose.size() < 3 || face.outerLips.size() < 4)
            break;
        const Extents e = d.extents(face.nose);
        const QPolygonF lips = d.mapped(face.outerLips);
        // Finds the two mouth corners as the extreme points along the eye line, as upperArc does
        // for an eye.
        qsizetype lo = 0, hi = 0;
        for (qsizetype i = 0; i < lips.size(); ++i) {
            if (dot(lips[i], g.a) < dot(lips[lo], g.a))
                lo = i;
            if (dot(lips[i], g.a) > dot(lips[hi], g.a))
                hi = i;
        }
        // One bowed line on each side, from beside the nose to just past the mouth corner. The
        // middle point is pushed outwards by 0.016 F, which is 8 pixels at F = 500. Lips and nose
        // are blacked out afterwards, since the wide stroke overlaps them.
        for (int s : {-1, 1}) {
            const QPointF corner = s < 0 ? lips[lo] : lips[hi];
            const QPointF start = e.c + s * 0.95 * e.along * g.a - 0.7 * e.across * g.n;
            const QPointF end = corner + s * 0.02 * F * g.a - 0.012 * F * g.n;
            const QPointF middle = (start + end) / 2 + s * 0.016 * F * g.a;
            d.stroke(QPolygonF{start, middle, end}, 0.055 * F, true, Qt::RoundCap);
        }
        d.polygon(face.outerLips, false, 0.004 * F);
        d.polygon(face.nose, false, 0);
        break;
    }
    case Region::lashes: {
        clip();
        const LashEntry &style = lashTable[std::size_t(std::clamp(int(lashStyle.value()), 0, 3))];
        const double width = std::max(style.width * F, 1.5);
        for (const auto *eye : g.eyes) {
            QPolygonF line = d.mapped(d.upperArc(*eye));
            for (QPointF &pt : line)
                pt += style.lift * F * g.n;
            d.stroke(line, width, true, Qt::RoundCap);
            if (lashStyle != BeautyLashStyle::natural && !line.isEmpty()) {
                const QPointF first = line.first(), last = line.last();
                // The outer corner is the end of the lid line farther from the midpoint between
                // the eyes; `side` then tells which way is outwards.
                const QPointF outer = std::abs(dot(first - g.m, g.a)) > std::abs(dot(last - g.m, g.a)) ? first : last;
                const double side = dot(outer - g.m, g.a) < 0 ? -1 : 1;
                QPointF prev = outer;
                // The wing is made of ten short strokes that get thinner. The outward step grows
                // evenly and the rise with the square of t, so it curls up. For the second style
                // at F = 500 it is 7.5 out and 1.5 up halfway, 15 out and 6 up at the end, while
                // the width falls from 10 to 1.2.
                for (int i = 1; i <= 10; ++i) {
                    const double t = i / 10.0;
                    const QPointF next = outer + side * style.tail * F * t * g.a + style.rise * F * t * t * g.n;
                    d.stroke(QPolygonF{prev, next}, width * (1 - 0.88 * t), true, Qt::RoundCap);
                    prev = next;
                }
            }
        }
        d.cutEyes(0.002 * F);
        d.cutBrows(0.03 * F);
        break;
    }
    case Region::eyelidCrease:
        clip();
        for (const auto *eye : g.eyes) {
            QPolygonF crease = d.mapped(d.upperArc(*eye));
            for (QPointF &pt : crease)
                pt += 0.034 * F * g.n;
            d.stroke(crease, std::max(0.013 * F, 1.2), true, Qt::RoundCap);
        }
        d.cutEyes(0.004 * F);
        d.cutBrows(0.034 * F);
        break;
    case Region::highlight:
        clip();
        for (const auto *eye : g.eyes) {
            const Extents e = d.extents(*eye);
            // Moves the spot outwards by 26% of the eye's distance from the midpoint and down by
            // 2.6 half-heights: an eye 100 pixels out with across = 12 gives 26 outwards and 31.2
            // down.
            d.ellipse(e.c + 0.26 * (e.c - g.m) - 2.6 * e.across * g.n, 0.105 * F, 0.048 * F, true);
        }
        if (face.nose.size() >= 3) {
            const Extents e = d.extents(face.nose);
            d.ellipse(e.c - 0.3 * e.across * g.n, 0.042 * F, 0.034 * F, true);
        }
        if (face.outerLips.size() >= 3) {
            const Extents e = d.extents(face.outerLips);
            d.ellipse(e.c + 1.55 * e.across * g.n, 0.055 * F, 0.022 * F, true);
        }
        d.ellipse(g.m + 0.3 * F * g.n, 0.1 * F, 0.055 * F, true);
        d.cutEyes(0.006 * F);
        d.cutBrows(0.03 * F);
        d.polygon(face.outerLips, false, 0.004 * F);
        break;
    case Region::noseShadow:
        clip();
        // Two copies of the crest line, shifted to either side; without a crest, two tall narrow
        // ellipses just outside the nose's half-width.
        if (face.noseCrest.size() >= 2) {
            for (int s : {-1, 1}) {
                QPolygonF crest = d.mapped(face.noseCrest);
                for (QPointF &pt : crest)
                    pt += s * 0.045 * F * g.a;
                d.stroke(crest, 0.028 * F, true, Qt::RoundCap);
            }
        } else if (face.nose.size() >= 3) {
            const Extents e = d.extents(face.nose);
            for (int s : {-1, 1})
                d.ellipse(e.c + s * 1.15 * e.along * g.a, 0.022 * F, 0.85 * e.across, true);
        }
        break;
    case Region::iris:
        for (const auto *eye : g.eyes) {
            const Extents e = d.extents(*eye);
            // The radius follows the eye's opening but stays between 0.4 and 0.46 of its
            // half-width. With along = 50, an across of 12 gives 20, 19 gives 21.85 and 25 gives
            // 23.
            const double r = std::min(std::max(1.15 * e.across, 0.4 * e.along), 0.46 * e.along);
            if (r > 0) {
                // Each eye needs its own save and restore: clips intersect, so the first eye's
                // clip would otherwise hide the second disc.
                d.p.save();
                d.clip(closedPath(d.mapped(*eye)));
                QPainterPath disc;
                disc.addEllipse(e.c, r, r);
                d.fill(disc, true);
                d.p.restore();
            }
        }
        break;
    }
}

// A radial gradient (white inside r0, black beyond r1), squeezed across by `squeeze`,
// turned by phi and centred at `c` (picture pixels, y up), over roi; multiplied into `mask`.
void multiplyRadial(cv::Mat &mask, cv::Rect roi, QSize size, QPointF c, double r0, double r1, double squeeze,
                    double phi, bool maximumInto = false)
{
    const double cs = std::cos(phi), sn = std::sin(phi);
    // Along a row, the squeezed distance squared is a·dx² + b·dx + e. Only where it can be below
    // a pixel more than r1 is the gradient worked out; elsewhere it is 0, as it would come out.
    const double a = cs * cs + sn * sn / (squeeze * squeeze);
    // The extra pixel leaves room for rounding, so no column with a weight above 0 is skipped.
    const double reach = r1 + 1;
    linear::forRows(roi.height, roi.width, [&](int row) {
        float *m = mask.ptr<float>(row);
        // Rows count down while the centre is given with y up, so the row's centre is flipped: row
        // 0 of a picture 100 high is at 99.5.
        const double y = size.height() - (roi.y + row + 0.5);
        const double dy = y - c.y();
        const double b = 2 * dy * cs * sn * (1 - 1 / (squeeze * squeeze));
        const double e = dy * dy * (sn * sn + cs * cs / (squeeze * squeeze)) - reach * reach;
        const double disc = b * b - 4 * a * e;
        // An empty span at the row's end: when the row misses the ellipse (disc below 0), the
        // first call of outside() covers the whole row.
        int from = roi.width, to = roi.width; // columns [from, to) may be above 0
        if (disc >= 0) {
            const double root = std::sqrt(disc);
            // The roots are offsets from the centre in picture pixels; taking off roi.x and half a
            // pixel makes them columns of this mask. The span is then widened and clamped to the
            // row.
            const double lo = c.x() + (-b - root) / (2 * a) - roi.x - 0.5, hi = c.x() + (-b + root) / (2 * a) - roi.x - 0.5;
            from = int(std::clamp(std::floor(lo) - 1, 0.0, double(roi.width)));
            to = int(std::clamp(std::ceil(hi) + 2, double(from), double(roi.width)));
        }
        auto outside = [&](int begin, int end) {
            for (int col = begin; col < end; ++col)
                m[col] = maximumInto ? std::max(m[col], 0.0f) : m[col] * 0.0f;
        };
        outside(0, from);
        for (int col = from; col < to; ++col) {
            const double x = roi.x + col + 0.5;
            const double dx = x - c.x();
            // Distance along phi counts as it is, across it is divided by `squeeze`: with 0.7 a
            // radius of 100 reaches 100 along but 70 across. `squeeze` must not be 0.
            const double qa = cs * dx + sn * dy, qn = (-sn * dx + cs * dy) / squeeze;
            const double dist = std::sqrt(qa * qa + qn * qn);
            // Falls evenly from 1 at r0 to 0 at r1: with r0 = 18 and r1 = 100, a distance of 59
            // gives 0.5. The tiny floor keeps equal radii from dividing by zero.
            const float v = float(std::clamp((r1 - dist) / std::max(r1 - r0, 1e-9), 0.0, 1.0));
            if (maximumInto)
                m[col] = std::max(m[col], v);
            else
                m[col] *= v;
        }
        outside(to, roi.width);
    });
}

} // namespace

// The names are picked by the numeric value of the region without a range check, so a new
// enumerator needs its name at the matching place.
QString regionName(Region region)
{
    static const char *const names[] = {"skin",  "lips",         "cheeks",       "eyes",       "teeth",
                                        "underEye", "eyelid",    "eyeliner",     "brows",      "contourShade",
                                        "contourLight", "nasolabial", "lashes", "eyelidCrease", "highlight",
                                        "noseShadow", "lipCore",  "iris"};
    return QString::fromLatin1(names[int(region)]);
}

// Signed area by the shoelace formula: with y up, counterclockwise outlines are positive and
// clockwise ones negative. The unit square gives 1 or -1. The modulo joins the last point to the
// first.
double area(const QList<QPointF> &points)
{
    if (points.size() < 3)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &a = points[i];
        const QPointF &b = points[(i + 1) % points.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

// The mean of the points, not the centroid of the enclosed area. An empty list gives (0, 0), which
// can't be told from a real point there.
QPointF center(const QList<QPointF> &points)
{
    if (points.isEmpty())
        return QPointF(0, 0);
    double x = 0, y = 0;
    for (const QPointF &p : points) {
        x += p.x();
        y += p.y();
    }
    return QPointF(x / points.size(), y / points.size());
}

// Closes the open face contour over the forehead with a curve from its last point back to its
// first. Points in and out are fractions; `size` is needed because directions and lengths have to
// be worked out in pixels, where both axes have the same scale.
QList<QPointF> outline(const BeautyFace &face, QSize size)
{
    if (face.contour.isEmpty())
        return {};
    const double w = size.width(), h = size.height();
    const QPointF first = face.contour.first(), last = face.contour.last();
    const QPointF eL = center(face.leftEye), eR = center(face.rightEye);
    const QPointF d((eR.x() - eL.x()) * w, (eR.y() - eL.y()) * h);
    const QPointF u = d / std::max(length(d), 1.0);
    // Makes the rise go up the face even if the eyes come in the opposite order.
    const double s = u.x() >= 0 ? 1 : -1;
    const double rise = h * face.bounds.height() * 0.52;
    const QPointF apex = (eL + eR) / 2 + QPointF(-u.y() * s * rise / w, u.x() * s * rise / h);
    // A quadratic curve passes at its middle through a quarter of each end plus half the control
    // point; this control point makes that exactly the apex.
    const QPointF control = 2 * apex - (first + last) / 2;
    QList<QPointF> out = face.contour;
    // Eleven inner points, since both ends are already in the contour. t = 0 would be the last
    // contour point and t = 1 the first, so the order continues round the face; i = 6 gives the
    // apex.
    for (int i = 1; i <= 11; ++i) {
        const double t = i / 12.0;
        out.append(first * t * t + last * (1 - t) * (1 - t) + control * 2 * t * (1 - t));
    }
    return out;
}

// Reduces the picture until its longer side fits the cap and does not enlarge it: 4000 by 3000
// becomes 1600 by 1200, or 3200 by 2400 for fine regions. The size must not be empty.
QSize maskWorkingSize(Region region, QSize size)
{
    const double cap = isFine(region) ? 3200 : 1600;
    const double scale = std::min(cap / std::max(size.width(), size.height()), 1.0);
    return QSize(std::max(int(size.width() * scale), 1), std::max(int(size.height() * scale), 1));
}

// Standard deviation in picture pixels, not working ones. With the first row of the table a face
// 400 pixels wide gives 40, and one 8 pixels wide gives the minimum of 1.
double maskBlurRadius(Region region, const BeautyFace &face, QSize size)
{
    const BlurEntry &b = blurTable[std::size_t(region)];
    return std::max(size.width() * face.bounds.width() * b.factor, b.minimum);
}

namespace {

// The canvas of one region with its shapes drawn (null when none can be made).
std::unique_ptr<MaskCanvas> drawnRegion(const BeautyFace &face, Region region, QSize size, BeautyLashStyle lashStyle,
                                        cv::Rect roi)
{
    // The roi arrives already cut to the picture, so empty means it lies outside. It must be
    // stopped here, because MaskCanvas takes an empty roi for the whole picture.
    if (size.isEmpty() || roi.empty())
        return nullptr;
    const QSize working = maskWorkingSize(region, size);
    const Geometry g = geometry(face, working);
    // The shapes are gone through once without painting, for where they reach: only the bitmap
    // around them is made (and filled, drawn in and searched). A shape's edge is cut by the
    // bitmap's side only where it already was, so every pixel comes out as on the whole area.
    detail::MaskShapes reach;
    {
        // Nothing is painted on this pixel; the painter just carries the transform and its saved
        // states. With the origin at (0, 0) the bounds come out in working pixels, y down, as
        // MaskShapes expects.
        QImage scratch(1, 1, QImage::Format_RGB32);
        QPainter painter(&scratch);
        painter.setWorldTransform(MaskCanvas::workingToBitmap(working, QPoint(0, 0)));
        Drawer measure(painter, g, &reach);
        drawRegion(measure, face, region, size, lashStyle);
    }
    auto canvas = std::make_unique<MaskCanvas>(working, size, roi, maskBlurRadius(region, face, size), false, reach);
    if (canvas->isNull())
        return nullptr;
    Drawer d(canvas->painter(), g);
    drawRegion(d, face, region, size, lashStyle);
    return canvas;
}

} // namespace

// m_canvas is built from m_roi, so m_roi has to stay declared before it in the class.
detail::DrawnRegion::DrawnRegion(const BeautyFace &face, Region region, QSize size, BeautyLashStyle lashStyle,
                                 cv::Rect roi)
    : m_face(face), m_region(region), m_size(size), m_roi(detail::wholeOr(size, roi)),
      m_canvas(drawnRegion(face, region, size, lashStyle, m_roi))
{
}

detail::DrawnRegion::~DrawnRegion() = default;

// Ends the drawing on first use. A missing canvas counts as nothing drawn.
cv::Rect detail::DrawnRegion::part()
{
    return m_canvas ? m_canvas->part() : cv::Rect();
}

detail::MaskPart detail::DrawnRegion::mask()
{
    if (!m_canvas)
        return {};
    MaskCanvas &canvas = *m_canvas;
    const BeautyFace &face = m_face;
    const Region region = m_region;
    const QSize size = m_size;
    const cv::Rect part = canvas.part();
    if (part.empty())
        return {};
    cv::Mat result;
    // The skin mask fades on both sides of its outline. For the others the hard mask cuts off the
    // outer half of the fade, so nothing spills: at a straight edge the soft mask is about 0.5,
    // which remains just inside and drops to 0 just outside.
    if (region == Region::skin)
        result = canvas.softOver(part);
    else
        result = linear::multiplied(canvas.hardOver(part), canvas.softOver(part));
    // multiplyRadial works in picture coordinates, while the part is relative to the roi.
    const cv::Rect area = part + m_roi.tl(); // in picture pixels
    const double w = size.width(), h = size.height();
    if (region == Region::cheeks) {
        const QPointF eL = center(face.leftEye), eR = center(face.rightEye), lip = center(face.outerLips);
        const QPointF mid = (eL + eR) / 2;
        const double D = std::max(std::hypot((eR.x() - eL.x()) * w, (eR.y() - eL.y()) * h), 1.0);
        const double phi = std::atan2((eR.y() - eL.y()) * h, (eR.x() - eL.x()) * w);
        cv::Mat blush = cv::Mat::zeros(result.size(), CV_32FC1);
        for (const QPointF &e : {eL, eR}) {
            // From each eye outwards, away from the midpoint, and down towards the lips. With
            // upright eyes 200 pixels apart and lips 200 below, the spot lies 45 further out and
            // 68 lower, with a radius of 42 along the eye line and 29.4 across.
            const QPointF spot = e + 0.45 * (e - mid) + 0.34 * (lip - mid);
            // The spots are gathered by maximum on a black picture; multiplying them into each
            // other would leave just their overlap.
            multiplyRadial(blush, area, size, QPointF(spot.x() * w, spot.y() * h), 0, 0.21 * D, 0.7, phi, true);
        }
        result = linear::multiplied(result, blush);
    }
    if (region == Region::lipCore && face.outerLips.size() >= 3 && face.leftEye.size() >= 3
        && face.rightEye.size() >= 3) {
        const QPointF eL = center(face.leftEye), eR = center(face.rightEye);
        const double phi = std::atan2((eR.y() - eL.y()) * h, (eR.x() - eL.x()) * w);
        const QPointF lc = center(face.outerLips);
        const QPointF c(lc.x() * w, lc.y() * h);
        // Half-width of the lips along the eye line, measured from their centre in picture pixels.
        // The full strength reaches 18% of it, then fades towards the corners.
        double R = 0;
        for (const QPointF &p : face.outerLips)
            R = std::max(R, std::abs(std::cos(phi) * (p.x() * w - c.x()) + std::sin(phi) * (p.y() * h - c.y())));
        R = std::max(0.95 * R, 2.0);
        multiplyRadial(result, area, size, c, 0.18 * R, R, 0.62, phi);
    }
    return {part, result};
}

detail::MaskPart detail::regionMask(const BeautyFace &face, Region region, QSize size, BeautyLashStyle lashStyle, cv::Rect roi)
{
    return DrawnRegion(face, region, size, lashStyle, roi).mask();
}

// The mask over the whole roi: the drawn part copied into a black picture, which stays black when
// nothing was drawn.
cv::Mat mask(const BeautyFace &face, Region region, QSize size, BeautyLashStyle lashStyle, cv::Rect roiIn)
{
    const cv::Rect roi = detail::wholeOr(size, roiIn);
    cv::Mat out = detail::blackMask(size, roi);
    const detail::MaskPart part = detail::regionMask(face, region, size, lashStyle, roi);
    if (!part.rect.empty())
        part.data.copyTo(out(part.rect));
    return out;
}

// ---------------------------------------------------------------------------------------
// Protection and coverage masks.

QSize protectionWorkingSize(QSize size)
{
    const double w = size.width(), h = size.height();
    // The longer side, capped at 1600, becomes the width whatever the picture's shape, so a small
    // upright picture is enlarged: 600 by 800 gives 800 by 1066.
    double W = std::max(double(int(std::min(std::max(w, h), 1600.0))), 1.0);
    double H = std::max(double(int(h * W / w)), 1.0);
    // A very tall picture would otherwise ask for an enormous bitmap.
    const double longer = std::max(W, H);
    // For example 1000 by 4000 first gives 1600 by 6400, then 800 by 3200.
    if (longer > 3200) {
        W = std::max(double(int(W * 3200 / longer)), 1.0);
        H = std::max(double(int(H * 3200 / longer)), 1.0);
    }
    return QSize(int(W), int(H));
}

cv::Mat featurePunchout(const QList<BeautyFace> &faces, QSize size, cv::Rect roiIn)
{
    const cv::Rect roi = detail::wholeOr(size, roiIn);
    const QSize working = protectionWorkingSize(size);
    const double firstWidth = faces.isEmpty() ? 0.1 : faces.first().bounds.width();
    const double radius = std::max(size.width() * firstWidth * 0.012, 1.0);
    MaskCanvas canvas(working, size, roi, radius, true);
    if (canvas.isNull())
        return detail::blackMask(size, roi);
    QPainter &p = canvas.painter();
    const double W = working.width(), H = working.height();
    auto px = [&](QPointF pt) { return QPointF(pt.x() * W, pt.y() * H); };
    auto hole = [&](const QList<QPointF> &points, double grow) {
        if (points.size() <= 2)
            return;
        QPolygonF poly;
        for (const QPointF &pt : points)
            poly << px(pt);
        const QPainterPath path = closedPath(poly);
        p.fillPath(path, Qt::black);
        if (grow > 0)
            p.strokePath(path, QPen(Qt::black, 2 * grow, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    for (const BeautyFace &f : faces) {
        const double fw = W * f.bounds.width();
        hole(f.leftEye, 0.02 * fw);
        hole(f.rightEye, 0.02 * fw);
        hole(f.leftBrow, 0.015 * fw);
        hole(f.rightBrow, 0.015 * fw);
        hole(f.outerLips, 0.015 * fw);
        // Takes five points of the nose outline, indices 2 to 6, hence the need for at least
        // seven.
        if (f.nose.size() > 6)
            hole(f.nose.mid(2, 5), 0.018 * fw);
        if (f.outerLips.size() > 2 && f.nose.size() > 2) {
            // With y up, the bottom of the nose is its least y and the top of the lips their
            // greatest. The small ellipse goes halfway between them, 70 by 20 pixels for a face
            // 500 wide, and is not turned with the head.
            double noseBottom = 1e300, lipTop = -1e300, nx = 0, lx = 0;
            for (const QPointF &pt : f.nose) {
                noseBottom = std::min(noseBottom, px(pt).y());
                nx += px(pt).x();
            }
            for (const QPointF &pt : f.outerLips) {
                lipTop = std::max(lipTop, px(pt).y());
                lx += px(pt).x();
            }
            const double cx = (nx / f.nose.size() + lx / f.outerLips.size()) / 2, cy = (noseBottom + lipTop) / 2;
            QPainterPath e;
            e.addEllipse(QRectF(cx - 0.07 * fw, cy - 0.02 * fw, 0.14 * fw, 0.04 * fw));
            p.fillPath(e, Qt::black);
        }
    }
    return canvas.soft();
}

// A soft white shape over head and neck, made of an ellipse along the face's tilt and a widening
// four-sided neck. Where they overlap, white on white simply joins them.
cv::Mat portraitCoverage(const BeautyFace &face, QSize size, cv::Rect roiIn)
{
    const cv::Rect roi = detail::wholeOr(size, roiIn);
    const QSize working = protectionWorkingSize(size);
    const double radius = std::max(size.width() * face.bounds.width() * 0.08, 1.0);
    MaskCanvas canvas(working, size, roi, radius, false);
    if (canvas.isNull())
        return detail::blackMask(size, roi);
    QPainter &p = canvas.painter();
    const double W = working.width(), H = working.height();
    const double fw = W * face.bounds.width(), fh = H * face.bounds.height();
    const QPointF eL = center(face.leftEye), eR = center(face.rightEye);
    const QPointF d((eR.x() - eL.x()) * W, (eR.y() - eL.y()) * H);
    QPointF u = d / std::max(length(d), 1.0);
    if (u.x() < 0)
        u = -u;
    // The neck's direction is 65% straight down and 35% the face's own down, so it follows a
    // tilted head just partly: a tilt of 30 degrees leans the neck by about 10.
    QPointF b(0.35 * u.y(), -0.65 - 0.35 * u.x());
    b /= std::max(length(b), 0.001);
    const QPointF c(face.bounds.center().x() * W, face.bounds.center().y() * H);
    const QPointF down(u.y(), -u.x());
    // The middle point of a contour of nine or more points serves as the chin; otherwise it is put
    // half the face's height below the centre.
    const QPointF chin = face.contour.size() >= 9
                             ? QPointF(face.contour[face.contour.size() / 2].x() * W,
                                       face.contour[face.contour.size() / 2].y() * H)
                             : c + 0.5 * fh * down;
    p.save();
    p.translate(c + 0.1 * fh * QPointF(-u.y(), u.x()));
    p.rotate(std::atan2(u.y(), u.x()) * 180.0 / M_PI);
    QPainterPath ellipse;
    // Relative to the shifted centre this runs from 0.62 of the face's height below to 0.66 above,
    // so with the shift it reaches farther over the top of the head than under the chin.
    ellipse.addEllipse(QRectF(-0.62 * fw, -0.62 * fh, 1.24 * fw, 1.28 * fh));
    p.fillPath(ellipse, Qt::white);
    p.restore();
    QPainterPath neck;
    // The neck is 0.9 face widths wide at the chin and 1.7 at its far end.
    neck.addPolygon(QPolygonF{chin - 0.45 * fw * u, chin + 0.45 * fw * u, chin + 1.15 * fh * b + 0.85 * fw * u,
                              chin + 1.15 * fh * b - 0.85 * fw * u});
    neck.closeSubpath();
    neck.setFillRule(Qt::WindingFill);
    p.fillPath(neck, Qt::white);
    return canvas.soft();
}

// 1 everywhere but inside open mouths, where it falls towards 0. Without an open mouth it is 1
// throughout.
cv::Mat mouthInteriorProtection(const QList<BeautyFace> &faces, QSize size, cv::Rect roiIn)
{
    const cv::Rect roi = detail::wholeOr(size, roiIn);
    cv::Mat running = detail::blackMask(size, roi);
    for (const BeautyFace &f : faces) {
        if (!f.mouthOpen())
            continue;
        // Each mouth's mask is 0 outside its part: only the part is taken into the maximum.
        const detail::MaskPart teeth = detail::regionMask(f, Region::teeth, size, BeautyLashStyle::natural, roi);
        if (!teeth.rect.empty()) {
            // A view into `running`, so the maximum is written straight into it; part and picture
            // share the roi's coordinates. Taking the maximum keeps overlapping mouths from adding
            // up beyond 1.
            cv::Mat into = running(teeth.rect);
            cv::max(into, teeth.data, into);
        }
    }
    cv::Mat out;
    cv::subtract(cv::Scalar(1.0), running, out);
    return out;
}

cv::Mat oralContentMask(const cv::Mat &linearImage, bool teeth)
{
    return kernels::oralContent(linearImage, teeth ? 1.0 : 0.0);
}

} // namespace BeautyEngine
