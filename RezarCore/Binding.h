#pragma once
// A two-way binding to a value owned elsewhere: a getter and a setter, nothing more. The
// store hands them out for the fields of the current event, the UI kit's bound editors
// take them, and a screen without a model of its own keeps its value in a shared cell.
// Every read calls get() and every edit calls set(); a binding holds no copy of the value.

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
