/*
 * Draws the shared look of the guest screens, such as translucent shapes, shadows, spinner,
 * symbols with text, and builds their round buttons. The painting functions that change the
 * painter's state save and restore it, so callers can mix them freely. roundButton() combines the
 * parts: a face made of one of the two chromes and a symbol, wrapped by cachedFace() and handed to
 * button(). Shadows and cached faces are kept as images and redrawn only when their size, or for
 * faces the pixel ratio, changes.
 */
#include "Rezar/RezarViewPaint.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <memory>

namespace RezarPaint {

void darkGlass(QPainter &painter, const QPainterPath &shape, qreal outlineWidth, qreal outlineOpacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, QColor(255, 255, 255, 28));
    // The black goes over the white veil, and the order matters: a white background ends at about
    // 141 of 255, and a black one is lifted to about 15, so the shape stays visible on both.
    painter.fillPath(shape, QColor(0, 0, 0, int(0.45 * 255)));
    // Qt draws a pen of width 0 as a one-pixel line, so no outline means not drawing at all.
    if (outlineWidth > 0) {
        painter.setPen(QPen(QColor(255, 255, 255, int(outlineOpacity * 255)), outlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    painter.restore();
}

void whiteChrome(QPainter &painter, const QPainterPath &shape, qreal opacity, qreal outlineWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, QColor(255, 255, 255, int(opacity * 255)));
    painter.setPen(QPen(Theme::line(), outlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

void ShadowCache::paint(QPainter &painter, const QRectF &rect, const Shape &shape)
{
    if (rect.isEmpty())
        return;
    const QMargins reach = StudioPaint::shadowReach(m_radius, m_offset);
    // Size is the only key, so one cache must serve one shape whose outline depends on nothing but
    // the rectangle's size. Moving the rectangle reuses the image.
    if (m_image.isNull() || m_for != rect.size()) {
        const QSize size = rect.size().toSize() + QSize(reach.left() + reach.right(), reach.top() + reach.bottom());
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        QPainter p(&m_image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(reach.left(), reach.top());
        StudioPaint::paintShadow(p, shape(QRectF(QPointF(), rect.size())), m_color, m_radius, m_offset);
        m_for = rect.size();
    }
    // The shape was drawn inward by the reach to make room for the blur; shifting the image back
    // by the same amount puts it exactly on the rectangle.
    painter.drawImage(rect.topLeft() - QPointF(reach.left(), reach.top()), m_image);
}

qreal textWidth(const QString &text, const QFont &font) { return QFontMetricsF(font).horizontalAdvance(text); }

void spinner(QPainter &painter, const QPointF &centre, int step, const QColor &color)
{
    for (int i = 0; i < 12; ++i) {
        painter.save();
        painter.translate(centre);
        painter.rotate(i * 30);
        // Adding 12 keeps the remainder from going negative. At step 3, spoke 3 has age 0 and full
        // opacity, spoke 2 has age 1 and 12/13, and spoke 4 has age 11 and 2/13, which gives a
        // tail behind the moving head.
        const int age = (step - i + 12) % 12;
        painter.setPen(QPen(Theme::withOpacity(color, 1.0 - age / 13.0), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -4), QPointF(0, -8));
        painter.restore();
    }
}

qreal rowWidth(const QString &symbol, qreal symbolPoints, const QString &text, const QFont &font, qreal spacing)
{
    qreal width = 0;
    if (!symbol.isEmpty())
        width += StudioSymbols::pixelSizeForText(symbolPoints);
    if (!text.isEmpty())
        width += (symbol.isEmpty() ? 0 : spacing) + textWidth(text, font);
    return width;
}

void symbolRow(QPainter &painter, const QRectF &rect, const QString &symbol, qreal symbolPoints, const QString &text,
               const QFont &font, const QColor &color, qreal spacing)
{
    const qreal glyph = symbol.isEmpty() ? 0 : StudioSymbols::pixelSizeForText(symbolPoints);
    // A row wider than the rectangle is cut to its width, so it starts at the left edge instead of
    // left of it, and text() elides what does not fit.
    const qreal width = std::min(rect.width(), rowWidth(symbol, symbolPoints, text, font, spacing));
    qreal x = rect.center().x() - width / 2;
    if (!symbol.isEmpty()) {
        StudioSymbols::paint(painter, QRectF(x, rect.top(), glyph, rect.height()), symbol, color, glyph);
        x += glyph + spacing;
    }
    if (!text.isEmpty())
        RezarPaint::text(painter, QRectF(x, rect.top(), rect.right() - x, rect.height()), text, font, color,
                         Qt::AlignLeft | Qt::AlignVCenter);
}

void text(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
          Qt::Alignment alignment, Qt::TextElideMode elide)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // The extra half pixel absorbs rounding, so text placed in a rectangle of just its measured
    // width is not elided.
    const QString shown = QFontMetricsF(font).elidedText(text, elide, rect.width() + 0.5);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
    painter.restore();
}

WelcomePressButton::Painter cachedFace(WelcomePressButton::Painter face)
{
    // Shared because a std::function may be copied: all copies of the face then use one image.
    auto cache = std::make_shared<QImage>();
    return [face = std::move(face), cache](QPainter &p, const QRectF &r) {
        // Under a transform, such as a scaled button, the face is drawn directly, as a stored
        // image would be resampled and blur.
        if (p.worldTransform().type() != QTransform::TxNone || !p.device()) {
            face(p, r);
            return;
        }
        const qreal ratio = p.device()->devicePixelRatio();
        const QSize pixels = (r.size() * ratio).toSize();
        if (pixels.isEmpty())
            return;
        // Only size and pixel ratio renew the image: 40 by 40 at ratio 2 is stored as 80 by 80
        // pixels. A face that reads changing state must not be wrapped, since it would keep its
        // first look.
        if (cache->size() != pixels || cache->devicePixelRatio() != ratio) {
            *cache = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            cache->setDevicePixelRatio(ratio);
            cache->fill(Qt::transparent);
            QPainter ip(cache.get());
            ip.setRenderHints(p.renderHints());
            face(ip, QRectF(QPointF(), r.size()));
        }
        p.drawImage(r.topLeft(), *cache);
    };
}

WelcomePressButton *button(QWidget *parent, WelcomePressButton::Painter face, std::function<void()> onClick,
                           const QString &accessibleName)
{
    auto *b = new WelcomePressButton(parent);
    b->setFace(std::move(face));
    b->setAccessibleName(accessibleName);
    b->setCursor(Qt::PointingHandCursor);
    QObject::connect(b, &QAbstractButton::clicked, b, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    return b;
}

WelcomePressButton *roundButton(QWidget *parent, qreal side, const QString &symbol, qreal symbolPoints, Chrome chrome,
                                std::function<void()> onClick, const QString &accessibleName, qreal outlineWidth)
{
    auto *b = button(
        parent,
        cachedFace([symbol, symbolPoints, chrome, outlineWidth](QPainter &p, const QRectF &r) {
            QPainterPath circle;
            // A stroke lies half on each side of its path. Insetting by half the width keeps it
            // inside: with side 44 and outline 2 the path is 42 across and the stroke ends at the
            // edge.
            const QRectF disc = r.adjusted(outlineWidth / 2, outlineWidth / 2, -outlineWidth / 2, -outlineWidth / 2);
            circle.addEllipse(disc);
            if (chrome == Chrome::glass)
                darkGlass(p, circle, outlineWidth);
            else
                whiteChrome(p, circle, 0.9, outlineWidth);
            const QColor ink = chrome == Chrome::glass ? QColor(Qt::white) : Theme::ink();
            StudioSymbols::paint(p, r, symbol, ink, StudioSymbols::pixelSizeForText(symbolPoints));
        }),
        std::move(onClick), accessibleName);
    b->setFixedSize(int(side), int(side));
    return b;
}

} // namespace RezarPaint
