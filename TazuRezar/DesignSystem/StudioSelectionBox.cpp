#include "DesignSystem/StudioSelectionBox.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <cmath>

class StudioSelectionBox::Handle : public QGraphicsItem {
public:
    explicit Handle(StudioSelectionBox *box) : QGraphicsItem(box), m_box(box)
    {
        setAcceptedMouseButtons(Qt::LeftButton);
        setCursor(Qt::SizeFDiagCursor);
    }
    qreal side() const { return m_box->m_options.handleSize; }
    QRectF boundingRect() const override { return QRectF(0, 0, side(), side()); }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        p->setBrush(Qt::white);
        p->setPen(QPen(m_box->m_options.selectedPen.color(), 2));
        p->drawRect(QRectF(1, 1, side() - 2, side() - 2));
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        m_box->pressed(Grip::handle, event->scenePos());
        event->accept();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override { m_box->moved(event->scenePos()); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *) override { m_box->released(); }

private:
    StudioSelectionBox *m_box;
};

StudioSelectionBox::StudioSelectionBox(Options options, QGraphicsItem *parent)
    : QGraphicsItem(parent), m_options(std::move(options))
{
    setAcceptedMouseButtons(Qt::LeftButton);
    m_handle = new Handle(this);
    m_handle->hide();
}

void StudioSelectionBox::setRect(const QRectF &rect, bool selected, bool handle)
{
    if (rect.size() != m_size)
        prepareGeometryChange();
    m_size = rect.size();
    setPos(rect.topLeft());
    m_selected = selected;
    const qreal side = m_options.handleSize;
    m_handle->setPos(m_size.width() - side, m_size.height() - side);
    m_handle->setVisible(handle);
    update();
}

QRectF StudioSelectionBox::boundingRect() const { return QRectF(QPointF(0, 0), m_size).adjusted(-1, -1, 1, 1); }

void StudioSelectionBox::paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *)
{
    p->setBrush(Qt::NoBrush);
    p->setPen(m_selected ? m_options.selectedPen : m_options.unselectedPen);
    p->drawRect(QRectF(QPointF(0, 0), m_size));
}

void StudioSelectionBox::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    pressed(Grip::frame, event->scenePos());
    event->accept();
}

void StudioSelectionBox::mouseMoveEvent(QGraphicsSceneMouseEvent *event) { moved(event->scenePos()); }

void StudioSelectionBox::mouseReleaseEvent(QGraphicsSceneMouseEvent *) { released(); }

void StudioSelectionBox::pressed(Grip grip, QPointF scenePos)
{
    m_grip = grip;
    m_press = scenePos;
    m_active = true;
    m_dragging = false;
    if (m_options.onPress)
        m_options.onPress(grip);
}

void StudioSelectionBox::moved(QPointF scenePos)
{
    if (!m_active)
        return;
    const QPointF translation = scenePos - m_press;
    const qreal threshold = m_grip == Grip::handle ? m_options.handleThreshold : m_options.moveThreshold;
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < threshold)
        return;
    m_dragging = true;
    if (m_options.onMove)
        m_options.onMove(m_grip, translation);
}

void StudioSelectionBox::released()
{
    if (!m_active)
        return;
    m_active = false;
    const bool dragged = m_dragging;
    m_dragging = false;
    // The callback may rebuild the scene; nothing of this item is used after it.
    const auto callback = dragged ? m_options.onRelease : m_options.onClick;
    if (callback)
        callback(m_grip);
}

QGraphicsItem *StudioSelectionBox::handle() const { return m_handle; }
