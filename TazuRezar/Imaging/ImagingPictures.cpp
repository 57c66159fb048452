// The one source of decoded pictures: one entry per path, checked against the file's stamp
// at every request, decoded outside the lock, least recently used first out.
//
// A file's modification time moves in ticks of the file system's clock (a few milliseconds
// here, up to seconds elsewhere), so a file written again in place within the tick of the
// version read, at the same size, keeps its stamp. A picture read less than
// `settleSeconds` after its file was written is therefore "recent": until a check made
// after that time, each request reads the file's bytes again and compares their digest
// (far cheaper than decoding); changed bytes are decoded anew.

#include "Imaging/ImagingPictures.h"

#include "Imaging/ImagingPrivate.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QThread>
#include <QThreadPool>

#include <ctime>
#include <future>
#include <list>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace Imaging {

namespace {

// More files than this are not remembered, whatever their bytes (refusals hold none).
constexpr std::size_t largestCount = 1024;

// How long after its modification a file's stamp is not trusted alone.
constexpr qint64 settleSeconds = 2;

struct Decoded {
    QImage image;
    bool tooLarge = false;
    qint64 limit = 0;  // the pixel limit it was decoded under
    bool recent = false; // read less than settleSeconds after the file was written
    size_t digest = 0; // of the bytes decoded
};

size_t digestOf(const QByteArray &bytes) { return qHash(bytes, 0); }

// The PicturesLater open on this thread, innermost first.
thread_local PicturesLater *currentLater = nullptr;

// Enough of a file's first bytes for its header to give its size (a JPEG's Exif block with
// its thumbnail comes before the frame header).
constexpr qsizetype headerBytes = 256 * 1024;

// Whether the picture at `path` declares at most `pixels` pixels in its header.
bool declaresAtMost(const QString &path, qint64 pixels)
{
    const std::optional<QByteArray> head = detail::readPictureFile(path, nullptr, headerBytes);
    if (!head)
        return true; // nothing to decode: answered at once
    const std::optional<QSize> size = pictureHeaderSize(*head);
    return size && qint64(size->width()) * size->height() <= pixels;
}

// Someone to tell, on the GUI thread, that a picture it was not given is in.
struct Waiter {
    QPointer<QObject> receiver;
    std::function<void()> arrived;
};

void tell(std::vector<Waiter> waiters)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (waiters.empty() || !application)
        return;
    QMetaObject::invokeMethod(
        application,
        [waiters = std::move(waiters)] {
            for (const Waiter &waiter : waiters)
                if (waiter.receiver)
                    waiter.arrived();
        },
        Qt::QueuedConnection);
}

// Whether the file of `stamp` was written less than settleSeconds ago (or in the future).
bool isRecent(const detail::FileStamp &stamp)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds first: a stamp far in the past or the future must not overflow.
    const qint64 seconds = qint64(now.tv_sec) - stamp.modifiedSeconds;
    if (seconds > settleSeconds || seconds < -settleSeconds)
        return seconds < 0;
    const qint64 ageNs = seconds * 1'000'000'000 + (qint64(now.tv_nsec) - stamp.modifiedNanoseconds);
    return ageNs < settleSeconds * 1'000'000'000;
}

// Whether a decoding answers a request with the pixel limit `limit`: a picture does (it is
// refused when larger than the limit), a file that cannot be decoded does, a refusal for
// its size only when the limit is not higher than the one it was refused under.
bool answers(const Decoded &decoded, qint64 limit)
{
    return !decoded.tooLarge || limit <= decoded.limit;
}

QImage answer(const Decoded &decoded, qint64 limit, bool *tooLarge)
{
    const qint64 pixels = qint64(decoded.image.width()) * decoded.image.height();
    const bool refused = decoded.tooLarge || pixels > limit;
    if (tooLarge)
        *tooLarge = refused;
    return refused ? QImage() : decoded.image;
}

// Reads and decodes the file; `stamp` receives the stamp of what was read.
Decoded decode(const QString &path, qint64 largestPixels, detail::FileStamp *stamp)
{
    Decoded decoded;
    decoded.limit = largestPixels;
    try {
        const std::optional<QByteArray> bytes = detail::readPictureFile(path, stamp);
        if (!bytes)
            return decoded;
        decoded.recent = isRecent(*stamp);
        if (decoded.recent)
            decoded.digest = digestOf(*bytes);
        QImage image = detail::decodePicture(*bytes, largestPixels, &decoded.tooLarge);
        if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied
            && image.format() != QImage::Format_RGB32)
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
        decoded.image = image;
    } catch (const std::bad_alloc &) {
        decoded.image = QImage();
    }
    return decoded;
}

} // namespace

struct PictureSource::State {
    struct Entry {
        detail::FileStamp stamp;
        std::shared_future<Decoded> result;
        quint64 id = 0;
        bool ready = false;
        qint64 bytes = 0;
        std::list<QString>::iterator use;
    };

    mutable std::mutex mutex;
    std::unordered_map<QString, Entry> entries;
    // By path: who was answered null while its picture was on its way.
    std::unordered_map<QString, std::vector<Waiter>> waiting;
    std::list<QString> uses; // most recently used first
    qint64 bound = 0;
    qint64 held = 0;
    int decodes = 0;
    quint64 nextId = 1;

    void forget(std::unordered_map<QString, Entry>::iterator it)
    {
        held -= it->second.bytes;
        uses.erase(it->second.use);
        entries.erase(it);
    }

    void forget(const QString &path)
    {
        if (const auto it = entries.find(path); it != entries.end())
            forget(it);
    }

    void touch(Entry &entry) { uses.splice(uses.begin(), uses, entry.use); }

    // For a picture read soon after its file was written: whether the file still holds the
    // bytes decoded. Once that is checked after the file has settled, the entry (if it is
    // still entry `id`) keeps the picture without checks.
    bool stillTheSame(const QString &path, quint64 id, const Decoded &decoded, const detail::FileStamp &stamp)
    {
        detail::FileStamp read;
        const std::optional<QByteArray> bytes = detail::readPictureFile(path, &read);
        if (!bytes || read != stamp || digestOf(*bytes) != decoded.digest)
            return false;
        if (!isRecent(stamp)) {
            Decoded settled = decoded;
            settled.recent = false;
            std::promise<Decoded> promise;
            promise.set_value(std::move(settled));
            const std::lock_guard lock(mutex);
            if (const auto it = entries.find(path); it != entries.end() && it->second.id == id)
                it->second.result = promise.get_future().share();
        }
        return true;
    }

    // Tells `later`'s receiver when the picture at `path` is in. Under the lock.
    void wait(const QString &path, PicturesLater &later);

    // Keeps what decoding `id` of `path` gave (read from the file of stamp `read`) and tells
    // those waiting for the path.
    void finish(const QString &path, quint64 id, const Decoded &decoded, const detail::FileStamp &read)
    {
        std::vector<Waiter> told;
        {
            const std::lock_guard lock(mutex);
            if (const auto it = entries.find(path); it != entries.end() && it->second.id == id) {
                const qint64 bytes = decoded.image.sizeInBytes();
                if (bytes > bound) {
                    forget(it);
                } else {
                    // Kept under the stamp of the file it was read from.
                    it->second.stamp = read;
                    it->second.bytes = bytes;
                    it->second.ready = true;
                    held += bytes;
                    evict();
                }
            }
            if (const auto w = waiting.find(path); w != waiting.end()) {
                told = std::move(w->second);
                waiting.erase(w);
            }
        }
        tell(std::move(told));
    }

    // Lets the least recently used go until the bounds hold; decodings under way stay.
    void evict()
    {
        auto use = uses.end();
        while ((held > bound || entries.size() > largestCount) && use != uses.begin()) {
            --use;
            const auto it = entries.find(*use);
            if (!it->second.ready)
                continue;
            const auto next = std::next(use);
            forget(it);
            use = next;
        }
    }
};

PictureSource &PictureSource::shared()
{
    static PictureSource source;
    return source;
}

PictureSource::PictureSource(qint64 byteBound) : m_state(std::make_shared<State>())
{
    m_state->bound = byteBound;
}

PictureSource::~PictureSource() = default;

void PictureSource::State::wait(const QString &path, PicturesLater &later)
{
    if (later.leave(path))
        waiting[path].push_back(Waiter{later.m_receiver, later.m_arrived});
}

QImage PictureSource::picture(const QString &path, qint64 largestPixels, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    PicturesLater *later = currentLater && currentLater->active() ? currentLater : nullptr;
    const std::optional<detail::FileStamp> stamp = detail::fileStamp(path);
    State &s = *m_state;
    std::unique_lock lock(s.mutex);
    if (!stamp) {
        if (!path.isEmpty())
            s.forget(path);
        return {};
    }
    if (const auto it = s.entries.find(path); it != s.entries.end() && it->second.stamp == *stamp) {
        s.touch(it->second);
        if (later && !it->second.ready) {
            s.wait(path, *later);
            return {};
        }
        const std::shared_future<Decoded> result = it->second.result;
        const quint64 id = it->second.id;
        lock.unlock();
        const Decoded &decoded = result.get(); // waits while another request decodes it
        const bool same = !decoded.recent || s.stillTheSame(path, id, decoded, *stamp);
        if (same && answers(decoded, largestPixels))
            return answer(decoded, largestPixels, tooLarge);
        // Changed within its stamp, or refused under a lower limit: decoded again.
        lock.lock();
    }

    // A large picture asked for under a PicturesLater is decoded in the background.
    bool background = false;
    if (later) {
        lock.unlock();
        background = !declaresAtMost(path, PicturesLater::largestAtOnce);
        lock.lock();
    }

    // Read and decode, with the entry in place so that requests meanwhile wait for it.
    s.forget(path);
    auto promise = std::make_shared<std::promise<Decoded>>();
    const quint64 id = s.nextId++;
    s.uses.push_front(path);
    s.entries.emplace(path, State::Entry{*stamp, promise->get_future().share(), id, false, 0, s.uses.begin()});
    ++s.decodes;
    if (background) {
        s.wait(path, *later);
        lock.unlock();
        QThreadPool::globalInstance()->start([state = m_state, path, largestPixels, id, promise, stamp = *stamp] {
            detail::FileStamp read = stamp;
            const Decoded decoded = decode(path, largestPixels, &read);
            promise->set_value(decoded);
            state->finish(path, id, decoded, read);
        });
        return {};
    }
    lock.unlock();

    detail::FileStamp read = *stamp;
    const Decoded decoded = decode(path, largestPixels, &read);
    promise->set_value(decoded);
    s.finish(path, id, decoded, read);
    return answer(decoded, largestPixels, tooLarge);
}

void PictureSource::offer(const QString &path, const QImage &image)
{
    if (path.isEmpty() || image.isNull())
        return;
    Decoded decoded;
    detail::FileStamp stamp;
    try {
        const std::optional<detail::FileStamp> now = detail::fileStamp(path);
        if (!now)
            return;
        stamp = *now;
        decoded.recent = isRecent(stamp);
        if (decoded.recent) {
            // The bytes are compared as for a decoding of its own until the file settles.
            const std::optional<QByteArray> bytes = detail::readPictureFile(path, &stamp);
            if (!bytes)
                return;
            decoded.digest = digestOf(*bytes);
        }
        decoded.image = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32
                            ? image
                            : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                            : QImage::Format_RGB32);
    } catch (const std::bad_alloc &) {
        return;
    }
    decoded.limit = qint64(decoded.image.width()) * decoded.image.height();
    const qint64 bytes = decoded.image.sizeInBytes();
    State &s = *m_state;
    const std::lock_guard lock(s.mutex);
    s.forget(path);
    if (bytes > s.bound)
        return;
    std::promise<Decoded> promise;
    promise.set_value(std::move(decoded));
    s.uses.push_front(path);
    s.entries.emplace(path, State::Entry{stamp, promise.get_future().share(), s.nextId++, true, bytes, s.uses.begin()});
    s.held += bytes;
    s.evict();
}

void PictureSource::setByteBound(qint64 bytes)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->bound = bytes;
    m_state->evict();
}

qint64 PictureSource::byteBound() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->bound;
}

qint64 PictureSource::bytesHeld() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->held;
}

int PictureSource::count() const
{
    const std::lock_guard lock(m_state->mutex);
    return int(m_state->entries.size());
}

int PictureSource::decodes() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->decodes;
}

void PictureSource::clear()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->entries.clear();
    m_state->uses.clear();
    m_state->held = 0;
    m_state->decodes = 0;
}

PicturesLater::PicturesLater(QObject *receiver, std::function<void()> arrived)
    : m_receiver(receiver), m_arrived(std::move(arrived))
{
    const QCoreApplication *application = QCoreApplication::instance();
    m_active = receiver && m_arrived && application && QThread::currentThread() == application->thread();
    m_outer = currentLater;
    currentLater = this;
}

PicturesLater::~PicturesLater() { currentLater = m_outer; }

bool PicturesLater::leave(const QString &path)
{
    if (m_paths.contains(path))
        return false;
    m_paths.append(path);
    return true;
}

} // namespace Imaging
