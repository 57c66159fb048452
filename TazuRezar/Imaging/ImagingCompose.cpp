// Print composition: the classic layout and the layered canvas.
//
// Drawing is in pixels with the origin at the top left and y down. A photo is drawn into
// its window by resampling only the pixels the window shows into a buffer of the window's
// size (area-averaged first when the photo is reduced a lot), grading that buffer when a
// grade is asked for, cutting it to the window's (rounded) shape with antialiased edges,
// and laying it onto the print.
//
// A print is planned first: its photo windows, and its drawings in the order they are laid,
// each with the surface pixels it may change (a window's tile covers only its box; the
// other drawings are taken to cover the whole print). Then the pictures the drawings need
// are fetched, the tiles made, and the drawings laid. Two drawings that share no pixel give
// the same pixels in either order, so a tile that is ready may be laid before an earlier
// one that is not, as long as their boxes do not meet: the print from files lays each
// photo's windows as soon as that photo is decoded, and gives exactly the pixels of the
// print laid in order.

#include "Imaging/ImagingColor.h"
#include "Imaging/ImagingPrivate.h"

#include "RezarCore/Async.h"

#include <QPainter>
#include <QPainterPath>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace Imaging {

namespace {

QRectF pixelRect(double x, double y, double width, double height, double W, double H)
{
    return QRectF(x * W, y * H, width * W, height * H);
}

// One photo window to fill: window R in painter coordinates under `world`, showing photo
// number `photo`.
struct PhotoWindow {
    QRectF R;
    int photo = 0;
    Placement P;
    double cornerRadius = 0;
    QTransform world;
};

// The window's pixels, ready to lay onto the surface at `at`; null when nothing shows.
struct Tile {
    QImage image;
    QPoint at;
};

// The window's shape on the surface.
QPainterPath deviceClipOf(const PhotoWindow &job)
{
    QPainterPath clip;
    if (job.cornerRadius > 0)
        clip.addRoundedRect(job.R, job.cornerRadius, job.cornerRadius);
    else
        clip.addRect(job.R);
    return job.world.map(clip);
}

// The surface pixels the window's tile covers, whatever photo it shows.
QRect tileBox(const QPainterPath &deviceClip, QSize surfaceSize)
{
    return deviceClip.boundingRect().toAlignedRect().intersected(QRect(QPoint(0, 0), surfaceSize));
}

// Renders one window with `photo`; safe on any thread, so the windows of a print are made
// at once.
Tile renderTile(const PhotoWindow &job, const QImage &photo, QSize surfaceSize, const ColorPreset *grade)
{
    const QRectF &R = job.R;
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

    const QPainterPath deviceClip = deviceClipOf(job);
    const QRect box = tileBox(deviceClip, surfaceSize);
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
        // Of a row the window covers whole, only its partly covered columns (at the edges).
        std::vector<int> partColumns;
        for (int x = 0; x < box.width(); ++x)
            if (columns[std::size_t(x)] < 1.0f)
                partColumns.push_back(x);
        std::vector<int> everyColumn(std::size_t(box.width()));
        for (int x = 0; x < box.width(); ++x)
            everyColumn[std::size_t(x)] = x;
        for (int y = 0; y < box.height(); ++y) {
            uchar *line = buffer.ptr<uchar>(y);
            const float fy = rows[std::size_t(y)];
            for (const int x : fy >= 1.0f ? partColumns : everyColumn) {
                const float f = fy * columns[std::size_t(x)];
                if (f >= 1.0f)
                    continue;
                for (int c = 0; c < 4; ++c)
                    line[4 * x + c] = uchar(std::lround(line[4 * x + c] * f));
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
QList<Tile> renderTiles(const QList<PhotoWindow> &jobs, const QList<QImage> &photos, QSize surfaceSize,
                        const ColorPreset *grade)
{
    QList<Tile> tiles(jobs.size());
    context().parallelFor(int(jobs.size()),
                          [&](int i) { tiles[i] = renderTile(jobs[i], photos[jobs[i].photo], surfaceSize, grade); });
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

// The photo a placement asks for, clamped to the photos there are.
int photoIndex(int index, int photoCount)
{
    return std::clamp(index, 0, photoCount - 1);
}

Placement placementFor(const QList<Placement> &placements, int window)
{
    return window < placements.size() ? placements[window] : Placement::defaultFor(window);
}

// One drawing laid on the print. `draw` is given the tile of window `window` (an empty
// tile when the drawing lays none).
struct Step {
    QRect box; // the surface pixels it may change
    int window = -1;
    std::function<void(QPainter &, const Tile &)> draw;
};

// How a print is drawn: its photo windows, its drawings in order, and what fetches the
// pictures they draw (run on the calling thread: the picture source answers a screen on the
// GUI thread without waiting for a large picture).
struct Plan {
    QSize size;
    QList<PhotoWindow> windows;
    std::vector<Step> steps;
    std::vector<std::function<void()>> fetches;

    QRect whole() const { return QRect(QPoint(0, 0), size); }
    // A drawing that lays the tile of `window`, in the window's box.
    void layTile(int window, std::function<void(QPainter &, const Tile &)> draw)
    {
        steps.push_back(Step{tileBox(deviceClipOf(windows[window]), size), window, std::move(draw)});
    }
    // A drawing that may change any pixel.
    void add(std::function<void(QPainter &)> draw)
    {
        steps.push_back(Step{whole(), -1, [draw = std::move(draw)](QPainter &painter, const Tile &) { draw(painter); }});
    }
    // A picture fetched before the drawings are laid.
    std::shared_ptr<QImage> fetch(std::function<QImage()> make)
    {
        auto picture = std::make_shared<QImage>();
        fetches.push_back([picture, make = std::move(make)] { *picture = make(); });
        return picture;
    }
    // Texts, each with the area of the print it is drawn in: what a print that waits for its
    // photos rehearses meanwhile (see rehearse).
    std::vector<std::pair<QRectF, std::function<void(QPainter &)>>> texts;
};

// Draws `draw` once on a scratch surface that stands for `area` of the print, shifted by whole
// pixels (text lands on the same fractions of a pixel): the fonts it loads, the glyphs it
// makes and the drawing paths it starts are then ready when the print lays it. The first text
// of a process waits tens of milliseconds for its fonts.
void rehearse(const QRectF &area, const std::function<void(QPainter &)> &draw)
{
    const QRect box = area.toAlignedRect();
    if (box.isEmpty() || qint64(box.width()) * box.height() > 4'000'000)
        return;
    QImage scratch(box.size(), QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull())
        return;
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    detail::prepare(painter);
    painter.setWindow(box);
    painter.setViewport(0, 0, box.width(), box.height());
    draw(painter);
}

QSize printSize(const FrameTemplate &frame, double scale)
{
    const double w = std::trunc(frame.effectiveWidth() * scale);
    const double h = std::trunc(frame.effectiveHeight() * scale);
    return QSize(std::isfinite(w) && w > 0 && w < 1e6 ? int(w) : 0, std::isfinite(h) && h > 0 && h < 1e6 ? int(h) : 0);
}

Plan planClassic(const FrameTemplate &frame, int photoCount, const QList<Placement> &placements,
                 const QString &eventName, double scale, QSize size)
{
    Plan plan;
    plan.size = size;
    const int W = size.width(), H = size.height();
    const QColor background = colorFromHex(frame.background);
    plan.add([=](QPainter &painter) { painter.fillRect(QRectF(0, 0, W, H), background); });
    for (int i = 0; i < frame.slots.size(); ++i) {
        const PhotoSlot &slot = frame.slots[i];
        const QRectF R = pixelRect(slot.x, slot.y, slot.width, slot.height, W, H);
        const Placement P = placementFor(placements, i);
        if (photoCount == 0) {
            plan.add([=](QPainter &painter) { drawPlaceholder(painter, R, i + 1, scale); });
        } else {
            plan.windows.append(PhotoWindow{R, photoIndex(P.photo, photoCount), P, 0, QTransform()});
            plan.layTile(int(plan.windows.size()) - 1, [](QPainter &painter, const Tile &tile) { drawTile(painter, tile); });
        }
    }
    // The overlay when it reads, else the caption and the event's name.
    std::shared_ptr<QImage> overlay;
    if (frame.overlayPath)
        overlay = plan.fetch([path = *frame.overlayPath] { return detail::loadPicture(path); });
    const bool strip = frame.paper.isStrip();
    const QColor ink = colorFromHex(frame.ink);
    const QRectF captionBox(0.05 * W, H - 0.072 * H - 0.045 * H, 0.9 * W, 0.045 * H);
    const QRectF nameBox(0.06 * W, H - 0.038 * H - 0.025 * H, 0.88 * W, 0.025 * H);
    auto texts = [=, caption = frame.caption](QPainter &painter) {
        detail::drawTextBox(painter, captionBox, caption, detail::systemFont(scale * (strip ? 24 : 34), QFont::Bold),
                            ink, Qt::AlignHCenter, true);
        detail::drawTextBox(painter, nameBox, eventName.toUpper(), detail::systemFont(scale * (strip ? 15 : 20)), ink,
                            Qt::AlignHCenter, true);
    };
    if (overlay) {
        plan.add([=](QPainter &painter) {
            if (!overlay->isNull()) {
                painter.drawImage(QRectF(0, 0, W, H), *overlay);
                return;
            }
            texts(painter);
        });
    } else {
        // The texts change only the pixels of their boxes (give or take a glyph's overhang):
        // a print from files lays them beside the windows still to come.
        const double margin = scale * (strip ? 24 : 34);
        const QRect box = captionBox.united(nameBox)
                              .adjusted(-margin, -margin, margin, margin)
                              .toAlignedRect()
                              .intersected(plan.whole());
        plan.steps.push_back(Step{box, -1, [texts](QPainter &painter, const Tile &) { texts(painter); }});
    }
    if (photoCount > 0)
        plan.texts.emplace_back(captionBox.united(nameBox), texts);
    return plan;
}

Plan planCanvas(const FrameCanvas &canvas, int photoCount, const QList<Placement> &placements, QSize size,
                double scale, const std::optional<QString> &qrLink, const QString &eventName)
{
    Plan plan;
    plan.size = size;
    const double W = size.width(), H = size.height();
    const QColor background = colorFromHex(canvas.background);
    plan.add([=](QPainter &painter) { painter.fillRect(QRectF(0, 0, W, H), background); });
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
    std::shared_ptr<QImage> code;
    int photoLayer = 0;
    for (const FrameLayer &layer : canvas.renderable()) {
        const QRectF R = pixelRect(layer.x, layer.y, layer.width, layer.height, W, H);
        const QTransform world = turn(layer, R);
        // Each drawing sets its layer's opacity and turn, and leaves the painter as it found it.
        auto inLayer = [opacity = layer.opacity, world](auto draw) {
            return [=](QPainter &painter, const Tile &tile) {
                painter.save();
                if (opacity < 1)
                    painter.setOpacity(opacity);
                painter.setTransform(world);
                draw(painter, tile);
                painter.restore();
            };
        };
        auto add = [&](auto draw) {
            plan.steps.push_back(Step{plan.whole(), -1, inLayer([draw](QPainter &painter, const Tile &) { draw(painter); })});
        };
        switch (layer.kind.value()) {
        case FrameLayerKind::photo: {
            const int number = photoLayer++;
            if (photoCount == 0) {
                add([=](QPainter &painter) { drawPlaceholder(painter, R, number + 1, scale); });
                break;
            }
            const Placement P = placementFor(placements, number);
            plan.windows.append(PhotoWindow{R, photoIndex(P.photo, photoCount), P,
                                            layer.cornerRadius > 0 ? layer.cornerRadius * R.width() : 0, world});
            plan.layTile(number, inLayer([](QPainter &painter, const Tile &tile) { drawTile(painter, tile); }));
            break;
        }
        case FrameLayerKind::text: {
            const auto text = inLayer([=](QPainter &painter, const Tile &) { drawArtText(painter, layer, R, H, eventName); });
            plan.steps.push_back(Step{plan.whole(), -1, text});
            if (photoCount > 0)
                plan.texts.emplace_back(world.mapRect(R), [text](QPainter &painter) { text(painter, Tile{}); });
            break;
        }
        case FrameLayerKind::image: {
            const std::shared_ptr<QImage> picture =
                plan.fetch([path = layer.imagePath] { return detail::loadPicture(path); });
            add([=](QPainter &painter) {
                if (!picture->isNull())
                    painter.drawImage(R, *picture);
            });
            break;
        }
        case FrameLayerKind::rectangle: {
            const QColor fill = colorFromHex(layer.fillColor);
            const double r = layer.cornerRadius * R.width();
            add([=](QPainter &painter) {
                QPainterPath path;
                path.addRoundedRect(R, r, r);
                painter.fillPath(path, fill);
            });
            break;
        }
        case FrameLayerKind::qr: {
            if (!qrLink || qrLink->isEmpty())
                break;
            if (!code)
                code = plan.fetch([link = *qrLink] { return qr(link); });
            const double d = std::min(R.width(), R.height());
            const QRectF Q(R.center().x() - d / 2, R.center().y() - d / 2, d, d);
            const std::optional<QColor> backing =
                layer.fillColor.isEmpty() ? std::nullopt : std::optional(colorFromHex(layer.fillColor));
            const double corner = d * layer.cornerRadius;
            add([=](QPainter &painter) {
                if (code->isNull())
                    return;
                if (backing) {
                    QPainterPath path;
                    path.addRoundedRect(Q, corner, corner);
                    painter.fillPath(path, *backing);
                }
                painter.drawImage(Q.adjusted(0.08 * d, 0.08 * d, -0.08 * d, -0.08 * d), *code);
            });
            break;
        }
        }
    }
    return plan;
}

Plan planFor(const FrameTemplate &frame, int photoCount, const QList<Placement> &placements, const QString &eventName,
             double scale, const std::optional<QString> &qrLink)
{
    const QSize size = printSize(frame, scale);
    if (frame.canvas && !frame.canvas->isEmpty())
        return planCanvas(*frame.canvas, photoCount, placements, size, scale, qrLink, eventName);
    return planClassic(frame, photoCount, placements, eventName, scale, size);
}

// The plan drawn with photos at hand: the tiles made at once, then laid in order.
QImage drawPlan(const Plan &plan, const QList<QImage> &photos, const ColorPreset *grade)
{
    QImage surface = detail::makeSurface(plan.size.width(), plan.size.height());
    if (surface.isNull())
        return surface;
    for (const std::function<void()> &fetch : plan.fetches)
        fetch();
    const QList<Tile> tiles = renderTiles(plan.windows, photos, plan.size, grade);
    QPainter painter(&surface);
    detail::prepare(painter);
    for (const Step &step : plan.steps)
        step.draw(painter, step.window >= 0 ? tiles[step.window] : Tile{});
    return surface;
}

} // namespace

QImage composite(const FrameTemplate &frame, const QList<QImage> &photos, const QList<Placement> &placements,
                 const QString &eventName, double scale, const std::optional<QString> &qrLink,
                 const ColorPreset *photoGrade)
{
    return drawPlan(planFor(frame, int(photos.size()), placements, eventName, scale, qrLink), photos, photoGrade);
}

QImage compositeCanvas(const FrameTemplate &frame, const FrameCanvas &canvas, const QList<QImage> &photos,
                       const QList<Placement> &placements, int width, int height, double scale,
                       const std::optional<QString> &qrLink, const QString &eventName,
                       const ColorPreset *photoGrade)
{
    Q_UNUSED(frame);
    return drawPlan(planCanvas(canvas, int(photos.size()), placements, QSize(std::max(width, 0), std::max(height, 0)),
                               scale, qrLink, eventName),
                    photos, photoGrade);
}

QImage compositeFromFiles(const FrameTemplate &frame, const QList<QString> &paths, const QList<Placement> &placements,
                          const QString &eventName, double scale, const std::optional<QString> &qrLink,
                          const ColorPreset *photoGrade, const Async::CancellationToken &token)
{
    token.throwIfCancelled();
    const Plan plan = planFor(frame, int(paths.size()), placements, eventName, scale, qrLink);
    if (plan.size.isEmpty())
        return {};
    // The windows each photo shows.
    std::vector<std::vector<int>> windowsOf(std::size_t(paths.size()));
    for (int w = 0; w < plan.windows.size(); ++w)
        windowsOf[std::size_t(plan.windows[w].photo)].push_back(w);

    // The tiles made so far, handed from the decodings to the thread that lays them.
    struct Arrivals {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Tile> tiles;
        std::vector<char> ready;
        int count = 0;
    } arrivals;
    arrivals.tiles.resize(std::size_t(plan.windows.size()));
    arrivals.ready.resize(std::size_t(plan.windows.size()));

    // Each photo decoded, then its windows made. Its windows count as made in any case
    // (without pixels when it is cancelled or fails), so the laying never waits in vain; a
    // failure is rethrown once the laying ends.
    Context::Batch decoding = context().start(int(paths.size()), [&](int photo) {
        const std::vector<int> &windows = windowsOf[std::size_t(photo)];
        std::vector<Tile> made(windows.size());
        struct Hand {
            Arrivals &arrivals;
            const std::vector<int> &windows;
            std::vector<Tile> &made;
            ~Hand()
            {
                const std::lock_guard lock(arrivals.mutex);
                for (std::size_t j = 0; j < windows.size(); ++j) {
                    arrivals.tiles[std::size_t(windows[j])] = std::move(made[j]);
                    arrivals.ready[std::size_t(windows[j])] = 1;
                }
                ++arrivals.count;
                arrivals.changed.notify_all();
            }
        } hand{arrivals, windows, made};
        if (windows.empty() || token.isCancelled())
            return;
        const QImage image = detail::loadPhotoForPrint(paths, photo, frame, placements, scale);
        if (token.isCancelled())
            return;
        context().parallelFor(int(windows.size()), [&](int j) {
            made[std::size_t(j)] = renderTile(plan.windows[windows[std::size_t(j)]], image, plan.size, photoGrade);
        });
    });

    // Meanwhile the surface, its background and the frame's pictures.
    QImage surface = detail::makeSurface(plan.size.width(), plan.size.height());
    if (surface.isNull())
        return surface;
    for (const std::function<void()> &fetch : plan.fetches) {
        token.throwIfCancelled();
        fetch();
    }
    // The first texts and the first tile of a process are slow to draw (fonts to load,
    // drawing paths to start): rehearsed while the photos decode.
    for (const auto &[area, text] : plan.texts)
        rehearse(area, text);
    if (!plan.windows.isEmpty()) {
        const QRect box = tileBox(deviceClipOf(plan.windows.first()), plan.size);
        rehearse(box, [&](QPainter &painter) {
            QImage stand(box.size(), QImage::Format_ARGB32_Premultiplied);
            stand.fill(QColor(128, 128, 128, 128));
            painter.drawImage(box.topLeft(), stand);
        });
        // So are the first window's pixels of a process: the grade's row pass is loaded and
        // OpenCV starts its workers on their first use. Made once, from a stand-in photo.
        // A rehearsal that fails is tried by the next print; it never fails this one.
        static std::atomic<bool> tileRehearsed{false};
        if (!tileRehearsed.load() && !token.isCancelled()) {
            try {
                QImage stand(64, 64, QImage::Format_RGB32);
                stand.fill(QColor(128, 128, 128));
                renderTile(plan.windows.first(), stand, plan.size, photoGrade);
                tileRehearsed.store(true);
            } catch (const std::exception &) {
            }
        }
    }
    {
        QPainter painter(&surface);
        detail::prepare(painter);
        const std::size_t n = plan.steps.size();
        std::vector<char> laid(n);
        std::size_t first = 0; // every step before it is laid
        // The windows seen ready; their tiles are no longer touched by the decodings.
        std::vector<char> ready;
        while (first < n) {
            token.throwIfCancelled();
            int seen = 0;
            {
                const std::lock_guard lock(arrivals.mutex);
                seen = arrivals.count;
                ready = arrivals.ready;
            }
            // Every step that is ready and meets no earlier one still to lay.
            bool progress = false;
            for (std::size_t s = first; s < n; ++s) {
                const Step &step = plan.steps[s];
                if (laid[s] || (step.window >= 0 && !ready[std::size_t(step.window)]))
                    continue;
                bool clear = true;
                for (std::size_t t = first; t < s && clear; ++t)
                    clear = laid[t] || !plan.steps[t].box.intersects(step.box);
                if (!clear)
                    continue;
                if (step.window < 0) {
                    step.draw(painter, Tile{});
                } else {
                    Tile &tile = arrivals.tiles[std::size_t(step.window)];
                    step.draw(painter, tile);
                    tile = Tile{}; // laid: its pixels can go
                }
                laid[s] = 1;
                progress = true;
            }
            while (first < n && laid[first])
                ++first;
            if (progress || first == n || decoding.runOne())
                continue;
            std::unique_lock lock(arrivals.mutex);
            arrivals.changed.wait(lock, [&] { return arrivals.count != seen; });
        }
    }
    decoding.wait();
    token.throwIfCancelled();
    return surface;
}

} // namespace Imaging
