/*
 * Holds the working copy of one event while its welcome canvas is edited, and hands it to the
 * store when the user saves. An operation builds a changed copy of the draft or of one element and
 * passes it to the editing kit, which writes it back through the two functions given in the
 * constructor. The changed signal then tells the views to read the draft again. A snapshot has to
 * be taken before the change it covers, so remember() comes before setElement(), while commit()
 * does both. Drags and sliders write many times between their begin and end calls but count as one
 * undo step. The store gets the settings in apply(), after the event and the colours have been
 * checked.
 */
#include "Welcome/WelcomeCanvasEditorDocument.h"

#include "Store/RezarStore.h"

#include <QPointer>

#include <algorithm>

WelcomeCanvasEditorDocument::WelcomeCanvasEditorDocument(const RezarEvent &event, QObject *parent)
    : QObject(parent)
    , m_eventID(event.id)
    , m_draft(event)
    , m_editing({historyLimit, true}, {[this] { return m_draft; }, [this](const RezarEvent &next) { m_draft = next; }})
{
    // layout() and the editing kit dereference this optional without a test, so it must be filled
    // before either is used, as the loop below does.
    if (!m_draft.settings.welcomeCanvas) m_draft.settings.welcomeCanvas = WelcomeCanvasLayout::standard(showModes(event));
    for (const auto &e : layout().elements)
        if (e.kind == WelcomeElementKind::title) {
            // Goes straight to the kit, without a signal: nothing can be connected while the
            // object is being constructed.
            m_editing.select(e.id);
            break;
        }
}

bool WelcomeCanvasEditorDocument::showModes(const RezarEvent &event)
{
    // A single enabled mode leaves nothing to choose, so the selector counts as shown from two
    // modes on.
    return event.settings.showModeSelector && event.settings.enabledModes.size() > 1;
}

void WelcomeCanvasEditorDocument::selectionWasChanged()
{
    Q_EMIT selectionChanged();
    // Views that listen to changed alone, like the inspector, learn of a new selection through
    // this second signal.
    Q_EMIT changed();
}

void WelcomeCanvasEditorDocument::select(std::optional<QUuid> id)
{
    if (m_editing.select(id)) selectionWasChanged();
}

void WelcomeCanvasEditorDocument::remember() { m_editing.remember(); }

// Records no snapshot itself, so that a gesture can call it for each movement. Callers that need
// an undo step call remember() first.
void WelcomeCanvasEditorDocument::setElement(const WelcomeCanvasElement &element)
{
    if (m_editing.replace(element)) Q_EMIT changed();
}

void WelcomeCanvasEditorDocument::commit(const RezarEvent &next)
{
    if (m_editing.commit(next, Editing::Snapshot::whenChanged)) Q_EMIT changed();
}

void WelcomeCanvasEditorDocument::undo()
{
    if (!m_editing.undo()) return;
    // The restored draft may lack the selected element. The selection is repaired before changed
    // is emitted, so that views reading selected() in answer find one that fits the draft.
    repairSelection();
    Q_EMIT changed();
}

void WelcomeCanvasEditorDocument::redo()
{
    if (!m_editing.redo()) return;
    repairSelection();
    Q_EMIT changed();
}

void WelcomeCanvasEditorDocument::repairSelection()
{
    // Leaves changed to undo() and redo(), which emit it right after this call.
    if (m_editing.repairSelection()) Q_EMIT selectionChanged();
}

bool WelcomeCanvasEditorDocument::canAdd(WelcomeElementKind kind) const
{
    // The limit comes first because it also holds for free texts, the one kind that may appear
    // more than once.
    if (layout().elements.size() >= WelcomeCanvasLayout::maximumElements) return false;
    if (kind == WelcomeElementKind::text) return true;
    return std::none_of(layout().elements.begin(), layout().elements.end(), [kind](const auto &e) { return e.kind == kind; });
}

void WelcomeCanvasEditorDocument::addElement(WelcomeElementKind kind)
{
    if (!canAdd(kind)) return;
    std::optional<WelcomeCanvasElement> element;
    if (kind == WelcomeElementKind::text) {
        element = WelcomeCanvasElement(WelcomeElementKind::text, 0.25, 0.4, 0.5, 0.08, 28, false);
        element->text = QStringLiteral("Văn bản của bạn");
    } else {
        // Other kinds start with the place and style they have in the standard layout for this
        // event. If that layout has no element of the kind, nothing is added.
        for (const auto &e : WelcomeCanvasLayout::standard(showModes(m_draft)).elements)
            if (e.kind == kind) {
                element = e;
                break;
            }
    }
    if (!element) return;
    RezarEvent next = m_draft;
    next.settings.welcomeCanvas->elements.append(*element);
    // The element must be in the draft before it is selected. Adding is one undo step, and the
    // selection is not part of it.
    commit(next);
    select(element->id);
}

// Replaces all elements, free texts included, by the standard ones, as one undo step.
void WelcomeCanvasEditorDocument::applyTemplate(bool left)
{
    QList<WelcomeCanvasElement> elements = WelcomeCanvasLayout::standard(showModes(m_draft)).elements;
    if (left)
        for (auto &e : elements) {
            // The logo keeps its standard place and width in the left template too.
            if (e.kind == WelcomeElementKind::logo) continue;
            e.x = 0.08;
            e.alignment = WelcomeTextAlignment::left;
            // Starting at 0.08, a width of 0.72 takes the title to 0.80 of the canvas.
            if (e.kind == WelcomeElementKind::title) e.width = 0.72;
        }
    RezarEvent next = m_draft;
    // Replacing just the elements keeps the canvas size and the dimming.
    next.settings.welcomeCanvas->elements = elements;
    commit(next);
    std::optional<QUuid> title;
    for (const auto &e : elements)
        if (e.kind == WelcomeElementKind::title) {
            title = e.id;
            break;
        }
    select(title);
}

QString WelcomeCanvasEditorDocument::ratio() const
{
    const auto &l = layout();
    if (l.height > l.width) return QStringLiteral("9:16");
    // The limit 1.65 lies between the two wide formats: 1200 by 800 gives 1.5 and 1440 by 810
    // about 1.78. A square canvas falls through to 3:2.
    if (l.width / l.height > 1.65) return QStringLiteral("16:9");
    return QStringLiteral("3:2");
}

void WelcomeCanvasEditorDocument::setRatio(const QString &label)
{
    RezarEvent next = m_draft;
    // Elements stay as they are, since their positions and sizes are fractions of the canvas. An
    // unknown label ends in the 3:2 branch.
    auto &l = *next.settings.welcomeCanvas;
    if (label == QStringLiteral("9:16")) {
        l.width = 900;
        l.height = 1600;
    } else if (label == QStringLiteral("16:9")) {
        l.width = 1440;
        l.height = 810;
    } else {
        l.width = 1200;
        l.height = 800;
    }
    commit(next);
}

// Zoom moves in steps of 0.25 between 0.5 and 2.0; from 1.0, two steps out reach the lower end and
// further ones stay there.
void WelcomeCanvasEditorDocument::zoomOut() { setView(m_zoom, std::max(m_zoom - 0.25, 0.5)); }
void WelcomeCanvasEditorDocument::zoomIn() { setView(m_zoom, std::min(m_zoom + 0.25, 2.0)); }
void WelcomeCanvasEditorDocument::zoomToFit() { setView(m_zoom, 1.0); }
void WelcomeCanvasEditorDocument::setSnap(bool snap) { setView(m_snap, snap); }
void WelcomeCanvasEditorDocument::setPreview(bool preview) { setView(m_preview, preview); }

// ---- gestures

void WelcomeCanvasEditorDocument::dragChanged(const QUuid &id, QPointF translation, QSizeF board)
{
    const auto element = m_editing.find(id);
    // An empty board would mean dividing by zero below.
    if (!element || board.isEmpty()) return;
    // moving() can change the selection to the dragged element, so the old one is kept to tell
    // whether to announce it.
    const std::optional<QUuid> before = selectedID();
    const auto origin = m_editing.moving(*element);
    if (!origin) return;
    if (selectedID() != before) selectionWasChanged();
    // The translation is added to the element as it was when the drag began, so it must count from
    // that start, not from the last call. On a board 600 wide, 60 points are 0.1.
    setElement(origin->moved(translation.x() / board.width(), translation.y() / board.height(), m_snap));
}

void WelcomeCanvasEditorDocument::dragEnded() { m_editing.end(Editing::Gesture::move); }

void WelcomeCanvasEditorDocument::resizeChanged(QPointF translation, QSizeF board)
{
    const auto element = selected();
    if (!element || board.isEmpty()) return;
    const auto origin = m_editing.resizing(*element);
    if (!origin) return;
    WelcomeCanvasElement next = *origin;
    // Also measured from the origin: 30 points on a board 600 wide turn a width of 0.30 into 0.35.
    // The corner at x and y is not touched before normalising.
    next.width += translation.x() / board.width();
    next.height += translation.y() / board.height();
    setElement(next.normalized());
}

void WelcomeCanvasEditorDocument::resizeEnded() { m_editing.end(Editing::Gesture::resize); }

// ---- inspectors

void WelcomeCanvasEditorDocument::setElementField(const std::function<void(WelcomeCanvasElement &)> &write)
{
    const auto element = selected();
    if (!element) return;
    WelcomeCanvasElement next = *element;
    write(next);
    if (next == *element) return;
    // During a slider drag sliderBegan() has already recorded the draft, so ten values on the way
    // still make one undo step.
    if (!m_sliderEditing) remember();
    setElement(next);
}

QString WelcomeCanvasEditorDocument::contentText(const WelcomeCanvasElement &element) const
{
    if (element.kind == WelcomeElementKind::title) return m_draft.settings.welcome;
    if (element.kind == WelcomeElementKind::subtitle) return m_draft.settings.subtitle;
    // Reads the selected element instead of the one passed in, because the inspector passes a copy
    // from when its panel was built, whose text may be old.
    const auto current = selected();
    return current ? current->text : QString();
}

void WelcomeCanvasEditorDocument::setContentText(const WelcomeCanvasElement &element, const QString &text)
{
    if (element.kind == WelcomeElementKind::title || element.kind == WelcomeElementKind::subtitle) {
        // These two texts belong to the event's settings and not to the element, so they go
        // through a commit of the whole draft.
        RezarEvent next = m_draft;
        (element.kind == WelcomeElementKind::title ? next.settings.welcome : next.settings.subtitle) = text;
        commit(next);
        return;
    }
    setElementField([&](WelcomeCanvasElement &e) { e.text = text; });
}

void WelcomeCanvasEditorDocument::setPercent(double WelcomeCanvasElement::*field, double percent)
{
    const auto element = selected();
    if (!element) return;
    WelcomeCanvasElement next = *element;
    next.*field = percent / 100;
    // Normalised before the comparison, so an entry that comes out as the present value records
    // nothing. An entry of 25 is stored as 0.25.
    next = next.normalized();
    if (next == *element) return;
    remember();
    setElement(next);
}

void WelcomeCanvasEditorDocument::alignX(double x)
{
    const auto element = selected();
    if (!element) return;
    remember();   // always, also when x already has the target value
    WelcomeCanvasElement next = *element;
    next.x = x;
    setElement(next.normalized());
    // setElement() stays silent when nothing moved, but the history has a new entry that the views
    // must show.
    Q_EMIT changed();
}

void WelcomeCanvasEditorDocument::reorder(bool front)
{
    const std::optional<QUuid> id = selectedID();
    if (!id) return;
    RezarEvent next = m_draft;
    auto &elements = next.settings.welcomeCanvas->elements;
    const auto it = std::find_if(elements.begin(), elements.end(), [&id](const auto &e) { return e.id == *id; });
    if (it == elements.end()) return;
    // Copied first, because erase() destroys the element the iterator points to.
    const WelcomeCanvasElement element = *it;
    elements.erase(it);
    // Front is the end of the list. An element already there gives an equal draft, and commit()
    // then records nothing.
    if (front) elements.append(element);
    else elements.prepend(element);
    commit(next);
}

void WelcomeCanvasEditorDocument::deleteElement(const QUuid &id)
{
    RezarEvent next = m_draft;
    next.settings.welcomeCanvas->elements.removeIf([&id](const auto &e) { return e.id == id; });
    commit(next);
    // The selection is cleared even when no element had this id.
    select(std::nullopt);
}

void WelcomeCanvasEditorDocument::setDimming(double dimming)
{
    RezarEvent next = m_draft;
    next.settings.welcomeCanvas->dimming = dimming;
    if (next == m_draft) return;
    // The comparison above has already shown a change, so the only question is whether a running
    // slider drag has recorded its snapshot.
    m_editing.commit(next, m_sliderEditing ? Editing::Snapshot::none : Editing::Snapshot::always);
    Q_EMIT changed();
}

void WelcomeCanvasEditorDocument::setAccent(const QString &accent)
{
    RezarEvent next = m_draft;
    // Stored unchecked, so a half-typed colour can stay in the draft; apply() refuses it.
    next.settings.accent = accent;
    commit(next);
}

void WelcomeCanvasEditorDocument::clearBackground()
{
    RezarEvent next = m_draft;
    next.settings.backgroundPath.reset();
    commit(next);
}

void WelcomeCanvasEditorDocument::sliderBegan()
{
    // A second begin without an end must not add another snapshot to the same drag.
    if (m_sliderEditing) return;
    remember();
    m_sliderEditing = true;
}

void WelcomeCanvasEditorDocument::sliderEnded() { m_sliderEditing = false; }

void WelcomeCanvasEditorDocument::setArtwork(bool logo, const QString &path)
{
    RezarEvent next = m_draft;
    (logo ? next.settings.logoPath : next.settings.backgroundPath) = path;
    commit(next);
}

// ---- saving

namespace {

// Accepts six hex digits in either case, with # signs or spaces around them: "#cf5839 " passes,
// "#FFF" and an empty text do not.
bool validHex(const QString &text)
{
    QString t = text;
    while (!t.isEmpty() && (t.front() == QLatin1Char('#') || t.front() == QLatin1Char(' '))) t.remove(0, 1);
    while (!t.isEmpty() && (t.back() == QLatin1Char('#') || t.back() == QLatin1Char(' '))) t.chop(1);
    t = t.toUpper();
    if (t.size() != 6) return false;
    return std::all_of(t.begin(), t.end(), [](QChar c) { return QStringLiteral("0123456789ABCDEF").contains(c); });
}

}   // namespace

bool WelcomeCanvasEditorDocument::apply(RezarStore &store)
{
    const QList<RezarEvent> &events = store.library().events;
    // The event may have left the library while its draft was being edited.
    const bool known = std::any_of(events.begin(), events.end(), [this](const auto &e) { return e.id == m_eventID; });
    // Emits changed so that the views pick up the new message, and returns false so that callers
    // can return its result directly.
    auto fail = [this](const QString &message) {
        m_saveError = message;
        Q_EMIT changed();
        return false;
    };
    if (!known) return fail(QStringLiteral("Sự kiện không còn tồn tại."));

    QStringList colours{m_draft.settings.accent};
    for (const auto &e : layout().elements) {
        colours << e.color;
        // An empty fill is valid and means the accent colour, so it is left out of the check.
        if (!e.fill.isEmpty()) colours << e.fill;
    }
    for (const QString &c : colours)
        if (!validHex(c)) return fail(QStringLiteral("Màu HEX cần đủ 6 ký tự, ví dụ CF5839."));

    // The store writes the layout and the five fields, and puts the library back when the
    // save fails.
    if (store.saveWelcomeLayout(m_eventID, m_draft.settings)) return true;
    const QString storeError = store.error().value_or(QString());
    return fail(storeError.isEmpty() ? QStringLiteral("Chưa lưu được bố cục.") : storeError);
}

void WelcomeCanvasEditorDocument::importArtwork(RezarStore &store, bool logo)
{
    // Named, and given what it needs as parameters: the copy runs on the store's worker.
    const auto run = [](QPointer<WelcomeCanvasEditorDocument> self, RezarStore *store, bool logo) -> QCoro::Task<void> {
        // The editor can be gone when the wait ends, in which case the QPointer is null. Without a
        // picture the draft stays as it is.
        const std::optional<QString> copy = co_await store->importImage();
        if (self && copy)
            self->setArtwork(logo, *copy);
    };
    // The returned task can be dropped: a QCoro task starts at once and runs on without it. The
    // lambda itself ends with this function, so a capture would dangle after the wait.
    run(this, &store, logo);
}
