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

cv::Rect wholeOr(QSize image, cv::Rect roi)
{
    if (roi.empty())
        return cv::Rect(0, 0, image.width(), image.height());
    return roi & cv::Rect(0, 0, image.width(), image.height());
}

cv::Mat blackMask(QSize image, cv::Rect roi)
{
    const cv::Rect r = wholeOr(image, roi);
    return cv::Mat::zeros(std::max(r.height, 0), std::max(r.width, 0), CV_32FC1);
}

MaskCanvas::MaskCanvas(QSize working, QSize image, cv::Rect roi, double blurRadius, bool fillWhite)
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
    // Drawn in white and black on a 32-bit bitmap, which the raster engine fills many times
    // faster than an 8-bit grey one, with the same coverage values in every channel.
    m_bitmap = QImage(m_area.size(), QImage::Format_RGB32);
    if (m_bitmap.isNull())
        return;
    m_bitmap.fill(fillWhite ? Qt::white : Qt::black);
    m_painter = std::make_unique<QPainter>(&m_bitmap);
    m_painter->setRenderHint(QPainter::Antialiasing);
    // Working pixels, y up, to bitmap pixels.
    m_painter->setWorldTransform(QTransform(1, 0, 0, -1, -x0, working.height() - y0));
    m_painter->setPen(Qt::NoPen);
}

void MaskCanvas::finish()
{
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
    if (m_grey.empty() && !m_bitmap.isNull()) {
        const cv::Mat view(m_bitmap.height(), m_bitmap.width(), CV_8UC4, m_bitmap.bits(),
                           std::size_t(m_bitmap.bytesPerLine()));
        cv::extractChannel(view, m_grey, 0);
    }
}

const cv::Mat &MaskCanvas::floatOver(cv::Rect sub)
{
    // Only the part of the bitmap that is used is turned into weights 0…1.
    if (m_float.empty() || m_floatRect != sub) {
        cv::Mat weights; // a new buffer: pictures given out earlier keep theirs
        m_grey(sub).convertTo(weights, CV_32F, 1.0 / 255.0);
        m_float = weights;
        m_floatRect = sub;
    }
    return m_float;
}

cv::Mat MaskCanvas::warp(const cv::Mat &source, cv::Rect sub, cv::Rect part) const
{
    // Output pixel (i, j) of `part` samples the working bitmap at its own centre; `source`
    // covers `sub` of the made area, possibly reduced.
    const double sx = double(m_working.width()) / m_image.width();
    const double sy = double(m_working.height()) / m_image.height();
    const double kx = double(source.cols) / sub.width, ky = double(source.rows) / sub.height;
    cv::Mat out(part.height, part.width, CV_32FC1);
    const cv::Matx23d m(sx * kx, 0, ((m_roi.x + part.x + 0.5) * sx - m_area.x() - sub.x) * kx - 0.5, 0, sy * ky,
                        ((m_roi.y + part.y + 0.5) * sy - m_area.y() - sub.y) * ky - 0.5);
    // At the picture's own scale and a whole-pixel offset the warp only moves pixels: copied.
    const double tx = std::round(m(0, 2)), ty = std::round(m(1, 2));
    if (m(0, 0) == 1 && m(1, 1) == 1 && std::abs(m(0, 2) - tx) < 1e-9 && std::abs(m(1, 2) - ty) < 1e-9) {
        const cv::Rect from(int(tx), int(ty), part.width, part.height);
        if ((from & cv::Rect(0, 0, source.cols, source.rows)) == from) {
            source(from).copyTo(out);
            return out;
        }
    }
    // The map only scales and shifts each axis: bilinear sampling with the columns' taps found
    // once (edges continued), rows across OpenCV's workers.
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
    linear::forRows(part.height, part.width, [&](int i) {
        const Tap &r = rows[std::size_t(i)];
        const float *top = source.ptr<float>(r.a), *bottom = source.ptr<float>(r.b);
        float *o = out.ptr<float>(i);
        for (int j = 0; j < part.width; ++j) {
            const Tap &c = columns[std::size_t(j)];
            const float upper = top[c.a] + (top[c.b] - top[c.a]) * c.w;
            const float lower = bottom[c.a] + (bottom[c.b] - bottom[c.a]) * c.w;
            o[j] = upper + (lower - upper) * r.w;
        }
    });
    return out;
}

cv::Rect MaskCanvas::drawn(double reach)
{
    const cv::Rect whole(0, 0, m_grey.cols, m_grey.rows);
    if (m_white)
        return whole;
    const cv::Rect box = cv::boundingRect(m_grey); // the pixels above 0
    if (box.empty())
        return {};
    const int r = int(std::ceil(reach)) + 1;
    return cv::Rect(box.x - r, box.y - r, box.width + 2 * r, box.height + 2 * r) & whole;
}

cv::Rect MaskCanvas::part()
{
    finish();
    if (m_grey.empty())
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
    const cv::Rect sub = m_white ? cv::Rect(0, 0, m_grey.cols, m_grey.rows) : m_sub;
    return warp(floatOver(sub), sub, p);
}

cv::Mat MaskCanvas::softOver(cv::Rect p)
{
    if (p.empty())
        return cv::Mat::zeros(p.height, p.width, CV_32FC1);
    part();
    const cv::Rect sub = m_white ? cv::Rect(0, 0, m_grey.cols, m_grey.rows) : m_sub;
    const double sx = double(m_working.width()) / m_image.width();
    const double sy = double(m_working.height()) / m_image.height();
    const double rx = m_blur * sx, ry = m_blur * sy; // in working pixels
    const cv::Mat source = floatOver(sub);
    const double factor = std::max(1.0, std::min(rx, ry) / 2.5);
    cv::Mat work;
    if (factor > 1.2) {
        const cv::Size reduced(std::max(1, int(std::ceil(source.cols / factor))), std::max(1, int(std::ceil(source.rows / factor))));
        cv::resize(source, work, reduced, 0, 0, cv::INTER_AREA);
    } else {
        work = source.clone();
    }
    const double kx = double(work.cols) / source.cols, ky = double(work.rows) / source.rows;
    if (rx * kx > 0.05 || ry * ky > 0.05)
        gaussianBlur(work, work, std::max(rx * kx, 0.05), std::max(ry * ky, 0.05));
    return warp(work, sub, p);
}

cv::Mat MaskCanvas::embed(const cv::Mat &over, cv::Rect p) const
{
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
