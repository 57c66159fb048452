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
    if (busy())
        --busyJobs;
}

int FramePictureJob::busyCount()
{
    return busyJobs.load();
}

void FramePictureJob::request(Draw draw)
{
    if (!busy())
        ++busyJobs;
    if (m_running)
        m_waiting = std::move(draw);
    else
        start(std::move(draw));
}

void FramePictureJob::start(Draw draw)
{
    m_running = true;
    FramePictureJob *self = this;
    std::shared_ptr<bool> alive = m_alive;
    QThreadPool::globalInstance()->start([self, alive, draw = std::move(draw)] {
        QImage image = draw();
        // The result is taken on the GUI thread, where `alive` is read and cleared.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, alive, image = std::move(image)]() mutable {
                if (!*alive)
                    return;
                self->finished(std::move(image));
            },
            Qt::QueuedConnection);
    });
}

void FramePictureJob::finished(QImage image)
{
    m_running = false;
    m_image = std::move(image);
    if (m_waiting) {
        Draw next = std::move(*m_waiting);
        m_waiting.reset();
        start(std::move(next));
    } else {
        --busyJobs;
    }
    Q_EMIT ready();
}
