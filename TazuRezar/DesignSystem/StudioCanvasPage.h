#pragma once
// The page of a canvas editor's stage (the frame editor's printed page, the welcome editor's
// artboard): an item the size of the drawn page, its origin at the page's top left corner,
// that casts the stage's soft shadow, has the editor draw the page, outlines it when its look
// asks for it, clips its children to its edge and keeps the selection boxes of the items.
// It takes no clicks itself: a press reaches the boxes, or the stage behind.
//
// The boxes are laid out anew on every change of the editor: beginBoxes(), placeBox() for
// each item that has a box (the frontmost last), endBoxes(). A box whose item went while its
// own gesture still runs is only hidden and goes at the next layout after that gesture.

#include "DesignSystem/StudioSelectionBox.h"

#include <QColor>
#include <QGraphicsItem>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <functional>

class StudioCanvasPage : public QGraphicsItem {
public:
    struct Look {
        int shadowSpread = 12;         // the shadow's rings grow to this many points
        qreal shadowDrop = 5;          // points the shadow lies below the page
        qreal shadowOpacity = 0.12;    // black, in all
        qreal outlineOpacity = 0;      // a 1-point black outline around the edge; 0: none
        qreal handleSize = 12;         // side of a box's resize handle
        QColor selected;               // the selected box's 2-point frame and its handle's border
        QColor unselected;             // every other box's 1-point frame, dashed 4 on, 4 off
    };
    // Draws the page of `size` points, origin at its top left.
    using Painter = std::function<void(QPainter &painter, QSizeF size)>;

    StudioCanvasPage(Look look, Painter painter, QGraphicsItem *parent = nullptr);

    void setSize(QSizeF size);
    QSizeF size() const { return m_size; }

    // Distances in page points after which a box's drag starts.
    static constexpr qreal moveThreshold = 2;
    static constexpr qreal resizeThreshold = 1;

    // The options of a new box in this look, its gestures still to be given.
    StudioSelectionBox::Options boxOptions() const;
    void beginBoxes();
    // Shows the box of `id` over `rect` (page points), above the boxes placed before it; a new
    // one is made from `options` when the item has none yet.
    StudioSelectionBox *placeBox(const QUuid &id, const QRectF &rect, bool selected, bool handle,
                                 const std::function<StudioSelectionBox::Options()> &options);
    void endBoxes();
    // The boxes shown, bottom first.
    QList<StudioSelectionBox *> boxes() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;

private:
    Look m_look;
    Painter m_painter;
    QSizeF m_size;
    QHash<QUuid, StudioSelectionBox *> m_boxes;   // children of the page
    QSet<QUuid> m_placed;
    int m_z = 0;
};
