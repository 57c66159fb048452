#pragma once
// The layered frame editor without widgets: its view-local state (selection, drag origins,
// grid, toggles, undo history, hint, the working copy of a drag) and every operation the
// toolbar, the layer list, the stage's gestures, the QR row and the inspector perform. The
// history, the commit, the working copy and the selection are kept by the canvas editing
// kit (RezarCore/CanvasEditing.h), which the welcome editor shares.
//
// The design itself belongs to the host (the canvas binding). Each committed change goes
// through commit(): the undo snapshot when the operation takes one, one write of the new
// design, the selection, then one run of the host's onChange. A drag changes only `live`
// until it ends, so the host writes and saves once per gesture.
//
// The stage's gestures are plain calls here: a press on a layer's frame or on the selected
// layer's handle, moves with the translation in page points since the press (called only
// once the stage's threshold was passed), and a release; a press released without a move is
// a click. Every rule therefore runs without a view.
//
// GUI thread only. The editor keys on one template: the host makes a new one for another.

#include "Studio/FrameCanvasHost.h"

#include "RezarCore/CanvasEditing.h"
#include "RezarCore/FrameCanvas.h"

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <functional>
#include <optional>

class RezarStore;

// How the editing kit finds the layers of a design.
struct FrameCanvasEditing {
    using Document = FrameCanvas;
    using Item = FrameLayer;
    template<class Canvas>
    static auto &items(Canvas &canvas) { return canvas.layers; }
};

class FrameCanvasEditorModel : public QObject {
    Q_OBJECT
public:
    static constexpr int historyLimit = 20;
    // A photo layer snaps into an opening whose centre lies closer than this (√2 ÷ 4).
    static constexpr double snapDistance = 0.3535533905932738;

    // `store` gives the image chooser and the storage root for "Chọn ảnh…"; without one
    // the button chooses nothing.
    explicit FrameCanvasEditorModel(FrameCanvasHostInputs inputs, RezarStore *store = nullptr,
                                    QObject *parent = nullptr);
    ~FrameCanvasEditorModel() override;

    const FrameCanvasHostInputs &inputs() const { return m_inputs; }

    // ---- State
    // The design as the host holds it, and as shown (the drag's working copy while one runs).
    FrameCanvas bound() const { return m_editing.bound(); }
    FrameCanvas shown() const { return m_editing.shown(); }
    const std::optional<FrameCanvas> &live() const { return m_editing.live(); }
    std::optional<QUuid> selectedID() const { return m_editing.selectedID(); }
    // The selected layer of the shown design; none when nothing or a vanished layer is selected.
    std::optional<FrameLayer> selected() const { return m_editing.selected(); }
    void select(std::optional<QUuid> id);
    const std::optional<FrameLayer> &dragOrigin() const { return m_editing.origin(Editing::Gesture::move); }
    const std::optional<FrameLayer> &resizeOrigin() const { return m_editing.origin(Editing::Gesture::resize); }
    double snap() const { return m_snap; }
    bool gridOn() const { return m_snap > 0; }
    void setGrid(bool on);
    bool showSafeArea() const { return m_showSafeArea; }
    void setShowSafeArea(bool on);
    bool keepAspect() const { return m_keepAspect; }
    void setKeepAspect(bool on);
    bool snapToOpenings() const { return m_snapToOpenings; }
    void setSnapToOpenings(bool on);
    const std::optional<QString> &hint() const { return m_hint; }
    const QList<FrameCanvas> &history() const { return m_editing.undoStack(); }
    bool canUndo() const { return !history().isEmpty(); }

    // ---- Toolbar and history
    void remember();
    void undo();
    void add(FrameLayerKind kind);
    void snapAllPhotos();

    // ---- Layer list
    void duplicate(const FrameLayer &layer);
    void remove(const FrameLayer &layer);
    void toggle(const FrameLayer &layer, bool FrameLayer::*field);
    // Moves the layer at `index` of the shown design one step up (drawn later) or down.
    void moveUp(qsizetype index);
    void moveDown(qsizetype index);
    // A row's title, numbered among the visible photo layers of `canvas`.
    static QString label(const FrameCanvas &canvas, const FrameLayer &layer);

    // ---- QR printing
    void setQRPrinting(bool on);
    // Selects the first printed QR layer (nothing when there is none); no undo, no onChange.
    void selectPrintedQR();
    // Width of a new code as a fraction of the print: 20 mm at 300 dpi, within 0.05…0.8.
    double newQRWidth() const;

    // ---- Stage
    // The page inside a stage of `space`: 20 points of margin, at least 80 × 80, at the
    // paper's proportions; centred.
    QRectF pageRect(QSizeF space) const;
    // The safe-area insets as fractions of the page width and height.
    QPointF safeAreaInsets() const;
    enum class Grip { frame, handle };
    void press(const QUuid &id, Grip grip);
    void moveBy(QPointF translation, QSizeF page);
    void release();
    void clickEmpty();
    // Puts the layer into the working copy (nothing when its id is not shown).
    void update(const FrameLayer &layer);
    // Snaps the layer into the nearest opening of the artwork, leaving the result in `live`.
    void fitNearestOpening(const FrameLayer &layer);

    // ---- Inspector
    // A two-way link to one field of the layer: reads the shown design (falling back to
    // `layer`), writes the bound one and then runs onChange; a vanished layer writes nothing.
    template<class T>
    Binding<T> binding(const FrameLayer &layer, T FrameLayer::*field)
    {
        return {[this, layer, field] { return lookup(layer).*field; },
                [this, id = layer.id, field](const T &v) {
                    writeLayer(id, [&](FrameLayer &l) { l.*field = v; }, false);
                }};
    }
    // A slider let go: onChange once more.
    void sliderReleased();
    // Percent readings of the layer as shown; typed values committed (Return or leaving the
    // field): written normalised, then onChange once. False when the value was refused
    // (not finite, a size not above 0, a vanished layer); nothing is written then.
    double percent(const FrameLayer &layer, double FrameLayer::*field) const;
    bool commitPercent(const FrameLayer &layer, double FrameLayer::*field, double value);
    double sizePercent(const FrameLayer &layer, bool width) const;
    bool commitSizePercent(const FrameLayer &layer, bool width, double value);
    void squareOnPaper(const FrameLayer &layer);
    // "Chọn ảnh…": the chooser, one undo step, then the copy into "Assets" (named after the
    // chosen file) and the reading of its size on the store's file worker; the layer gets
    // the copy's path (the chosen path when the copy fails: a file that is not a regular
    // one is refused at once) and the picture's proportions, then onChange. `pickFinished`
    // follows, also when the store went meanwhile (then nothing is written).
    void pickImage(const FrameLayer &layer);
    bool picking() const { return m_picking; }
    void refitImage(const FrameLayer &layer);
    void fitIntoNearestOpening(const FrameLayer &layer);
    std::optional<QString> millimetres(const FrameLayer &layer) const;
    std::optional<double> qrSizeMillimetres(const FrameLayer &layer) const;

    // The sample code every QR layer shows on the stage (made once; null when it cannot be).
    static const QImage &sampleQR();

Q_SIGNALS:
    // Anything shown changed (design, working copy, selection, toggles, hint, history).
    void changed();
    void pickFinished();

private:
    using Editing = CanvasEditing<FrameCanvasEditing>;

    FrameLayer lookup(const FrameLayer &layer) const;
    // The one commit: snapshot (when asked), one write, the selection, one onChange.
    void commit(const FrameCanvas &next, bool snapshot, std::optional<std::optional<QUuid>> selection = {});
    // Writes one field change of the bound layer `id` (nothing when it is gone).
    bool writeLayer(const QUuid &id, const std::function<void(FrameLayer &)> &change, bool normalise);
    void runOnChange();
    void moveInStack(qsizetype from, qsizetype to);
    QCoro::Task<void> copyPicked(QUuid id, QString picked);
    void finishPick(QUuid id, QString path, std::optional<QSize> size);

    FrameCanvasHostInputs m_inputs;
    RezarStore *m_store = nullptr;
    // The design is stored through the host's binding; at most 20 snapshots, no redo.
    Editing m_editing;
    double m_snap = 0.01;
    bool m_showSafeArea = true;
    bool m_keepAspect = true;
    bool m_snapToOpenings = true;
    std::optional<QString> m_hint;

    struct Gesture {
        QUuid id;
        Grip grip;
        FrameLayer layer;   // as shown at the press
        bool moved = false;
    };
    std::optional<Gesture> m_gesture;
    bool m_picking = false;
};
