/*
 * Shows the enabled frames as a scrolling row of cards above the buttons that go back, import
 * photos or continue. A tap on a card goes to the model; the session's frame change then repaints
 * the cards, which read their selected state from the session rather than storing it. Thumbnails
 * are composed outside the card and handed to it. Cards are painted in fixed card units and scaled
 * to the height left between heading and buttons, with positions worked out by hand at each
 * resize.
 */
#include "Rezar/RezarFramesScreen.h"

#include "Rezar/RezarViewPaint.h"

#include "DesignSystem/GuestRowScroller.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "Imaging/ImagingPictures.h"
#include "Store/RezarStore.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

// ---- Card

RezarFrameCard::RezarFrameCard(RezarViewModel &model, FrameTemplate frame, QImage thumbnail, QWidget *parent)
    : QAbstractButton(parent), m_model(model), m_frame(std::move(frame)), m_thumbnail(std::move(thumbnail))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_frame.name);
    connect(this, &QAbstractButton::clicked, this, [this] { m_model.pickFrame(m_frame); });
}

// May be called more than once, since a thumbnail can be composed again after its overlay is
// decoded. A null image is allowed: the card is then painted without a picture.
void RezarFrameCard::setThumbnail(QImage thumbnail)
{
    m_thumbnail = std::move(thumbnail);
    update();
}

// Compared by id against the session, so no card has to be told when another one is picked.
bool RezarFrameCard::selected() const { return m_model.session().frame().id == m_frame.id; }

void RezarFrameCard::setScale(qreal scale)
{
    m_scale = scale;
    updateGeometry();
    update();
}

// Only the card itself scales; the outset on both sides stays at full size.
QSize RezarFrameCard::sizeHint() const
{
    return QSize(int(std::ceil(cardWidth * m_scale)) + 2 * outset, int(std::ceil(cardHeight * m_scale)) + 2 * outset);
}

namespace {
QFont badgeFont() { return StudioFont::system(13, QFont::Bold); }
// Top of the name row in card units, 494: the picture box starts at 24, is 450 high and has 20
// below it. The badge and the text lines are placed from it.
constexpr qreal nameTop = 24 + 450 + 20;
} // namespace

// In unscaled card units. The smaller ratio keeps the whole picture in the box: 600 × 1800 gives
// min(0.45, 0.25) = 0.25, so 150 × 450, centred with its left edge at 84. A null picture gets the
// whole box, which also avoids a division by zero.
QRectF RezarFrameCard::thumbnailRect() const
{
    const QRectF box(24, 24, 270, 450);
    if (m_thumbnail.isNull())
        return box;
    const qreal s = std::min(box.width() / m_thumbnail.width(), box.height() / m_thumbnail.height());
    const QSizeF size(m_thumbnail.width() * s, m_thumbnail.height() * s);
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height());
}

// The width is measured with the same font, symbol size and spacing that paintEvent draws with, so
// those values must change together. The name row is 26 high from 494 and the badge 34 high from
// 490, so both centre on 507.
QRectF RezarFrameCard::badgeRect() const
{
    const qreal w = 14 + RezarPaint::rowWidth(QStringLiteral("checkmark"), 13, QStringLiteral("ĐÃ CHỌN"), badgeFont(), 6) + 14;
    // At the trailing end of the title row, centred on the frame's name.
    return QRectF(cardWidth - 16 - w, nameTop + 13 - 17, w, 34);
}

// One cached image for each selection state, made on first use, so repaints while scrolling or
// selecting don't blur again. The card's corner lies at the reach's left and top inside the image,
// not at its origin.
const QImage &RezarFrameCard::shadow(bool selected)
{
    QImage &image = m_shadows[selected ? 1 : 0];
    if (image.isNull()) {
        // The card's shadow and the thumbnail's, blurred once.
        const QMargins reach = StudioPaint::shadowReach(18, QPointF(0, 10));
        image = QImage(int(cardWidth) + reach.left() + reach.right(), int(cardHeight) + reach.top() + reach.bottom(),
                       QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(reach.left(), reach.top());
        const QColor cardShadow = selected ? Theme::withOpacity(m_model.accent(), 0.22) : QColor(0, 0, 0, int(0.06 * 255));
        StudioPaint::paintShadow(p, StudioPaint::continuousRect(QRectF(0, 0, cardWidth, cardHeight), 26), cardShadow, 18,
                                 QPointF(0, 8));
    }
    return image;
}

void RezarFrameCard::paintEvent(QPaintEvent *)
{
    const bool isSelected = selected();
    const QColor accent = m_model.accent();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the origin to the widget's centre, scales, then moves back by half a card, so the card
    // grows about its middle. The extra 3 % of a selected card is not in the size hint; it spreads
    // into the outset and the neighbours stay put.
    p.translate(width() / 2.0, height() / 2.0);
    const qreal scale = m_scale * (isSelected ? 1.03 : 1.0);
    p.scale(scale, scale);
    p.translate(-cardWidth / 2, -cardHeight / 2);
    const QRectF card(0, 0, cardWidth, cardHeight);
    // Must be the same reach as in shadow(), or the image would sit shifted against the card.
    const QMargins reach = StudioPaint::shadowReach(18, QPointF(0, 10));
    p.drawImage(QPointF(-reach.left(), -reach.top()), shadow(isSelected));
    const QPainterPath shape = StudioPaint::continuousRect(card, 26);
    p.fillPath(shape, isSelected ? QColor(Qt::white) : Theme::panel());

    // Thumbnail fitted in 270 × 450.
    const QRectF thumb = thumbnailRect();
    if (!m_thumbnail.isNull()) {
        p.fillRect(thumb.translated(0, 6).adjusted(2, 2, -2, 2), QColor(0, 0, 0, isSelected ? 30 : 14));
        p.drawImage(thumb, m_thumbnail);
    }
    qreal nameWidth = cardWidth - 32;
    if (isSelected) {
        const QRectF badge = badgeRect();
        p.fillPath(StudioPaint::capsule(badge.translated(0, 3)), Theme::withOpacity(accent, 0.3));
        p.fillPath(StudioPaint::capsule(badge), accent);
        RezarPaint::symbolRow(p, badge, QStringLiteral("checkmark"), 13, QStringLiteral("ĐÃ CHỌN"), badgeFont(),
                              Qt::white, 6);
        // The name starts at 16 and ends 8 before the badge, so a long name doesn't run under it.
        nameWidth = badge.left() - 8 - 16;
    }
    const qreal textTop = nameTop;
    RezarPaint::text(p, QRectF(16, textTop, nameWidth, 26), m_frame.name, StudioFont::system(20, QFont::Bold),
                     isSelected ? accent : Theme::ink());
    const QString line = m_frame.effectiveTitle() + QStringLiteral(" • ") + QString::number(m_frame.effectiveSlots().size())
                         + QStringLiteral(" ô ảnh");
    RezarPaint::text(p, QRectF(16, textTop + 32, cardWidth - 32, 20), line, StudioFont::system(15, QFont::Medium),
                     Theme::muted());
    if (isSelected) {
        // The inset is half of the 3.5 pen, which puts the outline's outer edge on the card's
        // edge.
        p.setPen(QPen(accent, 3.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(StudioPaint::continuousRect(card.adjusted(1.75, 1.75, -1.75, -1.75), 26));
    } else {
        StudioPaint::strokeInside(p, card, 26, Theme::line(), 1.5);
    }
}

// ---- Screen

QImage RezarFramesScreen::thumbnail(const FrameTemplate &frame, const QString &eventName)
{
    return Imaging::composite(frame, {}, {}, eventName, 0.4);
}

// Sets what can be composed now and names itself as the callback, so the later pass replaces the
// image on the same card in the same way.
void RezarFramesScreen::composeThumbnail(RezarFrameCard *card, const QString &eventName)
{
    // A large overlay is decoded in the background; the card is given it when it is in.
    Imaging::PicturesLater later(card, [this, card, eventName] { composeThumbnail(card, eventName); });
    card->setThumbnail(thumbnail(card->frame(), eventName));
}

RezarFramesScreen::RezarFramesScreen(RezarViewModel &model, std::function<bool()> connected, QWidget *parent)
    : QWidget(parent), m_model(model), m_connected(std::move(connected))
{
    m_row = new QWidget;
    const QString eventName = m_model.event().name;
    // The cards are made once, from the frames enabled when the screen is created.
    for (const FrameTemplate &frame : m_model.store().enabledFrames()) {
        auto *card = new RezarFrameCard(m_model, frame, {}, m_row);
        composeThumbnail(card, eventName);
        m_cards.append(card);
    }
    m_scroll = new GuestRowScroller(m_row, this);
    // The cards are laid out by hand (scaled to the height), the row sized to hold them.
    m_scroll->setWidgetResizable(false);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent;"));

    m_back = new StyledButton(TouchSecondaryStyle{68}, ButtonLabel{QStringLiteral("Quay lại"), QStringLiteral("arrow.left"), 10},
                              this);
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_model.back(); });
    m_import = new StyledButton(TouchSecondaryStyle{68}, ButtonLabel{QStringLiteral("Nhập ảnh từ máy…"), {}, 6}, this);
    m_import->setToolTip(QStringLiteral("Dành cho kỹ thuật viên khi chụp bằng phần mềm tethering ngoài"));
    connect(m_import, &QAbstractButton::clicked, this, [this] { m_model.importPhotos(); });
    m_continue = new StyledButton(TouchPrimaryStyle{m_model.accent(), 70},
                                  ButtonLabel{QStringLiteral("TIẾP TỤC"), QStringLiteral("arrow.right"), 14}, this);
    connect(m_continue, &QAbstractButton::clicked, this, [this] { m_model.prepareCapture(); });
    // Both the card losing the selection and the one gaining it look different, so all are
    // repainted. Sizes don't depend on selection and need no new layout.
    connect(&m_model.session(), &RezarGuestSession::frameChanged, this, [this] {
        for (RezarFrameCard *card : m_cards)
            card->update();
    });
    connect(&m_model.store(), &RezarStore::demoChanged, this, &RezarFramesScreen::refresh);
    // Comes last because the layout uses the scroller, the row and all three buttons.
    refresh();
}

QWidget *RezarFramesScreen::importButton() const { return m_import; }

// The import button is offered only when m_connected reports false and the store is not in demo
// mode. Visibility is set before the layout, which leaves a hidden button out of the row.
void RezarFramesScreen::refresh()
{
    m_import->setVisible(!m_connected() && !m_model.store().demo());
    layoutItems();
}

void RezarFramesScreen::resizeEvent(QResizeEvent *) { layoutItems(); }

void RezarFramesScreen::layoutItems()
{
    const int w = width(), h = height();
    const int headingTop = 16, headingHeight = 50 + 10 + 22;
    const int barHeight = 70, barTop = h - 16 - barHeight;
    // The gallery reaches 16 past its visual gaps at top and bottom. At a height of 1000 the bar
    // starts at 914 and the gallery runs from 110 to 916, so it is 806 high.
    const int galleryTop = headingTop + headingHeight + 28 - 16, galleryBottom = barTop - 14 + 16;
    // Buttons, centred in one row.
    QList<StyledButton *> buttons{m_back};
    // isHidden tells whether the button itself was hidden; isVisible would also be false while the
    // screen is not shown yet, and the first layout would drop the button.
    if (!m_import->isHidden())
        buttons << m_import;
    buttons << m_continue;
    int total = 0;
    QList<int> widths;
    for (StyledButton *b : buttons) {
        int bw = b->sizeHint().width();
        if (b == m_continue)
            bw = std::max(bw, 320);
        widths << bw;
        total += bw;
    }
    total += 24 * (int(buttons.size()) - 1);
    // Two buttons of 200 and 320 with the gap of 24 make 544, so in a width of 1200 the row starts
    // at 328.
    int x = (w - total) / 2;
    for (int i = 0; i < buttons.size(); ++i) {
        const int bh = buttons[i] == m_continue ? 70 : 68;
        buttons[i]->setGeometry(x, barTop + (barHeight - bh) / 2, widths[i], bh);
        x += widths[i] + 24;
    }
    // Gallery: cards 34 apart, 48 in from the sides, scaled to the height.
    const int galleryHeight = std::max(0, galleryBottom - galleryTop);
    const qreal room = galleryHeight - 2 * RezarFrameCard::outset;
    // Cards are never enlarged. The lower bound also covers a very low window, where the room can
    // be negative.
    const qreal scale = std::clamp(room / RezarFrameCard::cardHeight, 0.3, 1.0);
    // The widget starts an outset early so that the painted card, not its margin, begins at 48.
    int cx = 48 - RezarFrameCard::outset;
    int rowHeight = galleryHeight;
    for (RezarFrameCard *card : m_cards) {
        card->setScale(scale);
        const QSize size = card->sizeHint();
        card->setGeometry(cx, (rowHeight - size.height()) / 2, size.width(), size.height());
        // Leaves out both outsets, so neighbouring widgets may overlap in their margins while the
        // painted cards stay 34 apart.
        cx += size.width() - 2 * RezarFrameCard::outset + 34;
    }
    // Drops the gap after the last card and adds the right margin of 48. Three cards painted 300
    // wide give 48 + 900 + 2 * 34 + 48 = 1064.
    const int rowWidth = cx - 34 + 48 + RezarFrameCard::outset;
    // At least as wide as the screen, so a short row can be shifted to the middle without leaving
    // its parent; 1064 in 1200 moves each card by 68.
    m_row->resize(std::max(rowWidth, w), rowHeight);
    if (rowWidth < w) {
        // Centre a short row.
        const int shift = (w - rowWidth) / 2;
        for (RezarFrameCard *card : m_cards)
            card->move(card->x() + shift, card->y());
    }
    m_scroll->setGeometry(0, galleryTop, w, galleryHeight);
}

void RezarFramesScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The heading is painted straight on the screen, so its heights of 50, 10 and 22 must match
    // headingHeight in layoutItems, or the gallery would no longer clear the text.
    RezarPaint::text(p, QRectF(0, 16, width(), 50), QStringLiteral("CHỌN CHIẾC KHUNG YÊU THÍCH"),
                     StudioFont::serif(38, QFont::DemiBold), Theme::ink());
    RezarPaint::text(p, QRectF(48, 16 + 50 + 10, width() - 96, 22),
                     QStringLiteral("Chạm vào mẫu khung bạn muốn in. Mỗi mẫu đều mang một phong cách riêng."),
                     StudioFont::system(16), Theme::muted());
}
