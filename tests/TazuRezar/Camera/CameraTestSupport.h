#pragma once
// Shared pieces of the camera tests: a scenario folder for the fake gphoto2 (with the
// recorded outputs of the real program copied in), a private temporary folder for the
// process, and helpers that run a coroutine to its end.

#include "RezarCore/Async.h"
#include "RezarCore/ModelsCore.h"
#include "support/AwaitTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace CameraTest {

// Processes events until `done` or a real-time limit (the shared helper).
template <typename Pred>
bool pumpUntil(Pred done, int limitMs = 10000)
{
    return waitUntil(std::function<bool()>(done), limitMs);
}

// A started task that runs while the test pumps events; `done` tells when it has ended.
struct Running {
    bool done = false;
    QString failure;
};

template <typename T>
std::shared_ptr<Running> start(QCoro::Task<T> task, std::function<void(T)> onValue = {})
{
    auto state = std::make_shared<Running>();
    auto body = [](QCoro::Task<T> task, std::shared_ptr<Running> state, std::function<void(T)> onValue) -> QCoro::Task<void> {
        try {
            T value = co_await std::move(task);
            if (onValue)
                onValue(std::move(value));
        } catch (const CoreError &error) {
            state->failure = error.errorDescription();
        } catch (const Async::Cancelled &) {
            state->failure = QStringLiteral("cancelled");
        }
        state->done = true;
    };
    body(std::move(task), state, std::move(onValue));
    return state;
}

inline std::shared_ptr<Running> start(QCoro::Task<void> task)
{
    auto state = std::make_shared<Running>();
    auto body = [](QCoro::Task<void> task, std::shared_ptr<Running> state) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const CoreError &error) {
            state->failure = error.errorDescription();
        } catch (const Async::Cancelled &) {
            state->failure = QStringLiteral("cancelled");
        }
        state->done = true;
    };
    body(std::move(task), state);
    return state;
}

// The error text a task ended with ("" when it succeeded, "cancelled" for Async::Cancelled).
// (QCoro::waitFor is not used: it never returns for a task that ends before it waits.)
template <typename T>
QString failureOf(QCoro::Task<T> task, int limitMs = 30000)
{
    std::shared_ptr<Running> state;
    if constexpr (std::is_void_v<T>)
        state = start(std::move(task));
    else
        state = start<T>(std::move(task));
    EXPECT_TRUE(pumpUntil([&] { return state->done; }, limitMs)) << "the task did not end";
    return state->failure;
}

// The value of a task that must succeed.
template <typename T>
T resultOf(QCoro::Task<T> task, int limitMs = 30000)
{
    std::optional<T> value;
    auto state = start<T>(std::move(task), [&](T v) { value = std::move(v); });
    EXPECT_TRUE(pumpUntil([&] { return state->done; }, limitMs)) << "the task did not end";
    EXPECT_EQ(state->failure, QString());
    return value.value_or(T());
}

inline void runToEnd(QCoro::Task<void> task, int limitMs = 30000)
{
    auto state = start(std::move(task));
    EXPECT_TRUE(pumpUntil([&] { return state->done; }, limitMs)) << "the task did not end";
    EXPECT_EQ(state->failure, QString());
}

// A scenario folder of the fake gphoto2, named in its environment variable while it lives;
// TMPDIR points at a private folder of the test too, so left-over files can be seen.
class FakeGphoto2 {
public:
    FakeGphoto2()
    {
        m_previousTmp = qgetenv("TMPDIR");
        m_tmp.emplace(QDir::tempPath() + QStringLiteral("/tazu-camera-test-XXXXXX"));
        qputenv("TMPDIR", m_tmp->path().toUtf8());
        qputenv("TAZU_FAKE_GPHOTO2_SCENARIO", m_scenario.path().toUtf8());
        const QDir recordings(QStringLiteral(TAZU_GPHOTO2_RECORDINGS));
        for (const QString &name : recordings.entryList(QDir::Files))
            QFile::copy(recordings.filePath(name), m_scenario.filePath(name));
    }
    ~FakeGphoto2()
    {
        qunsetenv("TAZU_FAKE_GPHOTO2_SCENARIO");
        if (m_previousTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_previousTmp);
    }

    static QString program() { return QStringLiteral(TAZU_FAKE_GPHOTO2); }
    QString scenario() const { return m_scenario.path(); }
    // The private temporary folder of the test (the transport's temporary folders go here).
    QString tmp() const { return m_tmp->path(); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(m_scenario.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(m_scenario.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int callCount() const { return read(QStringLiteral("calls/count")).trimmed().toInt(); }
    // The argv of call `n` (from 1), entry by entry.
    QList<QByteArray> argv(int n) const
    {
        QList<QByteArray> entries = read(QStringLiteral("calls/%1.argv").arg(n, 3, 10, QLatin1Char('0'))).split('\0');
        if (!entries.isEmpty() && entries.last().isEmpty())
            entries.removeLast();
        return entries;
    }
    QByteArray env(int n) const { return read(QStringLiteral("calls/%1.env").arg(n, 3, 10, QLatin1Char('0'))); }
    qint64 pid(int n) const
    {
        for (const QByteArray &line : env(n).split('\n'))
            if (line.startsWith("pid="))
                return line.mid(4).toLongLong();
        return 0;
    }

private:
    QByteArray m_previousTmp;
    QTemporaryDir m_scenario;
    std::optional<QTemporaryDir> m_tmp;
};

} // namespace CameraTest
