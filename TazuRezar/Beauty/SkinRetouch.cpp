/*
 * Evens skin tone by running a neural network on a square crop around one face and adding only the
 * blurred colour difference back to the picture, so the picture's own texture stays. retouch
 * drives the work: region picks the crop, the network predicts on a 512-pixel copy, and
 * transferringTone carries the change back. The single network sits in state() behind a mutex and
 * is loaded on first use through loadOnce, which loadForTesting also uses up. Before OpenCV parses
 * a model, onnxNames walks the file with a small protocol-buffer reader to check its input and
 * output names.
 */
#include "Beauty/SkinRetouch.h"

#include "Beauty/BeautyLinear.h"
#include "RezarCore/ResourcesDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <mutex>

namespace SkinRetouch {

namespace {

// The blob, both comparison crops and the output shape check all use this edge length, so it must
// match the size the model was exported with.
constexpr int side = 512;
constexpr qint64 maximumModelBytes = qint64(512) << 20;

// An empty net means that no model could be loaded, or that a test removed it; retouch then
// returns none.
struct Loaded {
    std::mutex mutex; // a network runs one prediction at a time
    std::optional<cv::dnn::Net> net;
};

// The object is allocated once and not deleted, so threads still predicting while static objects
// are destroyed at exit keep a valid mutex.
Loaded &state()
{
    static Loaded *s = new Loaded;
    return *s;
}

void printLine(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Protocol-buffer reading, just enough for the graph's input and output names.
struct Reader {
    // The reader points into memory it does not own; the bytes must outlive it and the nested
    // readers made from its ranges.
    const unsigned char *p, *end;
    bool ok = true;

    // Each byte carries seven bits, lowest group first, and a set top bit means another byte
    // follows. The bytes AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300. Running out of input, or ten
    // bytes without an end, clears ok.
    quint64 varint()
    {
        quint64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p >= end) {
                ok = false;
                return 0;
            }
            const unsigned char b = *p++;
            v |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
        ok = false;
        return 0;
    }

    // Calls f(field, start, length) for length-delimited fields; skips the others.
    template <typename F>
    void fields(F f)
    {
        while (ok && p < end) {
            // The low three bits give the wire type and the rest the field number: 0x3A is 58, so
            // wire type 2 and field 7.
            const quint64 key = varint();
            const int wire = int(key & 7);
            const int field = int(key >> 3);
            if (wire == 0) {
                varint();
            } else if (wire == 1) {
                p += 8;
            } else if (wire == 5) {
                p += 4;
            } else if (wire == 2) {
                const quint64 len = varint();
                // The length is compared with the bytes left before f sees the range, so a
                // callback is not handed memory beyond the buffer.
                if (!ok || len > quint64(end - p)) {
                    ok = false;
                    return;
                }
                f(field, p, qsizetype(len));
                p += len;
            } else {
                ok = false;
            }
            if (p > end)
                ok = false;
        }
    }
};

QString valueName(const unsigned char *data, qsizetype len)
{
    QString name;
    Reader r{data, data + len};
    r.fields([&](int field, const unsigned char *s, qsizetype l) {
        if (field == 1)
            name = QString::fromUtf8(reinterpret_cast<const char *>(s), l);
    });
    return name;
}

// Checks go from cheap to costly: existence, size, graph names, and only then the full parse. Each
// refusal returns none.
std::optional<cv::dnn::Net> loadNet(const QString &path, bool reportMissing)
{
    if (!QFileInfo(path).isFile()) {
        if (reportMissing)
            printLine(QStringLiteral("Không tìm thấy SkinRetouch.onnx trong bundle; phần đều da sẽ dùng bộ lọc dự phòng."));
        return std::nullopt;
    }
    const QString prefix = QStringLiteral("Không nạp được mô hình làm đẹp da: ");
    if (QFileInfo(path).size() > maximumModelBytes) {
        printLine(prefix + QStringLiteral("tệp mô hình quá lớn."));
        return std::nullopt;
    }
    const auto names = onnxNames(path);
    if (!names) {
        printLine(prefix + QStringLiteral("tệp không phải mô hình ONNX đọc được."));
        return std::nullopt;
    }
    // value(0) yields an empty string for an empty list, so a graph without inputs is refused here
    // instead of being indexed out of range.
    if (names->first.value(0) != QLatin1String("image") || names->second != QStringList{QStringLiteral("retouched")}) {
        printLine(prefix + QStringLiteral("mô hình cần một đầu vào \"image\" và một đầu ra \"retouched\"."));
        return std::nullopt;
    }
    // OpenCV reports a model it cannot parse by throwing. An exception leaving the call_once in
    // loaded() would keep the flag unset and repeat the load on the next call.
    try {
        cv::dnn::Net net = cv::dnn::readNetFromONNX(QFile::encodeName(path).toStdString());
        if (net.empty()) {
            printLine(prefix + QStringLiteral("mô hình rỗng."));
            return std::nullopt;
        }
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        return net;
    } catch (const cv::Exception &e) {
        printLine(prefix + QString::fromStdString(e.msg));
        return std::nullopt;
    }
}

std::once_flag loadOnce;

// Threads arriving during the first load wait in call_once. A failed load counts as done too, so
// the file is not tried again on each frame.
Loaded &loaded()
{
    std::call_once(loadOnce, [] {
        auto net = loadNet(modelPath(), true);
        std::lock_guard guard(state().mutex);
        state().net = std::move(net);
    });
    return state();
}

} // namespace

QString modelPath()
{
    return QDir(resourcesDirectory()).filePath(QStringLiteral("SkinRetouch.onnx"));
}

// The first call may load the model, and a later one waits for a prediction that is holding the
// mutex.
bool modelLoaded()
{
    Loaded &l = loaded();
    std::lock_guard guard(l.mutex);
    return l.net.has_value();
}

void loadForTesting(const std::optional<QString> &path)
{
    std::call_once(loadOnce, [] {}); // the resource is never looked up after this
    // The file is read before the lock is taken; only the swap happens under it, so a running
    // prediction finishes with the old network.
    auto net = path ? loadNet(*path, true) : std::nullopt;
    std::lock_guard guard(state().mutex);
    state().net = std::move(net);
}

// Descends only into the graph (field 7) and there into its inputs (11), outputs (12) and
// initializers (5). A malformed graph clears sawGraph again, which makes the result none.
std::optional<std::pair<QStringList, QStringList>> onnxNames(const QString &path)
{
    QFile file(path);
    if (file.size() > maximumModelBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    Reader model{data, data + bytes.size()};
    QStringList inputs, outputs, initializers;
    bool sawGraph = false;
    model.fields([&](int field, const unsigned char *s, qsizetype len) {
        if (field != 7)
            return;
        sawGraph = true;
        Reader graph{s, s + len};
        graph.fields([&](int f, const unsigned char *gs, qsizetype gl) {
            if (f == 11)
                inputs << valueName(gs, gl);
            else if (f == 12)
                outputs << valueName(gs, gl);
            else if (f == 5) {
                // An initializer's name is field 8 of its tensor.
                Reader t{gs, gs + gl};
                t.fields([&](int tf, const unsigned char *ts, qsizetype tl) {
                    if (tf == 8)
                        initializers << QString::fromUtf8(reinterpret_cast<const char *>(ts), tl);
                });
            }
        });
        if (!graph.ok)
            sawGraph = false;
    });
    if (!model.ok || !sawGraph)
        return std::nullopt;
    // Older files list the initializers among the inputs as well.
    QStringList realInputs;
    // Filtering waits until the walk is over because the initializers may stand before or after
    // the inputs in the file.
    for (const QString &name : inputs)
        if (!initializers.contains(name))
            realInputs << name;
    return std::make_pair(realInputs, outputs);
}

// For a 1000 × 800 picture and bounds (0.4, 0.5, 0.2, 0.25), the box is 200 × 200 at (400, 400)
// and the square 340 wide, from 330 to 670 both ways. Flipping y gives row 800 − 670 = 130, so the
// crop is (330, 130, 340, 340).
std::optional<cv::Rect> region(const BeautyFace &face, QSize size)
{
    const double w = size.width(), h = size.height();
    const QRectF box(face.bounds.x() * w, face.bounds.y() * h, face.bounds.width() * w, face.bounds.height() * h);
    const double s = 1.7 * std::max(box.width(), box.height());
    // Clipping at the picture's edge can leave a crop that is not square. It is then stretched to
    // the model's square, and resizing the difference to crop.size() undoes that stretch.
    const QRectF square = QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s).intersected(QRectF(0, 0, w, h));
    if (square.width() < 64 || square.height() < 64)
        return std::nullopt;
    // Whole pixels, y up, then as rows from the top.
    const int x0 = int(std::floor(square.left())), x1 = int(std::ceil(square.right()));
    const int y0 = int(std::floor(square.top())), y1 = int(std::ceil(square.bottom()));
    return cv::Rect(x0, size.height() - y1, x1 - x0, y1 - y0);
}

std::optional<cv::Mat> transferringTone(const cv::Mat &before, const cv::Mat &after, const cv::Mat &image,
                                        cv::Rect imageRoi, cv::Rect crop, double strength)
{
    if (before.empty() || before.size() != after.size())
        return std::nullopt;
    // The change the model made, in linear light, kept around mid-grey.
    cv::Mat delta(before.size(), CV_32FC3);
    for (int y = 0; y < before.rows; ++y) {
        const auto *b = before.ptr<cv::Vec3f>(y);
        const auto *a = after.ptr<cv::Vec3f>(y);
        auto *d = delta.ptr<cv::Vec3f>(y);
        // A channel going from 0.30 to 0.70 in linear light changes by 0.40, is limited to 0.25
        // and is stored as 0.75.
        for (int x = 0; x < before.cols; ++x)
            for (int c = 0; c < 3; ++c)
                d[x][c] = 0.5f + std::clamp(BeautyEngine::linear::dec(a[x][c]) - BeautyEngine::linear::dec(b[x][c]),
                                            -0.25f, 0.25f);
    }
    // Blurring at the model's scale, before enlarging, drops the fine detail the model changed.
    delta = BeautyEngine::blur(delta, 7);
    const cv::Rect inside = crop & imageRoi;
    if (inside.empty())
        return std::nullopt;
    cv::Mat mapped;
    cv::resize(delta, mapped, crop.size(), 0, 0, cv::INTER_LINEAR);
    const double k = std::isfinite(strength) ? std::clamp(strength, 0.0, 1.0) : 0.0;
    // The correction fades out towards the crop's border so that no edge shows. For a 340-pixel
    // crop the band is 40.8 pixels; 20.4 pixels in, t is 0.5 and the smoothstep fade is also 0.5.
    const double fadeWidth = 0.12 * std::min(crop.width, crop.height);
    cv::Mat out = image.clone();
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        // Three coordinate systems meet here: y and x count picture pixels, image starts at
        // imageRoi and mapped starts at crop, so each access subtracts its own origin.
        auto *o = out.ptr<cv::Vec3f>(y - imageRoi.y);
        const auto *d = mapped.ptr<cv::Vec3f>(y - crop.y);
        const double dy = std::min(y + 0.5 - crop.y, crop.y + crop.height - (y + 0.5));
        for (int x = inside.x; x < inside.x + inside.width; ++x) {
            const double dx = std::min(x + 0.5 - crop.x, crop.x + crop.width - (x + 0.5));
            const double t = std::clamp(std::min(dx, dy) / fadeWidth, 0.0, 1.0);
            const float fade = float(t * t * (3 - 2 * t));
            cv::Vec3f &p = o[x - imageRoi.x];
            const cv::Vec3f dv = d[x - crop.x];
            // A stored 0.75 means +0.25, which is limited to 0.20; with a fade of 0.5 and full
            // strength the channel rises by 0.10.
            for (int c = 0; c < 3; ++c)
                p[c] = std::clamp(p[c] + std::clamp(dv[c] - 0.5f, -0.20f, 0.20f) * fade * float(k), 0.0f, 1.0f);
        }
    }
    return out;
}

std::optional<cv::Mat> retouch(const cv::Mat &image, cv::Rect roi, QSize size, const BeautyFace &face, double strength)
{
    Loaded &l = loaded();
    {
        std::lock_guard guard(l.mutex);
        if (!l.net)
            return std::nullopt;
    }
    // The model test comes first, so without a model the answer is none even for a strength of 0.
    if (!std::isfinite(strength) || strength <= 0)
        return image;
    const double k = std::min(strength, 1.0);
    const auto crop = region(face, size);
    if (!crop)
        return std::nullopt;
    const cv::Rect inside = *crop & roi;
    if (inside != *crop)
        return std::nullopt; // the caller's part of the picture must hold the whole crop
    cv::Mat part;
    // Subtracting the corner of roi turns picture coordinates into coordinates of image, which
    // must cover exactly roi. Area averaging avoids aliasing when a large crop shrinks.
    cv::resize(image(inside - roi.tl()), part, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    // The crop as the model sees it: 8-bit sRGB BGRA, planes of values / 255.
    cv::Mat blob(std::vector<int>{1, 4, side, side}, CV_32F);
    cv::Mat before(side, side, CV_32FC3);
    for (int y = 0; y < side; ++y) {
        const auto *s = part.ptr<cv::Vec3f>(y);
        auto *b = before.ptr<cv::Vec3f>(y);
        for (int x = 0; x < side; ++x) {
            for (int c = 0; c < 3; ++c)
                b[x][c] = BeautyEngine::linear::encode8(s[x][c]) / 255.0f;
            const std::size_t i = std::size_t(y) * side + std::size_t(x);
            // The picture's channels are red, green, blue while the planes start with blue, hence
            // channel 2 in plane 0. Each plane holds 262144 values, so pixel (3, 1) has i = 515
            // and its green value sits at 262659.
            blob.ptr<float>()[0 * side * side + i] = b[x][2];
            blob.ptr<float>()[1 * side * side + i] = b[x][1];
            blob.ptr<float>()[2 * side * side + i] = b[x][0];
            blob.ptr<float>()[3 * side * side + i] = 1.0f;
        }
    }
    cv::Mat output;
    try {
        // Setting the input and running forward share one lock; otherwise another thread could
        // replace the input in between.
        std::lock_guard guard(l.mutex);
        l.net->setInput(blob, "image");
        output = l.net->forward();
    } catch (const cv::Exception &) {
        return std::nullopt;
    }
    // The loop below indexes three planes through a raw pointer, so any other shape must be
    // refused first. A fourth plane is accepted but not read.
    if (output.dims != 4 || output.size[0] != 1 || output.size[1] < 3 || output.size[2] != side || output.size[3] != side)
        return std::nullopt;
    cv::Mat after(side, side, CV_32FC3);
    const float *o = output.ptr<float>();
    for (int y = 0; y < side; ++y) {
        auto *a = after.ptr<cv::Vec3f>(y);
        for (int x = 0; x < side; ++x) {
            const std::size_t i = std::size_t(y) * side + std::size_t(x);
            // Back to red, green, blue; the model's values are read as 8-bit samples would be.
            a[x][0] = std::clamp(std::round(o[2 * side * side + i] * 255.0f) / 255.0f, 0.0f, 1.0f);
            a[x][1] = std::clamp(std::round(o[1 * side * side + i] * 255.0f) / 255.0f, 0.0f, 1.0f);
            a[x][2] = std::clamp(std::round(o[0 * side * side + i] * 255.0f) / 255.0f, 0.0f, 1.0f);
        }
    }
    return transferringTone(before, after, image, roi, *crop, k);
}

} // namespace SkinRetouch
