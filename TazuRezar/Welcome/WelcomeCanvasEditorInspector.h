#pragma once
// The editor's property panel: the selected element's inspector, or the background
// inspector when nothing is selected. Every control writes into the draft at once through
// the document, which records undo steps by its rule; the controls are the UI kit's bound
// editors over the document's bindings.

#include "DesignSystem/StudioDesignInputs.h"

#include "RezarCore/Binding.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class RezarStore;
class WelcomeCanvasEditorDocument;

class WelcomeCanvasEditorInspector : public QWidget {
    Q_OBJECT
public:
    // Picks a colour, starting from `initial`; none when cancelled. The program uses the
    // system colour dialog; tests script it.
    using ColorChooser = std::function<std::optional<QColor>(const QColor &initial, QWidget *parent)>;

    WelcomeCanvasEditorInspector(WelcomeCanvasEditorDocument &document, RezarStore *store, QWidget *parent = nullptr);

    void setColorChooser(ColorChooser chooser) { m_chooser = std::move(chooser); }
    // The six upper-case hex digits of a picked colour ("%02X%02X%02X", channels rounded).
    static QString hexOfPicked(const QColor &color);

private:
    struct Shape;
    void rebuildIfNeeded();
    void rebuild();
    void buildElement(QVBoxLayout *layout);
    void buildBackground(QVBoxLayout *layout);
    QWidget *colorField(const QString &label, Binding<QString> binding);

    WelcomeCanvasEditorDocument &m_doc;
    RezarStore *m_store;
    ColorChooser m_chooser;
    // The controls are the UI kit's bound editors: each shows the draft again on every change.
    StudioRefresh m_refresh;
    QWidget *m_content = nullptr;
    QString m_shape;
};
