// JPEG, PNG and animated GIF files.

#include "Imaging/Imaging.h"

#include "RezarCore/AtomicFile.h"
#include "RezarCore/ModelsCore.h"

#include <QBuffer>
#include <QImageWriter>

#include <gif_lib.h>
#include <libimagequant.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the 32-bit pixel formats are read as blue, green, red, alpha");

namespace Imaging {

namespace {

// Writes `bytes` under a temporary name beside `path` and renames it into place.
void writeAtomically(const QString &path, const QByteArray &bytes, const QString &cannotCreate,
                     const QString &cannotWrite)
{
    switch (writeFileAtomically(path, bytes).status) {
    case AtomicFileWrite::written: return;
    case AtomicFileWrite::cannotCreate: throw CoreError::message(cannotCreate);
    case AtomicFileWrite::cannotWrite: throw CoreError::message(cannotWrite);
    }
}

// Sets the JFIF density of a JPEG stream to 300 dots per inch, adding the JFIF segment
// when the stream has none.
void setDensity300(QByteArray &jpeg)
{
    static const char jfif[] = {'J', 'F', 'I', 'F', '\0'};
    auto *d = reinterpret_cast<unsigned char *>(jpeg.data());
    if (jpeg.size() >= 20 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF && d[3] == 0xE0
        && std::memcmp(d + 6, jfif, 5) == 0) {
        d[13] = 1; // dots per inch
        d[14] = 300 >> 8;
        d[15] = 300 & 0xFF;
        d[16] = 300 >> 8;
        d[17] = 300 & 0xFF;
        return;
    }
    static const unsigned char segment[] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01,
                                            0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};
    jpeg.insert(2, reinterpret_cast<const char *>(segment), sizeof segment);
}

// The PNG stream without its chunks of the given type.
QByteArray withoutChunk(const QByteArray &png, const char *type)
{
    constexpr qsizetype signature = 8;
    if (png.size() < signature)
        return png;
    QByteArray out = png.left(signature);
    qsizetype at = signature;
    while (at + 12 <= png.size()) {
        const auto *d = reinterpret_cast<const unsigned char *>(png.constData() + at);
        const qsizetype length = (qsizetype(d[0]) << 24) | (d[1] << 16) | (d[2] << 8) | d[3];
        const qsizetype total = 12 + length;
        if (length < 0 || at + total > png.size())
            return png; // not a stream we understand: leave it as it is
        if (std::memcmp(d + 4, type, 4) != 0)
            out.append(png.constData() + at, total);
        at += total;
    }
    return out;
}

struct TurboHandle {
    tjhandle handle;
    explicit TurboHandle(tjhandle h) : handle(h) {}
    ~TurboHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
};

constexpr int jpegQuality = 96;
constexpr int jpegLargestSide = 65535;

// One JPEG stream of `rows` rows of `image` starting at row `top`.
QByteArray encodeRows(const QImage &image, int top, int rows, int pixelFormat, int subsampling)
{
    TurboHandle tj(tjInitCompress());
    if (!tj.handle)
        return {};
    unsigned char *out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj.handle, image.constScanLine(top), image.width(), int(image.bytesPerLine()), rows,
                               pixelFormat, &out, &size, subsampling, jpegQuality, 0);
    std::unique_ptr<unsigned char, void (*)(unsigned char *)> owned(out, [](unsigned char *p) { tjFree(p); });
    if (rc != 0 || !out)
        return {};
    return QByteArray(reinterpret_cast<const char *>(out), qsizetype(size));
}

// Position of the first marker FF `code` in the header part of a stream, or -1.
qsizetype findMarker(const QByteArray &jpeg, uchar code)
{
    qsizetype at = 2; // after SOI
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        if (marker == code)
            return at;
        if (marker == 0xDA)
            return -1; // the scan starts: no header segment after it
        at += 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
    }
    return -1;
}

// The picture encoded in horizontal bands at once, joined into one stream with restart
// markers between the bands. Every band is a whole number of MCU rows and starts with
// fresh DC predictions, exactly what a restart marker means, so the stream decodes to the
// same pixels as one encoded in one piece. Small pictures are encoded in one piece.
QByteArray encodeJpeg(const QImage &image, int pixelFormat, int subsampling)
{
    const int mcuHeight = subsampling == TJSAMP_420 ? 16 : 8;
    const int mcuWidth = subsampling == TJSAMP_420 || subsampling == TJSAMP_422 ? 16 : 8;
    const int mcusPerRow = (image.width() + mcuWidth - 1) / mcuWidth;
    const int mcuRows = (image.height() + mcuHeight - 1) / mcuHeight;
    // Bands of at least 16 MCU rows; the restart interval (MCUs per band) must fit 16 bits.
    int bands = std::min({context().workerCount(), mcuRows / 16, 64});
    int rowsPerBand = bands > 1 ? (mcuRows + bands - 1) / bands : mcuRows;
    if (bands > 1 && qint64(rowsPerBand) * mcusPerRow > 65535)
        rowsPerBand = std::max(1, 65535 / mcusPerRow);
    bands = bands > 1 ? (mcuRows + rowsPerBand - 1) / rowsPerBand : 1;
    if (bands <= 1 || image.width() * qint64(image.height()) < 1'000'000)
        return encodeRows(image, 0, image.height(), pixelFormat, subsampling);

    std::vector<QByteArray> parts(static_cast<std::size_t>(bands));
    context().parallelFor(bands, [&](int b) {
        const int top = b * rowsPerBand * mcuHeight;
        const int rows = std::min(image.height() - top, rowsPerBand * mcuHeight);
        parts[std::size_t(b)] = encodeRows(image, top, rows, pixelFormat, subsampling);
    });
    // Header of the first band, its height made the whole picture's, and a restart interval.
    const QByteArray &first = parts.front();
    for (const QByteArray &part : parts) {
        if (part.size() < 4)
            return {};
    }
    const qsizetype sof = findMarker(first, 0xC0);
    const qsizetype sos = first.indexOf(QByteArray("\xFF\xDA", 2));
    if (sof < 0 || sos < 0)
        return encodeRows(image, 0, image.height(), pixelFormat, subsampling);
    QByteArray out = first.left(sos);
    out[sof + 5] = char((image.height() >> 8) & 0xFF);
    out[sof + 6] = char(image.height() & 0xFF);
    const int interval = rowsPerBand * mcusPerRow;
    out.append("\xFF\xDD\x00\x04", 4);
    out.append(char((interval >> 8) & 0xFF));
    out.append(char(interval & 0xFF));
    for (int b = 0; b < bands; ++b) {
        const QByteArray &part = parts[std::size_t(b)];
        const qsizetype start = part.indexOf(QByteArray("\xFF\xDA", 2));
        if (start < 0 || start + 4 > part.size())
            return encodeRows(image, 0, image.height(), pixelFormat, subsampling);
        const qsizetype dataStart = start + 2 + ((uchar(part[start + 2]) << 8) | uchar(part[start + 3]));
        if (b == 0)
            out.append(part.constData() + start, dataStart - start); // the scan header, once
        else {
            out.append(char(0xFF));
            out.append(char(0xD0 + (b - 1) % 8)); // RST0 … RST7 in turn
        }
        // The entropy-coded data, without the closing EOI.
        out.append(part.constData() + dataStart, part.size() - 2 - dataStart);
    }
    out.append("\xFF\xD9", 2);
    return out;
}

} // namespace

void saveJPEG(const QImage &image, const QString &path)
{
    const QString cannotCreate = QStringLiteral("Không tạo được ảnh JPEG.");
    // The format holds each side in 16 bits.
    if (image.isNull() || image.width() > jpegLargestSide || image.height() > jpegLargestSide)
        throw CoreError::message(cannotCreate);
    QImage source = image;
    int pixelFormat = TJPF_BGRX;
    int subsampling = TJSAMP_444;
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break; // alpha is left out, as in every JPEG
    case QImage::Format_RGB888:
        pixelFormat = TJPF_RGB;
        break;
    case QImage::Format_Grayscale8:
        pixelFormat = TJPF_GRAY;
        subsampling = TJSAMP_GRAY;
        break;
    default:
        source = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
        break;
    }
    QByteArray bytes = encodeJpeg(source, pixelFormat, subsampling);
    if (bytes.isEmpty())
        throw CoreError::message(cannotCreate);
    setDensity300(bytes);
    writeAtomically(path, bytes, cannotCreate, QStringLiteral("Không ghi được ảnh JPEG."));
}

void savePNG(const QImage &image, const QString &path)
{
    const QString cannotCreate = QStringLiteral("Không tạo được PNG.");
    if (image.isNull())
        throw CoreError::message(cannotCreate);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        throw CoreError::message(cannotCreate);
    // No resolution is written.
    bytes = withoutChunk(bytes, "pHYs");
    writeAtomically(path, bytes, cannotCreate, QStringLiteral("Không lưu được PNG."));
}

// ---------------------------------------------------------------------------------------
// GIF

QList<int> gifSequence(int frameCount, bool boomerang)
{
    QList<int> order;
    for (int i = 0; i < frameCount; ++i)
        order.append(i);
    if (boomerang && frameCount > 2) {
        for (int i = frameCount - 2; i >= 1; --i)
            order.append(i);
    }
    return order;
}

namespace {

// One frame reduced to at most 256 colours.
struct IndexedFrame {
    int width = 0;
    int height = 0;
    std::vector<GifColorType> palette;
    std::vector<GifByteType> indices;
};

struct LiqDeleter {
    void operator()(liq_attr *p) const { liq_attr_destroy(p); }
    void operator()(liq_image *p) const { liq_image_destroy(p); }
    void operator()(liq_result *p) const { liq_result_destroy(p); }
};

// Quantisation settings: a palette search that is quick but thorough enough for photos,
// and full error-diffusion dithering.
constexpr int quantiseSpeed = 8;
constexpr float ditherLevel = 1.0f;

bool quantise(const QImage &frame, IndexedFrame &out)
{
    const QImage rgba = frame.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width(), h = rgba.height();
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr)
        return false;
    liq_set_max_colors(attr.get(), 256);
    liq_set_speed(attr.get(), quantiseSpeed);
    std::vector<const unsigned char *> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[std::size_t(y)] = rgba.constScanLine(y);
    std::unique_ptr<liq_image, LiqDeleter> image(
        liq_image_create_rgba_rows(attr.get(), reinterpret_cast<void **>(const_cast<unsigned char **>(rows.data())),
                                   w, h, 0));
    if (!image)
        return false;
    liq_result *raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw)
        return false;
    std::unique_ptr<liq_result, LiqDeleter> result(raw);
    liq_set_dithering_level(result.get(), ditherLevel);
    out.width = w;
    out.height = h;
    out.indices.resize(std::size_t(w) * std::size_t(h));
    if (liq_write_remapped_image(result.get(), image.get(), out.indices.data(), out.indices.size()) != LIQ_OK)
        return false;
    const liq_palette *palette = liq_get_palette(result.get());
    out.palette.assign(256, GifColorType{0, 0, 0});
    for (unsigned i = 0; i < palette->count && i < 256; ++i)
        out.palette[i] = GifColorType{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
    return true;
}

int writeToBuffer(GifFileType *gif, const GifByteType *data, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

struct GifCloser {
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};


// One frame of the animation as its GIF blocks: the graphic control extension with the
// delay, then the image with its own colour table, compressed by giflib. Each frame is
// compressed on its own (in parallel), by writing it as a one-frame GIF in memory and
// keeping the blocks between that file's header and trailer.
QByteArray encodeFrame(const IndexedFrame &f, int centiseconds)
{
    QByteArray bytes;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, writeToBuffer, &error));
    if (!gif)
        return {};
    EGifSetGifVersion(gif.get(), true);
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = centiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> map(GifMakeMapObject(256, f.palette.data()),
                                                                      GifFreeMapObject);
    const bool good = map && EGifPutScreenDesc(gif.get(), f.width, f.height, 8, 0, nullptr) == GIF_OK
                      && EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK
                      && EGifPutImageDesc(gif.get(), 0, 0, f.width, f.height, false, map.get()) == GIF_OK
                      && EGifPutLine(gif.get(), const_cast<GifByteType *>(f.indices.data()), f.width * f.height)
                             == GIF_OK;
    if (EGifCloseFile(gif.release(), &error) != GIF_OK || !good)
        return {};
    // Header "GIF89a" and the screen descriptor without a colour table: 13 bytes; then the
    // blocks; then the trailer ";".
    constexpr qsizetype header = 13;
    if (bytes.size() <= header + 1 || uchar(bytes[header]) != 0x21 || bytes.back() != ';')
        return {};
    return bytes.mid(header, bytes.size() - header - 1);
}

void putShort(QByteArray &out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

} // namespace

void gif(const QList<QImage> &frames, const QString &path, double delay, bool boomerang)
{
    const QString cannotCreate = QStringLiteral("Không tạo được GIF.");
    const QString cannotSave = QStringLiteral("Không lưu được GIF.");
    QList<int> sequence;
    for (int i : gifSequence(int(frames.size()), boomerang)) {
        if (!frames[i].isNull()) // a frame without a bitmap is left out
            sequence.append(i);
    }
    if (sequence.isEmpty())
        throw CoreError::message(cannotCreate);

    // The floor of 0.06 s, also for a delay that is not a finite number.
    const double seconds = std::isfinite(delay) ? std::max(delay, 0.06) : 0.06;
    const int centiseconds = int(std::clamp<long>(std::lround(seconds * 100), 1, 65535));

    // Each source frame is reduced and compressed once, however often the sequence shows
    // it; frames are done in parallel.
    QList<int> used;
    for (int i : sequence) {
        if (!used.contains(i))
            used.append(i);
    }
    std::vector<QByteArray> blocks(std::size_t(frames.size()));
    std::vector<QSize> sizes(std::size_t(frames.size()));
    context().parallelFor(int(used.size()), [&](int k) {
        const int i = used[k];
        IndexedFrame indexed;
        if (quantise(frames[i], indexed)) {
            blocks[std::size_t(i)] = encodeFrame(indexed, centiseconds);
            sizes[std::size_t(i)] = QSize(indexed.width, indexed.height);
        }
    });
    int screenWidth = 0, screenHeight = 0;
    qsizetype total = 64;
    for (int i : used) {
        if (blocks[std::size_t(i)].isEmpty())
            throw CoreError::message(cannotSave);
        screenWidth = std::max(screenWidth, sizes[std::size_t(i)].width());
        screenHeight = std::max(screenHeight, sizes[std::size_t(i)].height());
    }
    for (int i : sequence)
        total += blocks[std::size_t(i)].size();

    QByteArray bytes;
    bytes.reserve(total);
    bytes.append("GIF89a", 6);
    putShort(bytes, screenWidth);
    putShort(bytes, screenHeight);
    bytes.append(char(0x70)); // no global colour table; 8 bits of colour resolution
    bytes.append(char(0));    // background
    bytes.append(char(0));    // square pixels
    // Loop for ever.
    bytes.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int i : sequence)
        bytes.append(blocks[std::size_t(i)]);
    bytes.append(';');
    writeAtomically(path, bytes, cannotCreate, cannotSave);
}

} // namespace Imaging
