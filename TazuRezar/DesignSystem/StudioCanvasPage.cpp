/*
 * Paints a canvas page with its shadow and outline, and keeps one selection box per item id in
 * m_boxes. During a layout pass m_placed collects the ids that were placed and m_z counts up, so
 * the order of the placeBox() calls becomes the stacking order. endBoxes() then removes the boxes
 * whose ids were not placed, which is why a pass must start with beginBoxes().
 */
#include "DesignSystem/StudioCanvasPage.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QGraphicsScene>
#include <QPainter>

#include <algorithm>

StudioCanvasPage::StudioCanvasPage(Look look, Painter painter, QGraphicsItem *parent)
    : QGraphicsItem(parent), m_look(std::move(look)), m_painter(std::move(painter))
{
    // The clip follows shape(), the bare page, and applies to children alone, so boxes are cut at
    // the edge while the shadow painted by the page itself is not.
    setFlag(ItemClipsChildrenToShape);
    setAcceptedMouseButtons(Qt::NoButton);
}

void StudioCanvasPage::setSize(QSizeF size)
{
    if (size != m_size) {
        // boundingRect() depends on m_size, so the scene must be told before the size changes, or
        // its index keeps the old rectangle.
        prepareGeometryChange();
        m_size = size;
    }
    // Runs for an unchanged size too, so a call also repaints changed content.
    update();
}

QRectF StudioCanvasPage::boundingRect() const
{
    // The shadow's rings reach half their spread beyond the page, and its drop further down.
    const qreal reach = m_look.shadowSpread + 2;
    // With the default look reach is 14, so a page of 100 by 50 covers (-14, -14) to (114, 69).
    return QRectF(QPointF(0, 0), m_size).adjusted(-reach, -reach, reach, reach + m_look.shadowDrop);
}

QPainterPath StudioCanvasPage::shape() const
{
    QPainterPath path;
    path.addRect(QRectF(QPointF(0, 0), m_size));
    return path;
}

void StudioCanvasPage::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF page(QPointF(0, 0), m_size);
    StudioPaint::paintRingShadow(*p, page, m_look.shadowSpread, m_look.shadowDrop, m_look.shadowOpacity);
    if (m_painter)
        m_painter(*p, m_size);
    if (m_look.outlineOpacity > 0) {
        p->setPen(QPen(Theme::withOpacity(Qt::black, m_look.outlineOpacity), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRect(page.adjusted(-0.5, -0.5, 0.5, 0.5));
    }
}

// ---- the selection boxes

StudioSelectionBox::Options StudioCanvasPage::boxOptions() const
{
    StudioSelectionBox::Options o;
    o.moveThreshold = moveThreshold;
    o.handleThreshold = resizeThreshold;
    o.handleSize = m_look.handleSize;
    o.selectedPen = QPen(m_look.selected, 2);
    o.unselectedPen = QPen(m_look.unselected, 1, Qt::CustomDashLine);
    o.unselectedPen.setDashPattern({4.0, 4.0});
    return o;
}

void StudioCanvasPage::beginBoxes()
{
    m_placed.clear();
    m_z = 0;
}

StudioSelectionBox *StudioCanvasPage::placeBox(const QUuid &id, const QRectF &rect, bool selected, bool handle,
                                               const std::function<StudioSelectionBox::Options()> &options)
{
    // A reference into the hash: a box made below is stored through it. An existing box keeps the
    // options it was made with.
    StudioSelectionBox *&box = m_boxes[id];
    if (!box)
        box = new StudioSelectionBox(options(), this);
    box->setRect(rect, selected, handle);
    box->setZValue(++m_z);
    box->show();
    m_placed.insert(id);
    return box;
}

void StudioCanvasPage::endBoxes()
{
    // Deleting the item that holds the mouse would cut off a running drag; the grabber may be the
    // box or a direct child of it.
    QGraphicsItem *grabber = scene() ? scene()->mouseGrabberItem() : nullptr;
    for (auto it = m_boxes.begin(); it != m_boxes.end();) {
        if (m_placed.contains(it.key())) {
            ++it;
        } else if (grabber && (grabber == it.value() || grabber->parentItem() == it.value())) {
            it.value()->hide();   // goes with the end of its gesture
            ++it;
        } else {
            delete it.value();
            it = m_boxes.erase(it);
        }
    }
}

QList<StudioSelectionBox *> StudioCanvasPage::boxes() const
{
    QList<StudioSelectionBox *> list;
    for (StudioSelectionBox *box : m_boxes)
        if (box->isVisible())
            list.append(box);
    // The hash has no useful order, so the stacking order comes from the z values.
    std::sort(list.begin(), list.end(), [](auto *a, auto *b) { return a->zValue() < b->zValue(); });
    return list;
}
