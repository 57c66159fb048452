/*
 * Edits the templates of the store's current event on behalf of the Frames page. The selection is
 * kept as an id and turned into a position each time it is needed, so it survives reordering and
 * falls back to the first template when the id is gone. Edits to the selected template pass
 * through write(), which hands a small lambda to the store. View-only state (slot, sample,
 * tolerance, undo, drag start) stays here, and changes to it are announced with stateChanged. When
 * the library changes, the event id is compared with the remembered one, and the per-event state
 * is dropped only if another event is open.
 */
#include "Studio/CreativeViewsFrames.h"

#include "Printing/PrinterPaperService.h"
#include "Store/RezarStore.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Gives null for an empty library or an index outside the list. The pointer leads into the store's
// own list, so callers look it up afresh instead of keeping it across a change.
const RezarEvent *currentEventOf(const RezarStore &store)
{
    const Library &library = store.library();
    if (library.events.isEmpty())
        return nullptr;
    const int i = store.eventIndex();
    return i >= 0 && i < library.events.size() ? &library.events[i] : nullptr;
}

} // namespace

// The signal is connected last, so a libraryChanged sent while the papers are being normalized
// does not reach this half-built model.
FramesViewModel::FramesViewModel(RezarStore &store, PrinterPaperService *papers, QObject *parent)
    : QObject(parent), m_store(store), m_papers(papers)
{
    if (const RezarEvent *event = currentEventOf(m_store))
        m_eventID = event->id;
    // Each time the page is built, the event's paper choices are brought in line with what
    // the printers offer (the store saves and tells when they changed; templates stay).
    if (currentEventOf(m_store))
        m_store.normalizePrinterPapers();
    connect(&m_store, &RezarStore::libraryChanged, this, &FramesViewModel::onLibraryChanged);
}

FramesViewModel::~FramesViewModel() = default;

// Runs on every library change, including this model's own edits; comparing ids is what keeps the
// selection, slot and undo through them. Having no event counts as the null id, so closing the
// last event also resets.
void FramesViewModel::onLibraryChanged()
{
    const RezarEvent *event = currentEventOf(m_store);
    const QUuid id = event ? event->id : QUuid();
    if (id == m_eventID)
        return;
    m_eventID = id;
    resetForEvent();
}

void FramesViewModel::resetForEvent()
{
    // Another event was opened: its first template is shown. sample, tolerance and
    // showAllFrames stay.
    m_selected.reset();
    m_slotIndex = 0;
    m_undoDetection.reset();
    m_dragStart.reset();
    Q_EMIT stateChanged();
}

// The index is not checked against the slot count here; slotValue() and deleteSlot() check it when
// they use it. The early return keeps a control that writes back its own value from causing
// another refresh.
void FramesViewModel::setSlotIndex(int index)
{
    if (m_slotIndex == index)
        return;
    m_slotIndex = index;
    Q_EMIT stateChanged();
}

void FramesViewModel::setSample(bool on)
{
    if (m_sample == on)
        return;
    m_sample = on;
    Q_EMIT stateChanged();
}

void FramesViewModel::setTolerance(double tolerance)
{
    // NaN and infinity become the default 35: std::clamp would let NaN through, and as NaN never
    // equals itself, the comparison below would then announce a change each time. Finite input is
    // limited, so 90 gives 70.
    tolerance = std::isfinite(tolerance) ? std::clamp(tolerance, 5.0, 70.0) : 35.0;
    if (m_tolerance == tolerance)
        return;
    m_tolerance = tolerance;
    Q_EMIT stateChanged();
}

void FramesViewModel::setShowAllFrames(bool on)
{
    if (m_showAllFrames == on)
        return;
    m_showAllFrames = on;
    Q_EMIT stateChanged();
}

void FramesViewModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT stateChanged();
}

// An id that matches nothing gives 0 and is not cleared. In an event without templates 0 is no
// valid position either, so callers ask hasFrame() before using it.
int FramesViewModel::index() const
{
    const RezarEvent *event = currentEventOf(m_store);
    if (!event || !m_selected)
        return 0;
    for (qsizetype i = 0; i < event->templates.size(); ++i) {
        if (event->templates[i].id == *m_selected)
            return int(i);
    }
    return 0;
}

bool FramesViewModel::hasFrame() const
{
    const RezarEvent *event = currentEventOf(m_store);
    return event && index() < event->templates.size();
}

FrameTemplate FramesViewModel::frame() const
{
    if (!hasFrame())
        return FrameTemplate();
    return currentEventOf(m_store)->templates[index()];
}

// The id is not checked; an unknown one shows the first template through index(). The undo copy
// and drag start belong to the template being left, hence both go.
void FramesViewModel::select(const QUuid &id)
{
    m_selected = id;
    m_slotIndex = 0;
    m_undoDetection.reset();
    m_dragStart.reset();
    Q_EMIT stateChanged();
}

bool FramesViewModel::write(const std::function<void(FrameTemplate &)> &change, bool scheduleSave)
{
    if (!hasFrame())
        return false;
    return m_store.editTemplate(index(), change,
                                scheduleSave ? RezarStore::TemplateSave::coalesced : RezarStore::TemplateSave::byCaller);
}

void FramesViewModel::addTemplate(const FrameTemplate &frame)
{
    if (!currentEventOf(m_store))
        return;
    // The selection is by id, so it needs no knowledge of where the store puts the new template.
    // Slot, undo and drag are left alone; importDesign() resets them itself afterwards.
    m_store.addTemplate(frame);
    m_selected = frame.id;
    Q_EMIT stateChanged();
}

// ---- Header bar and carousel

void FramesViewModel::toggleFrame(const QUuid &id)
{
    const RezarEvent *event = currentEventOf(m_store);
    if (!event)
        return;
    qsizetype position = -1;
    for (qsizetype i = 0; i < event->templates.size(); ++i) {
        if (event->templates[i].id == id) {
            position = i;
            break;
        }
    }
    if (position < 0 || m_busy)
        return;
    // Only switching off is guarded. Another template counts only if it is enabled and has photo
    // slots: with A (2 slots) and B (no slots) both on, A cannot be switched off, but B can,
    // because A remains. Switching on needs no slots.
    if (event->templates[position].enabled) {
        const bool another = std::any_of(event->templates.cbegin(), event->templates.cend(), [&](const FrameTemplate &t) {
            return t.id != id && t.enabled && !t.effectiveSlots().isEmpty();
        });
        if (!another) {
            m_store.setError(QStringLiteral("Sự kiện cần tối thiểu 1 khung ảnh hoạt động."));
            return;
        }
    }
    // Goes to the store with the position found above, because the toggled template need not be
    // the selected one, which is all write() can reach.
    m_store.editTemplate(position, [](FrameTemplate &t) { t.enabled = !t.enabled; });
}

// toggleFrame() flips the state, so it is called only when the wanted state differs; otherwise
// setting the present value again would reverse it.
void FramesViewModel::setFrameEnabled(bool on)
{
    if (hasFrame() && frame().enabled != on)
        toggleFrame(frame().id);
}

void FramesViewModel::duplicate()
{
    if (!hasFrame() || m_busy)
        return;
    FrameTemplate copy = frame();
    // A new id is essential: index() stops at the first match, so a copy with the old id could
    // never be selected or edited apart from its source.
    copy.id = QUuid::createUuid();
    copy.name += QStringLiteral(" • bản sao");
    // The copy shares the artwork files of its source; slotIndex, undo and drag stay.
    addTemplate(copy);
}

QString FramesViewModel::pillText() const
{
    const RezarEvent *event = currentEventOf(m_store);
    const qsizetype total = event ? event->templates.size() : 0;
    const qsizetype enabled = event ? m_store.enabledFrames().size() : 0;
    return QStringLiteral("Bật %1/%2 khung").arg(enabled).arg(total);
}

bool FramesViewModel::pillIsGreen() const
{
    return currentEventOf(m_store) && !m_store.enabledFrames().isEmpty();
}

// Web upload takes precedence: with it on there is no hint, whatever the Wi-Fi setting. With only
// local sharing on, the text says the code works at the booth; with both off, it asks for one of
// them.
QString FramesViewModel::qrHint() const
{
    const RezarEvent *event = currentEventOf(m_store);
    if (!event || event->settings.cloudEnabled)
        return {};
    if (event->settings.localSharingEnabled)
        return QStringLiteral("QR dùng Wi-Fi tại booth. Muốn khách quét sau khi về nhà, bật tải ảnh lên web.");
    return QStringLiteral(
        "Bật nhận ảnh qua Wi-Fi hoặc tải ảnh lên web trong Chia sẻ & sao lưu để QR có trang tải ảnh.");
}

int FramesViewModel::editorHeight(int availableHeight) const
{
    // A height of 1000 gives 670 in the compact view; with all frames shown it would give 300, so
    // the floor of 420 applies.
    return std::max(availableHeight - (m_showAllFrames ? 700 : 330), 420);
}

// ---- Classic inspector

void FramesViewModel::removeOverlay()
{
    // Only the path is cleared. The file may be shared with a duplicate, and sourceImagePath
    // stays, so redetect() can still work from the design.
    write([](FrameTemplate &t) { t.overlayPath.reset(); });
}

void FramesViewModel::addSlot()
{
    if (!canAddSlot())
        return;
    // Positions and sizes are fractions of the frame, not pixels. The slot goes to the end of the
    // list, which is why the last index is selected next.
    write([](FrameTemplate &t) { t.slots.append(PhotoSlot(0.1, 0.1, 0.8, 0.22)); });
    setSlotIndex(int(frame().slots.size()) - 1);
}

// At least two slots are required, so one always remains and index 0 is valid afterwards.
void FramesViewModel::deleteSlot()
{
    if (!canDeleteSlot() || m_slotIndex < 0 || m_slotIndex >= frame().slots.size())
        return;
    const int slot = m_slotIndex;
    write([slot](FrameTemplate &t) { t.slots.removeAt(slot); });
    setSlotIndex(0);
}

void FramesViewModel::equalize()
{
    write([](FrameTemplate &t) {
        const qsizetype n = t.slots.size();
        if (n == 0)
            return;
        // Stacks the n slots in one column with gaps of 0.02, always ending at 0.85 of the height.
        // For n = 3, h = (0.82 - 0.04) / 3 = 0.26 and the tops lie at 0.03, 0.31 and 0.59. At the
        // limit of 12 slots, h is still 0.05.
        const double h = (0.82 - 0.02 * double(n - 1)) / double(n);
        QList<PhotoSlot> slots;
        for (qsizetype i = 0; i < n; ++i)
            slots.append(PhotoSlot(0.06, 0.03 + double(i) * (h + 0.02), 0.88, h));
        t.slots = slots;
    });
}

// Both functions read m_slotIndex when called, so one binding follows the selected slot. They hold
// `this` and must not outlive the model. The whole slot is clamped after the write, so the value
// read back can differ from the one written.
Binding<double> FramesViewModel::slotValue(double PhotoSlot::*key)
{
    return {[this, key] {
                const FrameTemplate t = frame();
                return m_slotIndex >= 0 && m_slotIndex < t.slots.size() ? t.slots[m_slotIndex].*key : 0.0;
            },
            [this, key](const double &value) {
                const int slot = m_slotIndex;
                if (!hasFrame() || slot < 0 || slot >= frame().slots.size())
                    return;
                write([&](FrameTemplate &t) {
                    t.slots[slot].*key = value;
                    t.slots[slot].clamp();
                });
            }};
}

QString FramesViewModel::sliderValueLabel(double value)
{
    return QString::number(std::lround(value * 100)) + QLatin1Char('%');
}

// Cuts off where sliderValueLabel() rounds: 0.256 shows as 25% here and 26% there.
QString FramesViewModel::sliderSideLabel(double value)
{
    return QString::number(qint64(std::trunc(value * 100))) + QLatin1Char('%');
}

// dx and dy are the total movement since the drag began, not steps. Each call places the slot from
// the remembered start: from x = 0.1, calls with 0.05 and then 0.08 end at 0.18, not 0.23.
// Clamping therefore does not add up, and a pointer that returns from beyond the edge brings the
// slot back with it.
void FramesViewModel::dragSlot(int index, double dx, double dy)
{
    if (!hasFrame() || index < 0 || index >= frame().slots.size())
        return;
    if (m_slotIndex != index) {
        m_slotIndex = index;
        Q_EMIT stateChanged();
    }
    if (!m_dragStart)
        m_dragStart = frame().slots[index];
    const PhotoSlot start = *m_dragStart;
    write([&](FrameTemplate &t) {
        PhotoSlot &slot = t.slots[index];
        slot.x = start.x + dx;
        slot.y = start.y + dy;
        slot.clamp();
    });
}

// Has to be called between two drags. The start is stored without its slot index, so the next drag
// would otherwise begin from the previous slot's position.
void FramesViewModel::endDrag()
{
    m_dragStart.reset();
}

// ---- Paper and orientation

FramesViewModel::PrinterLine FramesViewModel::printerLine() const
{
    if (!hasFrame())
        return {};
    if (!m_store.hasPrinterSelection())
        return {QStringLiteral("Có thể chọn mọi khổ để chụp và lưu ảnh. Chọn máy in trong phần Máy in khi cần in."),
                false};
    const FrameTemplate t = frame();
    const EventSettings &settings = m_store.currentEvent().settings;
    const StoreServices &services = m_store.services();
    // Each service callback may be unset; a missing check counts as passed, and a missing printer
    // lookup gives an empty name. An unsupported paper is reported ahead of wrongly loaded paper.
    // The warning colour comes from canPrintFrame(), separately from the text chosen here.
    const QString printer = services.printerForPaper ? services.printerForPaper(t.paper, settings) : QString();
    const bool supported =
        !services.printerSupports || services.printerSupports(printer, t.paper, settings.pairStrips, settings.pairSheet);
    const QString primary = services.primaryPrinter ? services.primaryPrinter(settings) : QString();
    const bool loaded = !services.loadedPaperAllows || services.loadedPaperAllows(t.paper, settings, printer == primary);
    QString text;
    if (!supported)
        text = QStringLiteral("Vẫn chụp và lưu ảnh được. Máy in hiện tại không hỗ trợ khổ này; chọn máy phù hợp khi "
                              "cần in.");
    else if (!loaded)
        text = QStringLiteral("Vẫn chụp và lưu ảnh được. Để in khung này, cần đổi giấy đang nạp cho đúng khổ.");
    else
        text = QStringLiteral("Khổ này khớp máy in và giấy đang nạp; khách có thể chọn trên Kiosk.");
    return {text, !m_store.canPrintFrame(t)};
}

PrinterPaperCatalog FramesViewModel::primaryCatalog() const
{
    const RezarEvent *event = currentEventOf(m_store);
    if (!m_papers || !event)
        return {};
    return m_papers->catalog(m_papers->primaryPrinter(event->settings));
}

QList<std::pair<Paper, QString>> FramesViewModel::paperEntries() const
{
    const PrinterPaperCatalog catalog = primaryCatalog();
    QList<std::pair<Paper, QString>> entries;
    for (const Paper paper : Paper::allCases())
        entries.append({paper, paper == Paper::strip ? QStringLiteral("Dải 2 × 6 inch · ghép trên tờ giấy riêng")
                                                     : catalog.title(paper)});
    return entries;
}

bool FramesViewModel::showsCustomSize() const
{
    return hasFrame() && frame().paper == Paper::custom && !m_store.hasPrinterSelection();
}

QString FramesViewModel::customWidthText() const
{
    // The 100 is only displayed; the template's width stays unset until a commit.
    return QLocale().toString(frame().customWidthMm.value_or(100));
}

QString FramesViewModel::customHeightText() const
{
    return QLocale().toString(frame().customHeightMm.value_or(150));
}

namespace {

// Values are limited rather than refused: "20" gives 30 and "700" gives 600. The finite check is
// needed because clamping would turn infinity into 600 and pass NaN on. An empty result makes the
// commit functions return false without writing.
std::optional<double> millimetres(const QString &text)
{
    bool ok = false;
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return std::clamp(v, 30.0, 600.0);
}

} // namespace

bool FramesViewModel::commitCustomWidth(const QString &text)
{
    const std::optional<double> mm = millimetres(text);
    return mm && write([&](FrameTemplate &t) { t.customWidthMm = mm; });
}

bool FramesViewModel::commitCustomHeight(const QString &text)
{
    const std::optional<double> mm = millimetres(text);
    return mm && write([&](FrameTemplate &t) { t.customHeightMm = mm; });
}

// ---- Conversion between classic and layered

void FramesViewModel::convertToLayers()
{
    // Builds the canvas from the classic fields, replacing any canvas already there. The overlay
    // is appended last as an image layer covering the full frame (0, 0, 1, 1), and in that case
    // the caption is passed as empty text. The classic fields themselves are not altered.
    write([](FrameTemplate &t) {
        const bool hasOverlay = t.overlayPath && !t.overlayPath->isEmpty();
        FrameCanvas canvas = FrameCanvas::from(t.slots, t.background, hasOverlay ? QString() : t.caption, t.ink);
        if (hasOverlay) {
            FrameLayer overlay(FrameLayerKind::image, 0, 0, 1, 1);
            overlay.imagePath = *t.overlayPath;
            canvas.layers.append(overlay);
        }
        t.canvas = canvas;
    });
    Q_EMIT stateChanged();
}

// Dropping the canvas discards the edits made in it; the classic slots, overlay and caption show
// again as they were stored.
void FramesViewModel::backToClassic()
{
    write([](FrameTemplate &t) { t.canvas.reset(); });
    Q_EMIT stateChanged();
}
