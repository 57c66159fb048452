#include "Beauty/BeautyMaskCanvas.h"

#include "Beauty/Beauty.h"
#include "Beauty/BeautyLinear.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace BeautyEngine {

void gaussianBlur(const cv::Mat &source, cv::Mat &out, double sigmaX, double sigmaY)
{
    // OpenCV's own kernel size for these standard deviations.
    const int scale = source.depth() == CV_8U ? 3 : 4;
    const cv::Size kernel(cvRound(sigmaX * scale * 2 + 1) | 1, cvRound(sigmaY * scale * 2 + 1) | 1);
    if (qint64(source.rows) * source.cols < 32768 || source.rows < 32) {
        cv::GaussianBlur(source, out, kernel, sigmaX, sigmaY, cv::BORDER_REPLICATE);
        return;
    }
    // The filter runs on one thread: bands of rows go to OpenCV's workers. A band is a view of
    // the whole picture, so the filter reads its real neighbours beyond the band's edges and
    // every pixel comes out exactly as from one call.
    const cv::Mat in = source.data == out.data ? source.clone() : source;
    out.create(in.size(), in.type());
    cv::parallel_for_(
        cv::Range(0, in.rows),
        [&](const cv::Range &r) {
            cv::Mat band = out.rowRange(r.start, r.end);
            cv::GaussianBlur(in.rowRange(r.start, r.end), band, kernel, sigmaX, sigmaY, cv::BORDER_REPLICATE);
        },
        std::max(1.0, in.rows / 32.0));
}

cv::Mat blur(const cv::Mat &image, double radius)
{
    if (!(radius > 0.05) || image.empty())
        return image.clone();
    // Up to two pixels the blur runs at full size; beyond, on a copy reduced until the radius
    // is about two pixels, scaled back up afterwards (a smooth result loses little).
    const double factor = radius / 2.0;
    if (factor <= 1.25) {
        cv::Mat out;
        gaussianBlur(image, out, radius, radius);
        return out;
    }
    cv::Mat small;
    const cv::Size reduced(std::max(1, int(std::ceil(image.cols / factor))), std::max(1, int(std::ceil(image.rows / factor))));
    cv::resize(image, small, reduced, 0, 0, cv::INTER_AREA);
    const double rx = radius * reduced.width / image.cols, ry = radius * reduced.height / image.rows;
    gaussianBlur(small, small, rx, ry);
    cv::Mat out;
    cv::resize(small, out, image.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

namespace detail {

namespace {

// The smallest rectangle holding every pixel for which `inked` holds (`row(y)` gives row y of
// `width` pixels); empty when there is none. A row is first tested as a whole, in one pass that
// vectorises; only the rows holding any are searched, and only beyond what is found already.
template <typename RowOf, typename Inked>
cv::Rect inkedRect(int width, int height, const RowOf &row, const Inked &inked)
{
    int x0 = width, x1 = -1, y0 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
        const auto *p = row(y);
        int any = 0;
        for (int x = 0; x < width; ++x)
            any |= int(inked(p[x]));
        if (!any)
            continue;
        int first = 0, last = width - 1;
        while (first < x0 && !inked(p[first]))
            ++first;
        while (last > x1 && !inked(p[last]))
            --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        if (y0 < 0)
            y0 = y;
        y1 = y;
    }
    if (y1 < 0)
        return {};
    return cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// The grey of a pixel of the working bitmap (drawn in white and black: every channel holds it).
inline int greyOf(QRgb pixel)
{
    return qBlue(pixel);
}

} // namespace

cv::Rect wholeOr(QSize image, cv::Rect roi)
{
    if (roi.empty())
        return cv::Rect(0, 0, image.width(), image.height());
    return roi & cv::Rect(0, 0, image.width(), image.height());
}

cv::Rect aboveZero(const cv::Mat &weights)
{
    CV_Assert(weights.type() == CV_32FC1);
    return inkedRect(weights.cols, weights.rows, [&](int y) { return weights.ptr<float>(y); },
                     [](float w) { return w > 1e-6f; });
}

cv::Mat blackMask(QSize image, cv::Rect roi)
{
    const cv::Rect r = wholeOr(image, roi);
    return cv::Mat::zeros(std::max(r.height, 0), std::max(r.width, 0), CV_32FC1);
}

QTransform MaskCanvas::workingToBitmap(QSize working, QPoint origin)
{
    return QTransform(1, 0, 0, -1, -origin.x(), working.height() - origin.y());
}

MaskCanvas::MaskCanvas(QSize working, QSize image, cv::Rect roi, double blurRadius, bool fillWhite,
                       std::optional<MaskShapes> shapes)
    : m_working(working), m_image(image), m_roi(wholeOr(image, roi)), m_blur(blurRadius), m_white(fillWhite)
{
    const double sx = double(working.width()) / image.width();
    const double sy = double(working.height()) / image.height();
    const double reachX = 3 * blurRadius * sx + 2, reachY = 3 * blurRadius * sy + 2;
    const int x0 = std::max(0, int(std::floor(m_roi.x * sx - reachX)));
    const int y0 = std::max(0, int(std::floor(m_roi.y * sy - reachY)));
    const int x1 = std::min(working.width(), int(std::ceil((m_roi.x + m_roi.width) * sx + reachX)));
    const int y1 = std::min(working.height(), int(std::ceil((m_roi.y + m_roi.height) * sy + reachY)));
    m_area = QRect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
    if (!fillWhite && shapes) {
        // Beyond the shapes' reach (grown as part() grows the drawing, and a pixel to spare) the
        // bitmap would stay black and unread; without shapes one black pixel does. Where the
        // area is cut, no shape reaches: the raster engine cuts every edge where it did before.
        const int reach = int(std::ceil(3 * std::max(blurRadius * sx, blurRadius * sy) + 2)) + 2;
        auto pixels = [](const QRectF &r, int grow) {
            return r.isEmpty() ? QRect()
                               : QRect(QPoint(int(std::floor(r.left())) - grow, int(std::floor(r.top())) - grow),
                                       QPoint(int(std::ceil(r.right())) + grow - 1, int(std::ceil(r.bottom())) + grow - 1));
        };
        const QRect kept = m_area & pixels(shapes->all, reach);
        m_area = kept.isEmpty() ? QRect(m_area.topLeft(), QSize(1, 1)) : kept;
        const QRect white = (m_area & pixels(shapes->white, 0)).translated(-m_area.topLeft());
        m_inked = cv::Rect(white.x(), white.y(), white.width(), white.height());
    } else {
        m_inked = cv::Rect(0, 0, m_area.width(), m_area.height());
    }
    // Drawn in white and black on a 32-bit bitmap, which the raster engine fills many times
    // faster than an 8-bit grey one, with the same coverage values in every channel.
    m_bitmap = QImage(m_area.size(), QImage::Format_RGB32);
    if (m_bitmap.isNull())
        return;
    m_bitmap.fill(fillWhite ? Qt::white : Qt::black);
    m_painter = std::make_unique<QPainter>(&m_bitmap);
    m_painter->setRenderHint(QPainter::Antialiasing);
    m_painter->setWorldTransform(workingToBitmap(working, m_area.topLeft()));
    m_painter->setPen(Qt::NoPen);
}

void MaskCanvas::finish()
{
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

const cv::Mat &MaskCanvas::floatOver(cv::Rect sub)
{
    // Only the part of the bitmap that is used is turned into weights 0…1. (Taking the grey out
    // first and scaling it then is measurably faster for the reductions that follow than one
    // pass straight from the bitmap, though both give the same weights.)
    if (m_float.empty() || m_floatRect != sub) {
        const cv::Mat drawing(m_bitmap.height(), m_bitmap.width(), CV_8UC4, const_cast<uchar *>(m_bitmap.constBits()),
                              std::size_t(m_bitmap.bytesPerLine()));
        cv::Mat grey, weights; // a new buffer: pictures given out earlier keep theirs
        cv::extractChannel(drawing(sub), grey, 0);
        grey.convertTo(weights, CV_32F, 1.0 / 255.0);
        m_float = weights;
        m_floatRect = sub;
    }
    return m_float;
}

cv::Mat MaskCanvas::warp(const cv::Mat &source, cv::Rect sub, cv::Rect part) const
{
    // Output pixel (i, j) of `part` samples the working bitmap at its own centre; `source`
    // covers `sub` of the made area, possibly reduced. Sampling continues the edges.
    const double sx = double(m_working.width()) / m_image.width();
    const double sy = double(m_working.height()) / m_image.height();
    const double kx = double(source.cols) / sub.width, ky = double(source.rows) / sub.height;
    cv::Mat out(part.height, part.width, CV_32FC1);
    const cv::Matx23d m(sx * kx, 0, ((m_roi.x + part.x + 0.5) * sx - m_area.x() - sub.x) * kx - 0.5, 0, sy * ky,
                        ((m_roi.y + part.y + 0.5) * sy - m_area.y() - sub.y) * ky - 0.5);
    // At the picture's own scale and a whole-pixel offset the warp only moves pixels: copied,
    // with the edges repeated where the part reaches beyond the source.
    const double tx = std::round(m(0, 2)), ty = std::round(m(1, 2));
    if (m(0, 0) == 1 && m(1, 1) == 1 && std::abs(m(0, 2) - tx) < 1e-9 && std::abs(m(1, 2) - ty) < 1e-9) {
        const cv::Rect from(int(tx), int(ty), part.width, part.height);
        const cv::Rect inside = from & cv::Rect(0, 0, source.cols, source.rows);
        if (inside == from) {
            source(from).copyTo(out);
            return out;
        }
        if (!inside.empty()) {
            cv::copyMakeBorder(source(inside), out, inside.y - from.y, from.br().y - inside.br().y, inside.x - from.x,
                               from.br().x - inside.br().x, cv::BORDER_REPLICATE);
            return out;
        }
    }
    // The map only scales and shifts each axis: bilinear sampling with the taps of the columns
    // and rows found once. A band of output rows first samples each source row it reads along
    // the columns, once, then mixes each output row from its two sampled rows.
    struct Tap {
        int a, b;
        float w; // weight of b
    };
    auto taps = [](int count, double scale, double offset, int size) {
        std::vector<Tap> t(std::size_t(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            const double x = scale * i + offset;
            const double f = std::floor(x);
            const int a = int(f);
            if (a < 0)
                t[std::size_t(i)] = {0, 0, 0};
            else if (a >= size - 1)
                t[std::size_t(i)] = {size - 1, size - 1, 0};
            else
                t[std::size_t(i)] = {a, a + 1, float(x - f)};
        }
        return t;
    };
    const std::vector<Tap> columns = taps(part.width, m(0, 0), m(0, 2), source.cols);
    const std::vector<Tap> rows = taps(part.height, m(1, 1), m(1, 2), source.rows);
    auto band = [&](int y0, int y1) {
        const int first = rows[std::size_t(y0)].a, last = rows[std::size_t(y1 - 1)].b; // taps only move down
        cv::Mat sampled(last - first + 1, part.width, CV_32FC1);
        for (int r = first; r <= last; ++r) {
            const float *s = source.ptr<float>(r);
            float *h = sampled.ptr<float>(r - first);
            for (int j = 0; j < part.width; ++j) {
                const Tap &c = columns[std::size_t(j)];
                h[j] = s[c.a] + (s[c.b] - s[c.a]) * c.w;
            }
        }
        for (int i = y0; i < y1; ++i) {
            const Tap &r = rows[std::size_t(i)];
            const float *upper = sampled.ptr<float>(r.a - first), *lower = sampled.ptr<float>(r.b - first);
            const float w = r.w;
            float *o = out.ptr<float>(i);
            for (int j = 0; j < part.width; ++j)
                o[j] = upper[j] + (lower[j] - upper[j]) * w;
        }
    };
    if (qint64(part.height) * part.width < 16384) {
        if (part.height > 0)
            band(0, part.height);
    } else {
        // Bands of some rows each, so that the sampled rows are shared by several output rows.
        cv::parallel_for_(cv::Range(0, part.height), [&](const cv::Range &r) { band(r.start, r.end); },
                          std::max(1.0, part.height / 16.0));
    }
    return out;
}

cv::Rect MaskCanvas::drawn(double reach)
{
    const int width = m_bitmap.width(), height = m_bitmap.height();
    const cv::Rect whole(0, 0, width, height);
    if (m_white)
        return whole;
    // Only where white was drawn can the drawing be above 0.
    const cv::Rect window = m_inked & whole;
    if (window.empty())
        return {};
    cv::Rect box = inkedRect(
        window.width, window.height,
        [&](int y) { return reinterpret_cast<const QRgb *>(m_bitmap.constScanLine(window.y + y)) + window.x; },
        [](QRgb pixel) { return greyOf(pixel) != 0; });
    if (box.empty())
        return {};
    box += window.tl();
    const int r = int(std::ceil(reach)) + 1;
    return cv::Rect(box.x - r, box.y - r, box.width + 2 * r, box.height + 2 * r) & whole;
}

cv::Rect MaskCanvas::part()
{
    finish();
    if (m_bitmap.isNull())
        return {};
    if (m_white)
        return cv::Rect(0, 0, m_roi.width, m_roi.height);
    if (!m_partKnown) {
        const double sx = double(m_working.width()) / m_image.width();
        const double sy = double(m_working.height()) / m_image.height();
        m_sub = drawn(3 * std::max(m_blur * sx, m_blur * sy) + 2);
        m_part = {};
        if (!m_sub.empty()) {
            const int x0 = std::max(0, int(std::floor((m_area.x() + m_sub.x) / sx)) - m_roi.x - 1);
            const int y0 = std::max(0, int(std::floor((m_area.y() + m_sub.y) / sy)) - m_roi.y - 1);
            const int x1 = std::min(m_roi.width, int(std::ceil((m_area.x() + m_sub.x + m_sub.width) / sx)) - m_roi.x + 1);
            const int y1 = std::min(m_roi.height, int(std::ceil((m_area.y() + m_sub.y + m_sub.height) / sy)) - m_roi.y + 1);
            if (x1 > x0 && y1 > y0)
                m_part = cv::Rect(x0, y0, x1 - x0, y1 - y0);
        }
        m_partKnown = true;
    }
    return m_part;
}

cv::Mat MaskCanvas::hardOver(cv::Rect p)
{
    if (p.empty())
        return cv::Mat::zeros(p.height, p.width, CV_32FC1);
    part();
    const cv::Rect sub = m_white ? cv::Rect(0, 0, m_bitmap.width(), m_bitmap.height()) : m_sub;
    return warp(floatOver(sub), sub, p);
}

cv::Mat MaskCanvas::softOver(cv::Rect p)
{
    if (p.empty())
        return cv::Mat::zeros(p.height, p.width, CV_32FC1);
    part();
    const cv::Rect sub = m_white ? cv::Rect(0, 0, m_bitmap.width(), m_bitmap.height()) : m_sub;
    const double sx = double(m_working.width()) / m_image.width();
    const double sy = double(m_working.height()) / m_image.height();
    const double rx = m_blur * sx, ry = m_blur * sy; // in working pixels
    const cv::Mat source = floatOver(sub);
    const double factor = std::max(1.0, std::min(rx, ry) / 2.5);
    cv::Mat work = source; // the weights stay as they are: the reduced and blurred pictures are new
    if (factor > 1.2) {
        const cv::Size reduced(std::max(1, int(std::ceil(source.cols / factor))), std::max(1, int(std::ceil(source.rows / factor))));
        cv::Mat small;
        cv::resize(source, small, reduced, 0, 0, cv::INTER_AREA);
        work = small;
    }
    const double kx = double(work.cols) / source.cols, ky = double(work.rows) / source.rows;
    if (rx * kx > 0.05 || ry * ky > 0.05) {
        cv::Mat blurred;
        gaussianBlur(work, blurred, std::max(rx * kx, 0.05), std::max(ry * ky, 0.05));
        work = blurred;
    }
    return warp(work, sub, p);
}

cv::Mat MaskCanvas::embed(const cv::Mat &over, cv::Rect p) const
{
    if (p == cv::Rect(0, 0, m_roi.width, m_roi.height))
        return over;
    cv::Mat out = cv::Mat::zeros(m_roi.height, m_roi.width, CV_32FC1);
    if (!p.empty())
        over.copyTo(out(p));
    return out;
}

cv::Mat MaskCanvas::hard()
{
    const cv::Rect p = part();
    if (p.empty())
        return blackMask(m_image, m_roi);
    return embed(hardOver(p), p);
}

cv::Mat MaskCanvas::soft()
{
    const cv::Rect p = part();
    if (p.empty())
        return blackMask(m_image, m_roi);
    return embed(softOver(p), p);
}

} // namespace detail
} // namespace BeautyEngine
