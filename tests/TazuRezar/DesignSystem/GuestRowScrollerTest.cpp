// The guest's horizontal rows: a drag of a finger or of the mouse scrolls the row (and keeps
// going after the release), a tap still reaches the tile, and the wheel scrolls it either
// way, leaving to the page around it what the row cannot follow.

#include "DesignSystem/GuestRowScroller.h"

#include "DesignSystemTestSupport.h"
#include "support/PointerInput.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>

#include <gtest/gtest.h>

using namespace DesignSystemTest;

namespace {

// Twelve tiles 120 points wide in a row 400 points wide, inside a page that scrolls
// vertically (as the edit step's sections do).
struct RowBench {
    Host host;
    QScrollArea *page = new QScrollArea;
    GuestRowScroller *row = nullptr;
    QList<QPushButton *> tiles;
    int tapped = -1;

    RowBench()
    {
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setSpacing(10);
        for (int i = 0; i < 12; ++i) {
            auto *tile = new QPushButton(QString::number(i + 1), content);
            tile->setFixedSize(120, 90);
            QObject::connect(tile, &QPushButton::clicked, tile, [this, i] { tapped = i; });
            line->addWidget(tile);
            tiles.append(tile);
        }
        auto *sections = new QWidget;
        auto *column = new QVBoxLayout(sections);
        row = new GuestRowScroller(content);
        column->addWidget(row);
        column->addSpacing(900);   // the page is taller than its window
        page->setWidget(sections);
        page->setWidgetResizable(true);
        page->setFixedSize(400, 300);
        host.add(page);
        host.show();
    }
    QScrollBar *bar() const { return row->horizontalScrollBar(); }
};

TEST(GuestRowScroller, ADragScrollsTheRowAndATapStillChooses)
{
    struct Case {
        const char *name;
        bool finger;
    };
    for (const Case &c : {Case{"left mouse button", false}, Case{"finger", true}}) {
        SCOPED_TRACE(c.name);
        RowBench bench;
        ASSERT_GT(bench.bar()->maximum(), 800) << "the row is wider than its area";
        // A drag of 240 points to the left, starting on a tile.
        ASSERT_TRUE(PointerInput::drag(bench.row, QPoint(300, 45), -240, c.finger));
        EXPECT_GE(bench.bar()->value(), 200) << "the row followed the drag";
        EXPECT_EQ(bench.tapped, -1) << "a drag chooses nothing";
        EXPECT_EQ(bench.page->verticalScrollBar()->value(), 0);

        // A tap on a tile that the drag brought into view chooses it.
        QPushButton *tile = nullptr;
        for (QPushButton *t : bench.tiles)
            if (!tile && t->x() - bench.bar()->value() > 0)
                tile = t;
        ASSERT_TRUE(tile);
        PointerInput::tap(tile, tile->rect().center(), c.finger);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bench.tapped >= 0; }, 2000));
        EXPECT_EQ(bench.tapped, bench.tiles.indexOf(tile));
    }
}

TEST(GuestRowScroller, TheWheelScrollsTheRowEitherWayAndLeavesTheRestToThePage)
{
    RowBench bench;
    const auto turn = [&](int notches, bool horizontal = false) {
        PointerInput::wheel(bench.row, QPoint(200, 45), notches, horizontal);
    };
    for (const bool horizontal : {false, true}) {
        SCOPED_TRACE(horizontal ? "horizontal wheel" : "vertical wheel");
        bench.bar()->setValue(0);
        turn(-1, horizontal);
        EXPECT_GT(bench.bar()->value(), 0);
        turn(1, horizontal);
        EXPECT_EQ(bench.bar()->value(), 0);
    }
    EXPECT_EQ(bench.page->verticalScrollBar()->value(), 0) << "the page stayed while the row moved";
    // At the row's start a turn back goes to the page (at its top already); at the row's
    // end a turn on scrolls the page.
    turn(1);
    EXPECT_EQ(bench.bar()->value(), 0);
    EXPECT_EQ(bench.page->verticalScrollBar()->value(), 0);
    bench.bar()->setValue(bench.bar()->maximum());
    turn(-1);
    EXPECT_EQ(bench.bar()->value(), bench.bar()->maximum());
    EXPECT_GT(bench.page->verticalScrollBar()->value(), 0) << "the page scrolled on";
}

} // namespace
