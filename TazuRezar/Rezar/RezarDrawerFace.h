#pragma once
// A guest touch button of the kit whose label the drawer paints itself: the kit's style
// draws the fill, shadow and press feedback; `face` then draws the label over it (rows of
// symbols and texts at sizes of their own), dimmed while the button is disabled.

#include "DesignSystem/StudioDesignButtons.h"

#include <QPainter>

#include <functional>

class RezarFacedButton : public StyledButton {
public:
    using Face = std::function<void(QPainter &painter, const QRectF &rect)>;
    RezarFacedButton(ButtonStyle style, Face face, QWidget *parent = nullptr)
        : StyledButton(std::move(style), ButtonLabel{}, parent), m_face(std::move(face))
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        StyledButton::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (!isEnabled())
            p.setOpacity(0.6);
        const QRectF r(rect());
        const qreal scale = pressScale();
        p.translate(r.center());
        p.scale(scale, scale);
        p.translate(-r.center());
        m_face(p, r);
    }

private:
    Face m_face;
};
