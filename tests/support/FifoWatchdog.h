#pragma once
// A FIFO that nothing writes: code that opens it blocking waits for ever. The watchdog lets
// such a reader go after `patience`, and when it is destroyed (opening the FIFO for writing
// succeeds only while a reader waits, and ends its wait), so that a test of code that must
// never wait there fails instead of hanging. readerWasWaiting() tells whether it had to.

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoWatchdog {
public:
    // Makes the FIFO at `path`.
    explicit FifoWatchdog(const QString &path, std::chrono::milliseconds patience = std::chrono::seconds(5))
        : m_path(QFile::encodeName(path)), m_made(::mkfifo(m_path.constData(), 0600) == 0)
    {
        m_thread = std::thread([this, patience] {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, patience, [this] { return m_stopping; }))
                return;
            release();
        });
    }
    ~FifoWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
        // A reader still waiting (a failed test) is let go too, so that its thread can end.
        release();
        ::unlink(m_path.constData());
    }
    FifoWatchdog(const FifoWatchdog &) = delete;
    FifoWatchdog &operator=(const FifoWatchdog &) = delete;

    bool made() const { return m_made; }
    bool readerWasWaiting() const { return m_released; }

private:
    void release()
    {
        const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            m_released = true;
            ::close(fd);
        }
    }

    QByteArray m_path;
    bool m_made;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};
