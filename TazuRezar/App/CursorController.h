#pragma once
// The one process-wide switch for hiding the mouse pointer on the guest screen. Any number
// of hide() calls is undone by one unhide(), and unhide() without an earlier hide() does
// nothing, so every caller may call either whenever the condition it watches changes.
// GUI thread only.

#include <QKeySequence>

namespace CursorController {
// The menu command that shows or hides the pointer (Ctrl-Shift-M; Cmd-Shift-M on a Mac).
QKeySequence shortcut();
bool isHidden();
void hide();
void unhide();
void toggle();
}   // namespace CursorController
