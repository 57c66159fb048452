#pragma once
// A drawn frontal face with landmark lists in the detector's layout, for the mask, kernel and
// pipeline tests: centred at (cx, cy) (fractions, y up) and `width` wide (fraction of the
// picture width) in a picture of `size`.

#include "Beauty/Beauty.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace synthetic {

inline QList<QPointF> ellipsePoints(QPointF c, double rx, double ry, int n, double start = M_PI)
{
    QList<QPointF> out;
    for (int i = 0; i < n; ++i) {
        const double t = start - 2 * M_PI * i / n; // clockwise from the left end in y-up space
        out.append(QPointF(c.x() + rx * std::cos(t), c.y() + ry * std::sin(t)));
    }
    return out;
}

// `mouth` 0 = closed, 1 = wide open.
inline BeautyFace face(QSize size, double cx = 0.5, double cy = 0.5, double width = 0.4, double mouth = 0)
{
    const double aspect = double(size.width()) / size.height();
    const double fw = width, fh = width * aspect; // square in pixels
    BeautyFace f;
    f.bounds = QRectF(cx - fw / 2, cy - fh / 2, fw, fh);
    auto at = [&](double x, double y) { return QPointF(cx + x * fw, cy + y * fh); }; // box units, y up
    for (int i = 0; i < 17; ++i) {
        const double t = M_PI * i / 16.0; // left temple → chin → right temple
        f.contour.append(at(-0.48 * std::cos(t), 0.18 - 0.62 * std::sin(t)));
    }
    const double eyeY = 0.16;
    f.leftEye = ellipsePoints(at(-0.19, eyeY), 0.09 * fw, 0.035 * fh, 6);
    f.rightEye = ellipsePoints(at(0.19, eyeY), 0.09 * fw, 0.035 * fh, 6);
    for (int i = 0; i < 5; ++i) {
        const double t = i / 4.0;
        f.leftBrow.append(at(-0.31 + 0.22 * t, 0.27 + 0.04 * std::sin(M_PI * t)));
        f.rightBrow.append(at(0.09 + 0.22 * t, 0.27 + 0.04 * std::sin(M_PI * t)));
    }
    f.nose = {at(0, 0.14), at(0, 0.06), at(-0.08, -0.08), at(-0.04, -0.1), at(0, -0.11), at(0.04, -0.1), at(0.08, -0.08), at(0, -0.02)};
    f.noseCrest = {at(0, 0.14), at(0, 0.08), at(0, 0.02), at(0, -0.04)};
    f.medianLine = {at(0, 0.14), at(0, -0.04), at(0, -0.11), at(0, -0.2), at(0, -0.24), at(0, -0.26), at(0, -0.3), at(0, -0.44)};
    const QPointF lips = at(0, -0.25);
    f.outerLips = ellipsePoints(lips, 0.16 * fw, 0.06 * fh, 12);
    f.innerLips = ellipsePoints(lips, 0.11 * fw, std::max(0.002, 0.045 * mouth) * fh, 8);
    f.reshapeStrength = 1;
    return f;
}

// A picture of the face: skin-coloured oval, darker eyes, red lips, on a grey-blue ground.
inline QImage picture(QSize size, const QList<BeautyFace> &faces)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(70, 90, 110));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    auto poly = [&](const QList<QPointF> &pts) {
        QPolygonF out;
        for (const QPointF &q : pts)
            out << QPointF(q.x() * size.width(), (1 - q.y()) * size.height());
        return out;
    };
    for (const BeautyFace &f : faces) {
        p.setBrush(QColor(214, 170, 140));
        p.drawPolygon(poly(BeautyEngine::outline(f, size)));
        p.setBrush(QColor(240, 240, 235));
        p.drawPolygon(poly(f.leftEye));
        p.drawPolygon(poly(f.rightEye));
        p.setBrush(QColor(60, 40, 30));
        p.drawPolygon(poly(f.leftBrow));
        p.drawPolygon(poly(f.rightBrow));
        p.setBrush(QColor(170, 70, 80));
        p.drawPolygon(poly(f.outerLips));
        if (f.mouthOpen()) {
            p.setBrush(QColor(235, 225, 200));
            p.drawPolygon(poly(f.innerLips));
        }
    }
    p.end();
    return img;
}

} // namespace synthetic
