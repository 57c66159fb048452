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
// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <memory>
#include <vector>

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

// The smallest of the decoder's factors (1/8 … 1) that keeps a picture of `size` at least
// `atLeast`; 1 for an empty `atLeast`.
tjscalingfactor scaleFor(QSize size, QSize atLeast)
{
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    tjscalingfactor chosen{1, 1};
    if (atLeast.width() > 0 || atLeast.height() > 0) {
        for (int i = 0; i < count; ++i) {
            const tjscalingfactor f = factors[i];
            if (f.num > f.denom)
                continue;
            const int w = TJSCALED(size.width(), f), h = TJSCALED(size.height(), f);
            if (w >= atLeast.width() && h >= atLeast.height()
                && qint64(w) * h < qint64(TJSCALED(size.width(), chosen)) * TJSCALED(size.height(), chosen))
                chosen = f;
        }
    }
    return chosen;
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
    const tjscalingfactor chosen = scaleFor(QSize(width, height), atLeast);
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

// A JPEG file decoded as it is read, through a buffer of a quarter megabyte, by the same
// libjpeg-turbo decoder and settings as decodeJPEG (its pixels are those decodeJPEG gives
// from the file's bytes): a camera original of several megabytes is never held whole, so
// that its pages are neither faulted in nor left to the heap. The reading is kept free of
// C++ objects with destructors between the library's long jumps.
struct JpegStream {
    jpeg_decompress_struct info;
    struct Failure {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
        bool warned = false;
    } failure;
    jpeg_source_mgr source;
    int fd = -1;
    JOCTET *buffer = nullptr;
    std::size_t bufferSize = 0;
    bool created = false;
};

[[noreturn]] void jpegStreamFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegStream::Failure *>(info->err)->jump, 1);
}

// Warnings (a cut file, corrupt data) count as failures, as they do for tjDecompress2: such
// a file is left to decodePicture.
void jpegStreamMessage(j_common_ptr info, int level)
{
    if (level < 0)
        reinterpret_cast<JpegStream::Failure *>(info->err)->warned = true;
}

boolean fillJpegStream(j_decompress_ptr info)
{
    auto *stream = reinterpret_cast<JpegStream *>(info->client_data);
    ssize_t n = 0;
    do
        n = ::read(stream->fd, stream->buffer, stream->bufferSize);
    while (n < 0 && errno == EINTR);
    if (n <= 0) { // the file ends early: an end marker, and a warning
        stream->failure.warned = true;
        stream->buffer[0] = 0xFF;
        stream->buffer[1] = JPEG_EOI;
        n = 2;
    }
    info->src->next_input_byte = stream->buffer;
    info->src->bytes_in_buffer = std::size_t(n);
    return TRUE;
}

void skipJpegStream(j_decompress_ptr info, long count)
{
    while (count > 0) {
        if (long(info->src->bytes_in_buffer) >= count) {
            info->src->next_input_byte += count;
            info->src->bytes_in_buffer -= std::size_t(count);
            return;
        }
        count -= long(info->src->bytes_in_buffer);
        fillJpegStream(info);
    }
}

// Reads the header of the stream at the start of `fd`; false when it is no JPEG the decoder
// reads. The EXIF blocks are kept for the caller.
bool startJpegStream(JpegStream &s)
{
    s.info.err = jpeg_std_error(&s.failure.manager);
    s.failure.manager.error_exit = jpegStreamFailed;
    s.failure.manager.emit_message = jpegStreamMessage;
    if (setjmp(s.failure.jump))
        return false;
    jpeg_create_decompress(&s.info);
    s.created = true;
    s.info.client_data = &s;
    s.source.next_input_byte = nullptr;
    s.source.bytes_in_buffer = 0;
    s.source.init_source = [](j_decompress_ptr) {};
    s.source.fill_input_buffer = fillJpegStream;
    s.source.skip_input_data = skipJpegStream;
    s.source.resync_to_restart = jpeg_resync_to_restart;
    s.source.term_source = [](j_decompress_ptr) {};
    s.info.src = &s.source;
    jpeg_save_markers(&s.info, JPEG_APP0 + 1, 0xFFFF);
    return jpeg_read_header(&s.info, TRUE) == JPEG_HEADER_OK && !s.failure.warned;
}

// Decodes the stream scaled by `factor` into `pixels` of `size` (rows of `bytesPerLine`), as
// tjDecompress2 decodes to TJPF_BGRX without flags.
bool readJpegStream(JpegStream &s, tjscalingfactor factor, uchar *pixels, qsizetype bytesPerLine, QSize size)
{
    if (setjmp(s.failure.jump))
        return false;
    s.info.out_color_space = JCS_EXT_BGRX;
    s.info.scale_num = unsigned(factor.num);
    s.info.scale_denom = unsigned(factor.denom);
    jpeg_start_decompress(&s.info);
    if (int(s.info.output_width) != size.width() || int(s.info.output_height) != size.height()
        || s.info.output_components != 4)
        return false;
    while (s.info.output_scanline < s.info.output_height) {
        JSAMPROW row = pixels + qsizetype(s.info.output_scanline) * bytesPerLine;
        jpeg_read_scanlines(&s.info, &row, 1);
    }
    jpeg_finish_decompress(&s.info);
    return !s.failure.warned;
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

namespace {

// The picture file at `path` opened for reading, without blocking and close-on-exec, when it
// is a regular file of at most 256 MB (its status in `info`); -1 otherwise.
int openPictureFile(const QString &path, struct stat *status = nullptr)
{
    if (path.isEmpty())
        return -1;
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > largestFileBytes) {
        ::close(fd);
        return -1;
    }
    if (status)
        *status = info;
    return fd;
}

// The bytes of a file opened by openPictureFile, from its start (at most `firstBytes` of them
// when ≥ 0); nothing when it holds none.
std::optional<QByteArray> readOpenPictureFile(int fd, qsizetype firstBytes = -1)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size <= 0 || info.st_size > largestFileBytes)
        return std::nullopt;
    qsizetype wanted = qsizetype(info.st_size);
    if (firstBytes >= 0)
        wanted = std::min(wanted, firstBytes);
    QByteArray bytes(wanted, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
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

} // namespace

std::optional<QByteArray> readPictureFile(const QString &path, FileStamp *stamp, qsizetype firstBytes)
{
    struct stat info {};
    const int fd = openPictureFile(path, &info);
    if (fd < 0)
        return std::nullopt;
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (stamp)
        *stamp = stampOf(info);
    return readOpenPictureFile(fd, firstBytes);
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
    const int fd = openPictureFile(paths[index]);
    if (fd < 0)
        return {};
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // A JPEG is told by its own header (without asking Qt's readers, whose first use in a
    // process loads every image plugin) and decoded as it is read; any other picture, a JPEG
    // the camera marked as turned (read whole and turned upright) and one the decoder gives up
    // on are read by decodePicture.
    QImage image;
    {
        JpegStream stream;
        std::vector<JOCTET> buffer(std::size_t(256) << 10);
        stream.fd = fd;
        stream.buffer = buffer.data();
        stream.bufferSize = buffer.size();
        bool upright = startJpegStream(stream) && stream.info.jpeg_color_space != JCS_CMYK
                       && stream.info.jpeg_color_space != JCS_YCCK
                       && qint64(stream.info.image_width) * stream.info.image_height <= largestPixels;
        for (jpeg_saved_marker_ptr m = upright ? stream.info.marker_list : nullptr; m && upright; m = m->next) {
            const QByteArrayView data(reinterpret_cast<const char *>(m->data), qsizetype(m->data_length));
            if (data.startsWith(QByteArrayView("Exif\0\0", 6)) && exifMayTurn(data.sliced(6)))
                upright = false;
        }
        if (upright) {
            const QSize size(int(stream.info.image_width), int(stream.info.image_height));
            QSize need = neededSize(size, index, int(paths.size()), frame, placements, scale);
            if (need.isEmpty())
                need = QSize(1, 1); // shown in no window: the smallest decoding will do
            const tjscalingfactor factor = scaleFor(size, need);
            image = QImage(TJSCALED(size.width(), factor), TJSCALED(size.height(), factor), QImage::Format_RGB32);
            if (!image.isNull() && !readJpegStream(stream, factor, image.bits(), image.bytesPerLine(), image.size()))
                image = QImage();
        }
        if (stream.created)
            jpeg_destroy_decompress(&stream.info);
    }
    if (!image.isNull())
        return image;
    const std::optional<QByteArray> bytes = readOpenPictureFile(fd);
    return bytes ? decodePicture(*bytes, largestPixels) : QImage();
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
