#include "Welcome/WelcomeCanvasEditorArtboard.h"

#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/ImagingColor.h"
#include "Welcome/WelcomeCanvasEditorDocument.h"
#include "Welcome/WelcomeCanvasStage.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QHash>
#include <QPainter>

#include <algorithm>

// ---- the drawn canvas, which clips the boxes to its edge

class WelcomeCanvasEditorArtboard::Stage : public QGraphicsItem {
public:
    explicit Stage(WelcomeCanvasEditorDocument &doc) : m_doc(doc) { setFlag(ItemClipsChildrenToShape); }

    void setBoard(QSizeF board)
    {
        if (board == m_board) {
            update();
            return;
        }
        prepareGeometryChange();
        m_board = board;
    }
    QSizeF board() const { return m_board; }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_board).adjusted(-20, -20, 20, 26); }
    QPainterPath shape() const override
    {
        QPainterPath path;
        path.addRect(QRectF(QPointF(0, 0), m_board));
        return path;
    }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF board(QPointF(0, 0), m_board);
        // A soft shadow, 6 points down, in a few rings of falling opacity.
        p->save();
        p->setPen(Qt::NoPen);
        for (int i = 14; i > 0; i -= 2) {
            p->setBrush(Theme::withOpacity(Qt::black, 0.12 / 7));
            p->drawRoundedRect(board.translated(0, 6).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), i / 2.0, i / 2.0);
        }
        p->restore();
        const RezarEvent &draft = m_doc.draft();
        WelcomeCanvasRenderer::paint(*p, board,
                                     WelcomeStageInput{draft, m_doc.layout(), draft.settings.defaultMode, draft.settings.showGuestAlbum,
                                                       !m_doc.preview()});
        p->setPen(QPen(Theme::withOpacity(Qt::black, 0.14), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRect(board.adjusted(-0.5, -0.5, 0.5, 0.5));
    }

private:
    WelcomeCanvasEditorDocument &m_doc;
    QSizeF m_board;
};

// ---- one element's selection box

class WelcomeCanvasEditorArtboard::Box : public QGraphicsItem {
public:
    Box(WelcomeCanvasEditorDocument &doc, QUuid id, QGraphicsItem *parent) : QGraphicsItem(parent), m_doc(doc), m_id(id)
    {
        setAcceptedMouseButtons(Qt::LeftButton);
    }
    QUuid id() const { return m_id; }

    void setRect(const QRectF &rect, bool selected)
    {
        if (rect.size() != m_rect.size()) prepareGeometryChange();
        m_rect = QRectF(QPointF(0, 0), rect.size());
        setPos(rect.topLeft());
        m_selected = selected;
        update();
    }
    QRectF boundingRect() const override { return m_rect.adjusted(-1, -1, 1, 1); }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        p->setBrush(Qt::NoBrush);
        if (m_selected) {
            p->setPen(QPen(Theme::action(), 2));
        } else {
            QPen pen(Theme::withOpacity(Qt::white, 0.18), 1, Qt::CustomDashLine);
            pen.setDashPattern({4.0, 4.0});
            pen.setMiterLimit(10);
            p->setPen(pen);
        }
        p->drawRect(m_rect);
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        m_press = event->scenePos();
        m_moving = false;
        event->accept();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override
    {
        const QPointF translation = event->scenePos() - m_press;
        if (!m_moving && std::hypot(translation.x(), translation.y()) < moveThreshold) return;
        m_moving = true;
        auto *stage = static_cast<Stage *>(parentItem());
        m_doc.dragChanged(m_id, translation, stage->board());
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *) override
    {
        if (m_moving) m_doc.dragEnded();
        else m_doc.select(m_id);
        m_moving = false;
    }

private:
    WelcomeCanvasEditorDocument &m_doc;
    QUuid m_id;
    QRectF m_rect;
    bool m_selected = false;
    QPointF m_press;
    bool m_moving = false;
};

// ---- the selected element's resize handle, above every box

class WelcomeCanvasEditorArtboard::Handle : public QGraphicsItem {
public:
    static constexpr qreal side = 12;
    Handle(WelcomeCanvasEditorDocument &doc, QGraphicsItem *parent) : QGraphicsItem(parent), m_doc(doc)
    {
        setZValue(1e6);
        setAcceptedMouseButtons(Qt::LeftButton);
        setCursor(Qt::SizeFDiagCursor);
    }
    QRectF boundingRect() const override { return QRectF(0, 0, side, side).adjusted(-1, -1, 1, 1); }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        p->setBrush(Qt::white);
        p->setPen(QPen(Theme::action(), 2));
        p->drawRect(QRectF(1, 1, side - 2, side - 2));
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        m_press = event->scenePos();
        m_resizing = false;
        event->accept();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override
    {
        const QPointF translation = event->scenePos() - m_press;
        if (!m_resizing && std::hypot(translation.x(), translation.y()) < resizeThreshold) return;
        m_resizing = true;
        m_doc.resizeChanged(translation, static_cast<Stage *>(parentItem())->board());
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *) override
    {
        if (m_resizing) m_doc.resizeEnded();
        m_resizing = false;
    }

private:
    WelcomeCanvasEditorDocument &m_doc;
    QPointF m_press;
    bool m_resizing = false;
};

// ---- the view

WelcomeCanvasEditorArtboard::WelcomeCanvasEditorArtboard(WelcomeCanvasEditorDocument &document, QWidget *parent)
    : QGraphicsView(parent), m_doc(document)
{
    setScene(new QGraphicsScene(this));
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMinimumWidth(440);
    m_stage = new Stage(m_doc);
    scene()->addItem(m_stage);
    connect(&m_doc, &WelcomeCanvasEditorDocument::changed, this, &WelcomeCanvasEditorArtboard::sync);
    sync();
}

qreal WelcomeCanvasEditorArtboard::fit(QSizeF space, QSizeF design)
{
    if (design.width() <= 0 || design.height() <= 0) return 1;
    return std::max<qreal>(0.01, std::min((space.width() - 2 * margin) / design.width(), (space.height() - 2 * margin) / design.height()));
}

QSizeF WelcomeCanvasEditorArtboard::boardSize() const
{
    const auto &l = m_doc.layout();
    const qreal f = fit(QSizeF(viewport()->size()), QSizeF(l.width, l.height)) * m_doc.zoom();
    return QSizeF(l.width * f, l.height * f);
}

QPoint WelcomeCanvasEditorArtboard::viewportPoint(QPointF boardPoint) const { return mapFromScene(boardPoint); }

void WelcomeCanvasEditorArtboard::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    sync();
}

void WelcomeCanvasEditorArtboard::drawBackground(QPainter *painter, const QRectF &rect)
{
    painter->fillRect(rect, colorFromHex(u"F0ECE8"));
}

void WelcomeCanvasEditorArtboard::sync()
{
    const QSizeF board = boardSize();
    m_stage->setBoard(board);
    scene()->setSceneRect(QRectF(QPointF(-margin, -margin), board + QSizeF(2 * margin, 2 * margin)));

    QHash<QUuid, Box *> boxes;
    Handle *handle = nullptr;
    for (QGraphicsItem *child : m_stage->childItems()) {
        if (auto *box = dynamic_cast<Box *>(child)) boxes.insert(box->id(), box);
        else if (auto *h = dynamic_cast<Handle *>(child)) handle = h;
    }

    const auto &l = m_doc.layout();
    const auto selected = m_doc.selectedID();
    QSet<QUuid> kept;
    if (!m_doc.preview()) {
        int z = 0;
        for (const auto &e : l.elements) {
            const bool isSelected = selected && *selected == e.id;
            if (e.hidden && !isSelected) continue;
            Box *box = boxes.value(e.id);
            if (!box) box = new Box(m_doc, e.id, m_stage);
            const QRectF rect(board.width() * e.x, board.height() * e.y, board.width() * e.width, board.height() * e.height);
            box->setRect(rect, isSelected);
            box->setZValue(++z);
            kept.insert(e.id);
            if (isSelected && !e.locked) {
                if (!handle) handle = new Handle(m_doc, m_stage);
                handle->setPos(rect.bottomRight() - QPointF(Handle::side, Handle::side));
                handle->show();
            }
        }
    }
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
        if (!kept.contains(it.key())) {
            if (scene()->mouseGrabberItem() == it.value()) continue;   // ends with its gesture
            delete it.value();
        }
    if (handle) {
        const auto element = m_doc.selected();
        if (m_doc.preview() || !element || element->locked) handle->hide();
    }
    m_stage->update();
}
