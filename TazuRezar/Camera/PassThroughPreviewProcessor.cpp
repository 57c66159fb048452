/*
 * Hands submitted preview frames back unchanged. submit() stores one request and, if no worker is
 * active, starts processNext() on the serial queue, which posts a delivery to the context object;
 * generation and age are checked there, just before the callback runs. m_lock guards the preset,
 * generation, waiting request and running flag, which these steps share across threads.
 */
#include "Camera/PassThroughPreviewProcessor.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

constexpr auto maximumAge = std::chrono::milliseconds(750);

// The beauty amounts are the only part of a preset that can change without restarting work.
bool differOnlyInBeauty(const ColorPreset &a, const ColorPreset &b)
{
    ColorPreset x = a;
    x.beauty = b.beauty;
    return x == b;
}

} // namespace

PassThroughPreviewProcessor::PassThroughPreviewProcessor(QObject *deliveryContext, Async::Clock *clock)
    : m_context(deliveryContext ? deliveryContext : QCoreApplication::instance()),
      m_clock(clock ? *clock : Async::systemClock())
{
}

PassThroughPreviewProcessor::~PassThroughPreviewProcessor()
{
    // Posted deliveries hold their own reference to this flag, so they can still read it after the
    // processor is gone and return without touching it.
    std::lock_guard guard(m_lock);
    *m_alive = false;
    m_pending.reset();
}

void PassThroughPreviewProcessor::configure(const std::optional<ColorPreset> &preset, bool reset)
{
    std::optional<ColorPreset> effective;
    if (preset && preset->changesLivePreview())
        effective = preset;
    std::lock_guard guard(m_lock);
    if (effective == m_preset && !reset)
        return;
    // The generation stays as it is, so a change of beauty alone drops no frame that is waiting or
    // already posted.
    if (!reset && effective && m_preset && differOnlyInBeauty(*effective, *m_preset)) {
        m_preset = effective;
        return;
    }
    m_preset = effective;
    ++m_generation;
    m_pending.reset();
}

void PassThroughPreviewProcessor::invalidate()
{
    std::lock_guard guard(m_lock);
    ++m_generation;
    m_pending.reset();
}

quint64 PassThroughPreviewProcessor::generation() const
{
    std::lock_guard guard(m_lock);
    return m_generation;
}

bool PassThroughPreviewProcessor::hasPreset() const
{
    std::lock_guard guard(m_lock);
    return m_preset.has_value();
}

void PassThroughPreviewProcessor::submit(const QImage &frame, Delivery deliver)
{
    std::lock_guard guard(m_lock);
    if (!m_preset)
        return;
    // Overwrites a request not yet taken, whose callback then never runs: with frame 1 in work,
    // frame 3 replaces frame 2.
    m_pending = Request{frame, std::move(deliver), m_generation, m_clock.now()};
    if (m_running)
        return;
    m_running = true;
    m_queue.post([this] { processNext(); });
}

// On the queue: takes the waiting request, "renders" it and posts its delivery, until none waits.
void PassThroughPreviewProcessor::processNext()
{
    for (;;) {
        Request request;
        {
            std::lock_guard guard(m_lock);
            // The empty check and the clearing of m_running share one lock with submit(), so no
            // request is left waiting without a worker.
            if (!m_pending) {
                m_running = false;
                return;
            }
            request = std::move(*m_pending);
            m_pending.reset();
        }
        QElapsedTimer render;
        render.start();
        LivePreviewFrame result{request.frame, -1, 0};
        result.renderSeconds = render.nsecsElapsed() / 1e9;
        const std::shared_ptr<bool> alive = m_alive;
        Async::postTo(m_context, [this, alive, request = std::move(request), result] {
            // Deliveries run on the GUI thread, where the processor is also destroyed.
            if (!*alive)
                return;
            {
                std::lock_guard guard(m_lock);
                // A frame 749 ms old still goes out, one of 750 ms is dropped. The lock is
                // released before the callback, which may therefore call submit() or configure()
                // itself.
                if (request.generation != m_generation
                    || m_clock.now() - request.submitted >= maximumAge)
                    return;
            }
            request.deliver(result);
        });
    }
}
