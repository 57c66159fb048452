#pragma once
// Runs the thread's events until a task has finished (returning its value or rethrowing its
// exception), or until a condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto wrap = [](QCoro::Task<T> t, std::optional<T> &v, std::exception_ptr &e, bool &d) -> QCoro::Task<void> {
        try {
            v.emplace(co_await std::move(t));
        } catch (...) {
            e = std::current_exception();
        }
        d = true;
    };
    wrap(std::move(task), value, error, done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

// Runs events until `done` holds or `ms` have passed; whether it holds.
inline bool waitUntil(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}
