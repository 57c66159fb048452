#include "Imaging/Imaging.h"
#include "RezarCore/Async.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <utility>

#include <malloc.h>

namespace Imaging {

namespace {

// Buffers kept for reuse, at most this many bytes in all: room for the graded copies of four
// 24-megapixel shots (96 MB each) beside the smaller working buffers.
constexpr std::size_t keptBytes = std::size_t(512) << 20;

} // namespace

Context &Context::shared()
{
    // Made once, whichever thread asks first; never destroyed, so pictures made during
    // shutdown still find it. Its workers end with the application, after every worker
    // that hands it work: no thread of it is left running while the process is torn down.
    static Context *context = [] {
        auto *made = new Context;
        Async::stopAtExit([made] { made->m_pool->waitForDone(); }, Async::ExitStage::shared);
        return made;
    }();
    return *context;
}

Context &context()
{
    return Context::shared();
}

Context::Context() : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setObjectName(QStringLiteral("tazu.imaging"));
    m_pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    m_pool->setExpiryTimeout(30000);
}

void keepWorkingBuffers()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    mallopt(M_ARENA_MAX, 2);
#endif
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    static std::atomic<bool> running{false};
    if (running.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] {
        malloc_trim(0);
        running.store(false);
    });
#endif
}

int Context::workerCount() const
{
    return m_pool->maxThreadCount();
}

void Context::parallelFor(int count, const std::function<void(int)> &body)
{
    if (count <= 0)
        return;
    if (count == 1) {
        body(0);
        return;
    }
    // The calling thread takes indices too: one helper fewer than indices.
    startWith(count, std::cref(body), std::min(count - 1, m_pool->maxThreadCount())).wait();
}

// Indices are handed out one at a time to whoever is free: the workers started for the
// batch and the thread that started it. A worker that starts late finds nothing left and
// leaves.
struct Context::Batch::Shared {
    Shared(int count, std::function<void(int)> body) : count(count), body(std::move(body)) {}
    const int count;
    const std::function<void(int)> body;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0; // indices run to their end, under the mutex
    std::exception_ptr error;

    // Runs one index not taken yet; false when none is left.
    bool runOne()
    {
        if (next.load(std::memory_order_relaxed) >= count)
            return false;
        const int i = next.fetch_add(1);
        if (i >= count)
            return false;
        std::exception_ptr failure;
        try {
            body(i);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        if (failure && !error)
            error = failure;
        ++done;
        finished.notify_all();
        return true;
    }

    // Waits until every index taken so far has run (no index is taken after `taken`).
    void waitFor(int taken)
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done >= taken; });
    }
};

Context::Batch::Batch(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

Context::Batch::~Batch()
{
    if (!m_shared)
        return;
    // Indices no one has taken are dropped; those running are awaited, since their
    // bodies use what the starting thread is about to release.
    const int taken = std::min(m_shared->next.exchange(m_shared->count), m_shared->count);
    m_shared->waitFor(taken);
}

bool Context::Batch::runOne()
{
    return m_shared->runOne();
}

void Context::Batch::wait()
{
    while (m_shared->runOne()) {
    }
    m_shared->waitFor(m_shared->count);
    const std::lock_guard lock(m_shared->mutex);
    if (std::exception_ptr error = std::exchange(m_shared->error, nullptr))
        std::rethrow_exception(error);
}

Context::Batch Context::start(int count, std::function<void(int)> body)
{
    return startWith(count, std::move(body), std::min(std::max(count, 0), m_pool->maxThreadCount()));
}

Context::Batch Context::startWith(int count, std::function<void(int)> body, int helpers)
{
    auto shared = std::make_shared<Batch::Shared>(std::max(count, 0), std::move(body));
    for (int h = 0; h < helpers; ++h)
        m_pool->start([shared] {
            while (shared->runOne()) {
            }
        });
    return Batch(std::move(shared));
}

Context::Lease::Lease(Context *owner, std::unique_ptr<Buffer> buffer)
    : m_owner(owner), m_buffer(std::move(buffer))
{
}

Context::Lease::Lease(Lease &&other) noexcept : m_owner(other.m_owner), m_buffer(std::move(other.m_buffer))
{
    other.m_owner = nullptr;
}

Context::Lease &Context::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        if (m_owner && m_buffer)
            m_owner->giveBack(std::move(m_buffer));
        m_owner = other.m_owner;
        m_buffer = std::move(other.m_buffer);
        other.m_owner = nullptr;
    }
    return *this;
}

Context::Lease::~Lease()
{
    if (m_owner && m_buffer)
        m_owner->giveBack(std::move(m_buffer));
}

Context::Lease Context::borrow(std::size_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        // The smallest kept buffer that is large enough, if it is not wastefully large.
        auto best = m_free.end();
        for (auto it = m_free.begin(); it != m_free.end(); ++it) {
            const std::size_t size = (*it)->size;
            if (size >= bytes && size <= bytes * 2 + 4096 && (best == m_free.end() || size < (*best)->size))
                best = it;
        }
        if (best != m_free.end()) {
            auto buffer = std::move(*best);
            m_free.erase(best);
            m_freeBytes -= buffer->size;
            return Lease(this, std::move(buffer));
        }
    }
    // Not cleared: a lease's content is unspecified, and clearing would touch every page.
    auto buffer = std::make_unique<Buffer>();
    buffer->size = std::max<std::size_t>(bytes, 1);
    buffer->bytes = std::make_unique_for_overwrite<unsigned char[]>(buffer->size);
    return Lease(this, std::move(buffer));
}

cv::Mat Context::borrowMat(int rows, int cols, int type, Lease &lease)
{
    const std::size_t step = std::size_t(cols) * CV_ELEM_SIZE(type);
    lease = borrow(step * std::size_t(std::max(rows, 1)));
    return cv::Mat(rows, cols, type, lease.data(), step);
}

QImage Context::borrowImage(QSize size, QImage::Format format)
{
    if (size.isEmpty() || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return {};
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    std::unique_ptr<Lease> lease;
    try {
        lease = std::make_unique<Lease>(borrow(std::size_t(bytesPerLine) * std::size_t(size.height())));
    } catch (const std::bad_alloc &) {
        return {};
    }
    unsigned char *pixels = lease->data();
    QImage image(pixels, size.width(), size.height(), bytesPerLine, format,
                 [](void *info) { delete static_cast<Lease *>(info); }, lease.get());
    if (image.isNull())
        return {};
    lease.release(); // now the picture's, given back with its last copy
    return image;
}

void Context::giveBack(std::unique_ptr<Buffer> buffer)
{
    std::lock_guard lock(m_mutex);
    if (buffer->size > keptBytes / 4)
        return; // very large buffers are not worth holding on to
    m_free.push_back(std::move(buffer));
    m_freeBytes += m_free.back()->size;
    // Oldest first out.
    while (m_freeBytes > keptBytes && !m_free.empty()) {
        m_freeBytes -= m_free.front()->size;
        m_free.erase(m_free.begin());
    }
}

} // namespace Imaging
