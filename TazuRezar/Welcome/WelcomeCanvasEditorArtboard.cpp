/*
 * Keeps a single scene item, the stage, matched to the document. The document's changed signal and
 * each resize lead to sync(), which computes the board size, resizes the stage and places the
 * selection boxes again. Gestures on a box go the other way, through the callbacks from
 * boxOptions(), as a translation together with the current stage size; the view stores no geometry
 * for elements.
 */
#include "Welcome/WelcomeCanvasEditorArtboard.h"

#include "DesignSystem/StudioCanvasPage.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/ImagingColor.h"
#include "Welcome/WelcomeCanvasEditorDocument.h"
#include "Welcome/WelcomeCanvasStage.h"

#include <QGraphicsScene>
#include <QPainter>

#include <algorithm>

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
    // The canvas is outlined in black at 14 % and casts black at 12 %, spread over 14 points
    // in rings, 6 points down.
    StudioCanvasPage::Look look;
    look.shadowSpread = 14;
    look.shadowDrop = 6;
    look.shadowOpacity = 0.12;
    look.outlineOpacity = 0.14;
    look.handleSize = 12;
    look.selected = Theme::action();
    look.unselected = Theme::withOpacity(Qt::white, 0.18);
    // The callback reads the document at each paint, so the stage needs no copy of the draft. The
    // last input is true while editing and false in preview.
    m_stage = new StudioCanvasPage(look, [this](QPainter &p, QSizeF board) {
        const RezarEvent &draft = m_doc.draft();
        WelcomeCanvasRenderer::paint(p, QRectF(QPointF(0, 0), board),
                                     WelcomeStageInput{draft, m_doc.layout(), draft.settings.defaultMode,
                                                       draft.settings.showGuestAlbum, !m_doc.preview()});
    });
    scene()->addItem(m_stage);
    connect(&m_doc, &WelcomeCanvasEditorDocument::changed, this, &WelcomeCanvasEditorArtboard::sync);
    sync();
}

// The smaller ratio wins so that both sides fit. A 1200 × 800 design in a 948 × 848 space gives
// min(900 / 1200, 800 / 800) = 0.75. An empty design returns 1 instead of dividing by zero, and
// 0.01 is the floor when the space is smaller than the margins.
qreal WelcomeCanvasEditorArtboard::fit(QSizeF space, QSizeF design)
{
    if (design.width() <= 0 || design.height() <= 0) return 1;
    return std::max<qreal>(0.01, std::min((space.width() - 2 * margin) / design.width(), (space.height() - 2 * margin) / design.height()));
}

QSizeF WelcomeCanvasEditorArtboard::boardSize() const
{
    const auto &l = m_doc.layout();
    // One factor scales both sides, which preserves the proportions: a fit of 0.75 at zoom 2 makes
    // 1200 × 800 into 1800 × 1200.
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
    StudioSelectionBox::Options o = m_stage->boxOptions();
    using Grip = StudioSelectionBox::Grip;
    // The frame moves the element named by id; the other grip resizes and passes no id. The stage
    // size is read when the gesture reports, not when the box was made, since the board may have
    // been resized meanwhile.
    o.onMove = [this, id](Grip grip, QPointF translation) {
        if (grip == Grip::frame) m_doc.dragChanged(id, translation, m_stage->size());
        else m_doc.resizeChanged(translation, m_stage->size());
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
    m_stage->setSize(board);
    // The scene includes the margin that fit() subtracted, so at zoom 1 the tighter side just
    // fills the viewport and a larger zoom can scroll.
    scene()->setSceneRect(QRectF(QPointF(-margin, -margin), board + QSizeF(2 * margin, 2 * margin)));

    const auto &l = m_doc.layout();
    const auto selected = m_doc.selectedID();
    m_stage->beginBoxes();
    if (!m_doc.preview()) {
        for (const auto &e : l.elements) {
            const bool isSelected = selected && *selected == e.id;
            // A hidden element gets no box, unless it is selected, as it can be from the layers
            // list.
            if (e.hidden && !isSelected) continue;
            // Positions and sizes are fractions of the board: x 0.25 and width 0.5 on a 900 point
            // board give 225 and 450.
            const QRectF rect(board.width() * e.x, board.height() * e.y, board.width() * e.width, board.height() * e.height);
            m_stage->placeBox(e.id, rect, isSelected, isSelected && !e.locked, [this, id = e.id] { return boxOptions(id); });
        }
    }
    m_stage->endBoxes();
    // Repaints even when no size changed, because a new text or colour leaves the geometry as it
    // was.
    m_stage->update();
}
