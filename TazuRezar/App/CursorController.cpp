/*
 * Keeps this code's share of Qt's override-cursor stack at one entry or none: the flag `hidden`
 * guards both the push and the pop, so repeated calls cannot unbalance the stack.
 */
#include "App/CursorController.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
bool hidden = false;   // the application has pushed its blank cursor once
}

QKeySequence CursorController::shortcut() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M); }

bool CursorController::isHidden() { return hidden; }

void CursorController::hide()
{
    if (hidden) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    hidden = true;
}

void CursorController::unhide()
{
    if (!hidden) return;
    QGuiApplication::restoreOverrideCursor();
    hidden = false;
}

void CursorController::toggle()
{
    if (hidden) unhide();
    else hide();
}
