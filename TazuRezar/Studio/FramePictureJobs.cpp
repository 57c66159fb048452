/*
 * Draws pictures on the global thread pool and hands each one back to the GUI thread through a
 * queued call. A request starts at once when nothing runs; otherwise it takes the single waiting
 * place, and the end of one drawing starts the waiting one. The process-wide busy count moves only
 * when a job turns busy or idle.
 */
#include "Studio/FramePictureJobs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <atomic>

namespace {
std::atomic<int> busyJobs{0};
} // namespace

FramePictureJob::FramePictureJob(QObject *parent) : QObject(parent) {}

FramePictureJob::~FramePictureJob()
{
    *m_alive = false;
    // A drawing still running finds the flag false and skips finished(), so its share of the count
    // is given back here.
    if (busy())
        --busyJobs;
}

int FramePictureJob::busyCount()
{
    return busyJobs.load();
}

void FramePictureJob::request(Draw draw, Drawn drawn)
{
    if (!busy())
        ++busyJobs;
    if (m_running)
        m_waiting = Request{std::move(draw), std::move(drawn)};
    else
        start(Request{std::move(draw), std::move(drawn)});
}

void FramePictureJob::start(Request request)
{
    m_running = true;
    FramePictureJob *self = this;
    std::shared_ptr<bool> alive = m_alive;
    QThreadPool::globalInstance()->start([self, alive, request = std::move(request)] {
        QImage image = request.draw();
        // The result is taken on the GUI thread, where `alive` is read and cleared.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, alive, image = std::move(image), drawn = request.drawn]() mutable {
                if (!*alive)
                    return;
                self->finished(std::move(image), drawn);
            },
            Qt::QueuedConnection);
    });
}

void FramePictureJob::finished(QImage image, const Drawn &drawn)
{
    m_running = false;
    m_image = std::move(image);
    if (m_waiting) {
        Request next = std::move(*m_waiting);
        m_waiting.reset();
        start(std::move(next));
    } else {
        --busyJobs;
    }
    // When a request was waiting, start() has set m_running again, so busy() is still true during
    // both notifications.
    if (drawn)
        drawn(m_image);
    Q_EMIT ready();
}
