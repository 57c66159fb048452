/*
 * Turns the editor's commands, drags and typed values into changes of one frame design that the
 * host holds. A single edit copies the bound design, alters the copy and passes it to commit(),
 * which stores it and then runs the host's onChange. A drag goes another way: press() records the
 * layer, moveBy() rewrites the working copy from the drag's origin, and release() commits the
 * outcome once. Choosing a picture is asynchronous: pickImage() takes the undo step and sets
 * m_picking, copyPicked() waits for the file worker, and finishPick() writes to the design as it
 * stands by then.
 */
#include "Studio/FrameCanvasEditorModel.h"

#include "Studio/FrameArtPixels.h"
#include "Studio/FrameOpeningCache.h"
#include "Studio/FrameSafeArea.h"

#include "Imaging/Imaging.h"
#include "RezarCore/ModelsEventSettings.h"
#include "Store/RezarStore.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Gives nothing when no layer has this id. Callers must test for that, because a layer can vanish
// between the moment a row or gesture took its copy and the moment of writing.
std::optional<qsizetype> indexOf(const FrameCanvas &canvas, const QUuid &id)
{
    return CanvasEditing<FrameCanvasEditing>::indexOf(canvas, id);
}

// Counts 300 pixels to the inch: 600 pixels are 2 inches, or 50.8 mm.
double millimetresOf(double pixels) { return pixels / 300 * 25.4; }

// The copy of a chosen picture into "Assets" and the size its header declares.
struct PickedPicture {
    QString path;
    std::optional<QSize> size;
};

// Runs on the store's file worker, so it works from its arguments alone and touches no model
// state. The result starts with the chosen path, which stays when there is no root to copy into or
// the copy fails.
PickedPicture copyAndMeasure(const QString &root, const QString &picked, const Async::CancellationToken &cancel)
{
    PickedPicture result{picked, std::nullopt};
    if (!root.isEmpty()) {
        try {
            result.path = RezarStore::copyIntoAssets(root, picked, RezarStore::AssetName::picked, cancel);
        } catch (const Async::Cancelled &) {
            // Passed on rather than treated as a failed copy, so that copyPicked() takes its
            // cancelled branch and writes no layer.
            throw;
        } catch (const std::exception &) {
            // The chosen path is kept: the picture still prints while the file stays there.
        }
    }
    // Measures the file the layer will point to, the copy if there is one. A missing size is
    // allowed: finishPick() then sets the path and leaves the layer's shape alone.
    result.size = Imaging::pictureFileHeaderSize(result.path, qsizetype(64) << 20);
    return result;
}

} // namespace

// m_editing is built from m_inputs.canvas because the parameter has already been moved from. This
// relies on m_inputs being declared before m_editing in the class.
FrameCanvasEditorModel::FrameCanvasEditorModel(FrameCanvasHostInputs inputs, RezarStore *store, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_store(store)
    , m_editing({historyLimit, false}, m_inputs.canvas)
{
}

// A copy still running when the editor goes is left to finish on the store's worker (which
// the store drains); its result is dropped, the editor being gone.
FrameCanvasEditorModel::~FrameCanvasEditorModel() = default;

// ---- state

void FrameCanvasEditorModel::select(std::optional<QUuid> id)
{
    // Selection is view state, so the host's onChange does not run here.
    if (m_editing.select(id))
        Q_EMIT changed();
}

void FrameCanvasEditorModel::setGrid(bool on)
{
    // The grid is kept as its step, a fraction of the page; 0 means off, which is what gridOn()
    // tests.
    m_snap = on ? 0.01 : 0;
    Q_EMIT changed();
}

void FrameCanvasEditorModel::setShowSafeArea(bool on)
{
    m_showSafeArea = on;
    Q_EMIT changed();
}

void FrameCanvasEditorModel::setKeepAspect(bool on)
{
    m_keepAspect = on;
    Q_EMIT changed();
}

void FrameCanvasEditorModel::setSnapToOpenings(bool on)
{
    m_snapToOpenings = on;
    Q_EMIT changed();
}

// The caller's copy may be older than the design, so the layer is read again by id. The copy
// serves only when the id is not found, which lets a reading still return a value for a vanished
// layer.
FrameLayer FrameCanvasEditorModel::lookup(const FrameLayer &layer) const
{
    return m_editing.find(layer.id).value_or(layer);
}

// ---- the one commit

void FrameCanvasEditorModel::runOnChange()
{
    // Views hear of the change before the host does. The host's callback may be empty, hence the
    // test.
    Q_EMIT changed();
    if (m_inputs.onChange)
        m_inputs.onChange();
}

void FrameCanvasEditorModel::commit(const FrameCanvas &next, bool snapshot, std::optional<std::optional<QUuid>> selection)
{
    // The selection has two levels: an empty outer optional leaves it as it is, an outer one
    // holding nothing clears it, and one holding an id selects that layer.
    m_editing.commit(next, snapshot ? Editing::Snapshot::always : Editing::Snapshot::none, selection);
    runOnChange();
}

// Writes to the bound design and returns false, without calling `change`, when the id is gone. It
// takes no undo snapshot, so a run of slider values uses up none of the 20 steps; an edit that
// should be undoable needs remember() first. `change` runs before the return, so callers may
// capture locals by reference.
bool FrameCanvasEditorModel::writeLayer(const QUuid &id, const std::function<void(FrameLayer &)> &change, bool normalise)
{
    FrameCanvas canvas = bound();
    const auto i = indexOf(canvas, id);
    if (!i)
        return false;
    change(canvas.layers[*i]);
    if (normalise)
        canvas.layers[*i] = canvas.layers[*i].normalized();
    commit(canvas, false);
    return true;
}

// ---- history, adding, fitting

void FrameCanvasEditorModel::remember() { m_editing.remember(); }

void FrameCanvasEditorModel::undo()
{
    // The host is told only when a step was really taken back.
    if (m_editing.undo())
        runOnChange();
}

void FrameCanvasEditorModel::add(FrameLayerKind kind)
{
    // A QR layer skips the common path below, because setQRPrinting() takes its own snapshot and
    // works out the size itself.
    if (kind == FrameLayerKind::qr) {
        setQRPrinting(true);
        return;
    }
    // Fractions of the page: 0.2 from the left and top, 0.6 wide, which leaves 0.2 on the right
    // too. Text gets a low box of 0.08, the other kinds 0.3.
    FrameLayer layer(kind, 0.2, 0.2, 0.6, kind == FrameLayerKind::text ? 0.08 : 0.3);
    if (kind == FrameLayerKind::text) {
        layer.text = QStringLiteral("Chữ mới");
        layer.color = QStringLiteral("292C28");
    } else if (kind == FrameLayerKind::rectangle) {
        layer.fillColor = QStringLiteral("FFFFFF");
    }
    FrameCanvas canvas = bound();
    canvas.layers.append(layer);
    commit(canvas, true, layer.id);
}

void FrameCanvasEditorModel::snapAllPhotos()
{
    const FrameCanvas current = bound();
    const QList<FrameOpening> openings = FrameOpeningCache::shared().openingsOnPage(current);
    const auto photos = std::count_if(current.layers.begin(), current.layers.end(),
                                      [](const FrameLayer &l) { return l.kind == FrameLayerKind::photo; });
    // Both early exits come before any write, so they change the hint but neither the design nor
    // the history.
    if (openings.isEmpty()) {
        m_hint = QStringLiteral("Ảnh nền không có vùng trong suốt nào để bắt vào.");
        Q_EMIT changed();
        return;
    }
    if (photos == 0) {
        m_hint = QStringLiteral("Khung chưa có ô ảnh nào.");
        Q_EMIT changed();
        return;
    }
    FrameCanvas next = current;
    const int fitted = next.fitPhotos(openings);
    // Set before the commit, so that one changed() signal brings both the moved layers and the
    // message. With 5 photo layers, 3 openings and 3 fitted, the second text shows 3/5 and 3.
    m_hint = fitted == photos ? QStringLiteral("Đã bắt %1 ô ảnh vào vùng trống.").arg(fitted)
                              : QStringLiteral("Đã bắt %1/%2 ô ảnh — ảnh nền chỉ có %3 vùng trống.")
                                    .arg(fitted)
                                    .arg(photos)
                                    .arg(openings.size());
    commit(next, true);
}

// ---- layer list

void FrameCanvasEditorModel::duplicate(const FrameLayer &layer)
{
    FrameLayer copy = layer;
    // Layers are found by id, so the copy needs its own; otherwise later edits could reach the
    // wrong one of the two. The shift of 0.02 keeps it from lying exactly on the original.
    copy.id = QUuid::createUuid();
    copy.x += 0.02;
    copy.y += 0.02;
    copy = copy.normalized();
    FrameCanvas canvas = bound();
    canvas.layers.append(copy);
    commit(canvas, true, copy.id);
}

void FrameCanvasEditorModel::remove(const FrameLayer &layer)
{
    FrameCanvas canvas = bound();
    canvas.layers.removeIf([&](const FrameLayer &l) { return l.id == layer.id; });
    // Stays empty when another layer was selected, so that selection survives. Removing the
    // selected layer sets an outer value with nothing inside, which clears it.
    std::optional<std::optional<QUuid>> selection;
    if (selectedID() == layer.id)
        selection = std::optional<QUuid>();
    commit(canvas, true, selection);
}

// The member pointer names the flag to flip. The bound layer's own value is inverted, not the one
// in the caller's copy, so an outdated row cannot write back an old state.
void FrameCanvasEditorModel::toggle(const FrameLayer &layer, bool FrameLayer::*field)
{
    FrameCanvas canvas = bound();
    const auto i = indexOf(canvas, layer.id);
    if (!i)
        return;
    canvas.layers[*i].*field = !(canvas.layers[*i].*field);
    commit(canvas, true);
}

void FrameCanvasEditorModel::moveInStack(qsizetype from, qsizetype to)
{
    FrameCanvas canvas = bound();
    canvas.move(from, to);
    commit(canvas, true);
}

// Layers are painted in list order, so a higher index lies further to the front.
void FrameCanvasEditorModel::moveUp(qsizetype index) { moveInStack(index, index + 1); }
void FrameCanvasEditorModel::moveDown(qsizetype index) { moveInStack(index, index - 1); }

QString FrameCanvasEditorModel::label(const FrameCanvas &canvas, const FrameLayer &layer)
{
    switch (layer.kind.value()) {
    case FrameLayerKind::photo: {
        // Numbers count from 1 by the place in photoSlots(). A photo layer that is not in that
        // list gets the title without a number.
        const QList<FrameLayer> slots = canvas.photoSlots();
        for (qsizetype i = 0; i < slots.size(); ++i)
            if (slots[i].id == layer.id)
                return QStringLiteral("Ô ảnh %1").arg(i + 1);
        return QStringLiteral("Ô ảnh");
    }
    case FrameLayerKind::text:
        return layer.text.isEmpty() ? QStringLiteral("Chữ trống") : layer.text;
    case FrameLayerKind::image:
        if (layer.imagePath.isEmpty())
            return QStringLiteral("Ảnh chưa chọn");
        // Keeps what follows the last slash: "Assets/a.png" reads "a.png".
        return layer.imagePath.section(QLatin1Char('/'), -1);
    case FrameLayerKind::rectangle:
        return QStringLiteral("Khối màu");
    case FrameLayerKind::qr:
        return QStringLiteral("Mã QR");
    }
    return {};
}

// ---- QR printing

double FrameCanvasEditorModel::newQRWidth() const
{
    // 236.22 pixels are 20 mm at 300 per inch. On paper 1200 pixels wide that gives about 0.197 of
    // the width; with no known width the fraction is 0.22.
    const int w = m_inputs.paperPixels.width();
    return w > 0 ? 236.2204724409449 / w : 0.22;
}

void FrameCanvasEditorModel::setQRPrinting(bool on)
{
    // The snapshot is taken here, before the change, so the commit below asks for none and the
    // switch costs one undo step. An empty `id` reaches commit() as "select nothing", not as
    // "leave the selection".
    remember();
    FrameCanvas canvas = bound();
    const std::optional<QUuid> id = canvas.setQRPrinting(on, m_inputs.paperAspect, newQRWidth());
    commit(canvas, false, id);
}

void FrameCanvasEditorModel::selectPrintedQR()
{
    std::optional<QUuid> id;
    // Takes the first layer in list order that is neither hidden nor fully transparent. If there
    // is none, select() gets an empty id and the selection is cleared.
    for (const FrameLayer &l : bound().layers)
        if (l.kind == FrameLayerKind::qr && !l.hidden && l.opacity > 0) {
            id = l.id;
            break;
        }
    select(id);
}

// ---- stage

QRectF FrameCanvasEditorModel::pageRect(QSizeF space) const
{
    // A zero, negative, infinite or NaN aspect counts as square, which keeps the divisions below
    // finite.
    const double aspect = m_inputs.paperAspect > 0 && std::isfinite(m_inputs.paperAspect) ? m_inputs.paperAspect : 1;
    const double w0 = std::max(space.width() - 20, 80.0);
    const double h0 = std::max(space.height() - 20, 80.0);
    // Fills the width unless the page would then be too tall. In a space of 620 × 420, w0 is 600
    // and h0 is 400: aspect 1.5 gives 600 × 400 at (10, 10), aspect 1 gives 400 × 400 at (110,
    // 10). In a space under 80 wide, the left edge becomes negative.
    QSizeF page = w0 / aspect <= h0 ? QSizeF(w0, w0 / aspect) : QSizeF(aspect * h0, h0);
    return QRectF(QPointF((space.width() - page.width()) / 2, (space.height() - page.height()) / 2), page);
}

QPointF FrameCanvasEditorModel::safeAreaInsets() const
{
    const FrameSafeArea area = frameSafeArea(m_inputs.paperPixels);
    return QPointF(area.insetX, area.insetY);
}

void FrameCanvasEditorModel::press(const QUuid &id, Grip grip)
{
    const FrameCanvas canvas = shown();
    const auto i = indexOf(canvas, id);
    // Dropping the old gesture makes the moves and the release that follow do nothing.
    if (!i) {
        m_gesture.reset();
        return;
    }
    m_gesture = Gesture{id, grip, canvas.layers[*i], false};
}

// The translation counts from the press, so each call starts again from the origin the kit holds
// and grid rounding does not add up. On a page 600 points wide, 30 points give a dx of 0.05. The
// size test guards these divisions.
void FrameCanvasEditorModel::moveBy(QPointF translation, QSizeF page)
{
    if (!m_gesture || page.width() <= 0 || page.height() <= 0)
        return;
    // Set before the kit is asked for an origin, so a drag that changes nothing is still not taken
    // for a click at release.
    m_gesture->moved = true;
    const FrameLayer &layer = m_gesture->layer;
    const double dx = translation.x() / page.width();
    const double dy = translation.y() / page.height();
    if (m_gesture->grip == Grip::frame) {
        if (const std::optional<FrameLayer> origin = m_editing.moving(layer))
            update(origin->moved(dx, dy, m_snap));
        return;
    }
    // With proportions kept, the grid step is not applied: rounding each side by itself would
    // spoil the ratio.
    if (const std::optional<FrameLayer> origin = m_editing.resizing(layer))
        update(m_keepAspect ? origin->resizedKeepingAspect(dx, dy) : origin->resized(dx, dy, m_snap));
}

void FrameCanvasEditorModel::release()
{
    if (!m_gesture)
        return;
    // Copied and cleared before any signal goes out, so code that runs in answer to one finds no
    // gesture under way.
    const Gesture gesture = *m_gesture;
    m_gesture.reset();
    if (!gesture.moved) {
        // A click: the frame selects its layer (locked ones too); the handle does nothing.
        if (gesture.grip == Grip::frame)
            select(gesture.id);
        return;
    }
    if (gesture.grip == Grip::frame) {
        m_editing.end(Editing::Gesture::move);
        // The snap changes the working copy before commitLive(), so the drag and the snap reach
        // the host as one write. Kind and lock are those seen at the press.
        if (m_snapToOpenings && gesture.layer.kind == FrameLayerKind::photo && !gesture.layer.locked)
            fitNearestOpening(gesture.layer);
    } else {
        m_editing.end(Editing::Gesture::resize);
    }
    m_editing.commitLive();
    runOnChange();
}

void FrameCanvasEditorModel::clickEmpty() { select(std::nullopt); }

void FrameCanvasEditorModel::update(const FrameLayer &layer)
{
    if (m_editing.update(layer))
        Q_EMIT changed();
}

void FrameCanvasEditorModel::fitNearestOpening(const FrameLayer &layer)
{
    // The shown design holds the position where the layer was dropped; the bound one still has the
    // old position during a drag.
    FrameCanvas canvas = shown();
    const auto i = indexOf(canvas, layer.id);
    if (!i)
        return;
    const FrameLayer current = canvas.layers[*i];
    const QList<FrameOpening> openings = FrameOpeningCache::shared().openingsOnPage(canvas);
    if (openings.isEmpty()) {
        m_hint = QStringLiteral("Ảnh nền không có vùng trong suốt nào để bắt vào.");
        Q_EMIT changed();
        return;
    }
    qsizetype nearest = 0;
    // The strict comparison leaves the earlier opening in place when two are equally near.
    for (qsizetype o = 1; o < openings.size(); ++o)
        if (openings[o].gap(current) < openings[nearest].gap(current))
            nearest = o;
    if (openings[nearest].gap(current) < snapDistance) {
        // Goes to the kit directly, not through update(), so the one changed() at the end covers
        // both the layer and the hint.
        m_editing.update(openings[nearest].applied(current));
        m_hint.reset();
    } else {
        m_hint = QStringLiteral("Không có vùng trống nào đủ gần. Kéo ô lại gần lỗ rồi thả.");
    }
    Q_EMIT changed();
}

// ---- inspector

void FrameCanvasEditorModel::sliderReleased() { runOnChange(); }

double FrameCanvasEditorModel::percent(const FrameLayer &layer, double FrameLayer::*field) const
{
    return lookup(layer).*field * 100;
}

bool FrameCanvasEditorModel::commitPercent(const FrameLayer &layer, double FrameLayer::*field, double value)
{
    // NaN and infinity stop here. Out-of-range numbers go on, and the `true` below has
    // writeLayer() normalise them.
    if (!std::isfinite(value))
        return false;
    return writeLayer(layer.id, [&](FrameLayer &l) { l.*field = value / 100; }, true);
}

double FrameCanvasEditorModel::sizePercent(const FrameLayer &layer, bool width) const
{
    const FrameLayer l = lookup(layer);
    return (width ? l.width : l.height) * 100;
}

bool FrameCanvasEditorModel::commitSizePercent(const FrameLayer &layer, bool width, double value)
{
    if (!std::isfinite(value) || !(value > 0))
        return false;
    return writeLayer(
        layer.id,
        [&](FrameLayer &l) {
            const double current = width ? l.width : l.height;
            // One factor scales both sides: at 0.4 × 0.2, a typed width of 60 gives f = 1.5 and a
            // layer of 0.6 × 0.3. A side of 0 has no ratio to keep, so it is set alone.
            if (m_keepAspect && current > 0) {
                const double f = (value / 100) / current;
                l.width *= f;
                l.height *= f;
            } else {
                (width ? l.width : l.height) = value / 100;
            }
        },
        true);
}

void FrameCanvasEditorModel::squareOnPaper(const FrameLayer &layer)
{
    FrameCanvas canvas = bound();
    const auto i = indexOf(canvas, layer.id);
    if (!i || !(m_inputs.paperAspect > 0))
        return;
    FrameLayer &l = canvas.layers[*i];
    // The sides are fractions of different lengths. On paper of 1200 × 800 the aspect is 1.5, so a
    // width of 0.2 needs a height of 0.3 for both to be 240 pixels.
    l.height = l.width * m_inputs.paperAspect;
    l = l.normalized();
    commit(canvas, true);
}

void FrameCanvasEditorModel::pickImage(const FrameLayer &layer)
{
    if (m_picking || !m_store || !m_store->services().chooseImageFile)
        return;
    const std::optional<QString> picked = m_store->services().chooseImageFile();
    if (!picked || picked->isEmpty())
        return;
    // The undo step is taken before the copy starts, which is why finishPick() commits without a
    // snapshot.
    remember();
    // The layer may be gone by the time the chooser returns. changed() is still due, since
    // remember() altered the history.
    if (!indexOf(bound(), layer.id)) {
        Q_EMIT changed();
        return;
    }
    m_picking = true;
    Q_EMIT changed();
    copyPicked(layer.id, *picked);
}

QCoro::Task<void> FrameCanvasEditorModel::copyPicked(QUuid id, QString picked)
{
    // The model may be destroyed while the copy runs. The pointer is then null, and code after the
    // await must test it before using a member. `id` and `picked` are taken by value so that they
    // last across the suspension.
    QPointer<FrameCanvasEditorModel> self(this);
    PickedPicture result;
    // Named before it is awaited (GCC 12 may destroy a temporary awaiter twice).
    auto copying = m_store->onFileWorker(
        [root = m_store->root(), picked, cancel = m_store->fileWorkCancel()] { return copyAndMeasure(root, picked, cancel); });
    try {
        result = co_await copying;
    } catch (const Async::Cancelled &) {
        // The store went: nothing is written through it any more.
        if (self) {
            m_picking = false;
            Q_EMIT changed();
            Q_EMIT pickFinished();
        }
        co_return;
    }
    if (self)
        finishPick(id, result.path, result.size);
}

void FrameCanvasEditorModel::finishPick(QUuid id, QString path, std::optional<QSize> size)
{
    m_picking = false;
    // Read afresh, so edits made during the copy are kept.
    FrameCanvas canvas = bound();
    const auto i = indexOf(canvas, id);
    if (i) {
        FrameLayer &l = canvas.layers[*i];
        l.imagePath = path;
        // The cast avoids whole-number division: 3000 × 2000 must give 1.5, not 1.
        if (size && size->width() > 0 && size->height() > 0)
            l = l.fittedToArt(double(size->width()) / size->height(), m_inputs.paperAspect);
        commit(canvas, false);
    } else {
        // Needed even without a write, since m_picking has changed.
        Q_EMIT changed();
    }
    Q_EMIT pickFinished();
}

void FrameCanvasEditorModel::refitImage(const FrameLayer &layer)
{
    FrameCanvas canvas = bound();
    const auto i = indexOf(canvas, layer.id);
    // A missing layer gives an invalid size, which the test below turns into the same hint as an
    // unreadable picture.
    const QSize size = i ? pixelSize(FrameArtCache::shared().image(canvas.layers[*i].imagePath)) : QSize();
    if (!i || size.width() <= 0 || size.height() <= 0) {
        m_hint = QStringLiteral("Không đọc được kích thước ảnh của lớp này.");
        Q_EMIT changed();
        return;
    }
    canvas.layers[*i] = canvas.layers[*i].fittedToArt(double(size.width()) / size.height(), m_inputs.paperAspect);
    m_hint = QStringLiteral("Đã khớp tỉ lệ ảnh gốc %1×%2 px.").arg(size.width()).arg(size.height());
    commit(canvas, true);
}

void FrameCanvasEditorModel::fitIntoNearestOpening(const FrameLayer &layer)
{
    fitNearestOpening(layer);
    // The fit has only reached the working copy; this hands it to the host, as at the end of a
    // drag.
    m_editing.commitLive();
    runOnChange();
}

std::optional<QString> FrameCanvasEditorModel::millimetres(const FrameLayer &layer) const
{
    const QSize px = m_inputs.paperPixels;
    if (px.width() <= 0 || px.height() <= 0)
        return std::nullopt;
    const FrameLayer l = lookup(layer);
    return QString::asprintf("≈ %.1f × %.1f mm, cách mép trên-trái %.1f × %.1f mm", millimetresOf(px.width() * l.width),
                             millimetresOf(px.height() * l.height), millimetresOf(px.width() * l.x),
                             millimetresOf(px.height() * l.y));
}

std::optional<double> FrameCanvasEditorModel::qrSizeMillimetres(const FrameLayer &layer) const
{
    const QSize px = m_inputs.paperPixels;
    if (px.width() <= 0 || px.height() <= 0)
        return std::nullopt;
    const FrameLayer l = lookup(layer);
    // The code is drawn as a square inside its box, so the shorter side in pixels decides its
    // size.
    return millimetresOf(std::min(px.height() * l.height, px.width() * l.width));
}

const QImage &FrameCanvasEditorModel::sampleQR()
{
    static const QImage code = Imaging::qr(cloudGatewayBaseURL() + QStringLiteral("/s/xem-truoc"));
    return code;
}
