#include "RezarCore/CanvasEditing.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A small document of items, stored in a cell that counts the writes.
struct Piece {
    QUuid id = QUuid::createUuid();
    int x = 0;
    bool locked = false;
    friend bool operator==(const Piece &, const Piece &) = default;
};

struct Board {
    QList<Piece> pieces;
    friend bool operator==(const Board &, const Board &) = default;
};

struct BoardEditing {
    using Document = Board;
    using Item = Piece;
    template<class B>
    static auto &items(B &board) { return board.pieces; }
};

using Editing = CanvasEditing<BoardEditing>;

struct Stored {
    std::shared_ptr<Board> cell = std::make_shared<Board>();
    int writes = 0;
    Binding<Board> binding()
    {
        return {[c = cell] { return *c; }, [this](const Board &b) {
                    *cell = b;
                    ++writes;
                }};
    }
};

Board boardOf(std::initializer_list<int> xs)
{
    Board b;
    for (int x : xs)
        b.pieces.append(Piece{QUuid::createUuid(), x, false});
    return b;
}

Board moved(Board b, int dx)
{
    b.pieces[0].x += dx;
    return b;
}

} // namespace

TEST(CanvasEditing, TheHistoryKeepsItsLimitAndRedoOnlyWhereTheRulesHaveIt)
{
    struct Case {
        const char *name;
        Editing::Rules rules;
        int edits;
        int undos;
        int undone, redoable;
        int x;   // of the first piece after the undos
    };
    const Case cases[] = {
        {"twenty, undo only", {20, false}, 25, 30, 20, 0, 5},
        {"eighty with redo", {80, true}, 81, 100, 80, 80, 1},
        {"three with redo, two undos", {3, true}, 3, 2, 2, 2, 1},
    };
    for (const Case &c : cases) {
        Stored stored;
        *stored.cell = boardOf({0});
        Editing editing(c.rules, stored.binding());
        for (int i = 0; i < c.edits; ++i)
            editing.commit(moved(editing.bound(), 1), Editing::Snapshot::always);
        int undone = 0;
        for (int i = 0; i < c.undos; ++i)
            undone += editing.undo() ? 1 : 0;
        EXPECT_EQ(undone, c.undone) << c.name;
        EXPECT_EQ(editing.redoStack().size(), c.redoable) << c.name;
        EXPECT_EQ(stored.cell->pieces[0].x, c.x) << c.name;
        // Redo goes forward again without the limit and a new snapshot ends it.
        if (c.rules.redo) {
            EXPECT_TRUE(editing.redo()) << c.name;
            EXPECT_EQ(stored.cell->pieces[0].x, c.x + 1) << c.name;
            EXPECT_LE(editing.undoStack().size() + editing.redoStack().size(), c.rules.historyLimit) << c.name;
            editing.remember();
            EXPECT_TRUE(editing.redoStack().isEmpty()) << c.name;
        } else {
            EXPECT_FALSE(editing.redo()) << c.name;
        }
    }
}

TEST(CanvasEditing, ACommitRecordsAsAskedAndAnUnchangedDocumentIsNotStoredWhenAskedSo)
{
    Stored stored;
    *stored.cell = boardOf({1, 2});
    Editing editing({80, true}, stored.binding());
    const Board start = editing.bound();

    EXPECT_FALSE(editing.commit(start, Editing::Snapshot::whenChanged));
    EXPECT_EQ(stored.writes, 0);
    EXPECT_TRUE(editing.undoStack().isEmpty());

    // Stored once, with or without a snapshot; the selection given is taken after the write.
    const QUuid second = start.pieces[1].id;
    EXPECT_TRUE(editing.commit(moved(start, 5), Editing::Snapshot::whenChanged, second));
    EXPECT_TRUE(editing.commit(moved(editing.bound(), 5), Editing::Snapshot::none));
    EXPECT_EQ(stored.writes, 2);
    EXPECT_EQ(editing.undoStack().size(), 1);
    EXPECT_EQ(editing.selectedID(), second);
    EXPECT_EQ(editing.selected()->x, 2);

    // replace: one item in place, nothing recorded, nothing stored when it is so already or gone.
    Piece piece = editing.bound().pieces[1];
    EXPECT_FALSE(editing.replace(piece));
    piece.x = 9;
    EXPECT_TRUE(editing.replace(piece));
    EXPECT_EQ(stored.cell->pieces[1].x, 9);
    EXPECT_FALSE(editing.replace(Piece{}));
    EXPECT_EQ(stored.writes, 3);
    EXPECT_EQ(editing.undoStack().size(), 1);

    // Undo goes back to before the recorded commit, the unrecorded ones included.
    EXPECT_TRUE(editing.undo());
    EXPECT_EQ(*stored.cell, start);
    EXPECT_EQ(editing.selectedID(), second);   // the selection stays
}

TEST(CanvasEditing, AGestureOnTheLiveCopyIsOneSnapshotAndOneWrite)
{
    Stored stored;
    *stored.cell = boardOf({10, 20});
    Editing editing({20, false}, stored.binding());
    const Piece first = editing.bound().pieces[0];

    // Every change of a move starts from the origin; only the first records and selects.
    for (int step = 1; step <= 4; ++step) {
        const std::optional<Piece> origin = editing.moving(first);
        ASSERT_TRUE(origin);
        Piece next = *origin;
        next.x = origin->x + step;
        EXPECT_TRUE(editing.update(next));
    }
    EXPECT_EQ(editing.undoStack().size(), 1);
    EXPECT_EQ(editing.selectedID(), first.id);
    EXPECT_EQ(editing.shown().pieces[0].x, 14);
    EXPECT_EQ(stored.cell->pieces[0].x, 10);   // nothing stored while the gesture runs
    EXPECT_EQ(stored.writes, 0);
    // The move ends with one write of the live copy.
    EXPECT_TRUE(editing.origin(Editing::Gesture::move));
    editing.end(Editing::Gesture::move);
    EXPECT_TRUE(editing.commitLive());
    EXPECT_FALSE(editing.commitLive());
    EXPECT_EQ(stored.writes, 1);
    EXPECT_EQ(stored.cell->pieces[0].x, 14);
    EXPECT_FALSE(editing.live());

    // A move is refused while a resize runs.
    ASSERT_TRUE(editing.resizing(editing.bound().pieces[1]));
    EXPECT_FALSE(editing.moving(editing.bound().pieces[0]));
    EXPECT_EQ(editing.undoStack().size(), 2);
    editing.end(Editing::Gesture::resize);

    // A locked item neither moves nor resizes, and records nothing.
    Piece locked = editing.bound().pieces[1];
    locked.locked = true;
    EXPECT_FALSE(editing.moving(locked));
    EXPECT_FALSE(editing.resizing(locked));
    EXPECT_EQ(editing.undoStack().size(), 2);

    // An item that is not shown is not put into the live copy; undo drops the live copy.
    EXPECT_FALSE(editing.update(Piece{}));
    Piece changed = editing.bound().pieces[1];
    changed.x = 99;
    editing.update(changed);
    ASSERT_TRUE(editing.live());
    EXPECT_TRUE(editing.undo());
    EXPECT_FALSE(editing.live());
    EXPECT_EQ(stored.cell->pieces[0].x, 14);
}

TEST(CanvasEditing, TheSelectionOfAVanishedItemIsRepaired)
{
    Stored stored;
    *stored.cell = boardOf({1, 2});
    Editing editing({80, true}, stored.binding());
    const QUuid second = editing.bound().pieces[1].id;
    EXPECT_TRUE(editing.select(second));
    EXPECT_FALSE(editing.select(second));
    EXPECT_FALSE(editing.repairSelection());

    Board fewer = editing.bound();
    fewer.pieces.removeLast();
    editing.commit(fewer, Editing::Snapshot::always);
    EXPECT_EQ(editing.selectedID(), second);   // kept until repaired
    EXPECT_FALSE(editing.selected());
    EXPECT_TRUE(editing.repairSelection());
    EXPECT_FALSE(editing.selectedID());
    EXPECT_FALSE(editing.repairSelection());
}
