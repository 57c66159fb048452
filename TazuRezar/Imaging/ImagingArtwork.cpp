// Frame artwork analysis: the photo openings of a design, marked by transparency or by
// the key colour D3FFFF.

#include "Imaging/ImagingPrivate.h"

#include "RezarCore/ModelsCore.h"
#include "RezarCore/SlotDetection.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Imaging {

namespace {

constexpr qint64 largestDesignPixels = detail::largestArtworkPixels;
constexpr int scanSide = 1600;
constexpr int transparentBelow = 33;
constexpr int opaqueFrom = 250;
constexpr int keyRed = 211, keyGreen = 255, keyBlue = 255;

QString tooLarge()
{
    return QStringLiteral("Thiết kế quá lớn. Hãy xuất dưới 40 megapixel.");
}

// Premultiplied pixels in QImage's byte order: blue, green, red, alpha.
bool isKey(const uchar *p, int t)
{
    return p[3] >= opaqueFrom && std::abs(p[2] - keyRed) <= t && keyGreen - p[1] <= t && keyBlue - p[0] <= t;
}

// The openings of a scan mask, widened by one scan pixel when the scan was reduced.
QList<PhotoSlot> coveredSlots(const std::vector<std::uint8_t> &mask, int w, int h, bool reduced)
{
    QList<PhotoSlot> slots = SlotDetection::find(mask, w, h);
    if (!reduced)
        return slots;
    const double dx = 1.0 / w, dy = 1.0 / h;
    QList<PhotoSlot> widened;
    for (const PhotoSlot &s : slots) {
        const double x = std::max(s.x - dx, 0.0), y = std::max(s.y - dy, 0.0);
        widened.append(PhotoSlot(x, y, std::min(s.x + s.width + dx, 1.0) - x, std::min(s.y + s.height + dy, 1.0) - y));
    }
    return widened;
}

} // namespace

FrameAnalysis detectFrame(const QImage &design, int tolerance)
{
    if (design.isNull())
        throw CoreError::message(QStringLiteral("Không đọc được thiết kế."));
    const qint64 W = design.width(), H = design.height();
    if (W * H > largestDesignPixels)
        throw CoreError::message(tooLarge());

    // The scan copy: at most 1600 pixels on the long side, nearest pixel. A reduced scan is
    // taken row by row from the design, so no full-size copy is made for it.
    const double k = std::min(double(scanSide) / double(std::max(W, H)), 1.0);
    const int w = std::max(int(k * double(W)), 1), h = std::max(int(k * double(H)), 1);
    const bool reduced = k < 1;
    const QString noScan = QStringLiteral("Không đủ bộ nhớ để dò ô.");
    QImage scan;
    if (!reduced) {
        scan = design.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (scan.isNull())
            throw CoreError::message(noScan);
    } else {
        scan = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        if (scan.isNull())
            throw CoreError::message(noScan);
        std::vector<int> columns(std::size_t(w), 0);
        for (int x = 0; x < w; ++x)
            columns[std::size_t(x)] = std::min(int(std::floor((x + 0.5) * double(W) / w)), int(W) - 1);
        const bool direct = design.format() == QImage::Format_ARGB32_Premultiplied;
        for (int y = 0; y < h; ++y) {
            const int from = std::min(int(std::floor((y + 0.5) * double(H) / h)), int(H) - 1);
            QImage row;
            const uchar *source = nullptr;
            if (direct) {
                source = design.constScanLine(from);
            } else {
                row = design.copy(0, from, int(W), 1).convertToFormat(QImage::Format_ARGB32_Premultiplied);
                if (row.isNull())
                    throw CoreError::message(noScan);
                source = row.constScanLine(0);
            }
            auto *out = reinterpret_cast<quint32 *>(scan.scanLine(y));
            const auto *in = reinterpret_cast<const quint32 *>(source);
            for (int x = 0; x < w; ++x)
                out[x] = in[columns[std::size_t(x)]];
        }
    }

    auto maskOf = [&](auto &&candidate) {
        std::vector<std::uint8_t> mask(std::size_t(w) * std::size_t(h));
        for (int y = 0; y < h; ++y) {
            const uchar *row = scan.constScanLine(y);
            for (int x = 0; x < w; ++x)
                mask[std::size_t(y) * std::size_t(w) + std::size_t(x)] = candidate(row + 4 * x) ? 1 : 0;
        }
        return mask;
    };

    // Transparency first.
    const QList<PhotoSlot> clear = coveredSlots(maskOf([](const uchar *p) { return p[3] < transparentBelow; }), w, h,
                                                reduced);
    if (!clear.isEmpty())
        return FrameAnalysis{design, clear, true};

    // Then the key colour.
    const int t = std::clamp(tolerance, 0, 70);
    const QList<PhotoSlot> keyed = coveredSlots(maskOf([t](const uchar *p) { return isKey(p, t); }), w, h, reduced);
    if (keyed.isEmpty())
        return FrameAnalysis{design, {}, false};

    // Clear the key colour inside the openings of the one full-size copy, made only now.
    scan = QImage();
    QImage overlay = design.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (overlay.isNull() || !overlay.bits()) // bits() makes the copy when the design is shared
        throw CoreError::message(QStringLiteral("Không đủ bộ nhớ để tạo overlay."));
    for (const PhotoSlot &s : keyed) {
        const qint64 x0 = std::max<qint64>(qint64(s.x * double(W)), 0);
        const qint64 x1 = std::min<qint64>(qint64(std::ceil((s.x + s.width) * double(W))), W);
        const qint64 y0 = std::max<qint64>(qint64(s.y * double(H)), 0);
        const qint64 y1 = std::min<qint64>(qint64(std::ceil((s.y + s.height) * double(H))), H);
        for (qint64 y = y0; y < y1; ++y) {
            uchar *row = overlay.scanLine(int(y));
            for (qint64 x = x0; x < x1; ++x) {
                uchar *p = row + 4 * x;
                if (isKey(p, t))
                    std::fill(p, p + 4, uchar(0));
            }
        }
    }
    if (overlay.isNull())
        throw CoreError::message(QStringLiteral("Không xuất được lớp khung."));
    return FrameAnalysis{overlay, keyed, false};
}

FrameAnalysis detectFrame(const QString &path, int tolerance)
{
    bool tooLargeDesign = false;
    const QImage design = readPicture(path, largestDesignPixels, &tooLargeDesign);
    if (tooLargeDesign)
        throw CoreError::message(tooLarge());
    if (design.isNull())
        throw CoreError::message(QStringLiteral("Không đọc được thiết kế."));
    return detectFrame(design, tolerance);
}

} // namespace Imaging
