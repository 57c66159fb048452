#pragma once
// The state and every operation of the welcome canvas editor, without widgets: a draft copy
// of one event, the selection, an undo history of whole drafts (at most 80), the move and
// resize gestures, the inspectors' writes, and saving into the store. Nothing reaches the
// library before apply().
//
// Recording rule: an operation that changes the draft records one snapshot of the draft
// before its change (remember()); one that changes nothing records nothing. A move, a
// resize and a slider drag are one snapshot each, taken when they begin. Zoom, snapping,
// preview and the selection are never recorded.
//
// The history, the commit and the selection are kept by the canvas editing kit
// (RezarCore/CanvasEditing.h), which the frame editor shares; here it stores into the draft,
// and a gesture writes each of its changes into the draft (no live copy).

#include "RezarCore/Binding.h"
#include "RezarCore/CanvasEditing.h"
#include "RezarCore/Models.h"

#include <QObject>

#include <functional>
#include <optional>

class RezarStore;

// How the editing kit finds the elements of a draft event (whose layout is always present).
struct WelcomeCanvasEditing {
    using Document = RezarEvent;
    using Item = WelcomeCanvasElement;
    template<class Event>
    static auto &items(Event &event) { return event.settings.welcomeCanvas->elements; }
};

class WelcomeCanvasEditorDocument : public QObject {
    Q_OBJECT
public:
    static constexpr int historyLimit = 80;

    explicit WelcomeCanvasEditorDocument(const RezarEvent &event, QObject *parent = nullptr);

    // ---- state
    QUuid eventID() const { return m_eventID; }
    const RezarEvent &draft() const { return m_draft; }
    const WelcomeCanvasLayout &layout() const { return *m_draft.settings.welcomeCanvas; }
    std::optional<QUuid> selectedID() const { return m_editing.selectedID(); }
    std::optional<WelcomeCanvasElement> selected() const { return m_editing.selected(); }
    int undoCount() const { return int(m_editing.undoStack().size()); }
    int redoCount() const { return int(m_editing.redoStack().size()); }
    double zoom() const { return m_zoom; }
    bool snap() const { return m_snap; }
    bool preview() const { return m_preview; }
    QString saveError() const { return m_saveError; }
    bool sliderEditing() const { return m_sliderEditing; }
    bool moving() const { return m_editing.origin(Editing::Gesture::move).has_value(); }
    bool resizing() const { return m_editing.origin(Editing::Gesture::resize).has_value(); }

    // ---- document and history
    void select(std::optional<QUuid> id);
    void remember();
    void setElement(const WelcomeCanvasElement &element);
    void undo();
    void redo();
    void repairSelection();
    // Whether the add menu offers `kind` (a kind not on the canvas yet; free texts until the limit).
    bool canAdd(WelcomeElementKind kind) const;
    void addElement(WelcomeElementKind kind);
    void applyTemplate(bool left);
    QString ratio() const;
    void setRatio(const QString &label);

    // ---- toolbar
    void zoomOut();
    void zoomIn();
    void zoomToFit();
    void setSnap(bool snap);
    void setPreview(bool preview);

    // ---- gestures, translations in canvas points of a board of `board` size
    void dragChanged(const QUuid &id, QPointF translation, QSizeF board);
    void dragEnded();
    void resizeChanged(QPointF translation, QSizeF board);
    void resizeEnded();

    // ---- inspectors
    // Writes one field of the selected element (nothing when unchanged or nothing selected).
    void setElementField(const std::function<void(WelcomeCanvasElement &)> &write);
    // A two-way link to one field of the selected element: reads it (the value it had when the
    // link was made once the selection is gone) and writes through setElementField.
    template<class T>
    Binding<T> elementBinding(T WelcomeCanvasElement::*field)
    {
        const std::optional<WelcomeCanvasElement> made = selected();
        return {[this, field, fallback = made ? (*made).*field : T()] {
                    const std::optional<WelcomeCanvasElement> element = selected();
                    return element ? (*element).*field : fallback;
                },
                [this, field](const T &v) { setElementField([&](WelcomeCanvasElement &e) { e.*field = v; }); }};
    }
    // The content text of an element: the event's welcome (title), subtitle (subtitle), else its own text.
    QString contentText(const WelcomeCanvasElement &element) const;
    void setContentText(const WelcomeCanvasElement &element, const QString &text);
    // A percent field: the fraction v / 100, normalised.
    void setPercent(double WelcomeCanvasElement::*field, double percent);
    void alignX(double x);
    void reorder(bool front);
    void deleteElement(const QUuid &id);
    void setDimming(double dimming);
    void setAccent(const QString &accent);
    void clearBackground();
    void sliderBegan();
    void sliderEnded();
    // Sets the logo or background path (one snapshot when it changed).
    void setArtwork(bool logo, const QString &path);

    // ---- saving
    // Validates, writes the six welcome fields into the library's event and saves. True when
    // saved (the editor closes); otherwise saveError says why and the library is as before.
    bool apply(RezarStore &store);
    // Asks the store for a picture and sets it as logo or background.
    void importArtwork(RezarStore &store, bool logo);

Q_SIGNALS:
    void changed();           // draft, selection, history or tool state
    void selectionChanged();

private:
    using Editing = CanvasEditing<WelcomeCanvasEditing>;

    // Stores `next` as the draft with one snapshot before it, when it differs.
    void commit(const RezarEvent &next);
    // Tells the views of a selection the editing kit changed.
    void selectionWasChanged();
    // Sets a tool's state (zoom, snapping, preview), which is shown and never recorded.
    template<class T>
    void setView(T &field, const T &value)
    {
        field = value;
        Q_EMIT changed();
    }
    static bool showModes(const RezarEvent &event);

    QUuid m_eventID;
    RezarEvent m_draft;
    // Stores into m_draft; at most 80 snapshots across undo and redo.
    Editing m_editing;
    double m_zoom = 1.0;
    bool m_snap = true;
    bool m_preview = false;
    QString m_saveError;
    bool m_sliderEditing = false;
};
