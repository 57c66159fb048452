// Print composition: the classic layout and the layered canvas.
//
// Drawing is in pixels with the origin at the top left and y down. A photo is drawn into
// its window by resampling only the pixels the window shows into a buffer of the window's
// size (area-averaged first when the photo is reduced a lot), grading that buffer when a
// grade is asked for, cutting it to the window's (rounded) shape with antialiased edges,
// and laying it onto the print.

#include "Imaging/ImagingColor.h"
#include "Imaging/ImagingPrivate.h"

#include <QPainter>
#include <QPainterPath>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Imaging {

namespace {

QRectF pixelRect(double x, double y, double width, double height, double W, double H)
{
    return QRectF(x * W, y * H, width * W, height * H);
}

// The photo drawn into window R under the painter's current transform and opacity.
void drawPhoto(QPainter &painter, const QRectF &R, const QImage &photo, const Placement &P, double cornerRadius,
               const GradeSettings *grade)
{
    if (photo.isNull() || R.width() <= 0 || R.height() <= 0)
        return;
    const double w = photo.width(), h = photo.height();
    const double s = P.zoom * std::max(R.width() / w, R.height() / h);
    if (!std::isfinite(s) || s == 0)
        return;

    // Photo pixels → painter coordinates → device pixels.
    QTransform place;
    place.translate(R.center().x() + P.offsetX * R.width(), R.center().y() - P.offsetY * R.height());
    place.rotate(-P.rotation); // counter-clockwise on the print
    if (P.mirrored)
        place.scale(-1, 1);
    place.scale(s, s);
    place.translate(-w / 2, -h / 2);
    const QTransform world = painter.worldTransform();
    const QTransform toDevice = place * world;
    if (!toDevice.isInvertible())
        return;

    QPainterPath clip;
    if (cornerRadius > 0)
        clip.addRoundedRect(R, cornerRadius, cornerRadius);
    else
        clip.addRect(R);
    const QPainterPath deviceClip = world.map(clip);
    const QRect surface(0, 0, painter.device()->width(), painter.device()->height());
    const QRect box = deviceClip.boundingRect().toAlignedRect().intersected(surface);
    if (box.isEmpty())
        return;

    // How much the photo is reduced on the device.
    const double deviceScale = std::sqrt(std::abs(toDevice.determinant()));
    QImage source = photo;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32_Premultiplied)
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const cv::Mat whole(source.height(), source.width(), CV_8UC4, const_cast<uchar *>(source.constBits()),
                        size_t(source.bytesPerLine()));

    // The part of the photo that lands in the box, with a margin for the filter.
    const QRectF needed = toDevice.inverted().mapRect(QRectF(box)).adjusted(-2, -2, 2, 2);
    const QRect part = needed.toAlignedRect().intersected(QRect(0, 0, source.width(), source.height()));
    if (part.isEmpty())
        return;
    cv::Mat src = whole(cv::Rect(part.x(), part.y(), part.width(), part.height()));
    QTransform srcToDevice = QTransform::fromTranslate(part.x(), part.y()) * toDevice;

    Context::Lease reducedLease;
    cv::Mat reduced;
    if (deviceScale < 0.75) {
        const int rw = std::max(1, int(std::lround(part.width() * deviceScale)));
        const int rh = std::max(1, int(std::lround(part.height() * deviceScale)));
        reduced = context().borrowMat(rh, rw, CV_8UC4, reducedLease);
        cv::resize(src, reduced, reduced.size(), 0, 0, cv::INTER_AREA);
        srcToDevice = QTransform::fromScale(double(part.width()) / rw, double(part.height()) / rh) * srcToDevice;
        src = reduced;
    }

    // Resample into the box.
    Context::Lease bufferLease;
    cv::Mat buffer = context().borrowMat(box.height(), box.width(), CV_8UC4, bufferLease);
    const QTransform toBox = srcToDevice * QTransform::fromTranslate(-box.x(), -box.y());
    const QTransform back = toBox.inverted();
    // Pixel centres: OpenCV samples at integer coordinates.
    const QTransform centred = QTransform::fromTranslate(0.5, 0.5) * back * QTransform::fromTranslate(-0.5, -0.5);
    const cv::Matx23d inverse(centred.m11(), centred.m21(), centred.dx(), centred.m12(), centred.m22(), centred.dy());
    cv::warpAffine(src, buffer, inverse, buffer.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                   cv::Scalar(0, 0, 0, 0));

    if (grade) {
        // The whole photo's rectangle in box pixels: centred where its centre lands, as
        // wide as it is drawn.
        const QPointF centre = toBox.map(QPointF(w / 2, h / 2));
        const double dw = w * std::sqrt(std::abs(toDevice.determinant()));
        const double dh = h * std::sqrt(std::abs(toDevice.determinant()));
        colorGrade(buffer, *grade, QRectF(centre.x() - dw / 2, centre.y() - dh / 2, dw, dh), true);
    }

    // Keep only the window's shape, with antialiased edges, unless the window is a
    // rectangle on whole pixels that the box already is.
    const bool exact = cornerRadius <= 0 && world.type() <= QTransform::TxTranslate && QRectF(box) == world.mapRect(R);
    if (!exact) {
        QImage mask(box.size(), QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter shape(&mask);
            shape.setRenderHint(QPainter::Antialiasing);
            shape.translate(-box.topLeft());
            shape.fillPath(deviceClip, Qt::black);
        }
        const cv::Mat coverage(mask.height(), mask.width(), CV_8UC1, mask.bits(), size_t(mask.bytesPerLine()));
        cv::Mat coverage4;
        cv::merge(std::vector<cv::Mat>{coverage, coverage, coverage, coverage}, coverage4);
        cv::multiply(buffer, coverage4, buffer, 1.0 / 255);
    }
    const QImage tile(buffer.data, buffer.cols, buffer.rows, int(buffer.step), QImage::Format_ARGB32_Premultiplied);
    painter.save();
    painter.resetTransform();
    painter.drawImage(box.topLeft(), tile);
    painter.restore();
}

void drawPlaceholder(QPainter &painter, const QRectF &R, int number, double scale)
{
    painter.fillRect(R, colorFromHex(u"D4D8CC"));
    const QRectF line(R.left(), R.center().y() - 24 * scale, R.width(), 40 * scale);
    detail::drawTextBox(painter, line, QString::asprintf("%02d", number), detail::systemFont(28 * scale),
                        colorFromHex(u"7B8874"), Qt::AlignHCenter, true);
}

const QImage &pick(const QList<QImage> &photos, int index)
{
    return photos[std::clamp(index, 0, int(photos.size()) - 1)];
}

Placement placementFor(const QList<Placement> &placements, int window)
{
    return window < placements.size() ? placements[window] : Placement::defaultFor(window);
}

void drawClassic(QPainter &painter, const FrameTemplate &frame, const QList<QImage> &photos,
                 const QList<Placement> &placements, const QString &eventName, double scale, int W, int H,
                 const GradeSettings *grade)
{
    painter.fillRect(QRectF(0, 0, W, H), colorFromHex(frame.background));
    for (int i = 0; i < frame.slots.size(); ++i) {
        const PhotoSlot &slot = frame.slots[i];
        const QRectF R = pixelRect(slot.x, slot.y, slot.width, slot.height, W, H);
        const Placement P = placementFor(placements, i);
        if (photos.isEmpty())
            drawPlaceholder(painter, R, i + 1, scale);
        else
            drawPhoto(painter, R, pick(photos, P.photo), P, 0, grade);
    }
    if (frame.overlayPath) {
        const QImage overlay = detail::loadPicture(*frame.overlayPath);
        if (!overlay.isNull()) {
            painter.drawImage(QRectF(0, 0, W, H), overlay);
            return;
        }
    }
    const bool strip = frame.paper.isStrip();
    const QColor ink = colorFromHex(frame.ink);
    detail::drawTextBox(painter, QRectF(0.05 * W, H - 0.072 * H - 0.045 * H, 0.9 * W, 0.045 * H), frame.caption,
                        detail::systemFont(scale * (strip ? 24 : 34), QFont::Bold), ink, Qt::AlignHCenter, true);
    detail::drawTextBox(painter, QRectF(0.06 * W, H - 0.038 * H - 0.025 * H, 0.88 * W, 0.025 * H),
                        eventName.toUpper(), detail::systemFont(scale * (strip ? 15 : 20)), ink, Qt::AlignHCenter,
                        true);
}

} // namespace

QImage composite(const FrameTemplate &frame, const QList<QImage> &photos, const QList<Placement> &placements,
                 const QString &eventName, double scale, const std::optional<QString> &qrLink,
                 const GradeSettings *photoGrade)
{
    const double w = std::trunc(frame.effectiveWidth() * scale);
    const double h = std::trunc(frame.effectiveHeight() * scale);
    const int W = std::isfinite(w) && w > 0 && w < 1e6 ? int(w) : 0;
    const int H = std::isfinite(h) && h > 0 && h < 1e6 ? int(h) : 0;
    if (frame.canvas && !frame.canvas->isEmpty())
        return compositeCanvas(frame, *frame.canvas, photos, placements, W, H, scale, qrLink, eventName, photoGrade);
    QImage surface = detail::makeSurface(W, H);
    if (surface.isNull())
        return surface;
    QPainter painter(&surface);
    detail::prepare(painter);
    drawClassic(painter, frame, photos, placements, eventName, scale, W, H, photoGrade);
    return surface;
}

QImage compositeCanvas(const FrameTemplate &frame, const FrameCanvas &canvas, const QList<QImage> &photos,
                       const QList<Placement> &placements, int width, int height, double scale,
                       const std::optional<QString> &qrLink, const QString &eventName,
                       const GradeSettings *photoGrade)
{
    Q_UNUSED(frame);
    QImage surface = detail::makeSurface(width, height);
    if (surface.isNull())
        return surface;
    const double W = width, H = height;
    QPainter painter(&surface);
    detail::prepare(painter);
    painter.fillRect(QRectF(0, 0, W, H), colorFromHex(canvas.background));
    int photoLayer = 0;
    for (const FrameLayer &layer : canvas.renderable()) {
        const QRectF R = pixelRect(layer.x, layer.y, layer.width, layer.height, W, H);
        painter.save();
        if (layer.opacity < 1)
            painter.setOpacity(layer.opacity);
        if (layer.rotation != 0) {
            // Positive degrees turn the layer clockwise about its centre.
            painter.translate(R.center());
            painter.rotate(layer.rotation);
            painter.translate(-R.center());
        }
        switch (layer.kind.value()) {
        case FrameLayerKind::photo: {
            const Placement P = placementFor(placements, photoLayer);
            if (photos.isEmpty())
                drawPlaceholder(painter, R, photoLayer + 1, scale);
            else
                drawPhoto(painter, R, pick(photos, P.photo), P, layer.cornerRadius > 0 ? layer.cornerRadius * R.width() : 0,
                          photoGrade);
            ++photoLayer;
            break;
        }
        case FrameLayerKind::text:
            drawArtText(painter, layer, R, H, eventName);
            break;
        case FrameLayerKind::image: {
            const QImage picture = detail::loadPicture(layer.imagePath);
            if (!picture.isNull())
                painter.drawImage(R, picture);
            break;
        }
        case FrameLayerKind::rectangle: {
            QPainterPath path;
            const double r = layer.cornerRadius * R.width();
            path.addRoundedRect(R, r, r);
            painter.fillPath(path, colorFromHex(layer.fillColor));
            break;
        }
        case FrameLayerKind::qr: {
            if (!qrLink || qrLink->isEmpty())
                break;
            const QImage code = qr(*qrLink);
            if (code.isNull())
                break;
            const double d = std::min(R.width(), R.height());
            const QRectF Q(R.center().x() - d / 2, R.center().y() - d / 2, d, d);
            if (!layer.fillColor.isEmpty()) {
                QPainterPath backing;
                backing.addRoundedRect(Q, d * layer.cornerRadius, d * layer.cornerRadius);
                painter.fillPath(backing, colorFromHex(layer.fillColor));
            }
            painter.drawImage(Q.adjusted(0.08 * d, 0.08 * d, -0.08 * d, -0.08 * d), code);
            break;
        }
        }
        painter.restore();
    }
    return surface;
}

} // namespace Imaging
