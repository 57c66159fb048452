#pragma once
// The editor's artboard: the draft's canvas drawn by the welcome renderer at a board size
// fitted to the free space times the zoom, with one selection box per element (moved by
// dragging, resized by the selected element's corner handle), on the UI kit's canvas page.
// Scene coordinates are board points with the origin at the canvas's top left corner.

#include "DesignSystem/StudioSelectionBox.h"

#include <QGraphicsView>
#include <QUuid>

class StudioCanvasPage;
class WelcomeCanvasEditorDocument;

class WelcomeCanvasEditorArtboard : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr qreal margin = 24;

    explicit WelcomeCanvasEditorArtboard(WelcomeCanvasEditorDocument &document, QWidget *parent = nullptr);

    // The fit of a design size into a free space: min((W − 48) / w, (H − 48) / h).
    static qreal fit(QSizeF space, QSizeF design);
    QSizeF boardSize() const;
    // Where a board point lies in the viewport (tests drive the mouse with it).
    QPoint viewportPoint(QPointF boardPoint) const;

    void sync();

protected:
    void resizeEvent(QResizeEvent *) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    StudioSelectionBox::Options boxOptions(QUuid id);

    WelcomeCanvasEditorDocument &m_doc;
    StudioCanvasPage *m_stage = nullptr;
};
