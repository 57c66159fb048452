#pragma once
// Painting helpers shared by the kit's controls: rounded rectangles with continuous
// corners, soft shadows, layers that draw outside a control's rectangle, the spring of the
// touch buttons, and the symbol-and-text label of a button.

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace StudioPaint {

// A rounded rectangle with continuous corners (the curvature eases into the straight
// edges). A radius too large for the rectangle falls back to a capsule.
QPainterPath continuousRect(const QRectF &rect, qreal radius);
// A capsule (corner radius half the shorter side).
QPainterPath capsule(const QRectF &rect);

// Strokes `path` with a pen of `width` lying wholly inside the outline of `rect`
// (the outline inset by half the width), so a hairline border is drawn whole and sharp.
void strokeInside(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color, qreal width);

// A soft shadow of `shape` in `color` (its alpha is the shadow's opacity), blurred with a
// Gaussian whose standard deviation is `radius` points and moved by `offset`.
void paintShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, qreal radius, QPointF offset);
// The same shadow of `continuousRect(rect, cornerRadius)`, made at a cost that does not
// grow with the rectangle's size (for the large panels of a page).
void paintRoundedShadow(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, qreal radius,
                        QPointF offset);
// How far such a shadow reaches beyond its shape.
QMargins shadowReach(qreal radius, QPointF offset);
// A cheap soft shadow under `rect` for a page drawn on a stage: rounded rings growing to
// `spread` points, moved `drop` points down, `opacity` black in all. Costs a few fills, so a
// stage repainted on every drag step can afford it.
void paintRingShadow(QPainter &painter, const QRectF &rect, int spread, qreal drop, qreal opacity);

// The damped spring of the touch buttons: the fraction of the way travelled after
// `seconds`, for a spring of `response` seconds and `damping` fraction (overshoot allowed).
qreal spring(qreal seconds, qreal response, qreal damping);

} // namespace StudioPaint

// A transparent, mouse-transparent sibling of a control that draws what lies beyond the
// control's rectangle (a focus ring over it, a shadow under it) without changing the
// control's layout size. It follows the control's geometry, visibility and parent, and
// goes away with it.
class OutsetLayer : public QWidget {
public:
    enum class Placement { below, above };
    // Draws in the layer's coordinates; `controlRect` is the control's rectangle there.
    using Painter = std::function<void(QPainter &painter, const QRectF &controlRect)>;

    OutsetLayer(QWidget *control, Placement placement, QMargins outset, Painter painter);

    void setOutset(QMargins outset);
    QWidget *control() const { return m_control; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void follow();
    void attach();

    QPointer<QWidget> m_control;
    Placement m_placement;
    QMargins m_outset;
    Painter m_painter;
};

// The label of a button: an optional symbol (a name of the icon table) before an
// optional text, `spacing` points apart.
struct ButtonLabel {
    QString text;
    QString symbol;
    qreal spacing = 6;

    bool operator==(const ButtonLabel &) const = default;
};

namespace StudioPaint {
// Size of the label drawn in `font` (the symbol at StudioSymbols::pixelSizeForText).
QSizeF labelSize(const ButtonLabel &label, const QFont &font);
// Draws the label in `rect` (centred, or at its leading edge) in one colour, vertically centred; a text wider than the room left is
// elided at its end, on one line.
void paintLabel(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const QFont &font,
                const QColor &color, Qt::Alignment alignment = Qt::AlignHCenter);
} // namespace StudioPaint
