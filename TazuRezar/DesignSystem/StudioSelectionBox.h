#pragma once
// The selection box of a canvas editor's element: a frame over the element's rectangle
// (its whole area takes the mouse) drawn in the selected or the unselected look, with a
// square resize handle inside its bottom-right corner. The handle is a child item, so it
// takes a press before its own frame and before any frame beneath it.
//
// A press starts a gesture of the frame or the handle. Moves report the translation from
// the press in scene units once it has reached the grip's threshold; the release then ends
// the gesture, or it is a click when the threshold was never reached. Thresholds are in
// scene units too (the editor's page or board points).

#include <QGraphicsItem>
#include <QPen>

#include <functional>

class StudioSelectionBox : public QGraphicsItem {
public:
    enum class Grip { frame, handle };
    struct Options {
        qreal moveThreshold = 2;     // a frame drag starts after this distance
        qreal handleThreshold = 1;   // a handle drag starts after this distance
        qreal handleSize = 12;       // side of the square handle
        QPen selectedPen;            // frame of the selected element; the handle's border colour
        QPen unselectedPen;          // frame of any other element
        std::function<void(Grip)> onPress;
        std::function<void(Grip, QPointF translation)> onMove;
        std::function<void(Grip)> onRelease;   // after a drag
        std::function<void(Grip)> onClick;     // released before the threshold
    };

    explicit StudioSelectionBox(Options options, QGraphicsItem *parent = nullptr);

    // The frame's rectangle in the parent's coordinates, its look, and whether the handle shows.
    void setRect(const QRectF &rect, bool selected, bool handle);
    QRectF rect() const { return QRectF(pos(), m_size); }
    bool isSelectedLook() const { return m_selected; }
    QGraphicsItem *handle() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    class Handle;
    friend class Handle;
    // The shared gesture of the frame and the handle.
    void pressed(Grip grip, QPointF scenePos);
    void moved(QPointF scenePos);
    void released();

    Options m_options;
    QSizeF m_size;
    bool m_selected = false;
    Handle *m_handle = nullptr;
    Grip m_grip = Grip::frame;
    QPointF m_press;
    bool m_active = false;
    bool m_dragging = false;
};
