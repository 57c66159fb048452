#pragma once
// The operator's welcome canvas editor: a modal sheet over the settings page holding the
// header (undo, redo, preview), the toolbar (add, sample layouts, ratio, snapping, zoom),
// the layers list, the artboard, the inspector and the footer. The state and every rule
// live in WelcomeCanvasEditorDocument; this view only shows them and forwards the input.
// Only "Hủy" and a successful "Lưu & áp dụng" close it; Esc and the window's close button
// do not.

#include "RezarCore/Models.h"
#include "Welcome/WelcomeCanvasEditorInspector.h"

#include <QDialog>

class QLabel;
class QVBoxLayout;
class RezarStore;
class StyledButton;
class WelcomeCanvasEditorArtboard;
class WelcomeCanvasEditorDocument;

class WelcomeCanvasEditor : public QDialog {
    Q_OBJECT
public:
    WelcomeCanvasEditor(RezarStore &store, const RezarEvent &event, QWidget *parent = nullptr);
    ~WelcomeCanvasEditor() override;

    WelcomeCanvasEditorDocument &document() { return *m_doc; }
    WelcomeCanvasEditorArtboard *artboard() const { return m_artboard; }
    WelcomeCanvasEditorInspector *inspector() const { return m_inspector; }

    // "Lưu & áp dụng": saves and closes, or shows why it could not.
    void apply();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    QWidget *buildHeader();
    QWidget *buildToolbar();
    QWidget *buildLayers();
    QWidget *buildFooter();
    void sync();
    void syncLayers();

    RezarStore &m_store;
    WelcomeCanvasEditorDocument *m_doc;
    WelcomeCanvasEditorArtboard *m_artboard = nullptr;
    WelcomeCanvasEditorInspector *m_inspector = nullptr;
    QList<QWidget *> m_editingOnly;        // hidden in preview
    QList<QWidget *> m_editingTools;       // disabled in preview
    StyledButton *m_undo = nullptr;
    StyledButton *m_redo = nullptr;
    StyledButton *m_previewSwitch = nullptr;
    StyledButton *m_add = nullptr;
    StyledButton *m_ratio = nullptr;
    QLabel *m_message = nullptr;
    QVBoxLayout *m_rows = nullptr;
    bool m_closing = false;
};
