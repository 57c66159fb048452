#pragma once
// Drawing pieces shared by the guest screens: dark glass, white capsules and circles,
// symbols beside text, and the plain button whose face a screen paints. Every text here is
// drawn as plain text.

#include "Welcome/KioskWelcomeView.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace RezarPaint {

// Black at 45 % over a faint translucent lift (the "dark glass" of the capture HUD), with
// an outline of white at `outlineOpacity`.
void darkGlass(QPainter &painter, const QPainterPath &shape, qreal outlineWidth = 1, qreal outlineOpacity = 0.25);
// A white fill at `opacity` with a Theme::line outline.
void whiteChrome(QPainter &painter, const QPainterPath &shape, qreal opacity, qreal outlineWidth = 1);
// Width of a symbol, a gap and a text drawn in one row.
qreal rowWidth(const QString &symbol, qreal symbolPoints, const QString &text, const QFont &font, qreal spacing);
// Draws the symbol then the text, centred as a row in `rect`.
void symbolRow(QPainter &painter, const QRectF &rect, const QString &symbol, qreal symbolPoints, const QString &text,
               const QFont &font, const QColor &color, qreal spacing);
// One line of plain text, elided at the right (or in the middle) to fit `rect`.
void text(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
          Qt::Alignment alignment = Qt::AlignCenter, Qt::TextElideMode elide = Qt::ElideRight);
qreal textWidth(const QString &text, const QFont &font);
// The small turning progress indicator: twelve strokes around `centre`, the one at `step`
// (0…11, advanced by the caller's timer) in full `color`, the ones behind it fading.
void spinner(QPainter &painter, const QPointF &centre, int step, const QColor &color);

// A soft shadow blurred once per shape size and drawn from the cache on later paints.
class ShadowCache {
public:
    using Shape = std::function<QPainterPath(const QRectF &rect)>;
    ShadowCache(QColor color, qreal radius, QPointF offset) : m_color(color), m_radius(radius), m_offset(offset) {}
    void paint(QPainter &painter, const QRectF &rect, const Shape &shape);

private:
    QColor m_color;
    qreal m_radius;
    QPointF m_offset;
    QImage m_image;
    QSizeF m_for;
};

// A face that depends on its size alone, drawn once per size and copied on later paints
// (a live picture under it repaints it with every frame). While the button is pressed
// (scaled) the face is drawn afresh.
WelcomePressButton::Painter cachedFace(WelcomePressButton::Painter face);

// A plain button of the guest screens: its face is painted by the screen; pressing it
// dims and shrinks it a little (the welcome screen's pressed look).
WelcomePressButton *button(QWidget *parent, WelcomePressButton::Painter face, std::function<void()> onClick,
                           const QString &accessibleName = {});

// A round plain button with one symbol: white or dark glass.
enum class Chrome { white, glass };
WelcomePressButton *roundButton(QWidget *parent, qreal side, const QString &symbol, qreal symbolPoints, Chrome chrome,
                                std::function<void()> onClick, const QString &accessibleName = {},
                                qreal outlineWidth = 1);

} // namespace RezarPaint
