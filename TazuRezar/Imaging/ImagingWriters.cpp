// JPEG, PNG and animated GIF files.

#include "Imaging/Imaging.h"

#include "RezarCore/AtomicFile.h"
#include "RezarCore/ModelsCore.h"

#include <QColorSpace>

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>
#include <libimagequant.h>
#include <omp.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

constexpr int jpegQuality = 96;
constexpr int jpegLargestSide = 65535;

// How the rows of a picture are handed to the encoder.
struct JpegLayout {
    J_COLOR_SPACE input = JCS_EXT_BGRX;
    int bytesPerPixel = 4;
    bool gray = false;        // one grey channel, else full-resolution YCbCr (4:4:4)
};

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure *>(info->err)->jump, 1);
}

// One row of pixels flipped left to right.
void flipRow(const uchar *from, uchar *to, int width, int bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 4: {
        const auto *in = reinterpret_cast<const quint32 *>(from);
        auto *out = reinterpret_cast<quint32 *>(to);
        for (int x = 0; x < width; ++x)
            out[x] = in[width - 1 - x];
        return;
    }
    default:
        for (int x = 0; x < width; ++x)
            std::memcpy(to + std::size_t(x) * bytesPerPixel, from + std::size_t(width - 1 - x) * bytesPerPixel,
                        std::size_t(bytesPerPixel));
        return;
    }
}

// The encoder's run over one band; kept free of C++ objects with destructors, since the
// library leaves a failed run by a long jump. Returns the stream in `*out` (malloc'd).
bool compressBand(const QImage &image, int top, int rows, const JpegLayout &layout, bool mirrored, uchar *strip,
                  int stripRows, unsigned char **out, unsigned long *size)
{
    jpeg_compress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegFailed;
    failure.manager.output_message = [](j_common_ptr) {};
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(rows);
    info.input_components = layout.bytesPerPixel;
    info.in_color_space = layout.input;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, jpegQuality, TRUE);
    info.dct_method = JDCT_ISLOW;
    jpeg_set_colorspace(&info, layout.gray ? JCS_GRAYSCALE : JCS_YCbCr);
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    JSAMPROW pointers[64];
    const std::size_t rowBytes = std::size_t(image.width()) * std::size_t(layout.bytesPerPixel);
    while (info.next_scanline < info.image_height) {
        const int y = top + int(info.next_scanline);
        const int count = std::min<int>(stripRows, int(info.image_height - info.next_scanline));
        for (int r = 0; r < count; ++r) {
            const uchar *row = image.constScanLine(y + r);
            if (mirrored) {
                flipRow(row, strip + std::size_t(r) * rowBytes, image.width(), layout.bytesPerPixel);
                pointers[r] = strip + std::size_t(r) * rowBytes;
            } else {
                pointers[r] = const_cast<uchar *>(row);
            }
        }
        jpeg_write_scanlines(&info, pointers, JDIMENSION(count));
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// One JPEG stream of `rows` rows of `image` starting at row `top`; each row flipped left to
// right as it is handed to the encoder when `mirrored` (a few rows at a time, through a
// small buffer: no flipped copy of the picture is made).
QByteArray encodeRows(const QImage &image, int top, int rows, const JpegLayout &layout, bool mirrored)
{
    constexpr int stripRows = 16;
    std::vector<uchar> strip(mirrored ? std::size_t(stripRows) * std::size_t(image.width()) * layout.bytesPerPixel : 0);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    const bool ok = compressBand(image, top, rows, layout, mirrored, strip.data(), stripRows, &out, &size);
    std::unique_ptr<unsigned char, void (*)(void *)> owned(out, std::free);
    if (!ok || !out)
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
QByteArray encodeJpeg(const QImage &image, const JpegLayout &layout, bool mirrored)
{
    // Full-resolution channels: the MCU is 8 × 8 pixels.
    const int mcuHeight = 8;
    const int mcuWidth = 8;
    const int mcusPerRow = (image.width() + mcuWidth - 1) / mcuWidth;
    const int mcuRows = (image.height() + mcuHeight - 1) / mcuHeight;
    // Bands of at least 16 MCU rows; the restart interval (MCUs per band) must fit 16 bits.
    int bands = std::min({context().workerCount(), mcuRows / 16, 64});
    int rowsPerBand = bands > 1 ? (mcuRows + bands - 1) / bands : mcuRows;
    if (bands > 1 && qint64(rowsPerBand) * mcusPerRow > 65535)
        rowsPerBand = std::max(1, 65535 / mcusPerRow);
    bands = bands > 1 ? (mcuRows + rowsPerBand - 1) / rowsPerBand : 1;
    if (bands <= 1 || image.width() * qint64(image.height()) < 1'000'000)
        return encodeRows(image, 0, image.height(), layout, mirrored);

    std::vector<QByteArray> parts(static_cast<std::size_t>(bands));
    context().parallelFor(bands, [&](int b) {
        const int top = b * rowsPerBand * mcuHeight;
        const int rows = std::min(image.height() - top, rowsPerBand * mcuHeight);
        parts[std::size_t(b)] = encodeRows(image, top, rows, layout, mirrored);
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
        return encodeRows(image, 0, image.height(), layout, mirrored);
    qsizetype total = 0;
    for (const QByteArray &part : parts)
        total += part.size();
    QByteArray out;
    out.reserve(total + 6); // the stream is made in place, never moved as it grows
    out.append(first.left(sos));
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
            return encodeRows(image, 0, image.height(), layout, mirrored);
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

namespace {

void writeJPEG(const QImage &image, const QString &path, bool mirrored)
{
    const QString cannotCreate = QStringLiteral("Không tạo được ảnh JPEG.");
    // The format holds each side in 16 bits.
    if (image.isNull() || image.width() > jpegLargestSide || image.height() > jpegLargestSide)
        throw CoreError::message(cannotCreate);
    QImage source = image;
    JpegLayout layout;
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break; // alpha is left out, as in every JPEG
    case QImage::Format_RGB888:
        layout = {JCS_RGB, 3, false};
        break;
    case QImage::Format_Grayscale8:
        layout = {JCS_GRAYSCALE, 1, true};
        break;
    default:
        source = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
        break;
    }
    QByteArray bytes = encodeJpeg(source, layout, mirrored);
    if (bytes.isEmpty())
        throw CoreError::message(cannotCreate);
    setDensity300(bytes);
    writeAtomically(path, bytes, cannotCreate, QStringLiteral("Không ghi được ảnh JPEG."));
}

// ---------------------------------------------------------------------------------------
// PNG

// How the rows of a picture are handed to libpng: the PNG's colour type and depth, the
// format the rows are in (converted a band at a time when the picture is in another one)
// and what libpng does to each row on the way (blue-first order, a filler byte to drop,
// 16-bit samples in little-endian order).
struct PngLayout {
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int depth = 8;
    QImage::Format rows = QImage::Format_ARGB32;
    bool blueFirst = false;
    bool filler = false;
    bool swap16 = false;
};

// The same colour type and depth Qt's own PNG writer chose: grey for grey pictures, RGB
// with alpha when the picture has an alpha channel, else RGB; 16 bits a sample for
// pictures of more than 8 bits a channel. Pixels are written unpremultiplied.
PngLayout pngLayout(const QImage &image)
{
    PngLayout l;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        l.colorType = PNG_COLOR_TYPE_GRAY;
        l.rows = QImage::Format_Grayscale8;
        return l;
    case QImage::Format_Grayscale16:
        l.colorType = PNG_COLOR_TYPE_GRAY;
        l.depth = 16;
        l.rows = QImage::Format_Grayscale16;
        l.swap16 = true;
        return l;
    case QImage::Format_RGB888:
        l.colorType = PNG_COLOR_TYPE_RGB;
        l.rows = QImage::Format_RGB888;
        return l;
    case QImage::Format_RGBA8888:
        l.rows = QImage::Format_RGBA8888;
        return l;
    case QImage::Format_RGBX8888:
        l.colorType = PNG_COLOR_TYPE_RGB;
        l.rows = QImage::Format_RGBX8888;
        l.filler = true;
        return l;
    default:
        break;
    }
    const bool alpha = image.hasAlphaChannel();
    if (image.depth() > 32 || image.pixelFormat().redSize() > 8) {
        l.depth = 16;
        l.swap16 = true;
        l.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        l.rows = alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
        l.filler = !alpha;
        return l;
    }
    // 32-bit pixels, stored blue, green, red, alpha on this machine.
    l.blueFirst = true;
    l.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    l.rows = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    l.filler = !alpha;
    return l;
}

// Zlib level 1 with the Up filter (in one piece and in bands alike): a few times faster
// than the default setting at a somewhat larger file, which matters for frame artwork of
// tens of megapixels.
constexpr int pngCompressionLevel = 1;
constexpr int pngFilter = PNG_FILTER_UP;
constexpr int pngBandRows = 64;

void appendPng(png_structp png, png_bytep data, png_size_t length)
{
    bool failed = false;
    try {
        static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
    } catch (const std::bad_alloc &) {
        failed = true;   // libpng is left by its own long jump, never by an exception
    }
    if (failed)
        png_error(png, "out of memory");
}

// Rows `top`… of the picture in `format`, by Qt's own conversion (the one its PNG writer
// applied to the whole picture: premultiplied pixels are unpremultiplied the same way).
QImage convertedRows(const QImage &image, int top, int rows, QImage::Format format)
{
    const QImage source(image.constScanLine(top), image.width(), rows, image.bytesPerLine(), image.format());
    return source.convertToFormat(format);
}

[[noreturn]] void pngFailed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Text chunks and the colour profile the picture carries, as Qt's writer kept them.
struct PngExtras {
    QList<QByteArray> keys, values;
    QList<bool> utf8;
    std::vector<png_text> text;
    QByteArray icc;

    explicit PngExtras(const QImage &image)
    {
        for (const QString &key : image.textKeys()) {
            const QByteArray k = key.toLatin1().left(79);
            if (k.isEmpty())
                continue;
            const QString value = image.text(key);
            const bool latin1 = QString::fromLatin1(value.toLatin1()) == value;
            keys.append(k);
            values.append(latin1 ? value.toLatin1() : value.toUtf8());
            utf8.append(!latin1);
        }
        for (qsizetype i = 0; i < keys.size(); ++i) {
            png_text t{};
            t.compression = utf8[i] ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
            t.key = keys[i].data();
            t.text = values[i].data();
            if (utf8[i])
                t.itxt_length = png_size_t(values[i].size());
            else
                t.text_length = png_size_t(values[i].size());
            text.push_back(t);
        }
        if (image.colorSpace().isValid())
            icc = image.colorSpace().iccProfile();
    }
};

// The encoder's run; kept free of C++ objects with destructors, since libpng leaves a
// failed run by a long jump. `band` holds pngBandRows rows in the layout's row format for
// pictures in another format. With `headerOnly`, only the chunks before the image data
// are written.
bool compressPng(const QImage &image, const PngLayout &layout, PngExtras &extras, QImage *band, QByteArray *out,
                 bool headerOnly)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, [](png_structp, png_const_charp) {});
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendPng, nullptr);
    // A colour profile libpng finds unsound is left out with a warning, not a failure.
    png_set_benign_errors(png, 1);
    png_set_compression_level(png, pngCompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, pngFilter);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), layout.depth, layout.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!extras.icc.isEmpty())
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(extras.icc.constData()), png_uint_32(extras.icc.size()));
    if (!extras.text.empty())
        png_set_text(png, info, extras.text.data(), int(extras.text.size()));
    png_write_info(png, info);
    if (headerOnly) {
        png_destroy_write_struct(&png, &info);
        return true;
    }
    if (layout.blueFirst)
        png_set_bgr(png);
    if (layout.filler)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    if (layout.swap16)
        png_set_swap(png);
    const bool direct = image.format() == layout.rows;
    for (int top = 0; top < image.height(); top += pngBandRows) {
        const int rows = std::min(pngBandRows, image.height() - top);
        if (direct) {
            for (int r = 0; r < rows; ++r)
                png_write_row(png, image.constScanLine(top + r));
        } else {
            *band = convertedRows(image, top, rows, layout.rows);
            if (band->isNull())
                png_error(png, "out of memory");
            for (int r = 0; r < rows; ++r)
                png_write_row(png, band->constScanLine(r));
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The Qt format whose bytes are the rows of an 8-bit PNG of the layout, else none.
QImage::Format pngBytes(const PngLayout &layout)
{
    if (layout.depth != 8)
        return QImage::Format_Invalid;
    switch (layout.colorType) {
    case PNG_COLOR_TYPE_RGB_ALPHA: return QImage::Format_RGBA8888;
    case PNG_COLOR_TYPE_RGB: return QImage::Format_RGB888;
    case PNG_COLOR_TYPE_GRAY: return QImage::Format_Grayscale8;
    default: return QImage::Format_Invalid;
    }
}

// One band of a picture's image data, filtered and deflated on its own: a raw deflate
// stream that ends on a byte boundary (a sync flush) unless the band is the last, so that
// the bands in order are one stream; with the Adler-32 and length of its filtered bytes and
// the CRC of the IDAT chunk that carries it.
struct PngBand {
    QByteArray deflated;
    uLong adler = 0;
    uLong length = 0;
    uLong crc = 0;
    bool ok = false;
};

PngBand deflateBand(const QImage &image, int top, int rows, QImage::Format format, bool last)
{
    PngBand band;
    // The Up filter reads the row above the band too.
    const int from = std::max(0, top - 1);
    const QImage converted = convertedRows(image, from, top + rows - from, format);
    if (converted.isNull())
        return band;
    const std::size_t rowBytes = std::size_t(image.width()) * std::size_t(converted.depth() / 8);
    std::vector<uchar> filtered(std::size_t(rows) * (rowBytes + 1));
    for (int r = 0; r < rows; ++r) {
        const int line = top + r - from;
        const uchar *row = converted.constScanLine(line);
        uchar *to = filtered.data() + std::size_t(r) * (rowBytes + 1);
        if (top + r == 0) {
            to[0] = 0;   // no row above the first: unfiltered
            std::memcpy(to + 1, row, rowBytes);
            continue;
        }
        const uchar *above = converted.constScanLine(line - 1);
        to[0] = 2;   // Up
        for (std::size_t i = 0; i < rowBytes; ++i)
            to[1 + i] = uchar(row[i] - above[i]);
    }
    band.length = uLong(filtered.size());
    band.adler = adler32_z(adler32(0, nullptr, 0), filtered.data(), filtered.size());
    z_stream z{};
    if (deflateInit2(&z, pngCompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return band;
    band.deflated.resize(qsizetype(deflateBound(&z, uLong(filtered.size())) + 16));
    z.next_in = filtered.data();
    z.avail_in = uInt(filtered.size());
    z.next_out = reinterpret_cast<Bytef *>(band.deflated.data());
    z.avail_out = uInt(band.deflated.size());
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = (last ? result == Z_STREAM_END : result == Z_OK) && z.avail_in == 0 && z.avail_out > 0;
    band.deflated.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    static const Bytef idat[] = {'I', 'D', 'A', 'T'};
    band.crc = crc32_z(crc32(crc32(0, nullptr, 0), idat, 4), reinterpret_cast<const Bytef *>(band.deflated.constData()),
                       std::size_t(band.deflated.size()));
    return band;
}

void appendBigEndian(QByteArray &out, quint32 value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// A chunk whose data's CRC (with its type) is already known.
void appendChunk(QByteArray &out, const char *type, const QByteArray &data, uLong crc)
{
    appendBigEndian(out, quint32(data.size()));
    out.append(type, 4);
    out.append(data);
    appendBigEndian(out, quint32(crc));
}

void appendChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    const uLong crc = crc32_z(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(type), 4),
                              reinterpret_cast<const Bytef *>(data.constData()), std::size_t(data.size()));
    appendChunk(out, type, data, crc);
}

// Large 8-bit pictures: the image data in bands of rows filtered and deflated on the
// imaging workers at once, one IDAT chunk each, between the zlib header and the stream's
// Adler-32 (combined from the bands'); libpng writes the chunks before them.
bool encodePngInBands(const QImage &image, const PngLayout &layout, PngExtras &extras, QImage::Format bytes,
                      int bands, QByteArray &out)
{
    QImage unused;
    if (!compressPng(image, layout, extras, &unused, &out, true))
        return false;
    const int rowsPerBand = (image.height() + bands - 1) / bands;
    bands = (image.height() + rowsPerBand - 1) / rowsPerBand;
    std::vector<PngBand> parts(static_cast<std::size_t>(bands));
    context().parallelFor(bands, [&](int b) {
        const int top = b * rowsPerBand;
        parts[std::size_t(b)] =
            deflateBand(image, top, std::min(rowsPerBand, image.height() - top), bytes, b == bands - 1);
    });
    uLong adler = adler32(0, nullptr, 0);
    qsizetype total = 0;
    for (const PngBand &part : parts) {
        if (!part.ok)
            return false;
        adler = adler32_combine(adler, part.adler, z_off_t(part.length));
        total += part.deflated.size() + 12;
    }
    out.reserve(out.size() + total + 64);
    // The zlib header: deflate with a 32 KiB window, the fastest level.
    appendChunk(out, "IDAT", QByteArray("\x78\x01", 2));
    for (const PngBand &part : parts)
        appendChunk(out, "IDAT", part.deflated, part.crc);
    QByteArray trailer;
    appendBigEndian(trailer, quint32(adler));
    appendChunk(out, "IDAT", trailer);
    appendChunk(out, "IEND", QByteArray());
    return true;
}

// Pictures of fewer pixels are written in one piece; a band has about this many pixels (a
// few megabytes, so that the bands in flight stay small), at least one band a worker, and
// at least this many rows.
constexpr qint64 pngBandedPixels = 1'000'000;
constexpr int pngRowsPerBandAtLeast = 64;

// The PNG stream of the picture (no resolution is written); false when it cannot be made.
bool encodePNG(const QImage &image, QByteArray &out)
{
    if (image.width() <= 0 || image.height() <= 0 || image.width() > PNG_USER_WIDTH_MAX
        || image.height() > PNG_USER_HEIGHT_MAX)
        return false;
    const PngLayout layout = pngLayout(image);
    PngExtras extras(image);
    QImage band;
    try {
        const QImage::Format bytes = pngBytes(layout);
        const qint64 pixels = qint64(image.width()) * image.height();
        const int bands = int(std::clamp<qint64>(std::max<qint64>(pixels / pngBandedPixels, context().workerCount()),
                                                 1, std::max(1, image.height() / pngRowsPerBandAtLeast)));
        if (bytes != QImage::Format_Invalid && pixels >= pngBandedPixels && bands > 1)
            return encodePngInBands(image, layout, extras, bytes, bands, out);
        return compressPng(image, layout, extras, &band, &out, false);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

} // namespace

void saveJPEG(const QImage &image, const QString &path)
{
    writeJPEG(image, path, false);
}

void saveMirroredJPEG(const QImage &image, const QString &path)
{
    writeJPEG(image, path, true);
}

void savePNG(const QImage &image, const QString &path)
{
    const QString cannotCreate = QStringLiteral("Không tạo được PNG.");
    if (image.isNull())
        throw CoreError::message(cannotCreate);
    QByteArray bytes;
    if (!encodePNG(image, bytes))
        throw CoreError::message(cannotCreate);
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

// How the animation is reduced to GIF frames. Each frame of the sequence is compared with
// the frame shown before it: pixels whose colour stayed within `unchangedWithin` levels (per
// channel) of the colour that pixel last showed are left transparent, so the picture below
// shows through and LZW compresses them to almost nothing; what a viewer then sees differs
// from the frame by at most that much more than the palette's own error. The first frame is
// always whole, so that every loop starts cleanly. Consecutive frames that are alike share
// one palette, found once from all of them. Pixels go to their nearest palette colour
// without dithering: the grain of photos hides the banding that dithering would, and
// dithered grain compresses worse and is further from the picture. Groups are reduced and
// compressed on a bounded number of workers, so only a few frames are worked on at once.
struct GifSettings {
    int speed = 8;             // libimagequant's palette search (1 finest … 10 fastest)
    int unchangedWithin = 6;   // levels per channel
    int framesPerPalette = 6;  // at most, in one group
    int alikeWithin = 10;      // mean level difference of small copies, for one group
    int workers = 6;           // groups at once
};

struct LiqDeleter {
    void operator()(liq_attr *p) const { liq_attr_destroy(p); }
    void operator()(liq_image *p) const { liq_image_destroy(p); }
    void operator()(liq_result *p) const { liq_result_destroy(p); }
    void operator()(liq_histogram *p) const { liq_histogram_destroy(p); }
};

// One pixel per bit: whether the frame leaves it transparent.
struct Mask {
    std::vector<std::uint64_t> bits;
    bool any = false;
    bool at(std::size_t i) const { return !bits.empty() && (bits[i >> 6] >> (i & 63)) & 1u; }
};

// One frame of the sequence as libimagequant reads it: the colours of the source frame
// (a GIF frame is opaque), its left-transparent pixels given alpha 0.
struct FrameSource {
    QImage image; // Format_RGB32 or Format_ARGB32
    const Mask *mask = nullptr;
};

void readRow(liq_color out[], int row, int width, void *user)
{
    const auto *source = static_cast<const FrameSource *>(user);
    const auto *in = reinterpret_cast<const quint32 *>(source->image.constScanLine(row));
    const std::size_t first = std::size_t(row) * std::size_t(width);
    for (int x = 0; x < width; ++x) {
        const quint32 p = in[x];
        out[x] = liq_color{uchar(qRed(p)), uchar(qGreen(p)), uchar(qBlue(p)), 255};
        if (source->mask && source->mask->at(first + std::size_t(x)))
            out[x] = liq_color{0, 0, 0, 0};
    }
}

// The frame in the form the comparisons and libimagequant read: 32 bits per pixel,
// straight alpha.
QImage thirtyTwoBit(const QImage &frame)
{
    if (frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32)
        return frame;
    return frame.convertToFormat(frame.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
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
// delay (and the transparent index, the picture below left in place), then the image with
// its own colour table, compressed by giflib: written as a one-frame GIF in memory, of
// which the blocks between header and trailer are kept.
QByteArray encodeFrame(int width, int height, const std::vector<GifColorType> &palette,
                       const std::vector<GifByteType> &indices, int transparent, int centiseconds)
{
    QByteArray bytes;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, writeToBuffer, &error));
    if (!gif)
        return {};
    EGifSetGifVersion(gif.get(), true);
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = centiseconds;
    control.TransparentColor = transparent;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> map(
        GifMakeMapObject(256, palette.data()), GifFreeMapObject);
    const bool good = map && EGifPutScreenDesc(gif.get(), width, height, 8, 0, nullptr) == GIF_OK
                      && EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK
                      && EGifPutImageDesc(gif.get(), 0, 0, width, height, false, map.get()) == GIF_OK
                      && EGifPutLine(gif.get(), const_cast<GifByteType *>(indices.data()), width * height) == GIF_OK;
    if (EGifCloseFile(gif.release(), &error) != GIF_OK || !good)
        return {};
    // Header "GIF89a" and the screen descriptor without a colour table: 13 bytes; then the
    // blocks; then the trailer ";".
    constexpr qsizetype header = 13;
    if (bytes.size() <= header + 1 || uchar(bytes[header]) != 0x21 || bytes.back() != ';')
        return {};
    return bytes.mid(header, bytes.size() - header - 1);
}

// The palette entry nearest to a colour (squared distance in RGB, the measure of the
// error a viewer sees), among the opaque entries of a palette. The colour cube is cut into
// 16 × 16 × 16 cells; the first query in a cell finds the entries that can be nearest to
// any colour of it (those not farther from the cell than the best entry's farthest corner),
// so every later query there compares only those few.
class NearestColour {
public:
    explicit NearestColour(const liq_palette &palette)
    {
        for (unsigned c = 0; c < palette.count && c < 255; ++c) {
            const liq_color &e = palette.entries[c];
            if (e.a != 0)
                m_entries.push_back(Entry{e.r, e.g, e.b, GifByteType(c)});
        }
        m_cells.assign(cellCount, Cell{});
    }

    GifByteType operator()(quint32 pixel)
    {
        if (m_entries.empty())
            return 0;
        const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
        Cell &cell = m_cells[std::size_t((r >> 4) << 8 | (g >> 4) << 4 | (b >> 4))];
        if (!cell.ready)
            prepare(cell, r >> 4 << 4, g >> 4 << 4, b >> 4 << 4);
        int best = INT_MAX;
        GifByteType index = 0;
        for (std::uint32_t k = cell.first; k < cell.first + cell.count; ++k) {
            const Entry &e = m_entries[m_candidates[k]];
            const int dr = e.r - r, dg = e.g - g, db = e.b - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < best) {
                best = d;
                index = e.index;
            }
        }
        return index;
    }

private:
    struct Entry {
        int r, g, b;
        GifByteType index;
    };
    struct Cell {
        bool ready = false;
        std::uint32_t first = 0, count = 0;
    };
    static constexpr std::size_t cellCount = 16 * 16 * 16;
    static constexpr int cellSide = 16;

    void prepare(Cell &cell, int r0, int g0, int b0)
    {
        auto nearestSide = [](int v, int lo) {
            const int hi = lo + cellSide - 1;
            const int d = v < lo ? lo - v : (v > hi ? v - hi : 0);
            return d * d;
        };
        auto farthestSide = [](int v, int lo) {
            const int d = std::max(std::abs(v - lo), std::abs(v - (lo + cellSide - 1)));
            return d * d;
        };
        int bound = INT_MAX;
        for (const Entry &e : m_entries)
            bound = std::min(bound, farthestSide(e.r, r0) + farthestSide(e.g, g0) + farthestSide(e.b, b0));
        cell.first = std::uint32_t(m_candidates.size());
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const Entry &e = m_entries[i];
            if (nearestSide(e.r, r0) + nearestSide(e.g, g0) + nearestSide(e.b, b0) <= bound)
                m_candidates.push_back(std::uint8_t(i));
        }
        cell.count = std::uint32_t(m_candidates.size()) - cell.first;
        cell.ready = true;
    }

    std::vector<Entry> m_entries;
    std::vector<Cell> m_cells;
    std::vector<std::uint8_t> m_candidates;
};

// Reduces one group of frames (positions of the sequence) to one shared palette and
// compresses each; false when libimagequant or giflib fails.
bool encodeGroup(const std::vector<FrameSource> &sources, const GifSettings &settings, int centiseconds,
                 std::vector<QByteArray> &blocks)
{
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr)
        return false;
    // 255 colours at most, so that an entry is always free for the transparent pixels.
    liq_set_max_colors(attr.get(), 255);
    liq_set_speed(attr.get(), std::clamp(settings.speed, 1, 10));
    std::vector<std::unique_ptr<liq_image, LiqDeleter>> images;
    std::unique_ptr<liq_histogram, LiqDeleter> histogram(liq_histogram_create(attr.get()));
    if (!histogram)
        return false;
    for (const FrameSource &source : sources) {
        images.emplace_back(liq_image_create_custom(attr.get(), readRow, const_cast<FrameSource *>(&source),
                                                    source.image.width(), source.image.height(), 0));
        if (!images.back() || liq_histogram_add_image(histogram.get(), attr.get(), images.back().get()) != LIQ_OK)
            return false;
    }
    liq_result *raw = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr.get(), &raw) != LIQ_OK || !raw)
        return false;
    std::unique_ptr<liq_result, LiqDeleter> result(raw);
    histogram.reset();
    const liq_palette *palette = liq_get_palette(result.get());
    std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
    int transparent = NO_TRANSPARENT_COLOR;
    for (unsigned c = 0; c < palette->count && c < 256; ++c) {
        colours[c] = GifColorType{palette->entries[c].r, palette->entries[c].g, palette->entries[c].b};
        if (palette->entries[c].a == 0 && transparent == NO_TRANSPARENT_COLOR)
            transparent = int(c);
    }
    bool anyLeftOut = false;
    for (const FrameSource &source : sources)
        anyLeftOut = anyLeftOut || (source.mask && source.mask->any);
    if (transparent == NO_TRANSPARENT_COLOR && anyLeftOut)
        transparent = 255;
    images.clear();
    // The frames of the group at once, each in bands of rows with their own colour look-up (it
    // fills its cells as it goes): each pixel to its nearest colour, the ones left out to the
    // transparent entry. Then each frame's stream.
    const int frames = int(sources.size());
    const int bands = std::clamp(context().workerCount() / std::max(frames, 1), 1, 8);
    std::vector<std::vector<GifByteType>> indices(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i)
        indices[i].resize(std::size_t(sources[i].image.width()) * std::size_t(sources[i].image.height()));
    context().parallelFor(frames * bands, [&](int task) {
        const FrameSource &source = sources[std::size_t(task / bands)];
        const int w = source.image.width(), h = source.image.height();
        const int band = task % bands;
        NearestColour nearest(*palette);
        for (int y = h * band / bands; y < h * (band + 1) / bands; ++y) {
            const auto *in = reinterpret_cast<const quint32 *>(source.image.constScanLine(y));
            GifByteType *out = indices[std::size_t(task / bands)].data() + std::size_t(y) * std::size_t(w);
            const std::size_t first = std::size_t(y) * std::size_t(w);
            for (int x = 0; x < w; ++x)
                out[x] = source.mask && source.mask->at(first + std::size_t(x)) ? GifByteType(transparent)
                                                                                   : nearest(in[x]);
        }
    });
    std::atomic<bool> encoded{true};
    context().parallelFor(frames, [&](int i) {
        const FrameSource &source = sources[std::size_t(i)];
        blocks[std::size_t(i)] = encodeFrame(source.image.width(), source.image.height(), colours,
                                             indices[std::size_t(i)], transparent, centiseconds);
        if (blocks[std::size_t(i)].isEmpty())
            encoded = false;
    });
    return encoded;
}

// A small copy of a frame, to tell whether consecutive frames are alike.
QImage thumbnailOf(const QImage &frame)
{
    return frame.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
}

double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const quint32 *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const quint32 *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qRed(p[x]) - qRed(q[x])) + std::abs(qGreen(p[x]) - qGreen(q[x]))
                   + std::abs(qBlue(p[x]) - qBlue(q[x]));
    }
    return sum / (3.0 * a.width() * a.height());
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
    const GifSettings settings;
    const int n = int(sequence.size());

    // What each position leaves transparent, along the sequence (so a boomerang's return
    // frames are compared with their own predecessors): a pixel stays when its colour is
    // within the threshold of the colour it last showed. The first frame, and a frame of
    // another size than the one before it, are whole.
    std::vector<Mask> masks(static_cast<std::size_t>(n));
    {
        QImage shown; // the source colour each pixel last showed
        for (int p = 0; p < n; ++p) {
            const QImage frame = thirtyTwoBit(frames[sequence[p]]);
            if (p == 0 || shown.size() != frame.size()) {
                shown = frame.convertToFormat(QImage::Format_RGB32).copy();
                continue;
            }
            const int w = frame.width(), h = frame.height(), t = settings.unchangedWithin;
            Mask &mask = masks[std::size_t(p)];
            mask.bits.assign((std::size_t(w) * std::size_t(h) + 63) / 64, 0);
            // In bands of 64 rows at once: a band starts on a whole word of the mask.
            constexpr int bandRows = 64;
            const int bands = (h + bandRows - 1) / bandRows;
            std::atomic<bool> any{false};
            uchar *shownBits = shown.bits();   // detached once, before the bands
            const qsizetype shownStride = shown.bytesPerLine();
            context().parallelFor(bands, [&](int band) {
                bool bandAny = false;
                for (int y = band * bandRows; y < std::min(h, (band + 1) * bandRows); ++y) {
                    const auto *in = reinterpret_cast<const quint32 *>(frame.constScanLine(y));
                    auto *last = reinterpret_cast<quint32 *>(shownBits + y * shownStride);
                    for (int x = 0; x < w; ++x) {
                        const quint32 a = in[x], b = last[x];
                        if (std::abs(qRed(a) - qRed(b)) <= t && std::abs(qGreen(a) - qGreen(b)) <= t
                            && std::abs(qBlue(a) - qBlue(b)) <= t) {
                            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
                            mask.bits[i >> 6] |= std::uint64_t(1) << (i & 63);
                            bandAny = true;
                        } else {
                            last[x] = a;
                        }
                    }
                }
                if (bandAny)
                    any = true;
            });
            mask.any = any;
        }
    }

    // Groups of consecutive positions that are alike and of one size share a palette.
    std::vector<std::pair<int, int>> groups; // first position, count
    {
        QImage groupThumb;
        QSize groupSize;
        for (int p = 0; p < n; ++p) {
            const QImage &frame = frames[sequence[p]];
            const QImage thumb = thumbnailOf(frame);
            const bool joins = !groups.empty() && groups.back().second < std::max(settings.framesPerPalette, 1)
                               && frame.size() == groupSize
                               && meanDifference(thumb, groupThumb) <= settings.alikeWithin;
            if (joins) {
                ++groups.back().second;
            } else {
                groups.emplace_back(p, 1);
                groupThumb = thumb;
                groupSize = frame.size();
            }
        }
    }

    // The groups on a few workers at once.
    std::vector<QByteArray> blocks(static_cast<std::size_t>(n));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    const int workers = std::clamp(settings.workers, 1, std::max(1, context().workerCount()));
    context().parallelFor(std::min(workers, int(groups.size())), [&](int) {
        // The groups are the parallel work: libimagequant's own loops stay on this thread
        // instead of each starting a team of spinning threads.
        const int ompThreads = omp_get_max_threads();
        omp_set_num_threads(1);
        struct Restore {
            int threads;
            ~Restore() { omp_set_num_threads(threads); }
        } restore{ompThreads};
        for (int g = next++; g < int(groups.size()) && !failed; g = next++) {
            const auto [first, count] = groups[std::size_t(g)];
            std::vector<FrameSource> sources(static_cast<std::size_t>(count));
            std::vector<QByteArray> groupBlocks(static_cast<std::size_t>(count));
            for (int k = 0; k < count; ++k) {
                sources[std::size_t(k)].image = thirtyTwoBit(frames[sequence[first + k]]);
                sources[std::size_t(k)].mask = &masks[std::size_t(first + k)];
            }
            if (!encodeGroup(sources, settings, centiseconds, groupBlocks)) {
                failed = true;
                return;
            }
            for (int k = 0; k < count; ++k)
                blocks[std::size_t(first + k)] = std::move(groupBlocks[std::size_t(k)]);
        }
    });
    if (failed)
        throw CoreError::message(cannotSave);

    int screenWidth = 0, screenHeight = 0;
    qsizetype total = 64;
    for (int p = 0; p < n; ++p) {
        screenWidth = std::max(screenWidth, frames[sequence[p]].width());
        screenHeight = std::max(screenHeight, frames[sequence[p]].height());
        total += blocks[std::size_t(p)].size();
    }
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
    for (QByteArray &block : blocks) {
        bytes.append(block);
        block = QByteArray();
    }
    bytes.append(';');
    writeAtomically(path, bytes, cannotCreate, cannotSave);
}

} // namespace Imaging
