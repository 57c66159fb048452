#pragma once
// How the guest model and its parts change a field: the new value is stored and the field's
// change signal sent only when the value differs, so a view never redraws for nothing.

#include <QObject>

template<class Owner, class T, class Signal>
void rezarAssign(Owner *owner, T &field, const T &value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(owner->*signal)();
}
