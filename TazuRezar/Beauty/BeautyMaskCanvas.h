#pragma once
// The drawing surface of the beauty masks: a working bitmap (drawn in white and black, read as
// grey weights) in which shapes are drawn in y-up working pixels, of which only the part around
// the requested picture rectangle is made, and the finishing step that scales it to picture
// pixels and blurs it.

#include <QImage>
#include <QPainter>
#include <QRect>

#include <opencv2/core.hpp>

#include <memory>
#include <optional>

#include "Beauty/Beauty.h"

namespace BeautyEngine::detail {

// Where the shapes of a drawing go (working pixels, y down; empty = none): all of them, drawn
// or clipped to, and those drawn in white.
struct MaskShapes {
    QRectF all, white;
};

class MaskCanvas {
public:
    // A canvas for a working bitmap of `working` pixels standing for a picture of `image`
    // pixels, made only over `roi` (picture pixels, top-left; empty = all) grown by the
    // reach of a blur of `blurRadius` picture pixels. `fill` is the starting grey. On a black
    // canvas, `shapes` bounds what will be drawn, when known: the bitmap is made only around
    // all the shapes, and searched for what is drawn only where the white ones are.
    MaskCanvas(QSize working, QSize image, cv::Rect roi, double blurRadius, bool fillWhite,
               std::optional<MaskShapes> shapes = std::nullopt);
    // Working pixels, y up, to the pixels of a bitmap whose top-left is `origin` (working
    // pixels, y down).
    static QTransform workingToBitmap(QSize working, QPoint origin);

    bool isNull() const { return m_bitmap.isNull(); }
    // A painter whose coordinates are working pixels with the origin at the bottom-left.
    QPainter &painter() { return *m_painter; }
    QSize workingSize() const { return m_working; }
    cv::Rect roi() const { return m_roi; }

    // Ends drawing. The hard mask (the drawing scaled to the picture) over roi, and the soft
    // one (the hard mask blurred with standard deviation `blurRadius`, edges continued).
    cv::Mat hard();
    cv::Mat soft();
    // The part of the roi (roi coordinates) outside which the soft mask is 0 (empty when nothing
    // was drawn), and the two masks over such a part only.
    cv::Rect part();
    cv::Mat hardOver(cv::Rect part);
    cv::Mat softOver(cv::Rect part);

private:
    cv::Mat warp(const cv::Mat &source, cv::Rect sub, cv::Rect part) const;
    cv::Mat embed(const cv::Mat &over, cv::Rect part) const;
    // The part of the made area holding anything drawn, grown by `reach` working pixels.
    cv::Rect drawn(double reach);
    void finish();
    const cv::Mat &floatOver(cv::Rect sub);

    QSize m_working, m_image;
    cv::Rect m_roi;
    QRect m_area; // part of the working bitmap that is made (y down)
    cv::Rect m_inked; // the part of the bitmap that anything white can reach
    double m_blur;
    bool m_white;
    bool m_partKnown = false;
    cv::Rect m_sub, m_part;
    QImage m_bitmap;
    std::unique_ptr<QPainter> m_painter;
    cv::Mat m_float;             // weights of the drawing over m_floatRect
    cv::Rect m_floatRect;
};

// The region mask of one face over `part` only (roi coordinates; 0 outside it).
struct MaskPart {
    cv::Rect rect;
    cv::Mat data;
};
MaskPart regionMask(const BeautyFace &face, Region region, QSize size, BeautyLashStyle lashStyle, cv::Rect roi);

// The shapes of one region drawn once, so that the rectangle of its mask is known before the
// mask is made (which may then happen on another thread). `face` must outlive it.
class DrawnRegion {
public:
    DrawnRegion(const BeautyFace &face, Region region, QSize size, BeautyLashStyle lashStyle, cv::Rect roi);
    ~DrawnRegion();
    DrawnRegion(const DrawnRegion &) = delete;
    DrawnRegion &operator=(const DrawnRegion &) = delete;

    // The rectangle regionMask gives (empty when nothing was drawn), and its mask.
    cv::Rect part();
    MaskPart mask();

private:
    const BeautyFace &m_face;
    Region m_region;
    QSize m_size;
    cv::Rect m_roi;
    std::unique_ptr<MaskCanvas> m_canvas;
};

// The smallest rectangle holding every weight above 1e-6 of a single-channel float mask (empty
// when there is none).
cv::Rect aboveZero(const cv::Mat &weights);

// A black mask of `roi`'s size (the whole picture when empty).
cv::Mat blackMask(QSize image, cv::Rect roi);
cv::Rect wholeOr(QSize image, cv::Rect roi);

} // namespace BeautyEngine::detail
