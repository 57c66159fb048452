#include "RezarCore/PortableFrame.h"

#include "RezarCore/AtomicFile.h"
#include "RezarCore/ModelsCore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <cmath>
#include <limits>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString tooLargeSentence = QStringLiteral("File khung lớn hơn 30 MB.");
const QString badLayoutSentence = QStringLiteral("Bố cục khung không hợp lệ.");
const QString badOverlaySentence = QStringLiteral("Overlay không hợp lệ.");

[[noreturn]] void fail(const char *sentence, const QString &path, const QString &detail = {})
{
    QString text = QString::fromUtf8(sentence).arg(QDir::toNativeSeparators(path));
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QStringLiteral(")");
    throw CoreError::message(text);
}

// Padded standard Base64 without line breaks or any other character; the decoded bytes.
std::optional<QByteArray> strictBase64(QByteArrayView text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            if (i < text.size() - 2)
                return std::nullopt;
            ++padding;
            continue;
        }
        if (padding > 0)
            return std::nullopt;   // a character after padding
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                              || c == '/';
        if (!alphabet)
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// Opens `path` without waiting and refuses anything but a regular file. The descriptor.
int openRegularFile(const QString &path, struct stat &status)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail("Không đọc được tệp \"%1\".", path, describeFileError(errno));
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        fail("Không đọc được tệp \"%1\".", path, QStringLiteral("không phải một tệp thông thường"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// At most `limit` bytes of the open file, plus one more when there are more.
QByteArray readUpTo(int fd, const QString &path, qint64 limit)
{
    // Sized from the open file (plus one byte, to see a file that grew), grown only when
    // the file grows while it is read.
    struct stat status {};
    const qint64 expected = ::fstat(fd, &status) == 0 ? qint64(status.st_size) : 0;
    QByteArray bytes(qsizetype(std::min<qint64>(expected, limit) + 1), Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size() && bytes.size() <= limit)
            bytes.resize(std::min<qint64>(2 * bytes.size(), limit + 1));
        if (done >= bytes.size())
            break;
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("Không đọc được tệp \"%1\".", path, describeFileError(errno));
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

void checkLayout(const FrameTemplate &frame)
{
    if (frame.slots.isEmpty() || frame.slots.size() > PortableFrame::largestSlotCount)
        throw CoreError::message(badLayoutSentence);
    for (const PhotoSlot &slot : frame.slots) {
        if (!std::isfinite(slot.x) || !std::isfinite(slot.y) || !std::isfinite(slot.width)
            || !std::isfinite(slot.height))
            throw CoreError::message(badLayoutSentence);
    }
    // A print of no pixels cannot be drawn, and one beyond the largest paper is refused
    // before anything tries to allocate it. (The sides may be as large as qint64 goes: the
    // area is compared without multiplying them.)
    const qint64 width = frame.effectiveWidth();
    const qint64 height = frame.effectiveHeight();
    if (width <= 0 || height <= 0 || width > PortableFrame::largestPrintPixels / height)
        throw CoreError::message(badLayoutSentence);
}

} // namespace

QByteArray PortableFrame::encode() const
{
    // Base64 needs no escaping: the overlay's text is put in as it is, without a detour
    // through a JSON string value of tens of megabytes.
    const QByteArray frameText = QJsonDocument(toJsonValue(frame).toObject()).toJson(QJsonDocument::Compact);
    if (!overlay)
        return "{\"frame\":" + frameText + '}';
    QByteArray text;
    text.reserve(frameText.size() + (overlay->size() + 2) / 3 * 4 + 24);
    text.append("{\"frame\":").append(frameText).append(",\"overlay\":\"").append(overlay->toBase64()).append("\"}");
    return text;
}

PortableFrame PortableFrame::decode(const QByteArray &bytes)
{
    const JsonDocumentReader document(bytes);
    JsonContext ctx;
    const JsonNode root = document.root();
    if (!root.isObject())
        ctx.fail(QStringLiteral("expected an object, found %1").arg(jsonTypeName(root)));
    PortableFrame result;
    const std::optional<JsonNode> frame = root.find(QLatin1StringView("frame"));
    ctx.push(QLatin1StringView("frame"));
    if (!frame || frame->isNull())
        ctx.fail(QStringLiteral("required key is missing"));
    result.frame = JsonCodec<FrameTemplate>::decode(*frame, ctx);
    ctx.pop();
    const std::optional<JsonNode> overlay = root.find(QLatin1StringView("overlay"));
    if (overlay && !overlay->isNull()) {
        ctx.push(QLatin1StringView("overlay"));
        if (!overlay->isString())
            ctx.fail(QStringLiteral("expected a string, found %1").arg(jsonTypeName(*overlay)));
        // Read in place where the parser allows (the text is tens of megabytes).
        QString holder;
        const QAnyStringView text = overlay->stringView(holder);
        QByteArray latin1;
        text.visit([&](auto view) {
            if constexpr (std::is_same_v<decltype(view), QStringView>)
                latin1 = view.toLatin1();
            else
                latin1 = QByteArray::fromRawData(reinterpret_cast<const char *>(view.data()), view.size());
        });
        result.overlay = strictBase64(latin1);
        if (!result.overlay)
            ctx.fail(QStringLiteral("the text is not valid Base64"));
        ctx.pop();
    }
    return result;
}

QString PortableFrame::proposedFileName(const FrameTemplate &frame)
{
    return QStringLiteral("khung-") + frame.id.toString(QUuid::WithoutBraces).toUpper().left(8)
           + QStringLiteral(".tazuframe");
}

QByteArray PortableFrame::readFile(const QString &path)
{
    struct stat status {};
    const Descriptor file{openRegularFile(path, status)};
    if (qint64(status.st_size) > largestFileBytes)
        throw CoreError::message(tooLargeSentence);
    QByteArray bytes = readUpTo(file.fd, path, largestFileBytes);
    if (bytes.size() > largestFileBytes)   // the file grew after it was opened
        throw CoreError::message(tooLargeSentence);
    return bytes;
}

QString PortableFrame::inRoot(const QString &path, const QString &root)
{
    // QFileInfo would take a relative path from the working folder, which is wherever the
    // booth was started.
    return QDir::isRelativePath(path) ? QDir(root).filePath(path) : path;
}

bool PortableFrame::isStoredAsset(const QString &path, const QString &root)
{
    if (path.isEmpty() || root.isEmpty() || QDir::isRelativePath(root))
        return false;
    const QString canonical = QFileInfo(inRoot(path, root)).canonicalFilePath();
    const QString assets = QDir(QDir(root).filePath(QStringLiteral("Assets"))).canonicalPath();
    if (canonical.isEmpty() || assets.isEmpty() || QFileInfo(canonical).absolutePath() != assets)
        return false;
    struct stat status {};
    return ::stat(QFile::encodeName(canonical).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

void PortableFrame::exportFrame(const FrameTemplate &frame, const QString &root, const QString &path)
{
    PortableFrame file{frame, std::nullopt};
    // An empty overlay path is no overlay (as everywhere else in the studio).
    if (frame.overlayPath && !frame.overlayPath->isEmpty()) {
        const QString &overlayPath = *frame.overlayPath;
        if (!isStoredAsset(overlayPath, root))
            fail("Không đọc được tệp \"%1\".", overlayPath, QStringLiteral("tệp không nằm trong thư mục Assets"));
        struct stat status {};
        const Descriptor overlay{openRegularFile(inRoot(overlayPath, root), status)};
        file.overlay = readUpTo(overlay.fd, overlayPath, std::numeric_limits<qsizetype>::max() - 1);
    }
    file.frame.overlayPath.reset();
    file.frame.sourceImagePath.reset();
    const QByteArray bytes = file.encode();
    const AtomicFileWrite written = writeFileAtomically(path, bytes);
    if (!written)
        fail("Không ghi được tệp \"%1\".", path, written.detail);
}

FrameTemplate PortableFrame::importFrame(const QString &path, const QString &root, const OverlayCheck &overlayIsPicture)
{
    PortableFrame file = decode(readFile(path));
    FrameTemplate &frame = file.frame;
    checkLayout(frame);
    frame.id = QUuid::createUuid();
    frame.overlayPath.reset();
    frame.sourceImagePath.reset();
    for (PhotoSlot &slot : frame.slots)
        slot.clamp();
    if (frame.canvas) {
        for (FrameLayer &layer : frame.canvas->layers) {
            if (layer.kind != FrameLayerKind::image || layer.imagePath.isEmpty())
                continue;
            layer.imagePath = isStoredAsset(layer.imagePath, root) ? inRoot(layer.imagePath, root) : QString();
        }
    }
    if (file.overlay) {
        if (!overlayIsPicture || !overlayIsPicture(*file.overlay))
            throw CoreError::message(badOverlaySentence);
        const QString assets = QDir(root).filePath(QStringLiteral("Assets"));
        if (!QDir().mkpath(assets))
            fail("Không tạo được thư mục \"%1\".", assets);
        const QString target = QDir(assets).filePath(frame.id.toString(QUuid::WithoutBraces).toUpper()
                                                     + QStringLiteral(".png"));
        const AtomicFileWrite written = writeFileAtomically(target, *file.overlay);
        if (!written)
            fail("Không ghi được tệp \"%1\".", target, written.detail);
        frame.overlayPath = target;
    }
    return frame;
}
