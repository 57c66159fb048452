// The album drawer's body, its lazy grid and tiles.

#include "Rezar/RezarAlbumDrawer.h"

#include "GuestFlow/RezarDoneLinks.h"
#include "Rezar/RezarDrawerFace.h"
#include "GuestFlow/RezarViewModel.h"

#include "DesignSystem/BrandAssets.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "Imaging/ImagingVideo.h"
#include "Store/RezarStore.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ---- Tile

namespace {

// The platform's standard grey.
QColor grey(qreal opacity) { return Theme::withOpacity(QColor(142, 142, 147), opacity); }


// Used both to measure the tile in tileHeight() and to draw it in paintEvent(), so the reserved
// line always fits the text drawn in it.
QFont timeFont() { return StudioFont::system(10, QFont::Medium); }

// The viewing badge: an accent circle with an eye.
class ViewingBadge : public QWidget {
public:
    explicit ViewingBadge(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(22, 22);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Set directly by RezarAlbumTile::setSession(), which must then call update() itself, since
    // writing the field repaints nothing.
    QColor accent;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(QRectF(rect()));
        StudioSymbols::paint(p, QRectF(rect()), u"eye.fill", Qt::white, StudioSymbols::pixelSizeForText(10));
    }
};

} // namespace

RezarAlbumTile::RezarAlbumTile(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Touch only: a tile given up while it held the focus would scroll the album to the
    // widget the focus falls to.
    setFocusPolicy(Qt::NoFocus);
    m_thumbnail = new MiniSessionThumbnail(this);
    // Presses on the picture go straight to the tile, which is the button; the badge does the
    // same.
    m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge = new ViewingBadge(this);
    m_badge->hide();
}

int RezarAlbumTile::tileHeight()
{
    static const int height = pictureHeight + 6 + int(std::ceil(QFontMetricsF(timeFont()).height())) + 6;
    return height;
}

QString RezarAlbumTile::timeText(const Timestamp &createdAt, const QLocale &locale)
{
    return MiniSessionThumbnail::timeText(createdAt, locale);
}

bool RezarAlbumTile::showsShareMark() const { return RezarDoneLinks::shareable(m_session.shareURL).has_value(); }

// Also used to refresh a tile that keeps its session. The ids must be compared before m_session is
// overwritten; when they are equal the picture stays, so a refresh does not blank it.
void RezarAlbumTile::setSession(const SessionRecord &session, bool viewing, const QColor &accent)
{
    // A tile shown again for another session never shows the picture of the one before.
    if (session.id != m_session.id)
        m_thumbnail->clearPicture();
    m_session = session;
    m_viewing = viewing;
    m_accent = accent;
    m_thumbnail->setSession(session);
    // The cast holds because the constructor creates m_badge as a ViewingBadge.
    auto *badge = static_cast<ViewingBadge *>(m_badge);
    badge->accent = accent;
    badge->setVisible(viewing);
    // Needed when the badge was visible already: setVisible() then changes nothing, and a new
    // accent would not be drawn.
    badge->update();
    // The time is painted by hand and never set as the button's text, so assistive tools need it
    // given here.
    setAccessibleName(timeText(session.createdAt, QLocale()));
    update();
}

void RezarAlbumTile::resizeEvent(QResizeEvent *)
{
    m_thumbnail->setGeometry(0, 0, width(), pictureHeight);
    // 22 is the badge's side and 6 its margin: on a tile 160 wide it sits at x = 132 and ends at
    // 154.
    m_badge->move(width() - 6 - 22, 6);
    m_badge->raise();
}

void RezarAlbumTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(rect());
    const QPainterPath shape = StudioPaint::continuousRect(r, 12);
    p.fillPath(shape, Qt::white);
    p.save();
    // Gives the square grey picture area the tile's rounded top corners. The save and restore keep
    // the clip from affecting what is drawn afterwards.
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, r.width(), pictureHeight), grey(0.08));
    p.restore();
    if (isDown())
        p.fillPath(shape, Theme::withOpacity(Qt::black, 0.04));

    const QFont font = timeFont();
    // The exact counterpart of tileHeight(): with a height of pictureHeight + 24, this leaves 24 -
    // 12 = 12, one text line.
    const QRectF info(8, pictureHeight + 6, r.width() - 16, r.height() - pictureHeight - 12);
    // The right edge still free. Each mark shown is drawn against it and moves it left by the
    // glyph and a gap of 4, so the printer is outermost, a missing mark leaves no hole, and the
    // time gets what remains.
    qreal right = info.right();
    const qreal glyph = StudioSymbols::pixelSizeForText(10);
    if (showsPrintMark()) {
        StudioSymbols::paint(p, QRectF(right - glyph, info.top(), glyph, info.height()), u"printer.fill", Theme::green(), glyph);
        right -= glyph + 4;
    }
    if (showsShareMark()) {
        StudioSymbols::paint(p, QRectF(right - glyph, info.top(), glyph, info.height()), u"qrcode", Theme::green(), glyph);
        right -= glyph + 4;
    }
    RezarPaint::text(p, QRectF(info.left(), info.top(), right - info.left(), info.height()),
                     timeText(m_session.createdAt, QLocale()), font, Theme::muted(), Qt::AlignLeft | Qt::AlignVCenter);
    if (m_viewing)
        StudioPaint::strokeInside(p, r, 12, m_accent, 2.5);
    else
        StudioPaint::strokeInside(p, r, 12, Theme::line(), 1);
}

// ---- Grid

RezarAlbumGrid::RezarAlbumGrid(QWidget *parent)
    : StudioLazyGrid(Metrics{2, 0, spacing, RezarAlbumTile::tileHeight(), topMargin}, parent),
      m_plainShadow(Theme::withOpacity(Qt::black, 0.04), 6, QPointF(0, 2)),
      m_viewingShadow(Theme::withOpacity(Theme::accent(), 0.18), 6, QPointF(0, 2))
{
}

// Stores the sessions before handing their ids to the lazy grid, because refreshTile() and
// paintEvent() look sessions up in m_sessions by the grid's index. The ids must therefore stay in
// the same order as the sessions. With no `shown` value no tile is marked, as an empty optional
// equals no id.
void RezarAlbumGrid::setSessions(QList<SessionRecord> sessions, std::optional<QUuid> shown, const QColor &accent)
{
    m_sessions = std::move(sessions);
    m_shown = shown;
    m_accent = accent;
    QList<QUuid> ids;
    ids.reserve(m_sessions.size());
    // The const view keeps the loop from detaching the list, which would copy it if it is shared.
    for (const SessionRecord &session : std::as_const(m_sessions))
        ids.append(session.id);
    setItems(std::move(ids));
}

// The cast is valid because createTile() makes nothing but RezarAlbumTile; tile() relies on the
// same.
QList<RezarAlbumTile *> RezarAlbumGrid::tiles() const
{
    QList<RezarAlbumTile *> list;
    for (QWidget *tile : tileWidgets())
        list.append(static_cast<RezarAlbumTile *>(tile));
    return list;
}

RezarAlbumTile *RezarAlbumGrid::tile(const QUuid &id) const { return static_cast<RezarAlbumTile *>(tileWidget(id)); }

// The click handler is connected once per tile and asks the tile for its session at the moment of
// the click. It must not capture the index or the session, since refreshTile() can later give the
// same tile another one.
QWidget *RezarAlbumGrid::createTile(int index)
{
    auto *tile = new RezarAlbumTile(this);
    refreshTile(tile, index);
    connect(tile, &QAbstractButton::clicked, this, [this, tile] {
        // A copy: opening the session may refresh this tile, or the host may delete the
        // album while the session opens.
        const SessionRecord session = tile->session();
        // The callback is copied too: it lives in the grid, and deleting the grid during the call
        // would destroy the function while it runs. An unset callback makes the click do nothing.
        if (const auto open = onOpen)
            open(session);
    });
    return tile;
}

// `index` must be a valid position in the current m_sessions; viewing is worked out again each
// time, so a change of the shown session reaches the tile through here.
void RezarAlbumGrid::refreshTile(QWidget *tile, int index)
{
    const SessionRecord &session = m_sessions[index];
    static_cast<RezarAlbumTile *>(tile)->setSession(session, m_shown == session.id, m_accent);
}

// Draws the shadows of the tiles, which a tile cannot do itself because a widget's painting is
// clipped to its own rectangle. Only the rows touched by the repainted area are visited.
void RezarAlbumGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow cache holds its colour, so it is rebuilt when the accent changes and reused for
    // every other repaint.
    if (m_viewingShadowFor != m_accent) {
        m_viewingShadow = RezarPaint::ShadowCache(Theme::withOpacity(m_accent, 0.18), 6, QPointF(0, 2));
        m_viewingShadowFor = m_accent;
    }
    const auto shape = [](const QRectF &r) { return StudioPaint::continuousRect(r, 12); };
    // Set when a session in the repainted rows has no tile yet. No tile is made while painting; an
    // update is asked for after the loop instead.
    bool missing = false;
    const auto [first, last] = rowsIn(event->rect());
    const int columns = columnCount();
    // The last row may be only partly filled, hence the cap at the last item: with 2 columns, 5
    // sessions and rows 1 to 2, the loop covers 2 to 4 and not 5.
    for (int index = first * columns; index <= std::min<int>((last + 1) * columns - 1, count() - 1); ++index) {
        const QUuid &id = m_sessions[index].id;
        RezarAlbumTile *tile = this->tile(id);
        if (!tile) {
            missing = true;
            continue;
        }
        (m_shown == id ? m_viewingShadow : m_plainShadow).paint(p, QRectF(tile->geometry()), shape);
    }
    // Rows that came into view without a move of an ancestor (an unusual host).
    if (missing)
        scheduleUpdate();
}

// ---- Body

namespace {

// A widget drawn by a function, at a fixed height.
class Painted : public QWidget {
public:
    using Paint = std::function<void(QPainter &, const QRectF &)>;
    // The function runs again at every repaint, so whatever it captures by pointer must outlive
    // this widget. The drawer body can pass its own `this` because it is the parent.
    Painted(int height, Paint paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint))
    {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Asks for no width of its own, so a long event name cannot widen the drawer; the function
    // gets whatever width the layout grants. The height is the one fixed in the constructor.
    QSize sizeHint() const override { return {0, height()}; }
    QSize minimumSizeHint() const override { return {0, height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        m_paint(p, QRectF(rect()));
    }

private:
    Paint m_paint;
};

// The master album card's grey rounded fill.
class CardBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(StudioPaint::continuousRect(QRectF(rect()), 14), grey(0.06));
    }
};

// Rounded up so that a fractional font height is not cut off: 13.3 becomes 14.
int lineHeight(const QFont &font) { return int(std::ceil(QFontMetricsF(font).height())); }

} // namespace

// Builds the sections once, from top to bottom, and leaves their changing content to refresh().
// The painted parts read members such as m_title, m_count and m_codeImage when they draw, so
// refresh() has only to set those and call update(). The model is kept by reference and must
// outlive this widget.
RezarAlbumDrawerBody::RezarAlbumDrawerBody(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    // Both hosts are white panels; a scroll area fills its widget with the window colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::panel());
    setPalette(palette);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // 1. The event's name and its number of sessions.
    const QFont titleFont = StudioFont::system(17, QFont::Bold), countFont = StudioFont::system(13, QFont::Medium);
    m_heading = new Painted(
        lineHeight(titleFont) + 3 + lineHeight(countFont),
        [this, titleFont, countFont](QPainter &p, const QRectF &r) {
            // The offsets here must add up to the fixed height passed above: with lines of 21 and
            // 16, the count starts at 24 and ends at 40.
            const qreal h = lineHeight(titleFont);
            RezarPaint::text(p, QRectF(r.left(), r.top(), r.width(), h), m_title, titleFont, Theme::ink(),
                             Qt::AlignLeft | Qt::AlignVCenter);
            RezarPaint::text(p, QRectF(r.left(), r.top() + h + 3, r.width(), lineHeight(countFont)), m_count, countFont,
                             Theme::muted(), Qt::AlignLeft | Qt::AlignVCenter);
        },
        this);
    column->addWidget(m_heading);

    // 2. The master album card.
    m_card = new CardBackground(this);
    auto *cardRow = new QHBoxLayout(m_card);
    cardRow->setContentsMargins(10, 10, 10, 10);
    cardRow->setSpacing(12);
    m_code = RezarPaint::button(
        m_card,
        [this](QPainter &p, const QRectF &r) {
            const QPainterPath shape = StudioPaint::continuousRect(r, 10);
            p.fillPath(shape, Qt::white);
            if (!m_codeImage.isNull()) {
                // Module edges stay sharp: no smoothing.
                p.setRenderHint(QPainter::SmoothPixmapTransform, false);
                p.drawImage(r.adjusted(5, 5, -5, -5), m_codeImage);
            }
            StudioPaint::strokeInside(p, r, 10, Theme::line(), 1.5);
        },
        [this] { m_model.doneDrawers().openMasterQR(); }, u"Mã QR album sự kiện"_s);
    // The code is drawn 5 inside each edge, so 86 - 10 leaves the 76 that refresh() scales the
    // image to.
    m_code->setFixedSize(76 + 10, 76 + 10);
    cardRow->addWidget(m_code, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(StudioText::label(u"Quét mã xem Album trên điện thoại"_s, StudioFont::system(12, QFont::Bold), Theme::ink(), true, m_card));
    texts->addWidget(
        StudioText::label(u"Xem và tải toàn bộ ảnh chụp trong sự kiện."_s, StudioFont::system(11), Theme::muted(), true, m_card));
    texts->addSpacing(2);
    const QString zoomTitle = u"Phóng to mã"_s;
    const QFont zoomFont = StudioFont::system(10, QFont::DemiBold);
    auto *zoom = new RezarFacedButton(
        TouchSecondaryStyle{24},
        [zoomTitle, zoomFont](QPainter &p, const QRectF &r) {
            RezarPaint::symbolRow(p, r, u"arrow.up.left.and.arrow.down.right"_s, 10, zoomTitle, zoomFont, Theme::ink(), 4);
        },
        m_card);
    zoom->setAccessibleName(zoomTitle);
    // The width is measured from the same symbol, title, font and gap as the face draws, plus 14
    // for the sides. The height is at least 24: a text line of 12 would need only 18 and gets 24,
    // one of 20 gets 26.
    zoom->setFixedSize(int(std::ceil(RezarPaint::rowWidth(u"arrow.up.left.and.arrow.down.right"_s, 10, zoomTitle, zoomFont, 4))) + 14,
                       std::max(24, lineHeight(zoomFont) + 6));
    connect(zoom, &QAbstractButton::clicked, this, [this] { m_model.doneDrawers().openMasterQR(); });
    m_zoom = zoom;
    texts->addWidget(zoom, 0, Qt::AlignLeft);
    cardRow->addLayout(texts, 1);
    column->addWidget(m_card);

    // 3. The divider.
    column->addWidget(new Painted(1, [](QPainter &p, const QRectF &r) { p.fillRect(r, Theme::line()); }, this));

    // 4. The section row.
    const QFont sectionFont = StudioFont::tracked(11, QFont::Bold, 1.2), hintFont = StudioFont::system(10, QFont::DemiBold);
    m_sectionRow = new Painted(
        lineHeight(sectionFont),
        [this, sectionFont, hintFont](QPainter &p, const QRectF &r) {
            const QString section = u"CÁC KHOẢNH KHẮC TRONG TIỆC"_s;
            // Capped at the row's width, so a narrow drawer limits the section title to the room
            // there is.
            const qreal sectionWidth = std::min(r.width(), RezarPaint::textWidth(section, sectionFont));
            RezarPaint::text(p, QRectF(r.left(), r.top(), sectionWidth, r.height()), section, sectionFont, Theme::muted(),
                             Qt::AlignLeft | Qt::AlignVCenter);
            // The hint gets what the title leaves after a gap of 8: in a row of 300 with a title
            // of 190 it has 102. In a row of 200 it would have 2, and a hint of 12 or less is left
            // out; the width can even be negative when the title fills the row.
            const QRectF hint(r.left() + sectionWidth + 8, r.top(), r.width() - sectionWidth - 8, r.height());
            if (hint.width() > 12)
                RezarPaint::text(p, hint, u"Chạm để xem lại · chỉ in được ảnh của bạn"_s, hintFont, m_model.accent(),
                                 Qt::AlignRight | Qt::AlignVCenter);
        },
        this);
    column->addWidget(m_sectionRow);

    // 5. The sessions, or the empty state.
    m_grid = new RezarAlbumGrid(this);
    // Captures the model and not this widget, which may be deleted while the session opens.
    m_grid->onOpen = [owner = &m_model](const SessionRecord &session) { owner->showSession(session); };
    column->addWidget(m_grid);
    const QFont emptyFont = StudioFont::system(13);
    // A whole number, because the same value sets the widget's height and places the text under
    // the symbol. With a symbol of 44 and a line of 16 the height is 128 and the text starts at
    // 84.
    const int emptySymbol = int(std::ceil(StudioSymbols::pixelSizeForText(36)));
    m_empty = new Painted(
        28 + emptySymbol + 12 + lineHeight(emptyFont) + 28,
        [emptyFont, emptySymbol](QPainter &p, const QRectF &r) {
            StudioSymbols::paint(p, QRectF(r.left(), r.top() + 28, r.width(), emptySymbol), u"photo.on.rectangle.angled",
                                 Theme::withOpacity(Theme::muted(), 0.5), emptySymbol);
            RezarPaint::text(p, QRectF(r.left(), r.top() + 28 + emptySymbol + 12, r.width(), lineHeight(emptyFont)),
                             u"Chưa có lượt chụp nào trong sự kiện này."_s, emptyFont, Theme::muted());
        },
        this);
    column->addWidget(m_empty);
    // Takes up the spare height, so the sections stay at the top when there are few sessions.
    column->addStretch(1);

    // A library change alters the count and the tiles; a new result alters which tile is marked.
    // Both end with this widget, as it is the receiver.
    connect(&m_model.store(), &RezarStore::libraryChanged, this, &RezarAlbumDrawerBody::refresh);
    connect(&m_model.session(), &RezarGuestSession::resultChanged, this, &RezarAlbumDrawerBody::refresh);
    // The signals report later changes only, so the first content has to be filled in here.
    refresh();
}

// Reads everything again from the model and may be called at any time. The list of sessions is
// moved into the grid at the end, so the count and the empty checks must come before that.
void RezarAlbumDrawerBody::refresh()
{
    const RezarEvent &event = m_model.event();
    QList<SessionRecord> sessions = m_model.store().sessions();
    m_title = event.name;
    // The C locale writes the number the same way whatever the system's locale is.
    m_count = QLocale::c().toString(qlonglong(sessions.size())) + u" lượt chụp trong sự kiện này"_s;
    m_heading->update();

    const std::optional<QString> link = RezarDoneLinks::albumShareLink(m_model);
    // The code is made again only when the link differs, not at each library change. The old image
    // is dropped first, so a link that is gone, or one that yields no code, never leaves the
    // previous event's code on show.
    if (link != m_link) {
        m_link = link;
        m_codeImage = {};
        if (link) {
            const QImage code = Imaging::qr(*link);
            // The image is made in device pixels: at a ratio of 2 it is 152 pixels wide for the 76
            // it is drawn at. Fast scaling adds no grey between the modules.
            const qreal ratio = devicePixelRatioF();
            if (!code.isNull())
                m_codeImage = code.scaled(QSize(76, 76) * ratio, Qt::KeepAspectRatio, Qt::FastTransformation);
        }
    }
    // Without a link the whole card goes. With a link but no image only the code button is hidden,
    // and the texts and the zoom button stay.
    m_card->setVisible(link.has_value());
    m_code->setVisible(!m_codeImage.isNull());
    m_code->update();
    m_sectionRow->update();

    // Exactly one of the empty state and the grid is visible, decided from the same list.
    m_empty->setVisible(sessions.isEmpty());
    m_grid->setVisible(!sessions.isEmpty());
    // The session whose result is on screen gets the viewing mark; with no result, none does.
    const std::optional<QUuid> shown = m_model.session().result() ? std::optional<QUuid>(m_model.session().result()->id) : std::nullopt;
    m_grid->setSessions(std::move(sessions), shown, m_model.accent());
}
