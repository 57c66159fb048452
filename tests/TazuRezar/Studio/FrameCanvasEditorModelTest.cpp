/*
 * Drives the canvas editor model as a host window would, against a design held outside the model,
 * and checks what reaches that design. Edits come in through direct calls, through bindings, or as
 * a drag made of press, moveBy and release; during a drag the model shows its own copy and the
 * host's design changes at the release. Most tests compare three numbers: writes to the host,
 * onChange runs and stored undo steps. They differ on purpose between kinds of edit, so a changed
 * count usually means that undo or saving behaves differently for the user.
 */
#include "Studio/FrameCanvasEditorModel.h"
#include "Studio/FrameOpeningCache.h"

#include "Store/RezarStore.h"
#include "support/FifoWatchdog.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using K = FrameLayerKind;

// An editor over a design kept here, counting the host's writes and onChange runs.
struct Editor {
    // Shared, so that the getter lambda handed to the model owns the design together with this
    // struct and does not depend on the struct's address.
    std::shared_ptr<FrameCanvas> cell = std::make_shared<FrameCanvas>();
    int writes = 0;
    int changes = 0;
    std::unique_ptr<FrameCanvasEditorModel> model;

    explicit Editor(FrameCanvas canvas = {}, QSize pixels = QSize(1200, 1800), RezarStore *store = nullptr,
                    std::optional<double> aspect = std::nullopt)
    {
        *cell = std::move(canvas);
        FrameCanvasHostInputs in;
        in.templateID = QUuid::createUuid();
        in.canvas = {[c = cell] { return *c; }, [this](const FrameCanvas &v) {
                         *cell = v;
                         ++writes;
                     }};
        // An explicit aspect wins even when it is 0, because the optional is tested and not its
        // value. Otherwise it is width / height of the pixels, and 2 : 3 when the height is 0,
        // which avoids a division by zero.
        in.paperAspect = aspect ? *aspect : pixels.height() > 0 ? double(pixels.width()) / pixels.height() : 2.0 / 3.0;
        in.paperPixels = pixels;
        in.onChange = [this] { ++changes; };
        model = std::make_unique<FrameCanvasEditorModel>(std::move(in), store);
    }
    // The setter and onChange lambdas hold `this`. Deleting the copy constructor also suppresses
    // the implicit move, so the counters cannot end up in another object than the one the lambdas
    // write to.
    Editor(const Editor &) = delete;
    FrameCanvasEditorModel *operator->() const { return model.get(); }
    const FrameCanvas &canvas() const { return *cell; }
    FrameLayer layer(const QUuid &id) const
    {
        for (const FrameLayer &l : cell->layers)
            if (l.id == id)
                return l;
        ADD_FAILURE() << "no layer";
        return {};
    }
    // Expected numbers in the order writes, onChange runs, undo steps. The caller passes its own
    // __LINE__, since a failure in here would otherwise report only the lines of this helper.
    void counts(int w, int c, int history, int line) const
    {
        EXPECT_EQ(writes, w) << "line " << line;
        EXPECT_EQ(changes, c) << "line " << line;
        EXPECT_EQ(model->history().size(), history) << "line " << line;
    }
};

FrameLayer layerOf(K kind, double x, double y, double w, double h)
{
    return FrameLayer(kind, x, y, w, h);
}

// Opaque artwork with fully transparent windows (in pixels of a 400 × 600 picture).
QString artwork(const QTemporaryDir &dir, const QString &name, const QList<QRect> &windows)
{
    QImage image(400, 600, QImage::Format_ARGB32);
    image.fill(QColor(30, 90, 60));
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    for (const QRect &r : windows)
        p.fillRect(r, Qt::transparent);
    // Ends the painting before the image is saved, so the file holds the finished windows.
    p.end();
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// The layer covers the whole page, so a window's fraction of the picture is also its fraction of
// the page.
FrameLayer artLayer(const QString &path, bool hidden = false)
{
    FrameLayer art(K::image, 0, 0, 1, 1);
    art.imagePath = path;
    art.hidden = hidden;
    return art;
}

// Size of the page on screen, in the units of the mouse movement, and not the 1200 × 1800 pixels
// of the paper. A movement of 40 to the right is 40 / 400 = 0.1 of the page width.
const QSizeF page(400, 600);

// Each moveBy gets the whole distance since the press, not the step since the last call: with 5
// steps it gets 1/5, 2/5 and so on up to the full `by`.
void drag(Editor &e, const QUuid &id, FrameCanvasEditorModel::Grip grip, QPointF by, int steps = 5)
{
    e->press(id, grip);
    for (int i = 1; i <= steps; ++i)
        e->moveBy(by * (double(i) / steps), page);
    e->release();
}

} // namespace

TEST(FrameCanvasEditorModel, ANewEditorStartsWithTheGridKeepAspectSnapAndSafeAreaOnAndNothingSelected)
{
    Editor e;
    EXPECT_EQ(e->snap(), 0.01);
    EXPECT_TRUE(e->keepAspect());
    EXPECT_TRUE(e->snapToOpenings());
    EXPECT_TRUE(e->showSafeArea());
    EXPECT_FALSE(e->canUndo());
    EXPECT_FALSE(e->selectedID());
    EXPECT_FALSE(e->hint());

    // The grid box: unticked is free movement, ticked is 1 %; neither is a change of the design.
    e->setGrid(false);
    EXPECT_EQ(e->snap(), 0);
    e->setGrid(true);
    EXPECT_EQ(e->snap(), 0.01);
    e.counts(0, 0, 0, __LINE__);
}

TEST(FrameCanvasEditorModel, TwentyFiveChangesGiveTwentyUndosBackToTheFifth)
{
    Editor e;
    QList<FrameCanvas> after;
    for (int i = 0; i < 25; ++i) {
        e->add(i % 2 ? K::photo : K::rectangle);
        after.append(e.canvas());
    }
    // The history keeps 20 steps, so the snapshots of the first five of the 25 additions have been
    // dropped.
    e.counts(25, 25, 20, __LINE__);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(e->canUndo());
        e->undo();
    }
    EXPECT_FALSE(e->canUndo());
    // 25 additions less 20 undos leaves the design after the fifth, which is index 4.
    EXPECT_EQ(e.canvas(), after[4]);
    // An undo is itself a write and a report to the host: 25 + 20 = 45 of each.
    e.counts(45, 45, 0, __LINE__);
    e->undo();   // nothing left: nothing happens
    e.counts(45, 45, 0, __LINE__);
}

TEST(FrameCanvasEditorModel, UndoAfterAddAndAfterDeleteLeavesNothingSelectedInEffect)
{
    Editor e;
    e->add(K::photo);
    const QUuid added = *e->selectedID();
    e->undo();
    EXPECT_TRUE(e.canvas().layers.isEmpty());
    EXPECT_EQ(e->selectedID(), added);   // names the removed layer …
    EXPECT_FALSE(e->selected());         // … so nothing is selected in effect

    e->add(K::text);
    const FrameLayer text = e.canvas().layers.last();
    e->remove(text);
    EXPECT_FALSE(e->selectedID());
    // Undo brings back the design but not the selection that remove() cleared, so the restored
    // text layer is there and unselected.
    e->undo();
    EXPECT_EQ(e.canvas().layers.size(), 1);
    EXPECT_FALSE(e->selected());
}

TEST(FrameCanvasEditorModel, AddedLayersHaveTheirDefaultsAndTheQRButtonNeverMakesASecondCode)
{
    struct Case {
        K kind;
        double height;
    };
    for (const Case c : {Case{K::text, 0.08}, Case{K::photo, 0.3}, Case{K::image, 0.3}, Case{K::rectangle, 0.3}}) {
        // Starts with one photo already in the design, so that the new layer has to be appended
        // behind it to be found with last().
        Editor e(FrameCanvas{{layerOf(K::photo, 0.1, 0.1, 0.2, 0.2)}});
        e->add(c.kind);
        const FrameLayer l = e.canvas().layers.last();
        EXPECT_EQ(l.kind, c.kind);
        EXPECT_EQ(QRectF(l.x, l.y, l.width, l.height), QRectF(0.2, 0.2, 0.6, c.height));
        EXPECT_EQ(e->selectedID(), l.id);
        if (c.kind == K::text) {
            EXPECT_EQ(l.text, QStringLiteral("Chữ mới"));
            EXPECT_EQ(l.color, QStringLiteral("292C28"));
        }
        if (c.kind == K::rectangle)
            EXPECT_EQ(l.fillColor, QStringLiteral("FFFFFF"));
        e.counts(1, 1, 1, __LINE__);
    }

    Editor e;
    e->add(K::qr);
    e->add(K::qr);
    ASSERT_EQ(e.canvas().layers.size(), 1);
    EXPECT_EQ(e.canvas().layers[0].kind, K::qr);
    EXPECT_EQ(e->selectedID(), e.canvas().layers[0].id);
    // The second call adds no layer, yet it still writes, reports and takes an undo step like the
    // first.
    e.counts(2, 2, 2, __LINE__);
}

TEST(FrameCanvasEditorModel, ADuplicateAtTheRightLimitStaysThere)
{
    FrameLayer l = layerOf(K::rectangle, 0.98, 0.3, 0.2, 0.1);
    l.hidden = true;
    l.locked = true;
    Editor e(FrameCanvas{{l}});
    e->duplicate(l);
    ASSERT_EQ(e.canvas().layers.size(), 2);
    const FrameLayer copy = e.canvas().layers[1];
    EXPECT_NE(copy.id, l.id);
    // A copy is shifted by 0.02 each way. On x that would be 0.98 + 0.02 = 1.0, past the limit of
    // 0.98; on y 0.3 becomes 0.32.
    EXPECT_DOUBLE_EQ(copy.x, 0.98);
    EXPECT_DOUBLE_EQ(copy.y, 0.32);
    EXPECT_TRUE(copy.hidden && copy.locked);
    EXPECT_EQ(e->selectedID(), copy.id);
    e.counts(1, 1, 1, __LINE__);
}

TEST(FrameCanvasEditorModel, SnapAllPhotosReportsFullPartialAndRefusedFits)
{
    QTemporaryDir dir;
    const QString two = artwork(dir, QStringLiteral("two.png"), {QRect(40, 40, 320, 200), QRect(40, 320, 320, 200)});
    const QString three = artwork(dir, QStringLiteral("three.png"),
                                  {QRect(40, 20, 320, 150), QRect(40, 220, 320, 150), QRect(40, 420, 320, 150)});
    auto photos = [](int n, bool firstHidden = false) {
        QList<FrameLayer> list;
        for (int i = 0; i < n; ++i) {
            // The photos start at 0.1, 0.35 and 0.6 with a height of 0.2, so they do not overlap
            // one another.
            list.append(layerOf(K::photo, 0.1, 0.1 + 0.25 * i, 0.5, 0.2));
            list.last().hidden = firstHidden && i == 0;
        }
        return list;
    };
    struct Case {
        QList<FrameLayer> layers;
        QString hint;
        bool commits;
    };
    const Case table[] = {
        {QList<FrameLayer>{artLayer(two)} + photos(3), QStringLiteral("Đã bắt 2/3 ô ảnh — ảnh nền chỉ có 2 vùng trống."), true},
        {QList<FrameLayer>{artLayer(three)} + photos(2), QStringLiteral("Đã bắt 2 ô ảnh vào vùng trống."), true},
        // A hidden photo layer counts and is fitted too.
        {QList<FrameLayer>{artLayer(two)} + photos(2, true), QStringLiteral("Đã bắt 2 ô ảnh vào vùng trống."), true},
        {QList<FrameLayer>{artLayer(two, true)} + photos(2), QStringLiteral("Ảnh nền không có vùng trong suốt nào để bắt vào."), false},
        {QList<FrameLayer>{artLayer(two)}, QStringLiteral("Khung chưa có ô ảnh nào."), false},
    };
    for (const Case &c : table) {
        Editor e(FrameCanvas{c.layers});
        e->snapAllPhotos();
        EXPECT_EQ(e->hint().value_or(QString()), c.hint);
        // `commits` turns into 1 or 0: a fit that succeeds, even for part of the photos, is one
        // write, one report and one undo step, and a refused one leaves nothing but the hint.
        e.counts(c.commits, c.commits, c.commits, __LINE__);
    }
}

TEST(FrameCanvasEditorModel, AMoveDragOfManyMovementsIsOneSnapshotOneWriteAndOneOnChange)
{
    const FrameLayer l = layerOf(K::rectangle, 0.1, 0.1, 0.3, 0.2);
    Editor e(FrameCanvas{{l}});
    e->press(l.id, FrameCanvasEditorModel::Grip::frame);
    for (int i = 1; i <= 12; ++i)
        e->moveBy(QPointF(4 * i, 6 * i), page);
    EXPECT_TRUE(e->live());
    EXPECT_EQ(e->selectedID(), l.id);
    EXPECT_EQ(e.canvas().layers[0], l);   // the host's design waits for the release
    // Twelve movements end at 4 × 12 = 48 points, and 48 / 400 = 0.12 is added to the 0.1 of the
    // press. Adding the movements up instead would carry the layer much further.
    EXPECT_NEAR(e->shown().layers[0].x, 0.22, 1e-9);
    // The undo step exists before the release, while the host has had neither a write nor a
    // report.
    e.counts(0, 0, 1, __LINE__);
    e->release();
    EXPECT_FALSE(e->live());
    EXPECT_FALSE(e->dragOrigin());
    EXPECT_NEAR(e.layer(l.id).x, 0.22, 1e-9);
    EXPECT_NEAR(e.layer(l.id).y, 0.22, 1e-9);
    e.counts(1, 1, 1, __LINE__);

    // With the grid, 0.123 moved by 0.004 page widths gives 0.13 (0.127 on the grid).
    Editor g(FrameCanvas{{layerOf(K::rectangle, 0.123, 0.5, 0.2, 0.2)}});
    // The resulting position is rounded, not the distance: 0.004 rounded by itself would be 0 and
    // leave the layer off the grid at 0.123.
    drag(g, g.canvas().layers[0].id, FrameCanvasEditorModel::Grip::frame, QPointF(0.004 * page.width(), 0));
    EXPECT_NEAR(g.canvas().layers[0].x, 0.13, 1e-12);
}

TEST(FrameCanvasEditorModel, ALockedLayerIsSelectedByAClickButNeitherMovedNorResized)
{
    FrameLayer l = layerOf(K::photo, 0.1, 0.1, 0.3, 0.2);
    l.locked = true;
    Editor e(FrameCanvas{{l}});
    e->press(l.id, FrameCanvasEditorModel::Grip::frame);
    e->release();
    EXPECT_EQ(e->selectedID(), l.id);
    // A press and release with no movement between them selects but does not run onChange, unlike
    // the two drags further down.
    e.counts(0, 0, 0, __LINE__);

    drag(e, l.id, FrameCanvasEditorModel::Grip::frame, QPointF(80, 80));
    drag(e, l.id, FrameCanvasEditorModel::Grip::handle, QPointF(80, 80));
    EXPECT_EQ(e.canvas().layers[0], l);
    e.counts(0, 2, 0, __LINE__);   // each release reports, nothing was written

    e->clickEmpty();
    EXPECT_FALSE(e->selectedID());
}

TEST(FrameCanvasEditorModel, ACornerDragKeepsTheAspectWithoutTheGridOrFollowsTheGridWithoutIt)
{
    const FrameLayer l = layerOf(K::rectangle, 0.1, 0.1, 0.3, 0.2);
    const QPointF by(0.1237 * page.width(), 0.01 * page.height());
    {
        Editor e(FrameCanvas{{l}});
        drag(e, l.id, FrameCanvasEditorModel::Grip::handle, by);
        const FrameLayer r = e.layer(l.id);
        // With the aspect kept, the width takes the exact 0.3 + 0.1237 although the grid is on.
        // The height follows the width, about 0.2825, and not the vertical movement, which would
        // give 0.21. Rounding both sides to the grid would break the proportion.
        EXPECT_NEAR(r.width, 0.4237, 1e-9);
        EXPECT_NEAR(r.height, 0.2 * 0.4237 / 0.3, 1e-9);
        EXPECT_EQ(r.x, l.x);
        e.counts(1, 1, 1, __LINE__);
    }
    {
        Editor e(FrameCanvas{{l}});
        e->setKeepAspect(false);
        drag(e, l.id, FrameCanvasEditorModel::Grip::handle, by);
        // Without the aspect each side goes to the grid by itself: 0.4237 to 0.42, and 0.2 + 0.01
        // to 0.21.
        EXPECT_NEAR(e.layer(l.id).width, 0.42, 1e-12);
        EXPECT_NEAR(e.layer(l.id).height, 0.21, 1e-12);
    }
}

TEST(FrameCanvasEditorModel, ADroppedPhotoSnapsIntoAnOpeningCloserThanTheLimit)
{
    QTemporaryDir dir;
    // One window of 100 × 100 pixels in the middle of the page.
    const QString art = artwork(dir, QStringLiteral("one.png"), {QRect(150, 250, 100, 100)});
    const FrameLayer base = artLayer(art);
    // The hole is taken as the cache measures it, not worked out from the window's pixels, so that
    // the gaps below are exact. value(0) returns a default opening when none was found, and the
    // assertion after it guards against going on with that.
    const FrameOpening hole = FrameOpeningCache::shared().openingsOnPage(FrameCanvas{{base}}).value(0);
    ASSERT_GT(hole.width, 0.2);

    struct Case {
        double gap;
        bool snaps;
    };
    for (const Case c : {Case{0.35, true}, Case{0.36, false}}) {
        // A photo of the hole's size whose centre lands `gap` to the left after a 40-point drag.
        FrameLayer photo = layerOf(K::photo, hole.x - c.gap - 40 / page.width(), hole.y, hole.width, hole.height);
        Editor e(FrameCanvas{{base, photo}});
        // The grid would round the drop position to whole percents and could push a gap of 0.35 or
        // 0.36 across the limit that lies between them. The 40 points add 0.1, which the start
        // position has already taken off.
        e->setGrid(false);
        drag(e, photo.id, FrameCanvasEditorModel::Grip::frame, QPointF(40, 0));
        const FrameLayer after = e.layer(photo.id);
        if (c.snaps) {
            EXPECT_NEAR(after.x, hole.x, 1e-9);
            EXPECT_FALSE(e->hint());
        } else {
            EXPECT_NEAR(after.x, hole.x - c.gap, 1e-9);
            EXPECT_EQ(*e->hint(), QStringLiteral("Không có vùng trống nào đủ gần. Kéo ô lại gần lỗ rồi thả."));
        }
        // Snapping belongs to the same release as the move, so there is one write and one undo
        // step whether or not the photo snapped.
        e.counts(1, 1, 1, __LINE__);
        // Undo brings the layer back to where the move began.
        e->undo();
        EXPECT_EQ(e.layer(photo.id), photo);
    }

    // Off, or for another kind, a release never snaps and leaves the hint.
    FrameLayer near = layerOf(K::photo, hole.x + 0.01, hole.y, hole.width, hole.height);
    Editor off(FrameCanvas{{base, near}});
    off->setSnapToOpenings(false);
    // The photo is about 0.01 from the hole, far inside the limit, so nothing but the switch keeps
    // it from snapping.
    drag(off, near.id, FrameCanvasEditorModel::Grip::frame, QPointF(1, 0));
    EXPECT_NE(off.layer(near.id).x, hole.x);
    EXPECT_FALSE(off->hint());

    // Without openings the photo stays where it was dropped.
    Editor none(FrameCanvas{{near}});
    drag(none, near.id, FrameCanvasEditorModel::Grip::frame, QPointF(4, 0));
    // The expected place comes from the layer's own moved() with the default grid step, because
    // `near` does not start on a whole percent.
    EXPECT_NEAR(none.layer(near.id).x, near.moved(4 / page.width(), 0, 0.01).x, 1e-12);
    EXPECT_EQ(*none->hint(), QStringLiteral("Ảnh nền không có vùng trong suốt nào để bắt vào."));
}

TEST(FrameCanvasEditorModel, OfTwoOpeningsAtTheSameDistanceTheFirstWins)
{
    QTemporaryDir dir;
    const QString art = artwork(dir, QStringLiteral("pair.png"), {QRect(50, 100, 100, 100), QRect(250, 100, 100, 100)});
    const QList<FrameOpening> holes = FrameOpeningCache::shared().openingsOnPage(FrameCanvas{{artLayer(art)}});
    ASSERT_EQ(holes.size(), 2);
    // Centred between the two on x (0.25 from each), at their height.
    FrameLayer photo = layerOf(K::photo, 0.375, holes[0].y, 0.25, holes[0].height);
    // The gaps have to be equal to the last bit; with the slightest difference one opening would
    // be nearer and the order of the list would not be tested.
    ASSERT_EQ(holes[0].gap(photo), holes[1].gap(photo));
    Editor e(FrameCanvas{{artLayer(art), photo}});
    e->fitNearestOpening(photo);
    EXPECT_NEAR(e->shown().layers[1].x, holes[0].x, 1e-12);
}

TEST(FrameCanvasEditorModel, ABindingOfADeletedLayerWritesNothing)
{
    const FrameLayer l = layerOf(K::text, 0.1, 0.1, 0.5, 0.1);
    Editor e(FrameCanvas{{l}});
    Binding<QString> text = e->binding(l, &FrameLayer::text);
    text.set(QStringLiteral("Xin chào"));
    EXPECT_EQ(e.layer(l.id).text, QStringLiteral("Xin chào"));
    // A write through a binding reports to the host but takes no undo step.
    e.counts(1, 1, 0, __LINE__);
    e->remove(l);
    text.set(QStringLiteral("Muộn"));
    EXPECT_EQ(text.get(), l.text);   // the value the binding was made with
    // The second write and report, and the only undo step, come from remove(); the late set()
    // added nothing.
    e.counts(2, 2, 1, __LINE__);
    // The other edits also look the layer up by id first, and neither writes nor reports when it
    // is gone.
    EXPECT_FALSE(e->commitPercent(l, &FrameLayer::x, 10));
    e->squareOnPaper(l);
    e.counts(2, 2, 1, __LINE__);
}

TEST(FrameCanvasEditorModel, TheLayerListNumbersVisiblePhotosAndRestacksWithOneSnapshot)
{
    FrameLayer p1 = layerOf(K::photo, 0, 0, 0.2, 0.2), p2 = p1, p3 = p1;
    // Copying p1 copied its id too. Without new ones the three photos could not be told apart
    // where a layer is looked up by id.
    p2.id = QUuid::createUuid();
    p3.id = QUuid::createUuid();
    p2.hidden = true;
    FrameLayer empty = layerOf(K::text, 0, 0, 0.2, 0.2);
    empty.text.clear();
    FrameLayer lines = empty;
    lines.id = QUuid::createUuid();
    lines.text = QStringLiteral("Một\nHai");
    FrameLayer art = layerOf(K::image, 0, 0, 0.2, 0.2);
    art.imagePath = QStringLiteral("/tmp/khung/nen.png");
    FrameLayer bare = layerOf(K::image, 0, 0, 0.2, 0.2);
    Editor e(FrameCanvas{{p1, p2, p3, empty, lines, art, bare, layerOf(K::rectangle, 0, 0, 1, 1), layerOf(K::qr, 0, 0, 1, 1)}});
    const FrameCanvas c = e.canvas();
    const QStringList titles{QStringLiteral("Ô ảnh 1"), QStringLiteral("Ô ảnh"), QStringLiteral("Ô ảnh 2"),
                             QStringLiteral("Chữ trống"), QStringLiteral("Một\nHai"), QStringLiteral("nen.png"),
                             QStringLiteral("Ảnh chưa chọn"), QStringLiteral("Khối màu"), QStringLiteral("Mã QR")};
    // Only visible photos are counted: the hidden p2 gets the bare title and p3 becomes number 2.
    // A text layer is titled with its text, line break included, and a picture with the file name
    // of its path.
    for (qsizetype i = 0; i < c.layers.size(); ++i)
        EXPECT_EQ(FrameCanvasEditorModel::label(c, c.layers[i]), titles[i]) << i;

    // Showing P2 again renumbers 1, 2, 3; the selection stays.
    e->select(p2.id);
    e->toggle(p2, &FrameLayer::hidden);
    // The p2 passed here is still the hidden copy, so the number shows that label() takes the
    // visibility from the design and uses the argument only to find the layer.
    EXPECT_EQ(FrameCanvasEditorModel::label(e.canvas(), p2), QStringLiteral("Ô ảnh 2"));
    EXPECT_EQ(FrameCanvasEditorModel::label(e.canvas(), p3), QStringLiteral("Ô ảnh 3"));
    EXPECT_EQ(e->selectedID(), p2.id);
    e.counts(1, 1, 1, __LINE__);

    // A, B, C: up on B gives A, C, B with one snapshot and one onChange.
    const FrameLayer a = layerOf(K::rectangle, 0, 0, 1, 1), b = layerOf(K::photo, 0, 0, 1, 1), cc = layerOf(K::qr, 0, 0, 1, 1);
    Editor s(FrameCanvas{{a, b, cc}});
    s->select(a.id);
    // The argument is an index into the layers, and up means towards the end of the list: B at 1
    // changes places with C at 2.
    s->moveUp(1);
    EXPECT_EQ(s.canvas().layers, (QList<FrameLayer>{a, cc, b}));
    EXPECT_EQ(s->selectedID(), a.id);
    s.counts(1, 1, 1, __LINE__);
    // Down swaps with the one before: in A, C, B the layer at 1 is C, which goes in front of A.
    s->moveDown(1);
    EXPECT_EQ(s.canvas().layers, (QList<FrameLayer>{cc, a, b}));

    // A toggle of a layer that is gone does nothing; deleting another layer keeps the selection.
    s->toggle(layerOf(K::photo, 0, 0, 1, 1), &FrameLayer::locked);
    // The unknown layer has an id of its own that is not in the design, so the counts are still
    // those of the two moves.
    s.counts(2, 2, 2, __LINE__);
    s->remove(b);
    EXPECT_EQ(s->selectedID(), a.id);
}

TEST(FrameCanvasEditorModel, TheQRSwitchMakesATwentyMillimetreCodeOrShowsAndHidesTheExistingOnes)
{
    struct Case {
        QSize pixels;
        double width, height;
    };
    // At 300 pixels per inch 1200 pixels are 101.6 mm, so 20 mm are 20 / 101.6 = 0.19685 of the
    // width and 20 / 152.4 = 0.13123 of the height. For 6000 pixels it would be 20 / 508 = 0.039,
    // raised to 0.05; for 200 pixels 20 / 16.9 is more than the whole page and is cut to 0.8. The
    // height then follows from the width, so that the code stays square: 0.05 × 6000 / 4000 =
    // 0.075.
    const Case table[] = {
        {QSize(1200, 1800), 0.19685, 0.13123},
        {QSize(600, 1800), 0.3937, 0.13123},
        {QSize(6000, 4000), 0.05, 0.075},   // wider than 40 cm: at least 5 % of the width
        {QSize(200, 300), 0.8, 0.5333},     // narrower than 25 mm: at most 80 %
        {QSize(0, 0), 0.22, 0.22 * 2 / 3},  // no pixels: 22 % (on the default 2 : 3 page)
    };
    for (const Case &c : table) {
        Editor e({}, c.pixels);
        e->setQRPrinting(true);
        ASSERT_EQ(e.canvas().layers.size(), 1);
        const FrameLayer qr = e.canvas().layers[0];
        EXPECT_NEAR(qr.width, c.width, 1e-4) << c.pixels.width();
        EXPECT_NEAR(qr.height, c.height, 1e-4) << c.pixels.width();
        // The right edge is what stays fixed, at 0.94 of the page; a wider code grows to the left.
        EXPECT_NEAR(qr.x, 0.94 - c.width, 1e-4);
        EXPECT_DOUBLE_EQ(qr.y, 0.04);
        EXPECT_EQ(e->selectedID(), qr.id);
        EXPECT_TRUE(e.canvas().hasQRLayer());
    }

    // Two codes, the second faded out: off hides both and selects the first; on shows both.
    FrameLayer one = layerOf(K::qr, 0.1, 0.1, 0.2, 0.1), two = layerOf(K::qr, 0.5, 0.5, 0.2, 0.1);
    two.opacity = 0;
    Editor e(FrameCanvas{{layerOf(K::photo, 0, 0, 1, 1), one, two}});
    EXPECT_FALSE(e.canvas().layers[2].opacity > 0);
    e->setQRPrinting(false);
    EXPECT_TRUE(e.layer(one.id).hidden && e.layer(two.id).hidden);
    EXPECT_EQ(e->selectedID(), one.id);
    EXPECT_FALSE(e.canvas().hasQRLayer());
    // Switching on clears the hidden flag and also raises an opacity of 0 to 1, since a code left
    // fully transparent would still not be seen. Places are kept.
    e->setQRPrinting(true);
    EXPECT_FALSE(e.layer(one.id).hidden || e.layer(two.id).hidden);
    EXPECT_EQ(e.layer(two.id).opacity, 1);
    EXPECT_EQ(e.layer(one.id).x, one.x);
    e.counts(2, 2, 2, __LINE__);
    e->select(std::nullopt);
    // Finds and selects the code without touching the design, so the counts stay at those of the
    // two switches.
    e->selectPrintedQR();
    EXPECT_EQ(e->selectedID(), one.id);
    e.counts(2, 2, 2, __LINE__);
}

TEST(FrameCanvasEditorModel, TypedPositionsAndSizesAreNormalisedAndCommittedOnce)
{
    const FrameLayer l = layerOf(K::photo, 0.1, 0.2, 0.5, 0.2);
    {
        Editor e(FrameCanvas{{l}});
        // `true` means the width. With the aspect kept the height goes along: 0.2 × 0.6 / 0.5 =
        // 0.24.
        EXPECT_TRUE(e->commitSizePercent(l, true, 60));
        EXPECT_NEAR(e.layer(l.id).width, 0.6, 1e-12);
        EXPECT_NEAR(e.layer(l.id).height, 0.24, 1e-12);
        // Typed values write and report, but take no undo step, like a write through a binding.
        e.counts(1, 1, 0, __LINE__);
        e->setKeepAspect(false);
        // `l` still holds the first width of 0.5, yet 0.6 survives: the layer passed in only names
        // the layer, and the values come from the design.
        EXPECT_TRUE(e->commitSizePercent(l, false, 30));
        EXPECT_NEAR(e.layer(l.id).width, 0.6, 1e-12);
        EXPECT_NEAR(e.layer(l.id).height, 0.3, 1e-12);
        // A size must be a finite number above 0. A refused one returns false and leaves the
        // design and the counts alone.
        for (double refused : {0.0, -5.0, qQNaN(), qInf()})
            EXPECT_FALSE(e->commitSizePercent(l, true, refused));
        EXPECT_FALSE(e->commitPercent(l, &FrameLayer::x, qInf()));
        e.counts(2, 2, 0, __LINE__);
    }
    const FrameLayer narrow = layerOf(K::text, 0.1, 0.2, 0.3, 0.1);
    // At least 0.02 of the page width of the layer has to stay on the page, so it can still be
    // grabbed: x ends at 0.98 on the right and at 0.02 - 0.3 = -0.28 on the left. The 12.5 is kept
    // as typed, although the grid is on.
    for (const auto [typed, x] : {std::pair{150.0, 0.98}, std::pair{-50.0, -0.28}, std::pair{12.5, 0.125}}) {
        Editor e(FrameCanvas{{narrow}});
        EXPECT_TRUE(e->commitPercent(narrow, &FrameLayer::x, typed));
        EXPECT_NEAR(e.layer(narrow.id).x, x, 1e-12) << typed;
        // Reads the value after limiting, so a field in which 150 was typed shows 98.
        EXPECT_NEAR(e->percent(narrow, &FrameLayer::x), x * 100, 1e-9);
        e.counts(1, 1, 0, __LINE__);
    }
}

TEST(FrameCanvasEditorModel, ReadoutsInMillimetresAndTheQRSizeWarningLimit)
{
    const FrameLayer l = layerOf(K::photo, 0.1, 0.2, 0.5, 0.25);
    Editor e(FrameCanvas{{l}});
    // The page is 101.6 × 152.4 mm: 0.5 and 0.25 of it give 50.8 × 38.1, and 0.1 and 0.2 give
    // 10.16 and 30.48, shown with one decimal.
    EXPECT_EQ(*e->millimetres(l), QStringLiteral("≈ 50.8 × 38.1 mm, cách mép trên-trái 10.2 × 30.5 mm"));

    const FrameLayer small = layerOf(K::qr, 0.1, 0.1, 0.1, 0.0667);
    EXPECT_NEAR(*e->qrSizeMillimetres(small), 10.16, 0.01);
    // A width of exactly 15 mm, turned into a fraction of the page (about 0.1476) and back.
    // Rounding on the way must not make it read as less than 15.
    const FrameLayer fifteen = layerOf(K::qr, 0.1, 0.1, 15 / 25.4 * 300 / 1200, 0.2);
    EXPECT_FALSE(*e->qrSizeMillimetres(fifteen) < 15.0);

    // Without paper pixels there is no physical size, and both readouts are empty instead of
    // showing a made-up number.
    Editor none({}, QSize(0, 0));
    EXPECT_FALSE(none->millimetres(l));
    EXPECT_FALSE(none->qrSizeMillimetres(small));
}

TEST(FrameCanvasEditorModel, SquareOnPaperAndRefittingToThePicture)
{
    const FrameLayer qr = layerOf(K::qr, 0.1, 0.1, 0.3, 0.1);
    Editor e(FrameCanvas{{qr}});
    e->squareOnPaper(qr);
    // On a 2 : 3 page a height fraction of 0.3 × 2 / 3 = 0.2 is as long on paper as a width
    // fraction of 0.3.
    EXPECT_NEAR(e.layer(qr.id).height, 0.2, 1e-12);
    e.counts(1, 1, 1, __LINE__);
    // With an aspect of 0 the same sum would give a height of 0, so the call has to leave the
    // layer as it is.
    Editor flat(FrameCanvas{{qr}}, QSize(1200, 1800), nullptr, 0.0);
    flat->squareOnPaper(qr);
    flat.counts(0, 0, 0, __LINE__);

    QTemporaryDir dir;
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("p.png"))));
    FrameLayer image = layerOf(K::image, 0.1, 0.1, 0.6, 0.5);
    image.imagePath = dir.filePath(QStringLiteral("p.png"));
    Editor r(FrameCanvas{{image}});
    r->refitImage(image);
    // The width stays and the height is worked out from the 4 : 3 picture on the 2 : 3 page: 0.6 ×
    // (2 / 3) / (4 / 3) = 0.3.
    EXPECT_NEAR(r.layer(image.id).height, 0.3, 1e-12);
    EXPECT_EQ(*r->hint(), QStringLiteral("Đã khớp tỉ lệ ảnh gốc 400×300 px."));
    r.counts(1, 1, 1, __LINE__);

    // The file gone, or the layer deleted: the hint, nothing else.
    QFile::remove(image.imagePath);
    r->refitImage(image);
    EXPECT_EQ(*r->hint(), QStringLiteral("Không đọc được kích thước ảnh của lớp này."));
    r.counts(1, 1, 1, __LINE__);
    r->remove(image);
    r->refitImage(image);
    EXPECT_EQ(*r->hint(), QStringLiteral("Không đọc được kích thước ảnh của lớp này."));
    // Both second counts come from remove(); the failed refits only set the hint.
    r.counts(2, 2, 2, __LINE__);
}

TEST(FrameCanvasEditorModel, SliderStepsWriteEachAndTheReleaseReportsOnceMoreWithoutAnUndoStep)
{
    const FrameLayer l = layerOf(K::rectangle, 0.1, 0.1, 0.3, 0.3);
    Editor e(FrameCanvas{{l}});
    Binding<double> rotation = e->binding(l, &FrameLayer::rotation);
    for (int step = 0; step <= 10; ++step)
        rotation.set(-180 + 36 * step);
    e->sliderReleased();
    EXPECT_EQ(e.layer(l.id).rotation, 180);
    // Eleven positions from -180 to 180 in steps of 36 make eleven writes and reports; the release
    // adds a report without a write.
    e.counts(11, 12, 0, __LINE__);
}

TEST(FrameCanvasEditorModel, ThePickedPictureIsCopiedIntoAssetsOffTheGUIThreadAndSetsTheHeight)
{
    QTemporaryDir dir;
    RezarStore store{dir.path(), false, false};
    QImage picture(4000, 3000, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 40));
    const QString source = dir.filePath(QStringLiteral("chon.png"));
    ASSERT_TRUE(picture.save(source, "PNG"));
    std::optional<QString> answer;
    // Stands in for the file dialog. It reads `answer` by reference at each call, so the empty
    // optional means cancelled until a path is assigned below.
    store.services().chooseImageFile = [&] { return answer; };

    const FrameLayer l = layerOf(K::image, 0.1, 0.1, 0.6, 0.2);
    // The store is declared before the editor that gets its pointer, so it is destroyed after it.
    Editor e(FrameCanvas{{l}}, QSize(1200, 1800), &store);
    e->pickImage(l);   // cancelled
    e.counts(0, 0, 0, __LINE__);

    answer = source;
    QSignalSpy done(e.model.get(), &FrameCanvasEditorModel::pickFinished);
    e->pickImage(l);
    EXPECT_TRUE(e->picking());
    e.counts(0, 0, 1, __LINE__);   // the undo step is taken at once, the write when the copy is done
    // wait() runs an event loop, which lets the finished copy report back to this thread; the time
    // is an upper limit, not a delay.
    ASSERT_TRUE(done.wait(10000));
    const FrameLayer picked = e.layer(l.id);
    const QFileInfo copy(picked.imagePath);
    // The copy is named after the chosen file, so the layer list shows that name.
    EXPECT_EQ(copy.absolutePath(), QDir(dir.path()).filePath(QStringLiteral("Assets")));
    EXPECT_EQ(copy.fileName(), QStringLiteral("chon.png"));
    EXPECT_TRUE(copy.exists());
    EXPECT_NEAR(picked.height, 0.6 * (2.0 / 3) / (4.0 / 3), 1e-12);
    // Path and height arrive in one write, and the undo step taken at the start stays the only
    // one, so a single undo brings back both.
    e.counts(1, 1, 1, __LINE__);
    e->undo();
    EXPECT_EQ(e.layer(l.id), l);
    // Choosing it again makes a second copy beside the first, which stays as it was.
    e->pickImage(l);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(QFileInfo(e.layer(l.id).imagePath).fileName(), QStringLiteral("chon-2.png"));
    EXPECT_EQ(QImage(copy.filePath()).size(), QSize(4000, 3000));

    // When the copy fails ("Assets" is a file), the chosen path is kept.
    QTemporaryDir other;
    RezarStore blocked{other.path(), false, false};
    // A plain file takes the name of the folder, so the copy has nowhere to go. Opening it for
    // writing works only while there is no directory with that name.
    QFile file(QDir(other.path()).filePath(QStringLiteral("Assets")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    blocked.services().chooseImageFile = [&] { return std::optional<QString>(source); };
    Editor b(FrameCanvas{{l}}, QSize(1200, 1800), &blocked);
    QSignalSpy blockedDone(b.model.get(), &FrameCanvasEditorModel::pickFinished);
    b->pickImage(l);
    ASSERT_TRUE(blockedDone.wait(10000));
    EXPECT_EQ(b.layer(l.id).imagePath, source);
    // The height is still fitted to the 4 : 3 picture, although the copy failed.
    EXPECT_NEAR(b.layer(l.id).height, 0.3, 1e-12);
}

// A FIFO chosen with "Chọn ảnh…" is refused at once: the editor does not stay picking, the
// layer keeps the chosen path with its size, and nothing reaches "Assets".
TEST(FrameCanvasEditorModel, AChosenFifoEndsThePickAtOnce)
{
    QTemporaryDir dir;
    RezarStore store{dir.path(), false, false};
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    FifoWatchdog watchdog(fifo);
    ASSERT_TRUE(watchdog.made());
    store.services().chooseImageFile = [&] { return std::optional<QString>(fifo); };
    const FrameLayer l = layerOf(K::image, 0.1, 0.1, 0.6, 0.2);
    Editor e(FrameCanvas{{l}}, QSize(1200, 1800), &store);
    QSignalSpy done(e.model.get(), &FrameCanvasEditorModel::pickFinished);
    e->pickImage(l);
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a pick
    // that tried to read it would run into this limit.
    ASSERT_TRUE(done.wait(3000));
    EXPECT_FALSE(e->picking());
    EXPECT_FALSE(watchdog.readerWasWaiting());
    EXPECT_EQ(e.layer(l.id).imagePath, fifo);
    // No size could be read from the pipe, so the height keeps its first value exactly.
    EXPECT_EQ(e.layer(l.id).height, 0.2);
    // Hidden and System are needed to see dot files and, on Unix, a FIFO that was itself put
    // there. The list is also empty when the folder was not made at all.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Assets"))).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}

TEST(FrameCanvasEditorModel, TheSafeAreaIsFiveMillimetresOfEachSideAndThePageKeepsItsFloor)
{
    Editor postcard;
    EXPECT_NEAR(postcard->safeAreaInsets().x(), 5 / 101.6, 1e-12);
    EXPECT_NEAR(postcard->safeAreaInsets().y(), 5 / 152.4, 1e-12);
    Editor strip({}, QSize(600, 1800));
    EXPECT_NEAR(strip->safeAreaInsets().x(), 5 / 50.8, 1e-12);   // 5 mm, not 2 mm
    // 200 pixels are 16.9 mm, of which 5 mm would be almost 0.3 on each side; the limit of 0.2
    // leaves at least three fifths of the page between the insets.
    Editor tiny({}, QSize(200, 300));
    EXPECT_NEAR(tiny->safeAreaInsets().x(), 0.2, 1e-12);         // at most a fifth

    // In a stage of 100 × 100 the page is 80 high at 2 : 3, centred.
    EXPECT_EQ(postcard->pageRect(QSizeF(100, 100)), QRectF(50 - 80.0 / 3, 10, 160.0 / 3, 80));
    // Here the height decides: 600 less 10 at the top and bottom is 580, and 580 × 2 / 3 is about
    // 387 wide, centred on 400.
    EXPECT_EQ(postcard->pageRect(QSizeF(800, 600)), QRectF(400 - 580.0 / 3, 10, 1160.0 / 3, 580));
}
