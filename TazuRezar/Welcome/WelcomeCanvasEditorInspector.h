#pragma once
// The editor's property panel: the selected element's inspector, or the background
// inspector when nothing is selected. Every control writes into the draft at once through
// the document, which records undo steps by its rule.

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
    void refresh();
    void buildElement(QVBoxLayout *layout);
    void buildBackground(QVBoxLayout *layout);
    QWidget *colorField(const QString &label, std::function<QString()> get, std::function<void(const QString &)> set);

    WelcomeCanvasEditorDocument &m_doc;
    RezarStore *m_store;
    ColorChooser m_chooser;
    QWidget *m_content = nullptr;
    QString m_shape;
    QList<std::function<void()>> m_refreshers;   // update a control from the draft, emitting nothing
};
