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


QFont timeFont() { return StudioFont::system(10, QFont::Medium); }

// The viewing badge: an accent circle with an eye.
class ViewingBadge : public QWidget {
public:
    explicit ViewingBadge(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(22, 22);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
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
    // The locale's own hour style (12 or 24 hours, padded or not) with minutes and seconds.
    const QString pattern = locale.timeFormat(QLocale::ShortFormat);
    QString hours = u"HH"_s;
    for (const QString &candidate : {u"hh"_s, u"h"_s, u"HH"_s, u"H"_s}) {
        if (pattern.contains(candidate)) {
            hours = candidate;
            break;
        }
    }
    QString format = hours + u":mm:ss"_s;
    if (pattern.contains(u"ap"_s, Qt::CaseInsensitive))
        format += u" AP"_s;
    return locale.toString(createdAt.toDateTime().toLocalTime().time(), format);
}

bool RezarAlbumTile::showsShareMark() const { return RezarDoneLinks::shareable(m_session.shareURL).has_value(); }

void RezarAlbumTile::setSession(const SessionRecord &session, bool viewing, const QColor &accent)
{
    m_session = session;
    m_viewing = viewing;
    m_accent = accent;
    m_thumbnail->setSession(session);
    auto *badge = static_cast<ViewingBadge *>(m_badge);
    badge->accent = accent;
    badge->setVisible(viewing);
    badge->update();
    setAccessibleName(timeText(session.createdAt, QLocale()));
    update();
}

void RezarAlbumTile::resizeEvent(QResizeEvent *)
{
    m_thumbnail->setGeometry(0, 0, width(), pictureHeight);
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
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, r.width(), pictureHeight), grey(0.08));
    p.restore();
    if (isDown())
        p.fillPath(shape, Theme::withOpacity(Qt::black, 0.04));

    const QFont font = timeFont();
    const QRectF info(8, pictureHeight + 6, r.width() - 16, r.height() - pictureHeight - 12);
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
    : QWidget(parent), m_plainShadow(Theme::withOpacity(Qt::black, 0.04), 6, QPointF(0, 2)),
      m_viewingShadow(Theme::withOpacity(Theme::accent(), 0.18), 6, QPointF(0, 2))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int RezarAlbumGrid::heightForWidth(int) const
{
    const int rows = rowCount();
    if (rows == 0)
        return 0;
    return topMargin + rows * RezarAlbumTile::tileHeight() + (rows - 1) * spacing;
}

QSize RezarAlbumGrid::sizeHint() const { return {400, heightForWidth(400)}; }

QRect RezarAlbumGrid::cellRect(int index) const
{
    const int column = index % 2, row = index / 2;
    const int cellWidth = std::max(0, (width() - spacing) / 2);
    const int x = column == 0 ? 0 : width() - cellWidth;
    return {x, topMargin + row * (RezarAlbumTile::tileHeight() + spacing), cellWidth, RezarAlbumTile::tileHeight()};
}

void RezarAlbumGrid::setSessions(QList<SessionRecord> sessions, std::optional<QUuid> shown, const QColor &accent)
{
    const int rowsBefore = rowCount();
    m_sessions = std::move(sessions);
    m_shown = shown;
    m_accent = accent;
    m_position.clear();
    m_position.reserve(m_sessions.size());
    for (int i = 0; i < m_sessions.size(); ++i)
        m_position.insert(m_sessions[i].id, i);
    // Tiles of sessions that are gone go; the others take their new place and record.
    const QList<QUuid> ids = m_tiles.keys();
    for (const QUuid &id : ids) {
        const auto at = m_position.constFind(id);
        if (at == m_position.constEnd()) {
            dropTile(id);
            continue;
        }
        RezarAlbumTile *tile = m_tiles.value(id);
        const SessionRecord &session = m_sessions[*at];
        tile->setSession(session, m_shown == session.id, m_accent);
        tile->setGeometry(cellRect(*at));
    }
    if (rowCount() != rowsBefore)
        updateGeometry();
    update();
    scheduleUpdate();
}

QList<RezarAlbumTile *> RezarAlbumGrid::tiles() const { return m_tiles.values(); }

RezarAlbumTile *RezarAlbumGrid::tile(const QUuid &id) const { return m_tiles.value(id); }

void RezarAlbumGrid::dropTile(const QUuid &id)
{
    RezarAlbumTile *tile = m_tiles.take(id);
    if (!tile)
        return;
    // A tap inside the tile may still be on its way out.
    tile->hide();
    tile->deleteLater();
}

void RezarAlbumGrid::scheduleUpdate()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            updateVisibleTiles();
        },
        Qt::QueuedConnection);
}

void RezarAlbumGrid::updateVisibleTiles()
{
    if (m_sessions.isEmpty()) {
        const QList<QUuid> ids = m_tiles.keys();
        for (const QUuid &id : ids)
            dropTile(id);
        return;
    }
    if (!isVisible())
        return;
    const QRect seen = visibleRegion().boundingRect();
    if (seen.isEmpty())
        return;
    const int rowStep = RezarAlbumTile::tileHeight() + spacing;
    const int rows = rowCount();
    auto rowAt = [&](int y) { return std::clamp((y - topMargin) / rowStep, 0, rows - 1); };
    // The rows in view and one more on either side are made…
    const int first = std::max(0, rowAt(seen.top()) - 1), last = std::min(rows - 1, rowAt(seen.bottom()) + 1);
    // … and tiles within a screen of them are kept (each holds its decoded picture).
    const int reach = last - first + 1;
    const int keepFirst = first - reach, keepLast = last + reach;
    const QList<QUuid> ids = m_tiles.keys();
    for (const QUuid &id : ids) {
        const int row = m_position.value(id) / 2;
        if (row < keepFirst || row > keepLast)
            dropTile(id);
    }
    for (int index = first * 2; index <= std::min<int>(last * 2 + 1, int(m_sessions.size()) - 1); ++index) {
        const SessionRecord &session = m_sessions[index];
        RezarAlbumTile *tile = m_tiles.value(session.id);
        if (!tile) {
            tile = new RezarAlbumTile(this);
            tile->setSession(session, m_shown == session.id, m_accent);
            connect(tile, &QAbstractButton::clicked, this, [this, tile] {
                // A copy: opening the session may refresh this tile, or the host may delete
                // the album while the session opens.
                const SessionRecord session = tile->session();
                if (const auto open = onOpen)
                    open(session);
            });
            m_tiles.insert(session.id, tile);
        }
        tile->setGeometry(cellRect(index));
        tile->show();
    }
    update();
}

void RezarAlbumGrid::watchAncestors()
{
    // A scroll moves an ancestor (the scrolled body); its moves and resizes bring new rows
    // into view.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        const bool known = std::any_of(m_watched.cbegin(), m_watched.cend(),
                                       [w](const QPointer<QWidget> &seen) { return seen == w; });
        if (known)
            continue;
        w->installEventFilter(this);
        m_watched.append(w);
    }
}

bool RezarAlbumGrid::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        scheduleUpdate();
        break;
    case QEvent::ParentChange:
        watchAncestors();
        scheduleUpdate();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void RezarAlbumGrid::showEvent(QShowEvent *)
{
    watchAncestors();
    scheduleUpdate();
}

void RezarAlbumGrid::resizeEvent(QResizeEvent *)
{
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
        it.value()->setGeometry(cellRect(m_position.value(it.key())));
    scheduleUpdate();
}

void RezarAlbumGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_viewingShadowFor != m_accent) {
        m_viewingShadow = RezarPaint::ShadowCache(Theme::withOpacity(m_accent, 0.18), 6, QPointF(0, 2));
        m_viewingShadowFor = m_accent;
    }
    const auto shape = [](const QRectF &r) { return StudioPaint::continuousRect(r, 12); };
    bool missing = false;
    const int rows = rowCount();
    const int rowStep = RezarAlbumTile::tileHeight() + spacing;
    const int first = std::clamp((event->rect().top() - topMargin) / rowStep, 0, std::max(0, rows - 1));
    const int last = std::clamp((event->rect().bottom() - topMargin) / rowStep, 0, std::max(0, rows - 1));
    for (int index = first * 2; index <= std::min<int>(last * 2 + 1, int(m_sessions.size()) - 1); ++index) {
        const QUuid &id = m_sessions[index].id;
        RezarAlbumTile *tile = m_tiles.value(id);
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
    Painted(int height, Paint paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint))
    {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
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

int lineHeight(const QFont &font) { return int(std::ceil(QFontMetricsF(font).height())); }

} // namespace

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
        [this] { m_model.setShowMasterQR(true); }, u"Mã QR album sự kiện"_s);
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
    zoom->setFixedSize(int(std::ceil(RezarPaint::rowWidth(u"arrow.up.left.and.arrow.down.right"_s, 10, zoomTitle, zoomFont, 4))) + 14,
                       std::max(24, lineHeight(zoomFont) + 6));
    connect(zoom, &QAbstractButton::clicked, this, [this] { m_model.setShowMasterQR(true); });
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
            const qreal sectionWidth = std::min(r.width(), RezarPaint::textWidth(section, sectionFont));
            RezarPaint::text(p, QRectF(r.left(), r.top(), sectionWidth, r.height()), section, sectionFont, Theme::muted(),
                             Qt::AlignLeft | Qt::AlignVCenter);
            const QRectF hint(r.left() + sectionWidth + 8, r.top(), r.width() - sectionWidth - 8, r.height());
            if (hint.width() > 12)
                RezarPaint::text(p, hint, u"Chạm để xem lại · chỉ in được ảnh của bạn"_s, hintFont, m_model.accent(),
                                 Qt::AlignRight | Qt::AlignVCenter);
        },
        this);
    column->addWidget(m_sectionRow);

    // 5. The sessions, or the empty state.
    m_grid = new RezarAlbumGrid(this);
    m_grid->onOpen = [owner = &m_model](const SessionRecord &session) { owner->showSession(session); };
    column->addWidget(m_grid);
    const QFont emptyFont = StudioFont::system(13);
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
    column->addStretch(1);

    connect(&m_model.store(), &RezarStore::libraryChanged, this, &RezarAlbumDrawerBody::refresh);
    connect(&m_model, &RezarViewModel::resultChanged, this, &RezarAlbumDrawerBody::refresh);
    refresh();
}

void RezarAlbumDrawerBody::refresh()
{
    const RezarEvent &event = m_model.event();
    QList<SessionRecord> sessions = m_model.store().sessions();
    m_title = event.name;
    m_count = QLocale::c().toString(qlonglong(sessions.size())) + u" lượt chụp trong sự kiện này"_s;
    m_heading->update();

    const std::optional<QString> link = RezarDoneLinks::albumShareLink(m_model);
    if (link != m_link) {
        m_link = link;
        m_codeImage = {};
        if (link) {
            const QImage code = Imaging::qr(*link);
            const qreal ratio = devicePixelRatioF();
            if (!code.isNull())
                m_codeImage = code.scaled(QSize(76, 76) * ratio, Qt::KeepAspectRatio, Qt::FastTransformation);
        }
    }
    m_card->setVisible(link.has_value());
    m_code->setVisible(!m_codeImage.isNull());
    m_code->update();
    m_sectionRow->update();

    m_empty->setVisible(sessions.isEmpty());
    m_grid->setVisible(!sessions.isEmpty());
    const std::optional<QUuid> shown = m_model.result() ? std::optional<QUuid>(m_model.result()->id) : std::nullopt;
    m_grid->setSessions(std::move(sessions), shown, m_model.accent());
}
