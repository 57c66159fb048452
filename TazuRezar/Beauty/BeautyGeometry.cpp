/*
 * Reshapes one face by building a field of small local shifts from its landmarks and resampling
 * the picture through it. The field function checks the landmarks and places ellipses over the
 * eyes, cheeks, jaw, nose, lips, chin, cheekbones and forehead, in pixels with y up and along axes
 * that follow the line between the eyes. Field::at then adds the shifts of those ellipses at a
 * point and caps the sum. The apply function samples this on a coarse grid, flips it to rows
 * growing downward, and remaps the rectangle that moves. A shift says where an output pixel reads
 * from, so content appears to move the opposite way.
 */
#include "Beauty/BeautyGeometry.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace BeautyGeometry {

namespace {

struct V {
    double x = 0, y = 0;
};
inline V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
inline V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
inline V operator*(double k, V a) { return {k * a.x, k * a.y}; }
inline double dot(V a, V b) { return a.x * b.x + a.y * b.y; }

// An ellipse of influence: centre c, half-length ra along the eye line and rn across it, in
// pixels. It tilts with the head, because Field measures distances along u and n.
struct Area {
    V c;
    double ra = 1, rn = 1;
};

// Scales a setting by the face's reshape strength, both held to 0..1: strength 0.5 with a setting
// of 0.8 gives 0.4. A setting that isn't finite counts as off.
double level(double strength, double x)
{
    if (!std::isfinite(x))
        return 0;
    return std::clamp(strength, 0.0, 1.0) * std::clamp(x, 0.0, 1.0);
}

} // namespace

// Everything the shift at a point depends on, filled once by the field function and handed out as
// const, so the grid's worker threads can read it together without a lock. u points along the eyes
// to the picture's right and n is u turned a quarter towards the top.
struct Field {
    V u, n, Le;
    Area eyeA, eyeB, cheekA, cheekB, jawA, jawB, nose, lips, chin, boneA, boneB, forehead;
    double eye = 0, slim = 0, jaw = 0, noseLevel = 0, chinLevel = 0, lipLevel = 0, W = 0, H = 0;
    double tilt = 0, bone = 0, foreheadLevel = 0, mouth = 0;
    double cornerA = 1, cornerB = -1;

    // The weight falls from 1 at the centre to 0 on the ellipse's edge. Halfway out along one axis
    // it is (1 - 0.25)³, about 0.42. Cubing makes it fade out smoothly, so no crease shows at the
    // edge.
    double support(const Area &r, V p) const
    {
        const V d = p - r.c;
        const double qa = dot(d, u) / std::max(r.ra, 1.0), qn = dot(d, n) / std::max(r.rn, 1.0);
        const double w = std::max(0.0, 1 - (qa * qa + qn * qn));
        return w * w * w;
    }

    // Positive factors read from nearer the centre and so enlarge, negative ones narrow. With sx
    // 0.20 and ra 20, a point 10 pixels out along u has support 0.42 and moves by -0.84, so it
    // shows what lay 9.16 pixels out.
    V expand(const Area &r, double sx, double sy, V p) const
    {
        const double s = support(r, p);
        if (s == 0)
            return {};
        const V d = p - r.c;
        return (-(sx * dot(d, u)) * s) * u + (-(sy * dot(d, n)) * s) * n;
    }

    V at(V p) const
    {
        V d = expand(eyeA, 0.20 * eye, 0.20 * eye, p) + expand(eyeB, 0.20 * eye, 0.20 * eye, p);
        // This grows from 0 at the eye's centre to 1 at the outer end of its ellipse and stays 0
        // on the inner half, so the tilt below lifts the outer corner and leaves the inner one in
        // place.
        const double outerA = std::clamp(dot(p - eyeA.c, u) / std::max(eyeA.ra, 1.0) * cornerA, 0.0, 1.0);
        const double outerB = std::clamp(dot(p - eyeB.c, u) / std::max(eyeB.ra, 1.0) * cornerB, 0.0, 1.0);
        d = d - (tilt * 0.16 * (outerA * support(eyeA, p) * eyeA.ra + outerB * support(eyeB, p) * eyeB.ra)) * n;
        // Side B lies towards +u and reads from further out, side A does the mirror image, so both
        // edges of the face move inward. The cheekbone and jaw terms work the same way.
        d = d + (slim * W * 0.065 * (support(cheekB, p) - support(cheekA, p))) * u;
        d = d + (bone * W * 0.050 * (support(boneB, p) - support(boneA, p))) * u;
        d = d + (jaw * W * 0.055 * (support(jawB, p) - support(jawA, p))) * u;
        d = d + expand(nose, -0.32 * noseLevel, 0, p);
        d = d + expand(forehead, 0, 0.16 * foreheadLevel, p);
        d = d + expand(lips, 0.07 * lipLevel - 0.13 * mouth, 0.26 * lipLevel, p);
        d = d + (chinLevel * H * 0.055 * support(chin, p)) * n;
        // Overlapping ellipses can add up, so the total is shortened to 9 % of the face width with
        // its direction kept: for a 200 pixel face, a 36 pixel sum becomes 18. The small floor
        // avoids a division by zero where nothing moves.
        const double limit = 0.09 * W;
        const double len = std::sqrt(dot(d, d));
        return std::min(1.0, limit / std::max(len, 0.0001)) * d;
    }
};

bool hasShapeLevels(const BeautySettings &s)
{
    for (double v : {s.eyeEnlargement, s.slimFace, s.jawSlimming, s.noseSlimming, s.chinLength, s.lipFullness,
                     s.eyeTilt, s.cheekbone, s.foreheadHeight, s.mouthWidth})
        if (v > 0)
            return true;
    return false;
}

std::shared_ptr<const Field> field(QSize size, const BeautyFace &face, const BeautySettings &s)
{
    if (!hasShapeLevels(s))
        return nullptr;
    if (face.contour.size() < 8 || face.leftEye.size() < 3 || face.rightEye.size() < 3 || face.outerLips.size() < 6)
        return nullptr;
    if (size.width() <= 0 || size.height() <= 0)
        return nullptr;
    for (const auto *list : {&face.contour, &face.leftEye, &face.rightEye, &face.nose, &face.outerLips})
        for (const QPointF &p : *list)
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                return nullptr;
    if (!std::isfinite(face.reshapeStrength) || !(face.reshapeStrength > 0))
        return nullptr;
    const double w = size.width(), h = size.height();
    auto px = [&](QPointF p) { return V{p.x() * w, p.y() * h}; };
    auto centre = [&](const QList<QPointF> &l) { return px(BeautyEngine::center(l)); };
    auto f = std::make_shared<Field>();
    const V Le = centre(face.leftEye), Re = centre(face.rightEye);
    const double B = std::sqrt(dot(Re - Le, Re - Le));
    // The distance between the eyes, in pixels, is the divisor for u. Writing the test as a
    // negation also refuses NaN.
    if (!(B > 4))
        return nullptr;
    f->u = (1 / B) * (Re - Le);
    // The left eye may lie on either side of the picture. Turning u to the right makes n point up
    // in both cases, which the mouth test and the chin search rely on.
    if (f->u.x < 0)
        f->u = -1 * f->u;
    f->n = V{-f->u.y, f->u.x};
    const V mid = 0.5 * (Le + Re);
    auto along = [&](V p) { return dot(f->u, p - mid); };
    auto up = [&](V p) { return dot(f->n, p - mid); };
    const V Lc = centre(face.outerLips);
    // The mouth has to lie clearly below the eyes along n, which turns away upside-down faces and
    // badly misplaced landmarks.
    if (!(up(Lc) < -0.15 * B))
        return nullptr;
    double minA = 1e300, maxA = -1e300;
    V chin;
    double chinUp = 1e300;
    for (const QPointF &q : face.contour) {
        const V p = px(q);
        // Finite landmarks can still overflow once multiplied by the picture size, so the scaled
        // points are checked again.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return nullptr;
        minA = std::min(minA, along(p));
        maxA = std::max(maxA, along(p));
        if (up(p) < chinUp) {
            chinUp = up(p);
            chin = p;
        }
    }
    const double W = maxA - minA;
    if (!(W > 12))
        return nullptr;
    // chinUp is negative below the eyes. The face height is at least the eye distance, so the
    // ellipses based on it don't collapse.
    const double H = std::max(B, -chinUp);
    const V Nc = centre(face.nose);
    auto maxAbs = [&](const QList<QPointF> &l, V c, V axis) {
        double m = 0;
        for (const QPointF &q : l)
            m = std::max(m, std::abs(dot(axis, px(q) - c)));
        return m;
    };
    auto at = [&](double a, double b) { return mid + a * f->u + b * f->n; };
    auto area = [](V c, double ra, double rn) { return Area{c, std::max(ra, 1.0), std::max(rn, 1.0)}; };
    // The cap of 0.43 of the eye distance keeps the two eye ellipses apart, since together they
    // span at most 0.86 of the gap between the centres.
    const double eyeRa = std::min(2.15 * maxAbs(face.leftEye, Le, f->u), 0.43 * B);
    const double eyeRb = std::min(2.15 * maxAbs(face.rightEye, Re, f->u), 0.43 * B);
    f->Le = Le;
    f->eyeA = area(Le, eyeRa, 0.82 * eyeRa);
    f->eyeB = area(Re, eyeRb, 0.82 * eyeRb);
    // minA and maxA are the contour's own extents on each side of the eye midpoint, so on a turned
    // head the nearer and farther cheeks get different positions.
    f->cheekA = area(at(0.78 * minA, -0.38 * H), 0.28 * W, 0.51 * H);
    f->cheekB = area(at(0.78 * maxA, -0.38 * H), 0.28 * W, 0.51 * H);
    f->jawA = area(at(0.68 * minA, -0.73 * H), 0.25 * W, 0.36 * H);
    f->jawB = area(at(0.68 * maxA, -0.73 * H), 0.25 * W, 0.36 * H);
    f->nose = area(Nc, std::min(2 * maxAbs(face.nose, Nc, f->u), 0.38 * B),
                   std::min(1.55 * maxAbs(face.nose, Nc, f->n), 0.48 * H));
    f->lips = area(Lc, 1.65 * maxAbs(face.outerLips, Lc, f->u), std::max(2 * maxAbs(face.outerLips, Lc, f->n), 0.055 * W));
    const double chinDist = std::sqrt(dot(chin - Lc, chin - Lc));
    f->chin = area(chin, 0.3 * W, std::min(0.85 * chinDist, 0.32 * H));
    f->boneA = area(at(0.86 * minA, -0.12 * H), 0.24 * W, 0.3 * H);
    f->boneB = area(at(0.86 * maxA, -0.12 * H), 0.24 * W, 0.3 * H);
    f->forehead = area(at(0, 0.3 * H), 0.4 * W, 0.2 * H);
    const double k = face.reshapeStrength;
    f->eye = level(k, s.eyeEnlargement);
    f->slim = level(k, s.slimFace);
    f->jaw = level(k, s.jawSlimming);
    // Too few nose points switch off just the nose term; the rest of the face is still reshaped.
    f->noseLevel = face.nose.size() < 3 ? 0 : level(k, s.noseSlimming);
    f->chinLevel = level(k, s.chinLength);
    f->lipLevel = level(k, s.lipFullness);
    f->W = W;
    f->H = H;
    f->tilt = level(k, s.eyeTilt);
    f->bone = level(k, s.cheekbone);
    f->foreheadLevel = level(k, s.foreheadHeight);
    f->mouth = level(k, s.mouthWidth);
    // The outer direction is away from the other eye, so its sign depends on which side the left
    // eye ended up.
    const double c = along(Le) < 0 ? -1 : 1;
    f->cornerA = c;
    f->cornerB = -c;
    return f;
}

QPointF displacement(const Field &f, QPointF p)
{
    const V d = f.at(V{p.x(), p.y()});
    return QPointF(d.x, d.y);
}

std::optional<cv::Rect> apply(cv::Mat &image, cv::Rect roi, QSize size, const BeautyFace &face,
                              const BeautySettings &settings)
{
    const auto f = field(size, face, settings);
    if (!f)
        return std::nullopt;
    const double H = size.height();
    // The displacement is smooth: it is computed on a grid of every fourth pixel and
    // interpolated in between.
    constexpr int step = 4;
    // Interpolation needs one grid point beyond the last pixel's cell: a width of 10 gives points
    // at 0, 4, 8 and 12, and column 9 lies between the last two.
    const int gw = roi.width / step + 2, gh = roi.height / step + 2;
    cv::Mat gridX(gh, gw, CV_32FC1), gridY(gh, gw, CV_32FC1);
    cv::parallel_for_(cv::Range(0, gh), [&](const cv::Range &r) {
        for (int gy = r.start; gy < r.end; ++gy) {
            float *dx = gridX.ptr<float>(gy), *dy = gridY.ptr<float>(gy);
            const double y = H - (roi.y + gy * step + 0.5);
            for (int gx = 0; gx < gw; ++gx) {
                const V d = f->at(V{roi.x + gx * step + 0.5, y});
                dx[gx] = float(d.x);
                dy[gx] = float(-d.y); // rows grow downward
            }
        }
    });
    // Only the pixels whose grid cells move anything are resampled: where all four corners of
    // a cell are 0 the map is the pixel itself, which resampling would give back unchanged.
    int g0 = gh, g1 = -1, c0 = gw, c1 = -1;
    for (int gy = 0; gy < gh; ++gy) {
        const float *dx = gridX.ptr<float>(gy), *dy = gridY.ptr<float>(gy);
        for (int gx = 0; gx < gw; ++gx) {
            if (dx[gx] != 0 || dy[gx] != 0) {
                g0 = std::min(g0, gy);
                g1 = std::max(g1, gy);
                c0 = std::min(c0, gx);
                c1 = std::max(c1, gx);
            }
        }
    }
    if (g1 < 0)
        return std::nullopt;
    // Pixel row y reads grid rows y / step and the one after it.
    const int top = std::max(0, (g0 - 1) * step), bottom = std::min(roi.height, (g1 + 1) * step);
    const int left = std::max(0, (c0 - 1) * step), right = std::min(roi.width, (c1 + 1) * step);
    // The moving points may all lie past the picture's edge. At width 8, movement at grid column 3
    // alone gives left 8 and right 8.
    if (top >= bottom || left >= right)
        return std::nullopt;
    // Bands of rows go to OpenCV's workers: each band spreads the grid to its own rows (grid
    // point g sits at pixel g · step, so the weights are whole quarters) and resamples them. A
    // band reads the whole picture, so every pixel comes out as from one call.
    const int width = right - left;
    cv::Mat out(bottom - top, width, image.type());
    cv::parallel_for_(
        cv::Range(top, bottom),
        [&](const cv::Range &r) {
            const int rows = r.end - r.start;
            cv::Mat mapX(rows, width, CV_32FC1), mapY(rows, width, CV_32FC1);
            for (int row = r.start; row < r.end; ++row) {
                const int g = row / step;
                const float wy = float(row % step) / step;
                const float *x0 = gridX.ptr<float>(g), *x1 = gridX.ptr<float>(g + 1);
                const float *y0 = gridY.ptr<float>(g), *y1 = gridY.ptr<float>(g + 1);
                float *mx = mapX.ptr<float>(row - r.start), *my = mapY.ptr<float>(row - r.start);
                for (int col = left; col < right; ++col) {
                    const int c = col / step;
                    const float wx = float(col % step) / step;
                    const float ax = x0[c] + wx * (x0[c + 1] - x0[c]), bx = x1[c] + wx * (x1[c + 1] - x1[c]);
                    const float ay = y0[c] + wx * (y0[c + 1] - y0[c]), by = y1[c] + wx * (y1[c + 1] - y1[c]);
                    // The map holds positions within the image, not the whole picture. A shift is
                    // a difference, so the roi offset isn't added.
                    mx[col - left] = ax + wy * (bx - ax) + float(col);
                    my[col - left] = ay + wy * (by - ay) + float(row);
                }
            }
            cv::Mat band = out.rowRange(r.start - top, r.end - top);
            cv::remap(image, band, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        },
        std::max(1.0, (bottom - top) / 32.0));
    const cv::Rect changed(left, top, width, bottom - top);
    // The result is copied back after all bands are done, because each band reads pixels that
    // others would otherwise have overwritten.
    out.copyTo(image(changed));
    return changed;
}

} // namespace BeautyGeometry
