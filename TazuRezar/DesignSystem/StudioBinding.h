#pragma once
// A two-way binding to a value owned elsewhere: a getter and a setter. Every edit through a
// binding reads the current value with get() and writes the new one with set().

#include <functional>
#include <memory>

template<class T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T &)> set;

    // A binding to a value kept in a shared cell (for callers without a model of their own).
    static Binding stored(std::shared_ptr<T> cell)
    {
        return {[cell] { return *cell; }, [cell](const T &v) { *cell = v; }};
    }
};
