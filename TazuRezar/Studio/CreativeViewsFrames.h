#pragma once
// The state and operations of the Frames page, without widgets: which template of the
// current event is selected, the bindings through which its fields are edited, switching
// templates on and off, duplicating, the classic slot operations, importing artwork with
// slot detection (and one level of undo of a re-detection), and carrying a template in
// and out as a ".tazuframe" file.
//
// Every change of a template goes through write(), which does nothing while the current
// event has no template at `index()`; the store changes the template
// (RezarStore::editTemplate) and schedules a coalesced save. Adding a template
// (RezarStore::addTemplate) saves at once.
// Failures are reported through the store's alert, successes through its notice. The view
// shows this model and refreshes from `stateChanged` and the store's `libraryChanged`.
//
// Long work (decoding a design, detection, writing the overlay PNG) runs on a worker; while
// it runs `busy()` is true and the page's actions do nothing. Its result is applied on the
// GUI thread, or dropped when the event or the template changed meanwhile.

#include "RezarCore/Binding.h"
#include "RezarCore/ModelsLibrary.h"
#include "RezarCore/ModelsPaper.h"

#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class PrinterPaperService;
class RezarStore;
struct PrinterPaperCatalog;

class FramesViewModel : public QObject {
    Q_OBJECT

public:
    // Made when the page is built; brings the event's papers in line with the printers.
    // `papers` is the printing system's paper service (none: every catalogue is empty). The
    // ".tazuframe" panels are the store's file choosers, with no restriction of file types.
    explicit FramesViewModel(RezarStore &store, PrinterPaperService *papers = nullptr, QObject *parent = nullptr);
    ~FramesViewModel() override;

    RezarStore &store() const { return m_store; }

    // ---- View-local state (never saved)
    std::optional<QUuid> selected() const { return m_selected; }
    int slotIndex() const { return m_slotIndex; }
    void setSlotIndex(int index);
    bool sample() const { return m_sample; }
    void setSample(bool on);
    double tolerance() const { return m_tolerance; }
    void setTolerance(double tolerance);
    const std::optional<FrameTemplate> &undoDetection() const { return m_undoDetection; }
    const std::optional<PhotoSlot> &dragStart() const { return m_dragStart; }
    bool showAllFrames() const { return m_showAllFrames; }
    void setShowAllFrames(bool on);
    // True while an import or a re-detection runs.
    bool busy() const { return m_busy; }

    // ---- The selected template
    // The position of the selected template in the current event (0 when none matches).
    int index() const;
    // Whether the current event has a template at `index()`; without one only the imports
    // are offered and nothing is written.
    bool hasFrame() const;
    // A copy of the template at `index()` (a default template when there is none).
    FrameTemplate frame() const;
    bool isLayered() const { return hasFrame() && frame().canvas.has_value(); }
    // The compact bar replaces heading, header bar and carousel.
    bool focused() const { return isLayered() && !m_showAllFrames; }
    // Selects a template (carousel, compact bar): slot 0, no undo, no drag.
    void select(const QUuid &id);

    // A two-way link to one field of the selected template: reading gives frame()'s value,
    // writing stores it through write() (a value equal to the stored one writes nothing).
    template<class T>
    Binding<T> bind(T FrameTemplate::*field)
    {
        return {[this, field] { return frame().*field; },
                [this, field](const T &value) {
                    if (hasFrame() && frame().*field != value)
                        write([&](FrameTemplate &t) { t.*field = value; });
                }};
    }
    // The one way a template is changed: the store applies `change` to the template at
    // `index()` and schedules a save (unless `scheduleSave` is off: the canvas
    // editor stores every change and saves when it commits one). False (and nothing done)
    // without a template.
    bool write(const std::function<void(FrameTemplate &)> &change, bool scheduleSave = true);

    // ---- Header bar and carousel
    void toggleFrame(const QUuid &id);
    void duplicate();
    // "Bật <n>/<total> khung", green when n > 0.
    QString pillText() const;
    bool pillIsGreen() const;
    // The export entry needs photo areas.
    bool canExport() const { return hasFrame() && !frame().effectiveSlots().isEmpty(); }
    // Where a printed QR code of this event leads.
    QString qrHint() const;
    // Height of the canvas editor for the page's available height.
    int editorHeight(int availableHeight) const;

    // ---- Classic inspector
    void setFrameEnabled(bool on);
    void removeOverlay();
    void addSlot();
    bool canAddSlot() const { return hasFrame() && frame().slots.size() < 12; }
    void deleteSlot();
    bool canDeleteSlot() const { return hasFrame() && frame().slots.size() >= 2; }
    void equalize();
    // The selected slot's coordinate (0 without a selected slot) and its slider's write,
    // clamped.
    Binding<double> slotValue(double PhotoSlot::*key);
    // Slider labels: the value label (nearest whole percent) and the side column (truncated).
    static QString sliderValueLabel(double value);
    static QString sliderSideLabel(double value);
    // A drag on the preview: `translation` in fractions of the preview box.
    void dragSlot(int index, double dx, double dy);
    void endDrag();

    // ---- Paper and orientation
    // The line under the paper picker: whether the selected template's paper prints with
    // the event's printers and loaded paper; `warning` when it does not (accent colour).
    struct PrinterLine {
        QString text;
        bool warning = false;
    };
    PrinterLine printerLine() const;
    // The paper picker's entries: every paper in order, titled by the primary printer's
    // catalogue (the strip by its own fixed title).
    QList<std::pair<Paper, QString>> paperEntries() const;
    // The catalogue of the current event's primary printer (empty without one).
    PrinterPaperCatalog primaryCatalog() const;
    // The free-size fields are offered only without a printer selection.
    bool showsCustomSize() const;
    // The fields' texts (100 × 150 mm when unset) in the user's locale, and their commits:
    // a number in the user's locale, limited to 30…600 mm; other text changes nothing.
    QString customWidthText() const;
    QString customHeightText() const;
    bool commitCustomWidth(const QString &text);
    bool commitCustomHeight(const QString &text);

    // ---- Conversion between classic and layered
    void convertToLayers();
    void backToClassic();

    // ---- Artwork
    // The store's image import (panel and copy into "Assets"), then importDesign(path).
    QCoro::Task<> importDesign();
    QCoro::Task<> importDesign(QString path);
    QCoro::Task<> redetect();
    void undoRedetect();
    // Whether the undo button is shown for the selected template.
    bool canUndoDetection() const;

    // ---- ".tazuframe" files
    void exportFrame();
    void importFrame();

    // The paper chosen for a design of `width` × `height` pixels, given the papers the
    // primary printer offers (card54x86, photo89x119 and postcard100x148 need it); custom
    // millimetres come with `custom`.
    struct PaperChoice {
        Paper paper;
        std::optional<double> customWidthMm, customHeightMm;
        bool isLandscape = false;
    };
    static PaperChoice choosePaper(int width, int height, const QList<Paper> &printerPapers);

Q_SIGNALS:
    // Any view-local state changed (selection, slot, sample, tolerance, undo, mode, busy).
    void stateChanged();

private:
    void resetForEvent();
    void onLibraryChanged();
    // Appends a template to the current event, saves at once and selects it.
    void addTemplate(const FrameTemplate &frame);
    void setBusy(bool busy);

    RezarStore &m_store;
    PrinterPaperService *m_papers;
    QUuid m_eventID;

    std::optional<QUuid> m_selected;
    int m_slotIndex = 0;
    bool m_sample = false;
    double m_tolerance = 35;
    std::optional<FrameTemplate> m_undoDetection;
    std::optional<PhotoSlot> m_dragStart;
    bool m_showAllFrames = false;
    bool m_busy = false;
};
