// Reading picture files: one reader for every picture read from a path (HEIF/HEIC through
// libheif, the rest through Qt's readers), and photos for a print decoded at only as many
// pixels as the print shows.

#include "Imaging/ImagingPrivate.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libheif/heif.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <memory>

namespace Imaging {

namespace {

// Picture files larger than this are not read.
constexpr qint64 largestFileBytes = qint64(256) << 20;
// Camera originals with more pixels than this are not decoded.
constexpr qint64 largestPixels = 400'000'000;
// The widest pixels Qt decodes these files to: 16 bits for each of four channels.
constexpr qint64 widestPixelBytes = 8;

// The size the photo must keep so that no window shows it enlarged, for a photo of
// `size` (after orientation); an empty size when no window shows it.
QSize neededSize(QSize size, int photo, int photoCount, const FrameTemplate &frame,
                 const QList<Placement> &placements, double scale)
{
    const double W = std::floor(frame.effectiveWidth() * scale);
    const double H = std::floor(frame.effectiveHeight() * scale);
    const QList<PhotoSlot> windows = frame.effectiveSlots();
    double needW = 0, needH = 0;
    for (int i = 0; i < windows.size(); ++i) {
        const Placement p = i < placements.size() ? placements[i] : Placement::defaultFor(i);
        if (std::clamp(p.photo, 0, std::max(photoCount - 1, 0)) != photo)
            continue;
        const double rw = windows[i].width * W, rh = windows[i].height * H;
        if (size.width() <= 0 || size.height() <= 0 || !(rw > 0) || !(rh > 0))
            continue;
        const double s = std::abs(p.zoom) * std::max(rw / size.width(), rh / size.height());
        needW = std::max(needW, std::ceil(size.width() * s));
        needH = std::max(needH, std::ceil(size.height() * s));
    }
    return QSize(int(std::min(needW, 1e9)), int(std::min(needH, 1e9)));
}

// A JPEG stream decoded by libjpeg-turbo, scaled down by the largest of its factors that
// keeps at least `atLeast`; null when it is not a JPEG it can decode.
QImage decodeJPEG(const QByteArray &bytes, QSize atLeast)
{
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    if (!tj || bytes.isEmpty()
        || tjDecompressHeader3(tj.get(), data, (unsigned long)bytes.size(), &width, &height, &subsampling,
                               &colorspace) != 0)
        return {};
    if (width <= 0 || height <= 0 || qint64(width) * height > largestPixels)
        return {};
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
        return detail::decodePicture(bytes, largestPixels);
    // The smallest of the decoder's factors that keeps at least the size asked for.
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    tjscalingfactor chosen{1, 1};
    if (atLeast.width() > 0 || atLeast.height() > 0) {
        for (int i = 0; i < count; ++i) {
            const tjscalingfactor f = factors[i];
            if (f.num > f.denom)
                continue;
            const int w = TJSCALED(width, f), h = TJSCALED(height, f);
            if (w >= atLeast.width() && h >= atLeast.height()
                && qint64(w) * h < qint64(TJSCALED(width, chosen)) * TJSCALED(height, chosen))
                chosen = f;
        }
    }
    QImage image(TJSCALED(width, chosen), TJSCALED(height, chosen), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    if (tjDecompress2(tj.get(), data, (unsigned long)bytes.size(), image.bits(), image.width(),
                      int(image.bytesPerLine()), image.height(), TJPF_BGRX, 0) != 0)
        return detail::decodePicture(bytes, largestPixels);
    return image;
}

// Whether the EXIF block `exif` (an APP1 segment's data after "Exif\0\0") may say that the
// picture is turned or mirrored: an orientation tag other than 1 (top left) in any of its
// image directories, or a directory that cannot be followed. Only a block that plainly says
// "upright" (or holds no orientation) answers false.
bool exifMayTurn(QByteArrayView exif)
{
    const auto *d = reinterpret_cast<const uchar *>(exif.data());
    const qsizetype size = exif.size();
    if (size < 8)
        return true;
    const bool little = d[0] == 'I' && d[1] == 'I';
    if (!little && !(d[0] == 'M' && d[1] == 'M'))
        return true;
    auto u16 = [&](qsizetype at) {
        return little ? quint32(d[at] | d[at + 1] << 8) : quint32(d[at] << 8 | d[at + 1]);
    };
    auto u32 = [&](qsizetype at) {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    if (u16(2) != 0x2A)
        return true;
    qsizetype offset = qsizetype(u32(4));
    // A few directories at most (the picture's and its thumbnail's); a chain that goes back
    // or runs on is not followed.
    for (int directory = 0; directory < 10 && offset != 0; ++directory) {
        if (offset < 8 || offset + 2 > size)
            return true;
        const qsizetype entries = qsizetype(u16(offset));
        if (offset + 2 + entries * 12 + 4 > size)
            return true;
        for (qsizetype e = 0; e < entries; ++e) {
            const qsizetype at = offset + 2 + e * 12;
            if (u16(at) == 0x0112) // orientation: one SHORT, 1 = upright
                return !(u16(at + 2) == 3 && u32(at + 4) == 1 && u16(at + 8) == 1);
        }
        const qsizetype next = qsizetype(u32(offset + 2 + entries * 12));
        if (next != 0 && next <= offset)
            return true;
        offset = next;
    }
    return offset != 0;
}

// The pixel size of a JPEG stream that the camera did not mark as turned or mirrored (its
// EXIF blocks say nothing or "upright"), read from its header alone; nothing for any other
// stream, which is then read whole by decodePicture (turned upright there).
std::optional<QSize> uprightJpegSize(const QByteArray &bytes)
{
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return std::nullopt;
    // The segments before the scan: every EXIF block among them.
    qsizetype at = 2;
    while (true) {
        if (at + 4 > size || d[at] != 0xFF)
            return std::nullopt;
        const uchar marker = d[at + 1];
        if (marker == 0xFF) { // a fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // no length follows
            at += 2;
            continue;
        }
        const qsizetype length = qsizetype(d[at + 2] << 8 | d[at + 3]);
        if (length < 2 || at + 2 + length > size)
            return std::nullopt;
        const QByteArrayView data(bytes.constData() + at + 4, length - 2);
        if (marker == 0xE1 && data.startsWith(QByteArrayView("Exif\0\0", 6)) && exifMayTurn(data.sliced(6)))
            return std::nullopt;
        at += 2 + length;
    }
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (!tj || tjDecompressHeader3(tj.get(), d, (unsigned long)size, &width, &height, &subsampling, &colorspace) != 0)
        return std::nullopt;
    return QSize(width, height);
}

bool isHeif(const QByteArray &bytes)
{
    const int head = int(std::min<qsizetype>(bytes.size(), 64));
    return heif_check_filetype(reinterpret_cast<const uint8_t *>(bytes.constData()), head)
           == heif_filetype_yes_supported;
}

struct HeifContextFree {
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct HeifHandleFree {
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct HeifImageFree {
    void operator()(heif_image *i) const { heif_image_release(i); }
};
struct HeifOptionsFree {
    void operator()(heif_decoding_options *o) const { heif_decoding_options_free(o); }
};

// The primary picture of a HEIF file, turned as the file says (libheif applies its
// rotation and mirror), 8 bits per channel; null when it cannot be decoded or its size
// from the header is above `largestPixels` (then `tooLarge`).
QImage decodeHeif(const QByteArray &bytes, qint64 largestPixels, bool *tooLarge)
{
    std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
    if (!context)
        return {};
    // `bytes` outlives the context.
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr)
            .code
        != heif_error_Ok)
        return {};
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, HeifHandleFree> handle(rawHandle);
    const qint64 width = heif_image_handle_get_width(handle.get());
    const qint64 height = heif_image_handle_get_height(handle.get());
    // The size from the header decides before anything is decoded.
    if (width <= 0 || height <= 0)
        return {};
    if (width * height > largestPixels) {
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle.get());
    std::unique_ptr<heif_decoding_options, HeifOptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        return {};
    options->convert_hdr_to_8bit = 1;
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get())
            .code
        != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, HeifImageFree> image(rawImage);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0 || qint64(w) * h > largestPixels
        || heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        return {};
    const QImage wrapped(plane, w, h, stride, premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                            : QImage::Format_RGBA8888);
    // The conversion copies the pixels out of libheif's plane.
    return wrapped.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace

namespace detail {

namespace {

FileStamp stampOf(const struct stat &info)
{
    return FileStamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
                     qint64(info.st_mtim.tv_nsec)};
}

} // namespace

std::optional<FileStamp> fileStamp(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return stampOf(info);
}

std::optional<QByteArray> readPictureFile(const QString &path, FileStamp *stamp, qsizetype firstBytes)
{
    if (path.isEmpty())
        return std::nullopt;
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > largestFileBytes)
        return std::nullopt;
    if (stamp)
        *stamp = stampOf(info);
    qsizetype wanted = qsizetype(info.st_size);
    if (firstBytes >= 0)
        wanted = std::min(wanted, firstBytes);
    QByteArray bytes(wanted, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the file became shorter: decode what it holds
        done += n;
    }
    bytes.truncate(done);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QImage decodePicture(const QByteArray &bytes, qint64 largestPixels, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    if (isHeif(bytes))
        return decodeHeif(bytes, largestPixels, tooLarge);
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size(); // from the header, before any decoding
    if (size.isValid() && qint64(size.width()) * size.height() > largestPixels) {
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    reader.setAllocationLimit(int(std::min<qint64>((largestPixels * widestPixelBytes >> 20) + 1, INT_MAX)));
    return reader.read();
}

} // namespace detail

QImage readPicture(const QString &path, qint64 largestPixels, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    const std::optional<QByteArray> bytes = detail::readPictureFile(path);
    if (!bytes)
        return {};
    return detail::decodePicture(*bytes, largestPixels, tooLarge);
}

std::optional<QSize> pictureFileHeaderSize(const QString &path, qsizetype firstBytes)
{
    const std::optional<QByteArray> head = detail::readPictureFile(path, nullptr, firstBytes);
    return head ? pictureHeaderSize(*head) : std::nullopt;
}

std::optional<QSize> pictureHeaderSize(const QByteArray &bytes)
{
    if (isHeif(bytes)) {
        std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
        if (!context
            || heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr)
                       .code
                   != heif_error_Ok)
            return std::nullopt;
        heif_image_handle *rawHandle = nullptr;
        if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
            return std::nullopt;
        std::unique_ptr<heif_image_handle, HeifHandleFree> handle(rawHandle);
        const QSize size(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
        return size.width() > 0 && size.height() > 0 ? std::optional(size) : std::nullopt;
    }
    // The format is decided by the first bytes, never by a name.
    const QByteArrayView head(bytes.constData(), std::min<qsizetype>(bytes.size(), 8));
    QByteArray format;
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        format = "png";
    else if (head.startsWith("\xff\xd8\xff"))
        format = "jpeg";
    else if (head.startsWith(QByteArrayView("II*\0", 4)) || head.startsWith(QByteArrayView("MM\0*", 4)))
        format = "tiff";
    else
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    return size.width() > 0 && size.height() > 0 ? std::optional(size) : std::nullopt;
}

QImage readJPEG(const QString &path, QSize atLeast)
{
    const std::optional<QByteArray> bytes = detail::readPictureFile(path);
    if (!bytes)
        return {};
    return decodeJPEG(*bytes, atLeast);
}

QImage readJPEGData(const QByteArray &bytes, QSize atLeast)
{
    return decodeJPEG(bytes, atLeast);
}

namespace detail {

QImage loadPhotoForPrint(const QList<QString> &paths, int index, const FrameTemplate &frame,
                         const QList<Placement> &placements, double scale)
{
    const std::optional<QByteArray> bytes = readPictureFile(paths[index]);
    if (!bytes)
        return {};
    QImage image;
    // A JPEG is told by its own header, without asking Qt's readers (whose first use in a
    // process loads every image plugin); pictures the camera marked as turned are read whole
    // and turned upright.
    if (const std::optional<QSize> size = uprightJpegSize(*bytes)) {
        QSize need = neededSize(*size, index, int(paths.size()), frame, placements, scale);
        if (need.isEmpty())
            need = QSize(1, 1); // shown in no window: the smallest decoding will do
        image = decodeJPEG(*bytes, need);
    }
    if (image.isNull())
        image = decodePicture(*bytes, largestPixels);
    return image;
}

} // namespace detail

QList<QImage> loadPhotosForPrint(const QList<QString> &paths, const FrameTemplate &frame,
                                 const QList<Placement> &placements, double scale)
{
    QList<QImage> photos(paths.size());
    context().parallelFor(int(paths.size()), [&](int i) {
        photos[i] = detail::loadPhotoForPrint(paths, i, frame, placements, scale);
    });
    return photos;
}

} // namespace Imaging
