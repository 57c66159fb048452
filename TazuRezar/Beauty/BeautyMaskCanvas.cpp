#include "Beauty/BeautyMaskCanvas.h"

#include "Beauty/Beauty.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace BeautyEngine {

cv::Mat blur(const cv::Mat &image, double radius)
{
    if (!(radius > 0.05) || image.empty())
        return image.clone();
    // Up to a few pixels the blur runs at full size; beyond, on a copy reduced until the
    // radius is about 3 pixels, scaled back up afterwards (a smooth result loses nothing).
    const double factor = radius / 3.0;
    if (factor <= 1.5) {
        cv::Mat out;
        cv::GaussianBlur(image, out, cv::Size(), radius, radius, cv::BORDER_REPLICATE);
        return out;
    }
    cv::Mat small;
    const cv::Size reduced(std::max(1, int(std::ceil(image.cols / factor))), std::max(1, int(std::ceil(image.rows / factor))));
    cv::resize(image, small, reduced, 0, 0, cv::INTER_AREA);
    const double rx = radius * reduced.width / image.cols, ry = radius * reduced.height / image.rows;
    cv::GaussianBlur(small, small, cv::Size(), rx, ry, cv::BORDER_REPLICATE);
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
    : m_working(working), m_image(image), m_roi(wholeOr(image, roi)), m_blur(blurRadius)
{
    const double sx = double(working.width()) / image.width();
    const double sy = double(working.height()) / image.height();
    const double reachX = 3 * blurRadius * sx + 2, reachY = 3 * blurRadius * sy + 2;
    const int x0 = std::max(0, int(std::floor(m_roi.x * sx - reachX)));
    const int y0 = std::max(0, int(std::floor(m_roi.y * sy - reachY)));
    const int x1 = std::min(working.width(), int(std::ceil((m_roi.x + m_roi.width) * sx + reachX)));
    const int y1 = std::min(working.height(), int(std::ceil((m_roi.y + m_roi.height) * sy + reachY)));
    m_area = QRect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
    m_bitmap = QImage(m_area.size(), QImage::Format_Grayscale8);
    if (m_bitmap.isNull())
        return;
    m_bitmap.fill(fillWhite ? 255 : 0);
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
    if (m_float.empty() && !m_bitmap.isNull()) {
        const cv::Mat view(m_bitmap.height(), m_bitmap.width(), CV_8UC1, m_bitmap.bits(),
                           std::size_t(m_bitmap.bytesPerLine()));
        view.convertTo(m_float, CV_32F, 1.0 / 255.0);
    }
}

cv::Mat MaskCanvas::toRoi(const cv::Mat &source, double factor) const
{
    // Output pixel (i, j) of the roi samples the working bitmap at its own centre.
    const double sx = double(m_working.width()) / m_image.width();
    const double sy = double(m_working.height()) / m_image.height();
    const double fx = double(source.cols) / m_area.width() * factor, fy = double(source.rows) / m_area.height() * factor;
    (void)fx;
    (void)fy;
    const double kx = double(source.cols) / m_area.width(); // reduced pixels per working pixel
    const double ky = double(source.rows) / m_area.height();
    cv::Matx23d m(sx * kx, 0, ((m_roi.x + 0.5) * sx - m_area.x()) * kx - 0.5, 0, sy * ky,
                  ((m_roi.y + 0.5) * sy - m_area.y()) * ky - 0.5);
    cv::Mat out;
    cv::warpAffine(source, out, m, cv::Size(m_roi.width, m_roi.height), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    return out;
}

cv::Mat MaskCanvas::hard()
{
    finish();
    if (m_float.empty())
        return blackMask(m_image, m_roi);
    return toRoi(m_float, 1);
}

cv::Mat MaskCanvas::soft()
{
    finish();
    if (m_float.empty())
        return blackMask(m_image, m_roi);
    const double sx = double(m_working.width()) / m_image.width();
    const double sy = double(m_working.height()) / m_image.height();
    const double rx = m_blur * sx, ry = m_blur * sy; // in working pixels
    const double factor = std::max(1.0, std::min(rx, ry) / 2.5);
    cv::Mat work;
    if (factor > 1.2) {
        const cv::Size reduced(std::max(1, int(std::ceil(m_float.cols / factor))),
                               std::max(1, int(std::ceil(m_float.rows / factor))));
        cv::resize(m_float, work, reduced, 0, 0, cv::INTER_AREA);
    } else {
        work = m_float.clone();
    }
    const double kx = double(work.cols) / m_float.cols, ky = double(work.rows) / m_float.rows;
    if (rx * kx > 0.05 || ry * ky > 0.05)
        cv::GaussianBlur(work, work, cv::Size(), std::max(rx * kx, 0.05), std::max(ry * ky, 0.05), cv::BORDER_REPLICATE);
    return toRoi(work, factor);
}

} // namespace detail
} // namespace BeautyEngine
