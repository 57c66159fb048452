#include "App/CursorController.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {
// Whether the application's pointer is the blank one, as the system sees it.
bool pointerBlank()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BlankCursor;
}
}   // namespace

TEST(CursorController, OneLatchOverTheSystemPointer)
{
    ASSERT_FALSE(CursorController::isHidden());
    CursorController::unhide();   // at launch: nothing to undo
    EXPECT_FALSE(CursorController::isHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    CursorController::hide();
    CursorController::hide();
    EXPECT_TRUE(CursorController::isHidden());
    EXPECT_TRUE(pointerBlank());
    CursorController::unhide();   // one unhide undoes any number of hides
    EXPECT_FALSE(CursorController::isHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    CursorController::toggle();
    EXPECT_TRUE(CursorController::isHidden());
    EXPECT_TRUE(pointerBlank());
    CursorController::toggle();
    EXPECT_FALSE(CursorController::isHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
