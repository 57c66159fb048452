#pragma once
// Runs the GUI thread's events until a task has finished; returns its value or rethrows its
// exception.

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <exception>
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
