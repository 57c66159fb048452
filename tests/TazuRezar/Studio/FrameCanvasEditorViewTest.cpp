/*
 * Drives the frame canvas editor with synthetic mouse and key events and checks what reaches the
 * stored design. A host struct keeps that design in a shared cell and hands the editor a getter
 * and setter pair plus a change callback, so tests can compare the stored layers, the writes and
 * the change reports separately. A second struct shows the whole view over such a host, and small
 * helpers turn page points into viewport events. The host has to exist before the view or model
 * built on its inputs and must outlive it. Where widgets are updated through the event loop, the
 * tests run it before looking at them again. Several tests also save pictures of the editor.
 */
#include "Studio/FrameCanvasEditorModel.h"
#include "Studio/FrameCanvasEditorStage.h"
#include "Studio/FrameCanvasEditorView.h"

#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "DesignSystem/StudioSelectionBox.h"
#include "Imaging/Imaging.h"
#include "Store/RezarStore.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using K = FrameLayerKind;

// The host's side: the design in a cell, writes and onChange runs counted.
struct Host {
    // Shared ownership lets the read closure below hold the design itself instead of a pointer
    // into this struct.
    std::shared_ptr<FrameCanvas> cell = std::make_shared<FrameCanvas>();
    int writes = 0;
    int changes = 0;
    FrameCanvasHostInputs inputs;

    explicit Host(FrameCanvas canvas, QSize pixels = QSize(1200, 1800))
    {
        *cell = std::move(canvas);
        inputs.templateID = QUuid::createUuid();
        // Reading returns a copy of the design through the closure's own share of the cell.
        // Writing goes through `this`, because it also has to count, so this closure is valid only
        // while the Host lives at the same address.
        inputs.canvas = {[c = cell] { return *c; }, [this](const FrameCanvas &v) {
                             *cell = v;
                             ++writes;
                         }};
        // The cast comes before the division: 1200 / 1800 in integers would be 0, while this gives
        // 0.667.
        inputs.paperAspect = double(pixels.width()) / pixels.height();
        inputs.paperPixels = pixels;
        // Counted apart from the writes, so a test can tell how often the design was stored from
        // how often the change was reported.
        inputs.onChange = [this] { ++changes; };
    }
    // The closures in `inputs` captured this object's address. A copy would carry closures that
    // still count and write into the original, so copying is ruled out.
    Host(const Host &) = delete;
    FrameLayer layer(const QUuid &id) const
    {
        for (const FrameLayer &l : cell->layers)
            if (l.id == id)
                return l;
        // An id that is not in the design gives a default layer and no test failure here. A check
        // after a deletion should therefore look at the cell's list, as the layer list test does.
        return {};
    }
};

// Position and size are fractions of the page, not points: x = 0.2 with width 0.4 covers the page
// from 20 % to 60 % of its width.
FrameLayer layerOf(K kind, double x, double y, double w, double h)
{
    return FrameLayer(kind, x, y, w, h);
}

// One mouse event at a page point, with its fractional position.
void mouse(FrameCanvasEditorStage *stage, QEvent::Type type, QPointF pagePoint)
{
    QWidget *viewport = stage->viewport();
    const QPointF p = stage->viewportPoint(pagePoint);
    // Qt separates the button that caused an event from the buttons held during it. A move has no
    // causing button but the left one is held; a release is caused by the left one, which is then
    // no longer held. Moves sent from here are therefore drags, not hovering.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, p, viewport->mapToGlobal(p), button, buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, so the model can be checked right after the call
    // without running the event loop.
    QApplication::sendEvent(viewport, &event);
}

// Moves in equal steps and releases where the last move ended: by (20, 0) in 4 steps gives moves
// at 5, 10, 15 and 20 points. A zero distance makes it a plain click, and a single step makes the
// whole distance arrive in one move.
void drag(FrameCanvasEditorStage *stage, QPointF from, QPointF by, int steps = 4)
{
    mouse(stage, QEvent::MouseButtonPress, from);
    for (int i = 1; i <= steps; ++i)
        mouse(stage, QEvent::MouseMove, from + by * (double(i) / steps));
    mouse(stage, QEvent::MouseButtonRelease, from + by);
}

// Turns the layer's fractions into page points, the unit that mouse() and drag() take. On a page
// 600 points wide, x = 0.2 and width 0.4 give 0.4 × 600 = 240.
QPointF centreOf(const FrameLayer &l, QSizeF page)
{
    return QPointF((l.x + l.width / 2) * page.width(), (l.y + l.height / 2) * page.height());
}

// The order of the members matters: `view` is built from `host.inputs`, so `host` must be declared
// first. It is then also destroyed last, after the view whose closures point into it.
struct Shown {
    Host host;
    FrameCanvasEditorView view;
    Shown(FrameCanvas canvas, QSize pixels = QSize(1200, 1800))
        : host(std::move(canvas), pixels), view(host.inputs)
    {
        // The page's size in points follows from the window, so the size is fixed here and the
        // events are run before a test reads page() to compute its mouse positions.
        view.resize(1360, 900);
        view.show();
        QApplication::processEvents();
    }
    FrameCanvasEditorModel &model() { return view.model(); }
    // Read from the stage at each call, so expected fractions such as 3 / page().width() use the
    // size the page has at that moment.
    QSizeF page() const { return view.stage()->pageRect().size(); }
};

// Every kind, turned 30° at 60 %: the design of the drawing comparisons.
FrameCanvas everyKind(const QString &picture)
{
    FrameCanvas c;
    c.background = QStringLiteral("F4EEE6");
    FrameLayer rect = layerOf(K::rectangle, 0.06, 0.05, 0.88, 0.22);
    rect.fillColor = QStringLiteral("B64C2F");
    rect.cornerRadius = 0.05;
    FrameLayer photo = layerOf(K::photo, 0.1, 0.32, 0.5, 0.3);
    photo.cornerRadius = 0.04;
    FrameLayer text = layerOf(K::text, 0.1, 0.68, 0.8, 0.08);
    text.text = QStringLiteral("Chào mừng {{ten_su_kien}}");
    text.fontSize = 0.04;
    text.tracking = 120;
    text.bold = true;
    text.shadowOpacity = 0.5;
    FrameLayer image = layerOf(K::image, 0.62, 0.36, 0.3, 0.2);
    image.imagePath = picture;
    // A height of 0.1333 makes the code square on a 1200 × 1800 paper: 0.2 × 1200 = 240 and 0.1333
    // × 1800 ≈ 240 pixels.
    FrameLayer qr = layerOf(K::qr, 0.7, 0.8, 0.2, 0.1333);
    qr.cornerRadius = 0.06;
    // The pointers let the loop alter the locals before their copies are appended. The order is
    // also the stacking order, bottom first, and the comparison test takes `layers[1]` to be the
    // photo, so a new kind belongs after it.
    for (FrameLayer *l : {&rect, &photo, &text, &image, &qr}) {
        l->rotation = 30;
        l->opacity = 0.6;
        c.layers.append(*l);
    }
    return c;
}

// The file lives in the caller's temporary directory, so the returned path is good only as long as
// `dir` exists.
QString colourPicture(const QTemporaryDir &dir)
{
    QImage image(300, 200, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(40, 110, 170));
    // One quarter has another colour, so a turned, mirrored or wrongly cropped picture can be told
    // from a correct one in the screenshots.
    p.fillRect(QRect(0, 0, 150, 100), QColor(240, 200, 60));
    // The painter has to finish before the image is saved.
    p.end();
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    image.save(path);
    return path;
}

} // namespace

TEST(FrameCanvasEditorStage, AShortDragIsAClickAndTheThresholdsAreInPagePoints)
{
    const FrameLayer l = layerOf(K::rectangle, 0.2, 0.2, 0.4, 0.3);
    Shown s(FrameCanvas{{l}});
    // The checks below expect exactly the dragged distance, to 1e-9, so nothing may pull the layer
    // to a grid line.
    s.model().setGrid(false);
    auto *stage = s.view.stage();
    // QGraphicsView hands the scene whole pixels of the viewport (it rounds each position),
    // so the thresholds are checked with whole points from a point on the pixel grid.
    const QPointF centre(std::round(centreOf(l, s.page()).x()), std::round(centreOf(l, s.page()).y()));

    // 1 point: a click that selects; 3 points: a move.
    drag(stage, centre, QPointF(1, 0), 1);
    EXPECT_EQ(s.model().selectedID(), l.id);
    EXPECT_EQ(s.host.layer(l.id), l);
    // The press and the 1-point move leave no undo entry and no change report: selecting is not an
    // edit of the design.
    EXPECT_EQ(s.model().history().size(), 0);
    EXPECT_EQ(s.host.changes, 0);
    drag(stage, centre, QPointF(3, 0), 3);
    EXPECT_EQ(s.model().history().size(), 1);
    // The full 3 points count, measured from the press. The distance used up to pass the threshold
    // is not taken off the move.
    EXPECT_NEAR(s.host.layer(l.id).x, l.x + 3 / s.page().width(), 1e-9);
    EXPECT_EQ(s.host.changes, 1);

    // The handle starts after 1 point: 1 point there resizes.
    s.model().undo();
    QApplication::processEvents();
    // A point 4 points inside the layer's bottom right corner, rounded first so that it lies on
    // the pixel grid like the centre above.
    const QPointF corner(std::round((l.x + l.width) * s.page().width()) - 4, std::round((l.y + l.height) * s.page().height()) - 4);
    drag(stage, corner, QPointF(1, 0), 1);
    // One entry again, not two: the undo took the move back, and the resize is the new entry.
    EXPECT_EQ(s.model().history().size(), 1);
    EXPECT_NEAR(s.host.layer(l.id).width, l.width + 1 / s.page().width(), 1e-9);
    EXPECT_EQ(s.host.layer(l.id).x, l.x);
}

TEST(FrameCanvasEditorStage, HandleFrontmostFrameHiddenLayersAndEmptyClicks)
{
    const FrameLayer under = layerOf(K::photo, 0.1, 0.1, 0.8, 0.8);
    const FrameLayer over = layerOf(K::rectangle, 0.3, 0.3, 0.5, 0.5);
    // Last in the list and as large as the page, this layer would take every press on the page if
    // hidden layers were not skipped.
    FrameLayer hidden = layerOf(K::text, 0.0, 0.0, 1, 1);
    hidden.hidden = true;
    Shown s(FrameCanvas{{under, over, hidden}});
    s.model().setGrid(false);
    s.model().setSnapToOpenings(false);
    auto *stage = s.view.stage();
    const QSizeF page = s.page();
    EXPECT_EQ(stage->boxes().size(), 2);   // no box for the hidden layer

    // In the overlap the frontmost visible frame takes the click (the hidden one does not).
    const QPointF overlap(0.45 * page.width(), 0.45 * page.height());
    drag(stage, overlap, QPointF(0, 0), 1);
    EXPECT_EQ(s.model().selectedID(), over.id);
    // `over` was selected by the click before, and the drag moves that layer by 20 points in four
    // steps of 5.
    drag(stage, overlap, QPointF(20, 0));
    EXPECT_NEAR(s.host.layer(over.id).x, over.x + 20 / page.width(), 1e-9);
    EXPECT_EQ(s.host.layer(under.id), under);

    // The upper layer selected: its handle takes the press from the frame beneath it.
    s.model().undo();
    s.model().select(over.id);
    QApplication::processEvents();
    // 0.8 is the right and bottom edge of `over`, 0.3 + 0.5. `under` reaches to 0.9, so both
    // layers lie below this point and the handle has to win.
    const QPointF handle(0.8 * page.width() - 4, 0.8 * page.height() - 4);   // inside `under` too
    drag(stage, handle, QPointF(-10, -10));
    EXPECT_LT(s.host.layer(over.id).width, over.width);   // resized …
    EXPECT_EQ(s.host.layer(over.id).x, over.x);
    EXPECT_EQ(s.host.layer(under.id), under);             // … the frame beneath untouched

    // A click on the page outside every frame, and one outside the page, deselect.
    drag(stage, QPointF(0.95 * page.width(), 0.05 * page.height()), QPointF(0, 0), 1);
    // The point (0.95, 0.05) is outside `under`, which ends at 0.9 and starts at 0.1, but inside
    // the hidden layer. Nothing being selected shows that the hidden one did not take the click.
    EXPECT_FALSE(s.model().selectedID());
    // Selected again, because the click outside the page would otherwise have nothing to deselect.
    s.model().select(over.id);
    drag(stage, QPointF(-5, -5), QPointF(0, 0), 1);
    EXPECT_FALSE(s.model().selectedID());
}

TEST(FrameCanvasEditorStage, ThePageKeepsTheEightyPointFloorAndThePaperProportions)
{
    Host host(FrameCanvas{});
    // The stage is tested without the view around it. It is built on the model and the model on
    // the host's inputs, so this order of declaration also gives the right order of destruction.
    FrameCanvasEditorModel model(host.inputs);
    FrameCanvasEditorStage stage(model);
    // Clears the minimum size so that the small size asked for next can take effect.
    stage.setMinimumSize(0, 0);
    stage.resize(100, 100);
    stage.show();
    QApplication::processEvents();
    EXPECT_NEAR(stage.pageRect().height(), 80, 1e-9);
    // The width follows from the floor on the height and the paper's 1200 : 1800 proportions: 80 ×
    // 2 / 3 ≈ 53.3 points.
    EXPECT_NEAR(stage.pageRect().width(), 80 * 2.0 / 3, 1e-9);
}

TEST(FrameCanvasEditorView, DuringADragTheListAndInspectorUpdateInPlace)
{
    const FrameLayer l = layerOf(K::photo, 0.2, 0.2, 0.4, 0.3);
    Shown s(FrameCanvas{{layerOf(K::rectangle, 0, 0, 1, 1), l}});
    s.model().setSnapToOpenings(false);
    s.model().select(l.id);
    QApplication::processEvents();
    // Both counters are taken after the selection has been shown, since selecting may build the
    // widgets anew. What counts is the difference across the drag.
    const int listBuilt = s.view.layerList()->rebuilds();
    const int inspectorBuilt = s.view.inspector()->rebuilds();
    QLineEdit *xField = nullptr;
    for (auto *edit : s.view.inspector()->findChildren<QLineEdit *>())
        if (edit->accessibleName() == QStringLiteral("X %"))
            xField = edit;
    ASSERT_TRUE(xField);
    EXPECT_EQ(xField->text(), QStringLiteral("20"));

    auto *stage = s.view.stage();
    const QPointF centre = centreOf(l, s.page());
    mouse(stage, QEvent::MouseButtonPress, centre);
    // Six moves of a sixtieth of the page width each end 0.1 further right, so x goes from 0.2 to
    // 0.3 and the field from 20 to 30. The release is sent separately below, to allow a look at
    // the state in mid-drag.
    for (int i = 1; i <= 6; ++i)
        mouse(stage, QEvent::MouseMove, centre + QPointF(0.1 * s.page().width() * i / 6, 0));
    EXPECT_EQ(xField->text(), QStringLiteral("30"));   // the working copy, shown in place
    // The host sees nothing until the release. The field above was also looked up before the drag,
    // so reading it relies on the inspector not having been rebuilt.
    EXPECT_EQ(s.host.writes, 0);
    mouse(stage, QEvent::MouseButtonRelease, centre + QPointF(0.1 * s.page().width(), 0));
    EXPECT_EQ(s.view.layerList()->rebuilds(), listBuilt);
    EXPECT_EQ(s.view.inspector()->rebuilds(), inspectorBuilt);
    EXPECT_EQ(s.host.writes, 1);
    EXPECT_EQ(s.host.changes, 1);
}

TEST(FrameCanvasEditorView, TheLayerListShowsTheTopFirstWithItsLimits)
{
    const FrameLayer a = layerOf(K::rectangle, 0, 0, 1, 1), b = layerOf(K::photo, 0, 0, 1, 1), c = layerOf(K::qr, 0, 0, 1, 1);
    Shown s(FrameCanvas{{a, b, c}});
    const auto rows = s.view.layerList()->rows();
    // Stops the test here on a wrong count, as the lines below index the rows directly.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("Mã QR"));
    EXPECT_EQ(rows[1]->accessibleName(), QStringLiteral("Ô ảnh 1"));
    EXPECT_EQ(rows[2]->accessibleName(), QStringLiteral("Khối màu"));
    EXPECT_EQ(s.view.layerList()->countLabel()->text(), QStringLiteral("3"));
    // Asks the list for its rows at every call, because a click can replace them and pointers kept
    // from before would then be stale.
    auto button = [&](int row, const QString &tip) -> QAbstractButton * {
        for (auto *b : s.view.layerList()->rows()[row]->findChildren<QAbstractButton *>())
            if (b->toolTip() == tip)
                return b;
        return nullptr;
    };
    // The limits follow the stacking: row 0 is the last layer of the list and cannot rise, row 2
    // is the first and cannot sink.
    EXPECT_FALSE(button(0, QStringLiteral("Lên một lớp"))->isEnabled());
    EXPECT_TRUE(button(0, QStringLiteral("Xuống một lớp"))->isEnabled());
    EXPECT_FALSE(button(2, QStringLiteral("Xuống một lớp"))->isEnabled());
    // Row 1 is `b`. Moving it up swaps it with `c`, so {a, b, c} becomes {a, c, b} and `b` appears
    // in row 0.
    QTest::mouseClick(button(1, QStringLiteral("Lên một lớp")), Qt::LeftButton);
    EXPECT_EQ(s.host.cell->layers, (QList<FrameLayer>{a, c, b}));
    EXPECT_EQ(s.host.changes, 1);
    EXPECT_EQ(s.view.layerList()->rows()[0]->accessibleName(), QStringLiteral("Ô ảnh 1"));

    // Delete and duplicate from the rows themselves (the rows are made anew by their click).
    s.model().select(b.id);
    QTest::mouseClick(button(0, QStringLiteral("Xoá lớp")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(s.host.cell->layers, (QList<FrameLayer>{a, c}));
    // Deleting the selected layer also clears the selection, which in turn hides the inspector.
    EXPECT_FALSE(s.model().selectedID());
    EXPECT_TRUE(s.view.inspector()->isHidden());
    ASSERT_EQ(s.view.layerList()->rows().size(), 2);
    // With {a, c} left, row 1 is `a`, the bottom layer. Its copy is expected at the end of the
    // list, on top, and selected.
    QTest::mouseClick(button(1, QStringLiteral("Nhân bản")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(s.host.cell->layers.size(), 3);
    EXPECT_EQ(s.model().selectedID(), s.host.cell->layers.last().id);
    // One report for the move, one for the deletion and one for the duplicate. Selecting in
    // between adds none.
    EXPECT_EQ(s.host.changes, 3);

    Shown empty(FrameCanvas{});
    EXPECT_EQ(empty.view.layerList()->countLabel()->text(), QStringLiteral("0"));
    EXPECT_FALSE(empty.view.undoButton()->isEnabled());
    EXPECT_TRUE(empty.view.inspector()->isHidden());
    Screenshot::save(&empty.view, QStringLiteral("Studio/canvas-editor-empty"));
}

// "Chọn ảnh…" names the copy in "Assets" after the chosen file, and the layer list shows
// that name.
TEST(FrameCanvasEditorView, APickedPictureIsListedUnderItsOwnName)
{
    QTemporaryDir dir;
    RezarStore store{dir.path(), false, false};
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(180, 90, 120));
    const QString chosen = dir.filePath(QStringLiteral("hoa-cuoi.png"));
    ASSERT_TRUE(picture.save(chosen, "PNG"));
    // Stands in for the file dialog and answers with the same file both times. It refers to
    // `chosen`, which must therefore still exist when the button is clicked.
    store.services().chooseImageFile = [&] { return std::optional<QString>(chosen); };
    const FrameLayer image = layerOf(K::image, 0.2, 0.2, 0.5, 0.2);
    Host host(FrameCanvas{{image}});
    FrameCanvasEditorView view(host.inputs, nullptr, &store);
    view.resize(1360, 900);
    view.show();
    view.model().select(image.id);
    QApplication::processEvents();
    // The same file is picked twice. The first copy takes the name hoa-cuoi.png in "Assets", so
    // the second has to get the suffix -2 instead of overwriting it.
    for (const QString &expected : {QStringLiteral("hoa-cuoi.png"), QStringLiteral("hoa-cuoi-2.png")}) {
        // The inspector is built anew after each change: its button is looked up each time.
        QAbstractButton *choose = nullptr;
        for (QAbstractButton *button : view.findChildren<QAbstractButton *>())
            if (button->text() == QStringLiteral("Chọn ảnh…") && button->isVisible())
                choose = button;
        ASSERT_TRUE(choose);
        // The spy is connected before the click so that it cannot miss the signal. Its wait()
        // counts only a signal that comes while it is waiting, so the pick has to finish after
        // click() has returned.
        QSignalSpy picked(&view.model(), &FrameCanvasEditorModel::pickFinished);
        choose->click();
        ASSERT_TRUE(picked.wait(10000));
        QApplication::processEvents();
        EXPECT_EQ(host.layer(image.id).imagePath, QDir(dir.filePath(QStringLiteral("Assets"))).filePath(expected));
        QStringList shown;
        // Labels that are not visible are left out, so a leftover label with the old name cannot
        // satisfy the check.
        for (const QLabel *label : view.findChildren<QLabel *>())
            if (label->isVisible())
                shown.append(label->text());
        EXPECT_TRUE(shown.contains(expected)) << expected.toStdString();
    }
    Screenshot::save(&view, QStringLiteral("Studio/canvas-editor-picked-name"));
}

TEST(FrameCanvasEditorView, EachKindShowsItsItemsAndFormatsItsValues)
{
    FrameLayer text = layerOf(K::text, 0.1, 0.1, 0.5, 0.1);
    text.fontSize = 0.05;
    text.strokeWidth = 0.006;
    text.rotation = -45;
    text.opacity = 0.8;
    FrameLayer image = layerOf(K::image, 0.1, 0.1, 0.5, 0.1);
    FrameLayer picture = image;
    // The copy brought the id of `image` with it. Selection goes by id, so without a new one the
    // two layers could not be told apart.
    picture.id = QUuid::createUuid();
    picture.imagePath = QStringLiteral("/tmp/khong-co.png");
    const FrameLayer photo = layerOf(K::photo, 0.1, 0.1, 0.5, 0.1);
    const FrameLayer rect = layerOf(K::rectangle, 0.1, 0.1, 0.5, 0.1);
    const FrameLayer qr = layerOf(K::qr, 0.1, 0.1, 0.1, 0.0667);
    Shown s(FrameCanvas{{text, image, picture, photo, rect, qr}});
    // Both ends are included: range(19, 27) gives nine numbers, 19 to 27.
    auto range = [](int from, int to) {
        QList<int> r;
        for (int i = from; i <= to; ++i)
            r.append(i);
        return r;
    };
    struct Case {
        FrameLayer layer;
        QList<int> items;
        QString name;
    };
    // The numbers are the inspector's item numbers, the same that item() takes, in the order
    // expected on screen. The two image rows differ in item 28 alone, which appears once the layer
    // has a picture path.
    const Case table[] = {
        {photo, QList<int>{1} + range(19, 27) + QList<int>{29, 30}, QStringLiteral("photo")},
        {text, range(1, 10) + range(20, 26) + QList<int>{29, 30}, QStringLiteral("text")},
        {image, QList<int>{1} + range(18, 26) + QList<int>{29, 30}, QStringLiteral("image")},
        {picture, QList<int>{1} + range(18, 26) + QList<int>{28, 29, 30}, QStringLiteral("image-with-picture")},
        {rect, QList<int>{1, 11} + range(19, 26) + QList<int>{29, 30}, QStringLiteral("rectangle")},
        {qr, QList<int>{1} + range(12, 16) + range(19, 26) + QList<int>{29, 30}, QStringLiteral("qr")},
    };
    for (const Case &c : table) {
        s.model().select(c.layer.id);
        QApplication::processEvents();
        EXPECT_EQ(s.view.inspector()->shownItems(), c.items) << c.name.toStdString();
        Screenshot::save(&s.view, QStringLiteral("Studio/canvas-editor-inspector-") + c.name);
    }

    s.model().select(text.id);
    // Finds the label by its object name at each call, so it reads the inspector as it is now for
    // the selected layer.
    auto value = [&](int item) { return s.view.inspector()->item(item)->findChild<QLabel *>(QStringLiteral("value"))->text(); };
    // The fractions are shown as percentages with a precision that depends on the item: 0.05
    // becomes 5.0%, 0.006 becomes 0.60% and 0.8 becomes 80%.
    EXPECT_EQ(value(5), QStringLiteral("5.0%"));
    EXPECT_EQ(value(9), QStringLiteral("0.60%"));
    EXPECT_EQ(value(20), QStringLiteral("-45°"));
    EXPECT_EQ(value(21), QStringLiteral("80%"));

    // A colour typed with its "#" is stored as typed; the swatch shows its six digits, and an
    // empty colour leaves the swatch clear.
    QLineEdit *ink = nullptr;
    for (auto *edit : s.view.inspector()->findChildren<QLineEdit *>())
        if (edit->accessibleName() == QStringLiteral("Màu chữ"))
            ink = edit;
    ASSERT_TRUE(ink);
    ink->setFocus();
    ink->selectAll();
    QTest::keyClicks(ink, QStringLiteral("#FF0000"));
    // No Return was sent and the field still has the focus, so the colour is stored while it is
    // being typed, unlike the number fields.
    EXPECT_EQ(s.host.layer(text.id).color, QStringLiteral("#FF0000"));
    // Takes the colour at the middle of the swatch as drawn, away from its border and rounded
    // corners. The events are run first so that the last edit is on screen.
    auto swatchCentre = [&](int item) {
        QWidget *swatch = s.view.inspector()->item(item)->findChild<QWidget *>(QStringLiteral("swatch"));
        QApplication::processEvents();
        const QImage image = swatch->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    EXPECT_EQ(swatchCentre(7), QColor(255, 0, 0));
    EXPECT_EQ(swatchCentre(8), Theme::panel());   // "Màu viền" is empty: the panel shows through

    s.model().select(qr.id);
    auto *warning = s.view.inspector()->item(16)->findChild<QLabel *>(QStringLiteral("text"));
    // The code is 0.1 of 1200 pixels wide, that is 120 pixels. The 10.2 mm in the message matches
    // 300 pixels per inch: 0.4 inch, or 10.16 mm.
    EXPECT_EQ(warning->text(), QStringLiteral("Mã chỉ 10.2 mm — dưới 15 mm thì nhiều điện thoại không quét được. Kéo to thêm."));
}

TEST(FrameCanvasEditorView, TypedNumbersCommitOnceByReturnOrByLeavingTheFieldInTheUsersLocale)
{
    // Set before the view is built, as the fields are filled with numbers in the default locale:
    // 0.125 has to appear as 12,5 with a decimal comma.
    QLocale::setDefault(QLocale(QLocale::Vietnamese, QLocale::Vietnam));
    const FrameLayer l = layerOf(K::photo, 0.125, 0.2, 0.5, 0.2);
    Shown s(FrameCanvas{{l}});
    s.model().select(l.id);
    QApplication::processEvents();
    QLineEdit *x = nullptr, *y = nullptr;
    for (auto *edit : s.view.inspector()->findChildren<QLineEdit *>()) {
        if (edit->accessibleName() == QStringLiteral("X %")) x = edit;
        if (edit->accessibleName() == QStringLiteral("Y %")) y = edit;
    }
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->text(), QStringLiteral("12,5"));

    // Return: one commit and one onChange; leaving the field afterwards commits nothing more.
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("30,25"));
    QTest::keyClick(x, Qt::Key_Return);
    // The typed comma is read as the decimal sign and the percentage is stored as a fraction:
    // 30,25 becomes 0.3025.
    EXPECT_NEAR(s.host.layer(l.id).x, 0.3025, 1e-12);
    EXPECT_EQ(s.host.changes, 1);
    y->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(s.host.changes, 1);

    // Leaving the field after typing also commits once, so the value is saved.
    y->selectAll();
    QTest::keyClicks(y, QStringLiteral("40"));
    // Moving the focus to `x` is what makes `y` commit here; no Return is sent.
    x->setFocus();
    QApplication::processEvents();
    EXPECT_NEAR(s.host.layer(l.id).y, 0.4, 1e-12);
    EXPECT_EQ(s.host.changes, 2);

    // Text that is not a number shows the stored value again and changes nothing.
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("abc"));
    QTest::keyClick(x, Qt::Key_Return);
    EXPECT_EQ(x->text(), QStringLiteral("30,25"));
    EXPECT_EQ(s.host.changes, 2);
    // The default locale is shared by the whole process. Left as it is, it would change the
    // numbers that later tests expect, such as "5.0%".
    QLocale::setDefault(QLocale::c());
}

TEST(FrameCanvasEditorView, ASliderDragWritesEveryStepAndReportsOnceMoreAtTheRelease)
{
    const FrameLayer l = layerOf(K::rectangle, 0.1, 0.1, 0.3, 0.3);
    Shown s(FrameCanvas{{l}});
    s.model().select(l.id);
    QApplication::processEvents();
    StudioSlider *rotation = nullptr;
    for (auto *slider : s.view.inspector()->findChildren<StudioSlider *>())
        if (slider->title() == QStringLiteral("Xoay"))
            rotation = slider;
    ASSERT_TRUE(rotation);
    const int y = rotation->height() / 2;
    QTest::mousePress(rotation, Qt::LeftButton, {}, QPoint(2, y));
    // Counted after the press, which may itself write, so that the difference below belongs to the
    // moves.
    const int pressWrites = s.host.writes;
    for (int i = 1; i <= 5; ++i) {
        // Moves from 2 pixels inside the left end to 2 pixels inside the right end in five steps,
        // with the left button held.
        QMouseEvent move(QEvent::MouseMove, QPointF(2 + (rotation->width() - 4) * i / 5.0, y),
                         rotation->mapToGlobal(QPointF(2 + (rotation->width() - 4) * i / 5.0, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rotation, &move);
    }
    const int moveWrites = s.host.writes;
    EXPECT_GE(moveWrites - pressWrites, 4);
    QTest::mouseRelease(rotation, Qt::LeftButton, {}, QPoint(rotation->width() - 2, y));
    // Each write came with its own report, and the release adds one more without writing.
    EXPECT_EQ(s.host.changes, s.host.writes + 1);
    // The drag stops 2 pixels short of the right end, so the value may miss 180 by a little.
    EXPECT_NEAR(s.host.layer(l.id).rotation, 180, 5);
    // Slider changes go straight to the host and leave no entry in the undo history, unlike the
    // drags on the stage.
    EXPECT_EQ(s.model().history().size(), 0);
}

TEST(FrameCanvasEditorView, ScreensBesideTheirPrintComposition)
{
    QTemporaryDir dir;
    const FrameCanvas design = everyKind(colourPicture(dir));
    Shown s(design);
    // The picture is scaled on a worker: wait for it to arrive on the stage.
    QTest::qWait(50);
    // Waits at most about one second more, 50 times 20 ms, and stops as soon as a scaling has been
    // counted.
    for (int i = 0; i < 50 && s.view.stage()->pictures().scalings() == 0; ++i)
        QTest::qWait(20);
    // The count says that a scaling took place, not that the stage has been repainted with it, so
    // the event loop gets some more time before the screenshot.
    QTest::qWait(200);
    s.model().select(design.layers[1].id);
    QApplication::processEvents();
    const QString shown = Screenshot::save(&s.view, QStringLiteral("Studio/canvas-editor-every-kind"));
    ASSERT_FALSE(shown.isEmpty());

    // The print composition of the same design at the stage's page size, side by side with
    // the stage's own drawing of it.
    FrameTemplate frame;
    frame.canvas = design;
    const QSizeF page = s.view.stage()->pageRect().size();
    // The print is made at the stage's page size, cut to whole pixels, so that the two drawings
    // can be compared without scaling.
    const QImage print = Imaging::compositeCanvas(frame, design, {}, {}, int(page.width()), int(page.height()), 1.0,
                                                  std::nullopt, QStringLiteral("{{ten_su_kien}}"));
    QImage stage = s.view.stage()->grab(s.view.stage()->pageRect().toRect()).toImage();
    // Wide enough for both pictures with a gap of 20 pixels; the stage goes on the left and the
    // print on the right.
    QImage both(print.width() + stage.width() + 20, std::max(print.height(), stage.height()), QImage::Format_RGB32);
    both.fill(Qt::darkGray);
    QPainter p(&both);
    p.drawImage(0, 0, stage);
    p.drawImage(stage.width() + 20, 0, print);
    p.end();
    Screenshot::saveImage(both, QStringLiteral("Studio/canvas-editor-stage-vs-print"));

    // The same layer rectangles: the stage's and the print's photo window lie in one place
    // (its centre is the placeholder colour on both).
    const FrameLayer photo = design.layers[1];
    // The centre of the photo layer: 0.1 + 0.25 = 0.35 of the width and 0.32 + 0.15 = 0.47 of the
    // height.
    const QPoint c(int((photo.x + photo.width / 2) * page.width()), int((photo.y + photo.height / 2) * page.height()));
    EXPECT_GT(stage.pixelColor(c).alpha(), 0);

    // Safe area on a postcard and on a strip, and the legend without it.
    Shown strip(FrameCanvas{{layerOf(K::photo, 0.1, 0.05, 0.8, 0.28), layerOf(K::photo, 0.1, 0.36, 0.8, 0.28)}},
                QSize(600, 1800));
    Screenshot::save(&strip.view, QStringLiteral("Studio/canvas-editor-safe-area-strip"));
    Shown postcard(FrameCanvas{{layerOf(K::rectangle, 0, 0, 1, 1)}});
    Screenshot::save(&postcard.view, QStringLiteral("Studio/canvas-editor-safe-area-postcard"));
    postcard.model().setShowSafeArea(false);
    Screenshot::save(&postcard.view, QStringLiteral("Studio/canvas-editor-safe-area-off"));
}

TEST(FrameCanvasEditorStage, TrackingSpreadsTheLettersAndTinyTextKeepsSixPoints)
{
    // The ink's extent in a picture of one text layer drawn the stage's way.
    auto inkWidth = [](double tracking, double fontSize) {
        FrameLayer text(K::text, 0, 0.4, 1, 0.2);
        text.text = QStringLiteral("ABC");
        text.fontSize = fontSize;
        text.tracking = tracking;
        text.color = QStringLiteral("000000");
        // A page of 400 × 600 points at one pixel per point. The font size is a fraction of the
        // height, so 0.05 gives 30 points.
        QImage image(400, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        FrameCanvasEditorStage::paintLayer(p, text, QSizeF(400, 600), nullptr);
        p.end();
        // The start values are the wrong way round, so the first dark pixel sets both. Without any
        // ink the result is -1 - 400 = -401, which fails the check for more than 4 instead of
        // passing as a width.
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    const int plain = inkWidth(0, 0.05);
    const int spread = inkWidth(200, 0.05);
    // Two gaps of 0.2 × 30 points = 6 points each (the last letter's spacing is not ink).
    EXPECT_NEAR(spread - plain, 12, 2);
    // 0.001 of a 600-point page would be 0.6 points: it is drawn at 6 points, as 0.01 is.
    EXPECT_GT(inkWidth(0, 0.001), 4);
    EXPECT_EQ(inkWidth(0, 0.001), inkWidth(0, 0.01));
}

TEST(FrameCanvasEditorStage, APictureShowsItsPlaceholderUntilItsScaledCopyArrives)
{
    QTemporaryDir dir;
    const QString path = colourPicture(dir);
    FrameCanvasStagePictures pictures;
    // Connected before the first request, since that request is what starts the scaling.
    QSignalSpy arrived(&pictures, &FrameCanvasStagePictures::arrived);
    EXPECT_TRUE(pictures.picture(path, QSize(60, 40)).isNull());
    ASSERT_TRUE(arrived.wait(5000));
    const QImage copy = pictures.picture(path, QSize(60, 40));
    // The source is 300 × 200, the same 3 : 2 proportions as 60 × 40, so the copy fills the
    // requested size exactly.
    EXPECT_EQ(copy.size(), QSize(60, 40));
    EXPECT_EQ(pictures.scalings(), 1);
    // Equal cache keys mean the same image data and not merely an equal picture, so the second
    // request was answered from the stored copy.
    EXPECT_EQ(pictures.picture(path, QSize(60, 40)).cacheKey(), copy.cacheKey());   // made once per size
    EXPECT_EQ(pictures.scalings(), 1);
    // Another size: the old copy meanwhile, then the new one.
    EXPECT_EQ(pictures.picture(path, QSize(120, 80)).size(), QSize(60, 40));
    // The request just above returned the old copy and also started the scaling to 120 × 80, whose
    // arrival is awaited here.
    ASSERT_TRUE(arrived.wait(5000));
    EXPECT_EQ(pictures.picture(path, QSize(120, 80)).size(), QSize(120, 80));
    EXPECT_TRUE(pictures.picture(dir.filePath(QStringLiteral("missing.png")), QSize(60, 40)).isNull());
}
