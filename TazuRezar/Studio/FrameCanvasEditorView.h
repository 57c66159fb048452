#pragma once
// The layered frame editor as the Frames page's layer card shows it: on the left the
// toolbar, the QR printing row, the hint, the stage and its legend; on the right (290 wide)
// the layer list and, while a layer is selected, its inspector. Everything it shows comes
// from its FrameCanvasEditorModel; while a drag runs the list and the inspector update
// their rows and fields in place.

#include "Studio/FrameCanvasHost.h"

#include <QWidget>

#include <memory>

class FrameCanvasEditorModel;
class FrameCanvasEditorStage;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class RezarStore;

// The layer list: a header with the count, then one row per layer, the top one first.
class FrameCanvasEditorLayerList : public QWidget {
    Q_OBJECT
public:
    explicit FrameCanvasEditorLayerList(FrameCanvasEditorModel &model, QWidget *parent = nullptr);
    void sync();
    // The rows, top layer first; each row's accessible name is its title.
    QList<QWidget *> rows() const { return m_rows; }
    // How many times the rows were made anew (not counting updates in place).
    int rebuilds() const { return m_rebuilds; }
    QLabel *countLabel() const { return m_count; }

private:
    void rebuild(const QList<QUuid> &ids);
    FrameCanvasEditorModel &m_model;
    QLabel *m_count;
    QLabel *m_empty;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QList<QWidget *> m_rows;
    QList<QUuid> m_ids;
    int m_rebuilds = 0;
};

// The inspector of the selected layer: the items of its kind, then position and size.
class FrameCanvasEditorInspector : public QWidget {
    Q_OBJECT
public:
    explicit FrameCanvasEditorInspector(FrameCanvasEditorModel &model, QWidget *parent = nullptr);
    void sync();
    // The numbers (1…30) of the items shown now.
    QList<int> shownItems() const;
    QWidget *item(int number) const;
    int rebuilds() const { return m_rebuilds; }

private:
    struct Key {
        QUuid id;
        int kind = -1;
        bool hasPicture = false;
        friend bool operator==(const Key &, const Key &) = default;
    };
    void rebuild();
    void refresh();
    FrameCanvasEditorModel &m_model;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    QList<std::function<void()>> m_refreshers;
    QHash<int, QWidget *> m_items;
    std::optional<Key> m_key;
    int m_rebuilds = 0;
};

class FrameCanvasEditorView : public QWidget {
    Q_OBJECT
public:
    // `store` gives "Chọn ảnh…" its chooser and the "Assets" folder; without it the button
    // chooses nothing.
    explicit FrameCanvasEditorView(const FrameCanvasHostInputs &inputs, QWidget *parent = nullptr,
                                   RezarStore *store = nullptr);
    ~FrameCanvasEditorView() override;

    FrameCanvasEditorModel &model() const { return *m_model; }
    const FrameCanvasHostInputs &inputs() const;
    // Whether a picture of the stage is still being decoded or scaled.
    bool drawing() const;
    FrameCanvasEditorStage *stage() const { return m_stage; }
    FrameCanvasEditorLayerList *layerList() const { return m_layers; }
    FrameCanvasEditorInspector *inspector() const { return m_inspector; }
    QAbstractButton *undoButton() const { return m_undo; }

private:
    void sync();
    std::unique_ptr<FrameCanvasEditorModel> m_model;
    FrameCanvasEditorStage *m_stage;
    FrameCanvasEditorLayerList *m_layers;
    FrameCanvasEditorInspector *m_inspector;
    QAbstractButton *m_undo;
    QLabel *m_hint;
    QWidget *m_qrButton;
    QWidget *m_legendOn;
    QWidget *m_legendOff;
    QList<std::function<void()>> m_refreshers;
};
