#include "Welcome/WelcomeCanvasEditorArtboard.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "DesignSystem/StudioSelectionBox.h"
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
        StudioPaint::paintRingShadow(*p, board, 14, 6, 0.12);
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

StudioSelectionBox::Options WelcomeCanvasEditorArtboard::boxOptions(QUuid id)
{
    StudioSelectionBox::Options o;
    o.moveThreshold = moveThreshold;
    o.handleThreshold = resizeThreshold;
    o.handleSize = 12;
    o.selectedPen = QPen(Theme::action(), 2);
    o.unselectedPen = QPen(Theme::withOpacity(Qt::white, 0.18), 1, Qt::CustomDashLine);
    o.unselectedPen.setDashPattern({4.0, 4.0});
    using Grip = StudioSelectionBox::Grip;
    o.onMove = [this, id](Grip grip, QPointF translation) {
        if (grip == Grip::frame) m_doc.dragChanged(id, translation, m_stage->board());
        else m_doc.resizeChanged(translation, m_stage->board());
    };
    o.onRelease = [this](Grip grip) {
        if (grip == Grip::frame) m_doc.dragEnded();
        else m_doc.resizeEnded();
    };
    o.onClick = [this, id](Grip grip) {
        if (grip == Grip::frame) m_doc.select(id);
    };
    return o;
}

void WelcomeCanvasEditorArtboard::sync()
{
    const QSizeF board = boardSize();
    m_stage->setBoard(board);
    scene()->setSceneRect(QRectF(QPointF(-margin, -margin), board + QSizeF(2 * margin, 2 * margin)));

    QHash<QUuid, StudioSelectionBox *> boxes;
    for (QGraphicsItem *child : m_stage->childItems())
        if (auto *box = dynamic_cast<StudioSelectionBox *>(child))
            boxes.insert(child->data(0).toUuid(), box);

    const auto &l = m_doc.layout();
    const auto selected = m_doc.selectedID();
    QSet<QUuid> kept;
    if (!m_doc.preview()) {
        int z = 0;
        for (const auto &e : l.elements) {
            const bool isSelected = selected && *selected == e.id;
            if (e.hidden && !isSelected) continue;
            StudioSelectionBox *box = boxes.value(e.id);
            if (!box) {
                box = new StudioSelectionBox(boxOptions(e.id), m_stage);
                box->setData(0, e.id);
            }
            const QRectF rect(board.width() * e.x, board.height() * e.y, board.width() * e.width, board.height() * e.height);
            box->setRect(rect, isSelected, isSelected && !e.locked);
            box->setZValue(++z);
            kept.insert(e.id);
        }
    }
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
        if (!kept.contains(it.key())) {
            QGraphicsItem *grabber = scene()->mouseGrabberItem();
            if (grabber && (grabber == it.value() || grabber->parentItem() == it.value())) {
                it.value()->hide();   // ends with its gesture
                continue;
            }
            delete it.value();
        }
    m_stage->update();
}
