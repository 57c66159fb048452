#pragma once
// The image toolkit every picture of the booth goes through: the shared imaging context,
// the colour grade of a colour preset, print composition from frame templates and layered
// canvases, QR codes, the JPEG, PNG and GIF writers, frame artwork analysis and the fixed
// pictures (strip pair sheet, event standee, sample photos).
//
// Pictures are QImage at the edges and cv::Mat inside the pixel pipelines. Pictures made
// here are 8-bit premultiplied ARGB, 72 dots per inch so that one point is one pixel.

#include "RezarCore/Async.h"
#include "RezarCore/ModelsColorPreset.h"
#include "RezarCore/ModelsTemplate.h"

#include <QDate>
#include <QImage>
#include <QLocale>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <opencv2/core.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QPainter;
struct GradeHotKernels;
class QThreadPool;
struct RezarEvent;
class StripPairSizing;

// How one photo sits in one photo window of a print.
struct Placement {
    int photo = 0;          // index into the photos; clamped when drawn
    double zoom = 1;        // on top of the fill scale; 1 = the photo just covers the window
    double rotation = 0;    // degrees; positive turns the photo counter-clockwise
    double offsetX = 0;     // fraction of the window width; positive moves right
    double offsetY = 0;     // fraction of the window height; positive moves toward the top
    bool mirrored = false;  // flipped left–right inside the window

    // What a window without a placement shows: photo number `window`, filling the window.
    static Placement defaultFor(int window)
    {
        Placement p;
        p.photo = window;
        return p;
    }

    friend bool operator==(const Placement &, const Placement &) = default;
};

namespace Imaging {

// ---------------------------------------------------------------------------------------
// The one imaging context of the process: the worker pool for picture jobs and a store of
// reusable pixel buffers. Made on first use (once, whichever thread asks first) and never
// released; every member may be used from any thread.

class Context {
public:
    static Context &shared();

    // Runs body(0) … body(count − 1) on the context's workers and waits for all of them.
    // The caller's thread takes part, so nested use never starves.
    void parallelFor(int count, const std::function<void(int)> &body);

    // body(0) … body(count − 1) handed to the context's workers, one index at a time to
    // whoever is free, while the thread that started them does other work. That thread
    // joins in with runOne() (a caller that waits for the results should, so that nested
    // use never starves) or wait(). Ending it without wait() drops the indices no one has
    // taken yet and waits for those running.
    class Batch {
    public:
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        // Runs one index no one has taken yet on this thread; false when none is left.
        bool runOne();
        // Runs what is left on this thread, waits for the rest, and rethrows the first
        // exception a body threw.
        void wait();

    private:
        friend class Context;
        struct Shared;
        explicit Batch(std::shared_ptr<Shared> shared);
        std::shared_ptr<Shared> m_shared;
    };
    Batch start(int count, std::function<void(int)> body);

    // A buffer of at least `bytes` bytes, taken from the store or made (not cleared); it goes
    // back to the store when the lease ends. The content is unspecified.
    struct Buffer {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size = 0;
        unsigned char *data() const { return bytes.get(); }
    };
    class Lease {
    public:
        Lease() = default;
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&other) noexcept;
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease();
        unsigned char *data() const { return m_buffer ? m_buffer->data() : nullptr; }
        std::size_t size() const { return m_buffer ? m_buffer->size : 0; }

    private:
        friend class Context;
        Lease(Context *owner, std::unique_ptr<Buffer> buffer);
        Context *m_owner = nullptr;
        std::unique_ptr<Buffer> m_buffer;
    };
    Lease borrow(std::size_t bytes);

    // A matrix over a leased buffer; the lease must outlive the matrix.
    cv::Mat borrowMat(int rows, int cols, int type, Lease &lease);

    // A picture of `size` in a 32-bit `format` over a leased buffer (pixels unspecified), which
    // goes back to the store when the last copy of the picture is gone; null without memory.
    // For pictures made again and again at the same size (graded stills), whose pages then
    // need not be mapped and cleared by the system each time.
    QImage borrowImage(QSize size, QImage::Format format);

    int workerCount() const;

private:
    Context();
    // Starts `helpers` workers on the batch's indices.
    Batch startWith(int count, std::function<void(int)> body, int helpers);
    void giveBack(std::unique_ptr<Buffer> buffer);

    std::unique_ptr<QThreadPool> m_pool;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Buffer>> m_free;
    std::size_t m_freeBytes = 0;
};

// The shared context.
Context &context();

// Sets the process's allocator to keep working buffers of up to 16 MB in its heap and to give
// back only large free stretches. Pixel work makes and drops buffers of a few megabytes many
// times a second (a live beauty frame about 16 MB); without this each of them is a fresh
// mapping whose pages fault in again, and the faults of many workers queue on one lock.
// Buffers above 16 MB (stills) are still mapped and returned when freed. The heap is shared by
// at most two pools: with one pool per busy thread, as the C library makes them, each of the
// dozens of workers keeps what it once freed and a night of sessions climbs by hundreds of
// megabytes. Called once, early, before any thread starts, by the programs (the booth and its
// benchmarks).
void keepWorkingBuffers();
// Hands the free memory inside the heap back to the system, on a worker thread (the walk
// holds each pool's lock in turn). Called when a guest session is over: its pictures are gone
// and the next guest's come in fresh. A call while one runs is dropped.
void releaseFreedMemory();

// ---------------------------------------------------------------------------------------
// Colour grade: the fixed chain a colour preset stands for, in this order: exposure,
// colour controls (contrast, saturation), temperature and tint, highlights and shadows,
// noise reduction (softness > 0), the named effect (not "none"), vignette (> 0).

// The named effects the grade knows; any other name is skipped.
QList<QString> knownEffects();

// Grades 8-bit pixels in place. `pixels` is CV_8UC4 in the byte order of QImage's 32-bit
// formats (blue, green, red, alpha); `premultiplied` says whether colour is premultiplied
// by alpha. `bounds` is the whole picture's rectangle in the pixels' coordinates (it may
// reach beyond them when `pixels` is a part of the picture, or when the picture was
// scaled): the vignette is centred on it and its radius is 0.7 × its width. `kernels` is the
// copy of the row pass to run (ImagingGradeRows.h); null, the one for this processor.
void colorGrade(cv::Mat &pixels, const ColorPreset &settings, const QRectF &bounds, bool premultiplied,
                const GradeHotKernels *kernels = nullptr);

// The linear-light part of the grade (exposure, contrast, saturation, temperature and
// tint) as one affine map: out = matrix · rgb + offset, rows red, green, blue. The beauty
// engine's exposure and colour controls use it on float pictures.
struct LinearColorMap {
    float matrix[3][3];
    float offset[3];
};
LinearColorMap linearColorMap(const ColorPreset &preset);

// The graded copy of `image` (same size; 32-bit ARGB, premultiplied when the input has
// alpha). An empty `bounds` means the image's own rectangle.
QImage colorGrade(const QImage &image, const ColorPreset &preset, const QRectF &bounds = {});

// The same of `image` flipped left–right first when `mirror` is set, in one pass over the
// pixels: exactly the pixels of colorGrade(image.mirrored(true, false), preset, bounds).
// Null only when no picture can be made (no memory).
QImage colorGrade(const QImage &image, const ColorPreset &preset, const QRectF &bounds, bool mirror);

// Whether the grade of `preset` leaves every pixel as it is (the neutral look): colorGrade
// then hands back the picture itself.
bool gradesNothing(const ColorPreset &preset);

// ---------------------------------------------------------------------------------------
// Print composition.

// The print of `frame`: the classic layout, or the layered canvas when the frame has a
// canvas with layers. Its size is effectiveWidth × scale by effectiveHeight × scale,
// truncated. `scale` sizes the classic texts and the placeholders. When `photoGrade` is
// given, every photo is graded as it is drawn, on the pixels that land on the print only.
// When the drawing surface cannot be made (a side below one pixel, e.g. at a tiny scale, or
// no memory) the result is a null image: a caller shows nothing in its place, and a writer
// given it fails with its own sentence ("Không tạo được ảnh JPEG.", "Không tạo được PNG.").
QImage composite(const FrameTemplate &frame, const QList<QImage> &photos, const QList<Placement> &placements,
                 const QString &eventName, double scale, const std::optional<QString> &qrLink = std::nullopt,
                 const ColorPreset *photoGrade = nullptr);

// The print composite(frame, loadPhotosForPrint(paths, frame, placements, scale), placements,
// eventName, scale, qrLink, photoGrade) gives, pixel for pixel, with less waiting: the photos
// are decoded in parallel while the surface, its background and the frame's pictures (the
// overlay, image layers, the QR code) are made on the calling thread, and each photo's
// windows are cut, graded and laid on as soon as its own decoding ends (a window waits only
// for the drawings below it that it may touch). `token` is checked between the stages;
// once it is cancelled no more is decoded or drawn and the call ends on Async::Cancelled.
// An error of a decoding (no memory) ends the call with that error.
QImage compositeFromFiles(const FrameTemplate &frame, const QList<QString> &paths, const QList<Placement> &placements,
                          const QString &eventName, double scale, const std::optional<QString> &qrLink = std::nullopt,
                          const ColorPreset *photoGrade = nullptr, const Async::CancellationToken &token = {});

// The layered layout at exactly width × height pixels, or a null image when that surface
// cannot be made. "{{ten_su_kien}}" in text layers is replaced by `eventName`.
QImage compositeCanvas(const FrameTemplate &frame, const FrameCanvas &canvas, const QList<QImage> &photos,
                       const QList<Placement> &placements, int width, int height, double scale,
                       const std::optional<QString> &qrLink, const QString &eventName,
                       const ColorPreset *photoGrade = nullptr);

// Draws one text layer into `painter` (y down, pixels): the block is centred vertically on
// `rect` and wrapped to its width; not clipped.
void drawArtText(QPainter &painter, const FrameLayer &layer, const QRectF &rect, double pageHeight,
                 const QString &eventName);

// The QR code of `text` (UTF-8 bytes, error correction M), ten pixels per module with a
// one-module margin, black on white. Only an absolute http or https link of at most 1024
// bytes becomes a code: every other text (javascript:, file:, relative or empty links) and
// a text no code can hold give a null image.
QImage qr(const QString &text);

// The fonts that stand for the platform's system fonts.
QString systemFontFamily();
QString monospacedFontFamily();

// The smallest decoding of the photos at `paths` that still fills every window of `frame`
// showing them at full sharpness (JPEGs are scaled down while they are decoded), decoded
// in parallel. A file that cannot be read gives a null image.
QList<QImage> loadPhotosForPrint(const QList<QString> &paths, const FrameTemplate &frame,
                                 const QList<Placement> &placements, double scale);

// Reads a picture file the one way every picture file of the booth is read: opened without
// blocking, refused unless it is a regular file of at most 256 MB, its pixel count checked
// from the header (at most `largestPixels`; `tooLarge` tells that refusal apart), then
// decoded from the bytes read, turned upright. Reads what Qt's readers read, and HEIF/HEIC
// (libheif). Null when refused or unreadable. Pictures drawn again and again (overlays,
// image layers, artwork) come from PictureSource (ImagingPictures.h), which decodes them
// with this once.
QImage readPicture(const QString &path, qint64 largestPixels, bool *tooLarge = nullptr);

// The pixel size a picture declares in its header, when `bytes` begin as a PNG, JPEG,
// TIFF or HEIF/HEIC file and that header reads; nothing is decoded. (For pictures from
// outside that are stored unchanged, such as the overlay of a frame file.)
std::optional<QSize> pictureHeaderSize(const QByteArray &bytes);
// The pixel size the picture file at `path` declares, from at most its first `firstBytes`
// bytes, opened as readPicture opens it (without waiting, regular files only); nothing is
// decoded.
std::optional<QSize> pictureFileHeaderSize(const QString &path, qsizetype firstBytes = 256 * 1024);

// Decodes a JPEG file, scaled down by the decoder by the largest of its factors (1/8 …
// 1) that keeps the picture at least `atLeast` (an empty size: full size). Null on failure.
QImage readJPEG(const QString &path, QSize atLeast = {});
// The same from the bytes of a JPEG file already read.
QImage readJPEGData(const QByteArray &bytes, QSize atLeast = {});

// ---------------------------------------------------------------------------------------
// File writers. Each writes under a temporary name beside the target and renames it into
// place, so no reader ever sees a half-written file; an existing file is replaced. They
// fail with CoreError.

// JPEG at quality 96 with a density of 300 dots per inch.
void saveJPEG(const QImage &image, const QString &path);
// The file saveJPEG(image.mirrored(true, false), path) writes, each row flipped as it is
// encoded: no flipped copy of the picture is made.
void saveMirroredJPEG(const QImage &image, const QString &path);
// PNG without a resolution.
void savePNG(const QImage &image, const QString &path);
// Animated GIF, endlessly looping; each frame shown max(delay, 0.06) s; with `boomerang`
// and more than two frames the inner frames follow again in reverse order.
void gif(const QList<QImage> &frames, const QString &path, double delay, bool boomerang);

// The order in which gif() writes the frames (indices into the given list).
QList<int> gifSequence(int frameCount, bool boomerang);

// ---------------------------------------------------------------------------------------
// Frame artwork analysis.

struct FrameAnalysis {
    QImage image;                 // the design to use as overlay
    QList<PhotoSlot> slots;       // the openings, as fractions of the design
    bool alreadyTransparent = false;
};

// Finds the openings of frame artwork: transparent areas, else areas of the key colour
// D3FFFF within `tolerance` (0…70), which are then made transparent in a copy.
FrameAnalysis detectFrame(const QImage &design, int tolerance);
// The same for a design file; its size is checked from the file header before the
// picture is decoded.
FrameAnalysis detectFrame(const QString &path, int tolerance);

// ---------------------------------------------------------------------------------------
// Fixed pictures.

// One 2 × 6 inch strip twice on a sheet of `sheet` paper.
QImage paired(const QImage &strip, Paper sheet, StripPairSizing sizing);
// The date in the long date style of `locale`, without the time and without the name of the
// weekday: the locale's long format with its weekday field (and the separator that goes
// with it) left out, e.g. "December 21, 2026", "21 tháng 12, 2026", "21. Dezember 2026".
// The standee and the screens that show an event's date write it so.
QString longDate(const QDate &date, const QLocale &locale = QLocale());
// The table standee of an event with the QR code of its album, 1200 × 1800.
QImage generateEventStandee(const RezarEvent &event, const QString &url);
// The numbered sample photo that stands in for a camera shot, 1000 × 750.
QImage demoPhoto(int shot);

} // namespace Imaging
