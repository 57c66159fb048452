/*
 * Lays a dimmed backdrop with a centred card over its parent and shows an album body inside the
 * card. The constructor builds the close button and the scroll area, and takes the body from the
 * parts' factory. resizeEvent computes the card rectangle, which painting and tap handling then
 * both rely on. The close button and a tap outside the card both end in close(), which only tells
 * the model's activity; the overlay does not hide itself.
 */
#include "Rezar/RezarWelcomeAlbumOverlay.h"

#include "Rezar/RezarViewPaint.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

RezarWelcomeAlbumOverlay::RezarWelcomeAlbumOverlay(RezarViewModel &model, const RezarView::Parts &parts, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    m_close = RezarPaint::button(
        this,
        [](QPainter &p, const QRectF &r) {
            QPainterPath circle;
            // Inset by half the 1.5 pen width, so the ring is not cut off at the button's edge.
            circle.addEllipse(r.adjusted(0.75, 0.75, -0.75, -0.75));
            p.fillPath(circle, Qt::white);
            p.setPen(QPen(Theme::line(), 1.5));
            p.drawPath(circle);
            StudioSymbols::paint(p, r, u"xmark", Theme::muted(), StudioSymbols::pixelSizeForText(15));
        },
        [this] { close(); }, QStringLiteral("Đóng album"));
    m_close->setFixedSize(44, 44);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This and the viewport setting below keep the scroll area from filling its own background
    // over the card that paintEvent draws.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    if (parts.albumDrawerBody) {
        // Built without a parent because setWidget() takes ownership. Without a factory body()
        // stays null and the scroll area is empty.
        m_body = parts.albumDrawerBody(m_model, nullptr);
        m_scroll->setWidget(m_body);
    }
}

QAbstractButton *RezarWelcomeAlbumOverlay::closeButton() const { return m_close; }

void RezarWelcomeAlbumOverlay::close()
{
    m_model.activity().closeWelcomeAlbum();
}

void RezarWelcomeAlbumOverlay::resizeEvent(QResizeEvent *)
{
    // The 48 leaves at least 24 on each side. A 1024 x 700 window gives a card of 560 x 652 at
    // (232, 24).
    const qreal w = std::min<qreal>(560, width() - 48), h = std::min<qreal>(760, height() - 48);
    m_card = QRectF((width() - w) / 2, (height() - h) / 2, w, h);
    // The button is 44 high and the title row 36, so it starts 4 higher to share the row's centre
    // line. The 44 here must match the button's fixed size.
    m_close->move(int(m_card.right() - 22 - 44), int(m_card.top() + 18 - 4));
    const int titleBottom = int(m_card.top() + 18 + 36 + 10);
    m_scroll->setGeometry(int(m_card.left() + 22), titleBottom, int(w - 44), int(m_card.bottom() - 22 - titleBottom));
}

void RezarWelcomeAlbumOverlay::mousePressEvent(QMouseEvent *event)
{
    if (!m_card.contains(event->position()))
        close();
    // Accepted for taps on the card too, so that no press travels on to the parent widget.
    event->accept();
}

void RezarWelcomeAlbumOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, int(0.55 * 255)));
    const QPainterPath card = StudioPaint::continuousRect(m_card, 26);
    const QMargins reach = StudioPaint::shadowReach(34, QPointF(0, 16));
    // The shadow is costly to draw, so it is kept per card size; a card that only moves reuses it.
    // m_shadowFor starts as an invalid size, so the first paint builds the image.
    if (m_shadowFor != m_card.size()) {
        m_shadow = QImage(m_card.size().toSize() + QSize(reach.left() + reach.right(), reach.top() + reach.bottom()),
                          QImage::Format_ARGB32_Premultiplied);
        m_shadow.fill(Qt::transparent);
        QPainter sp(&m_shadow);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.translate(reach.left(), reach.top());
        StudioPaint::paintShadow(sp, StudioPaint::continuousRect(QRectF(QPointF(), m_card.size()), 26),
                                 QColor(0, 0, 0, int(0.25 * 255)), 34, QPointF(0, 16));
        m_shadowFor = m_card.size();
    }
    // The image is larger than the card by the shadow's reach, so it is drawn that much further up
    // and left to line up with it.
    p.drawImage(m_card.topLeft() - QPointF(reach.left(), reach.top()), m_shadow);
    p.fillPath(card, Theme::panel());
    StudioPaint::strokeInside(p, m_card, 26, Theme::line(), 1.5);
    const QRectF title(m_card.left() + 22, m_card.top() + 18, m_card.width() - 44 - 44 - 8, 36);
    const QFont font = StudioFont::system(17, QFont::Bold);
    const qreal rw = RezarPaint::rowWidth(QStringLiteral("photo.stack.fill"), 17, QStringLiteral("Album ảnh sự kiện"), font, 8);
    RezarPaint::symbolRow(p, QRectF(title.left(), title.top(), rw, title.height()), QStringLiteral("photo.stack.fill"), 17,
                          QStringLiteral("Album ảnh sự kiện"), font, Theme::ink(), 8);
}
