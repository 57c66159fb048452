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

// One photo window to fill: window R in painter coordinates under `world`.
struct PhotoWindow {
    QRectF R;
    QImage photo;
    Placement P;
    double cornerRadius = 0;
    QTransform world;
};

// The window's pixels, ready to lay onto the surface at `at`; null when nothing shows.
struct Tile {
    QImage image;
    QPoint at;
};

// Renders one window; safe on any thread, so the windows of a print are made at once.
Tile renderTile(const PhotoWindow &job, QSize surfaceSize, const ColorPreset *grade)
{
    const QRectF &R = job.R;
    const QImage &photo = job.photo;
    const Placement &P = job.P;
    const double cornerRadius = job.cornerRadius;
    if (photo.isNull() || R.width() <= 0 || R.height() <= 0)
        return {};
    const double w = photo.width(), h = photo.height();
    const double s = P.zoom * std::max(R.width() / w, R.height() / h);
    if (!std::isfinite(s) || s == 0)
        return {};

    // Photo pixels → painter coordinates → device pixels.
    QTransform place;
    place.translate(R.center().x() + P.offsetX * R.width(), R.center().y() - P.offsetY * R.height());
    place.rotate(-P.rotation); // counter-clockwise on the print
    if (P.mirrored)
        place.scale(-1, 1);
    place.scale(s, s);
    place.translate(-w / 2, -h / 2);
    const QTransform &world = job.world;
    const QTransform toDevice = place * world;
    if (!toDevice.isInvertible())
        return {};

    QPainterPath clip;
    if (cornerRadius > 0)
        clip.addRoundedRect(R, cornerRadius, cornerRadius);
    else
        clip.addRect(R);
    const QPainterPath deviceClip = world.map(clip);
    const QRect box = deviceClip.boundingRect().toAlignedRect().intersected(QRect(QPoint(0, 0), surfaceSize));
    if (box.isEmpty())
        return {};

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
        return {};
    cv::Mat src = whole(cv::Rect(part.x(), part.y(), part.width(), part.height()));
    QTransform srcToDevice = QTransform::fromTranslate(part.x(), part.y()) * toDevice;

    Context::Lease reducedLease;
    cv::Mat reduced;
    if (deviceScale < 0.5) {
        const int rw = std::max(1, int(std::lround(part.width() * deviceScale)));
        const int rh = std::max(1, int(std::lround(part.height() * deviceScale)));
        reduced = context().borrowMat(rh, rw, CV_8UC4, reducedLease);
        cv::resize(src, reduced, reduced.size(), 0, 0, cv::INTER_AREA);
        srcToDevice = QTransform::fromScale(double(part.width()) / rw, double(part.height()) / rh) * srcToDevice;
        src = reduced;
    }

    // Resample into the box.
    QImage tile(box.size(), QImage::Format_ARGB32_Premultiplied);
    if (tile.isNull())
        return {};
    cv::Mat buffer(tile.height(), tile.width(), CV_8UC4, tile.bits(), size_t(tile.bytesPerLine()));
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

    // Keep only the window's shape, with antialiased edges.
    if (cornerRadius <= 0 && world.type() <= QTransform::TxTranslate) {
        // An upright rectangle: only its edge rows and columns are partly covered.
        const QRectF r = world.mapRect(R);
        auto cover = [](double from, double to, int pixel) {
            return std::clamp(std::min(to, pixel + 1.0) - std::max(from, double(pixel)), 0.0, 1.0);
        };
        std::vector<float> columns(std::size_t(box.width())), rows(std::size_t(box.height()));
        for (int x = 0; x < box.width(); ++x)
            columns[std::size_t(x)] = float(cover(r.left(), r.right(), box.x() + x));
        for (int y = 0; y < box.height(); ++y)
            rows[std::size_t(y)] = float(cover(r.top(), r.bottom(), box.y() + y));
        for (int y = 0; y < box.height(); ++y) {
            uchar *line = buffer.ptr<uchar>(y);
            const float fy = rows[std::size_t(y)];
            const bool wholeRow = fy >= 1.0f;
            for (int x = 0; x < box.width(); ++x) {
                const float f = fy * columns[std::size_t(x)];
                if (f >= 1.0f)
                    continue;
                for (int c = 0; c < 4; ++c)
                    line[4 * x + c] = uchar(std::lround(line[4 * x + c] * f));
                if (wholeRow && x > 0 && x < box.width() - 1)
                    x = std::max(x, box.width() - 2); // the inside needs nothing
            }
        }
    } else {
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
    return Tile{tile, box.topLeft()};
}

// The tiles of all windows, made in parallel.
QList<Tile> renderTiles(const QList<PhotoWindow> &jobs, QSize surfaceSize, const ColorPreset *grade)
{
    QList<Tile> tiles(jobs.size());
    context().parallelFor(int(jobs.size()), [&](int i) { tiles[i] = renderTile(jobs[i], surfaceSize, grade); });
    return tiles;
}

// Lays a tile onto the surface, at the painter's opacity.
void drawTile(QPainter &painter, const Tile &tile)
{
    if (tile.image.isNull())
        return;
    painter.save();
    painter.resetTransform();
    painter.drawImage(tile.at, tile.image);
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
                 const ColorPreset *grade)
{
    painter.fillRect(QRectF(0, 0, W, H), colorFromHex(frame.background));
    QList<PhotoWindow> windows;
    for (int i = 0; i < frame.slots.size(); ++i) {
        const PhotoSlot &slot = frame.slots[i];
        const QRectF R = pixelRect(slot.x, slot.y, slot.width, slot.height, W, H);
        const Placement P = placementFor(placements, i);
        if (photos.isEmpty())
            drawPlaceholder(painter, R, i + 1, scale);
        else
            windows.append(PhotoWindow{R, pick(photos, P.photo), P, 0, QTransform()});
    }
    for (const Tile &tile : renderTiles(windows, QSize(W, H), grade))
        drawTile(painter, tile);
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
                 const ColorPreset *photoGrade)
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
                       const ColorPreset *photoGrade)
{
    Q_UNUSED(frame);
    QImage surface = detail::makeSurface(width, height);
    if (surface.isNull())
        return surface;
    const double W = width, H = height;
    QPainter painter(&surface);
    detail::prepare(painter);
    painter.fillRect(QRectF(0, 0, W, H), colorFromHex(canvas.background));
    const QList<FrameLayer> layers = canvas.renderable();
    // Positive degrees turn a layer clockwise about its centre.
    auto turn = [](const FrameLayer &layer, const QRectF &R) {
        QTransform t;
        if (layer.rotation != 0) {
            t.translate(R.center().x(), R.center().y());
            t.rotate(layer.rotation);
            t.translate(-R.center().x(), -R.center().y());
        }
        return t;
    };
    // The photo windows first, all at once.
    QList<PhotoWindow> windows;
    if (!photos.isEmpty()) {
        for (const FrameLayer &layer : layers) {
            if (layer.kind != FrameLayerKind::photo)
                continue;
            const QRectF R = pixelRect(layer.x, layer.y, layer.width, layer.height, W, H);
            const Placement P = placementFor(placements, int(windows.size()));
            windows.append(PhotoWindow{R, pick(photos, P.photo), P,
                                       layer.cornerRadius > 0 ? layer.cornerRadius * R.width() : 0, turn(layer, R)});
        }
    }
    const QList<Tile> tiles = renderTiles(windows, QSize(width, height), photoGrade);
    int photoLayer = 0;
    for (const FrameLayer &layer : layers) {
        const QRectF R = pixelRect(layer.x, layer.y, layer.width, layer.height, W, H);
        painter.save();
        if (layer.opacity < 1)
            painter.setOpacity(layer.opacity);
        painter.setTransform(turn(layer, R));
        switch (layer.kind.value()) {
        case FrameLayerKind::photo: {
            if (photos.isEmpty())
                drawPlaceholder(painter, R, photoLayer + 1, scale);
            else
                drawTile(painter, tiles[photoLayer]);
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
