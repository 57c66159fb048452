/*
 * Surrounds a step's content with a header that holds the step track and a footer that holds
 * administration and status. The frame places both at fixed distances from its edges and gives the
 * content the height between them. Header and footer listen to the model themselves, and also
 * refresh when the frame swaps its content or is refreshed. In the header, visibility and the
 * current step are settled before positions, because the layout depends on both.
 */
#include "Rezar/RezarKioskFrame.h"

#include "Rezar/RezarViewPaint.h"
#include "GuestFlow/RezarViewReady.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

using Step = RezarViewModel::Step;

// ---- Step track

RezarStepTrack::RezarStepTrack(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model) {}

// Both values change the track's width: the current title is bold, and compact uses smaller type
// and padding. The header has no layout manager, so it must place the track again afterwards, as
// its refresh does.
void RezarStepTrack::setCurrent(int current, bool compact)
{
    m_current = current;
    m_compact = compact;
    updateGeometry();
    update();
}

// Walks the flow from left to right, with a chevron before every pill but the first. sizeHint and
// paintEvent both use the result, so the measured and the drawn track agree. In the full size a
// title 100 wide gives a pill of 10 + 26 + 8 + 100 + 10 = 154, from x 14 to 168, and the next
// chevron starts at 178.
QList<RezarStepTrack::Item> RezarStepTrack::items() const
{
    const qreal pad = m_compact ? 10 : 14, gap = m_compact ? 7 : 10, pillPad = m_compact ? 7 : 10;
    const qreal chevron = StudioSymbols::pixelSizeForText(12);
    QList<Item> out;
    qreal x = pad;
    const auto flow = m_model.stepFlow();
    for (int i = 0; i < flow.size(); ++i) {
        Item item;
        item.title = flow[i].title;
        if (i >= 1) {
            item.chevron = QRectF(x, 7, chevron, 26);
            x += chevron + gap;
        }
        // paintEvent must pick the same font, or the title would not match the width measured
        // here.
        const QFont font = StudioFont::system(m_compact ? 13 : 15, i == m_current ? QFont::Bold : QFont::Medium);
        const qreal width = pillPad + 26 + 8 + RezarPaint::textWidth(item.title, font) + pillPad;
        item.pill = QRectF(x, 4, width, 32);
        x += width + gap;
        out.append(item);
    }
    return out;
}

QSize RezarStepTrack::sizeHint() const
{
    const auto list = items();
    const qreal pad = m_compact ? 10 : 14;
    // An empty flow still gives twice the padding. Rounding up keeps the right margin whole.
    return QSize(int(std::ceil((list.isEmpty() ? pad : list.last().pill.right()) + pad)), 40);
}

void RezarStepTrack::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    RezarPaint::whiteChrome(p, StudioPaint::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)), 0.85);
    const QColor accent = m_model.accent();
    const auto list = items();
    for (int i = 0; i < list.size(); ++i) {
        const Item &item = list[i];
        const bool active = i == m_current, passed = i < m_current;
        if (i >= 1)
            StudioSymbols::paint(p, item.chevron, u"chevron.right", Theme::withOpacity(Theme::muted(), 0.5),
                                 StudioSymbols::pixelSizeForText(12));
        if (active)
            p.fillPath(StudioPaint::capsule(item.pill), Theme::withOpacity(accent, 0.12));
        const qreal pillPad = m_compact ? 7 : 10;
        const QRectF marker(item.pill.left() + pillPad, item.pill.center().y() - 13, 26, 26);
        if (passed) {
            StudioSymbols::paint(p, marker, u"checkmark.circle.fill", Theme::green(), StudioSymbols::pixelSizeForText(18));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(active ? accent : QColor(128, 128, 128, 51));
            p.drawEllipse(marker);
            RezarPaint::text(p, marker, QString::number(i + 1), StudioFont::system(13, QFont::Bold),
                             active ? QColor(Qt::white) : Theme::muted());
        }
        const QFont font = StudioFont::system(m_compact ? 13 : 15, active ? QFont::Bold : QFont::Medium);
        RezarPaint::text(p, QRectF(marker.right() + 8, item.pill.top(), item.pill.right() - marker.right() - 8, item.pill.height()),
                         item.title, font, active ? Theme::ink() : Theme::muted(), Qt::AlignLeft | Qt::AlignVCenter,
                         Qt::ElideNone);
    }
}

// ---- Header

RezarKioskHeader::RezarKioskHeader(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    m_home = RezarPaint::button(
        this,
        [this](QPainter &p, const QRectF &r) {
            RezarPaint::whiteChrome(p, StudioPaint::capsule(r.adjusted(0.5, 0.5, -0.5, -0.5)), 0.88);
            RezarPaint::symbolRow(p, r, QStringLiteral("chevron.left"), 15, QStringLiteral("Màn hình chính"), StudioFont::system(14, QFont::DemiBold),
                                  Theme::ink(), 8);
            Q_UNUSED(this);
        },
        [this] { m_model.reset(); }, QStringLiteral("Màn hình chính"));
    m_fullscreen = RezarPaint::roundButton(this, 44, QStringLiteral("arrow.up.left.and.arrow.down.right"), 15,
                                           RezarPaint::Chrome::white, [] { RezarView::toggleFullScreen(); },
                                           QStringLiteral("Bật hoặc tắt toàn màn hình"));
    m_track = new RezarStepTrack(model, this);
    m_badge = new Pill(QStringLiteral("MÔ PHỎNG"), Theme::accent(), this);
    connect(&m_model, &RezarViewModel::stepChanged, this, &RezarKioskHeader::refresh);
    // Both signals need the same signature, since the braced list must deduce a single pointer
    // type.
    for (auto signal : {&RezarGuestSession::modeChanged, &RezarGuestSession::frameChanged})
        connect(&m_model.session(), signal, this, &RezarKioskHeader::refresh);
    connect(&m_model.status(), &RezarGuestStatus::workingChanged, this, &RezarKioskHeader::refresh);
    connect(&m_model.store(), &RezarStore::demoChanged, this, &RezarKioskHeader::refresh);
    connect(&m_model.store(), &RezarStore::libraryChanged, this, &RezarKioskHeader::refresh);
    refresh();
}

bool RezarKioskHeader::compact() const { return RezarScreens::headerCompact(width()); }
QWidget *RezarKioskHeader::homeButton() const { return m_home; }
QWidget *RezarKioskHeader::badge() const { return m_badge; }

QString RezarKioskHeader::shownEventName() const
{
    if (compact() || m_nameRect.isEmpty())
        return {};
    return QFontMetricsF(StudioFont::system(13, QFont::Medium))
        .elidedText(m_model.event().name, Qt::ElideMiddle, m_nameRect.width() + 0.5);
}

// Settles what shows before layoutItems runs, since that tests isHidden and asks the track for its
// size. Without a step index the track is hidden and the 0 is only a filler.
void RezarKioskHeader::refresh()
{
    m_home->setVisible(RezarScreens::headerShowsHome(m_model));
    const auto index = m_model.currentStepIndex();
    m_track->setVisible(index.has_value());
    m_track->setCurrent(index.value_or(0), compact());
    layoutItems();
    update();
}

// The width decides whether the header is compact, which changes the track itself, so moving the
// parts is not enough.
void RezarKioskHeader::resizeEvent(QResizeEvent *) { refresh(); }

// Fills the row from both ends, then centres the track in what is left. With a width of 1400, home
// 150 wide, a track of 600 and a badge of 110, free is 1338 - 168 - 16 - 600 - 128 = 426. A name
// of 260 is held to 200 and spans 1138 to 1338, the badge spans 1010 to 1120, and the track starts
// at 280.
void RezarKioskHeader::layoutItems()
{
    const bool small = compact();
    const qreal gap = small ? 10 : 18, h = height();
    qreal left = 0;
    // isHidden tells whether the button itself was hidden; isVisible would also be false before
    // the window is shown, when the constructor first lays out.
    if (!m_home->isHidden()) {
        // Symbol, label, font and spacing repeat what the home button paints, so change both
        // places together.
        const qreal w = RezarPaint::rowWidth(QStringLiteral("chevron.left"), 15, QStringLiteral("Màn hình chính"),
                                             StudioFont::system(14, QFont::DemiBold), 8)
                        + 2 * (small ? 14 : 18);
        m_home->setGeometry(QRectF(0, (h - 42) / 2, w, 42).toRect());
        left = w + gap;
    }
    qreal right = width();
    m_fullscreen->move(int(right - 44), int((h - 44) / 2));
    right -= 44 + gap;
    const bool showBadge = !small && m_model.store().demo();
    m_badge->setVisible(showBadge);
    // The track keeps its natural size; the name gives way first.
    const QSize track = m_track->sizeHint();
    qreal free = right - left - 16 - (!m_track->isHidden() ? track.width() : 0);
    if (showBadge) {
        const QSize badge = m_badge->sizeHint();
        free -= badge.width() + gap;
    }
    m_nameRect = QRectF();
    if (!small) {
        const qreal natural = RezarPaint::textWidth(m_model.event().name, StudioFont::system(13, QFont::Medium));
        // The name gives way as the room shrinks. The upper bound is held at 0 or more because
        // std::clamp needs it not to be below the lower one.
        const qreal width = std::clamp(std::min(natural, 200.0), 0.0, std::max(0.0, free - gap));
        if (width > 0) {
            m_nameRect = QRectF(right - width, 0, width, h);
            right -= width + gap;
        }
    }
    if (showBadge) {
        const QSize badge = m_badge->sizeHint();
        m_badge->setGeometry(int(right - badge.width()), int((h - badge.height()) / 2), badge.width(), badge.height());
        right -= badge.width() + gap;
    }
    if (!m_track->isHidden()) {
        const qreal x = std::max(left + 8, left + (right - left - track.width()) / 2);
        m_track->setGeometry(int(x), int((h - track.height()) / 2), track.width(), track.height());
    }
}

void RezarKioskHeader::paintEvent(QPaintEvent *)
{
    const QString name = shownEventName();
    if (name.isEmpty())
        return;
    QPainter p(this);
    RezarPaint::text(p, m_nameRect, name, StudioFont::system(13, QFont::Medium), Theme::muted(),
                     Qt::AlignRight | Qt::AlignVCenter, Qt::ElideNone);
}

// ---- Footer

RezarKioskFooter::RezarKioskFooter(RezarViewModel &model, std::function<bool()> connected, QWidget *parent)
    : QWidget(parent), m_model(model), m_connected(std::move(connected))
{
    m_admin = RezarPaint::button(
        this,
        [](QPainter &p, const QRectF &r) {
            QPainterPath circle;
            circle.addEllipse(r.adjusted(0.75, 0.75, -0.75, -0.75));
            p.fillPath(circle, QColor(255, 255, 255, int(0.75 * 255)));
            p.setPen(QPen(Theme::line(), 1.5));
            p.drawPath(circle);
            StudioSymbols::paint(p, r, u"lock.shield", Theme::muted(), StudioSymbols::pixelSizeForText(20));
        },
        [this] { m_model.operatorExit().open(); }, QStringLiteral("Cài đặt quản trị"));
    m_admin->setToolTip(QStringLiteral("Cài đặt quản trị"));
    m_admin->setFixedSize(52, 52);
    auto *spinner = new QTimer(this);
    spinner->setInterval(80);
    // The phase steps on all the time, one round of twelve in 0.96 seconds, but a repaint is asked
    // for only while work is running.
    connect(spinner, &QTimer::timeout, this, [this] {
        m_spin = (m_spin + 1) % 12;
        if (m_model.status().working())
            update();
    });
    spinner->start();
    connect(&m_model.status(), &RezarGuestStatus::workingChanged, this, &RezarKioskFooter::refresh);
    connect(&m_model.store(), &RezarStore::demoChanged, this, &RezarKioskFooter::refresh);
    refresh();
}

QAbstractButton *RezarKioskFooter::administrationButton() const { return m_admin; }

QString RezarKioskFooter::statusText() const
{
    // An empty callback counts as not connected. It is asked at each idle paint and no signal is
    // tied to it, so a changed connection shows at the next repaint; refresh asks for one.
    return RezarScreens::footerStatusText(m_model.store().demo(), m_connected && m_connected());
}

void RezarKioskFooter::refresh()
{
    m_admin->setEnabled(!m_model.status().working());
    update();
}

void RezarKioskFooter::resizeEvent(QResizeEvent *) { m_admin->move(0, (height() - 52) / 2); }

void RezarKioskFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal cy = height() / 2.0;
    if (m_model.status().working()) {
        const QString note = QStringLiteral("Đang xử lý…");
        const QFont font = StudioFont::system(14, QFont::Medium);
        const qreal tw = RezarPaint::textWidth(note, font);
        const QRectF textRect(width() - tw, 0, tw, height());
        RezarPaint::text(p, textRect, note, font, Theme::muted());
        RezarPaint::spinner(p, QPointF(textRect.left() - 8 - 9, cy), m_spin, Theme::muted());
        return;
    }
    const QString text = statusText();
    const QFont font = StudioFont::tracked(12, QFont::Bold, 1.2);
    // The text starts 16 + 9 + 8 = 33 from the chip's left. The 49 taken off below adds the right
    // margin of 16, which leaves the text its measured width.
    const qreal w = 16 + 9 + 8 + RezarPaint::textWidth(text, font) + 16;
    const QRectF chip(width() - w, cy - 16, w, 32);
    p.fillPath(StudioPaint::capsule(chip), Theme::withOpacity(Theme::green(), 0.08));
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::green());
    p.drawEllipse(QRectF(chip.left() + 16, cy - 4.5, 9, 9));
    RezarPaint::text(p, QRectF(chip.left() + 33, chip.top(), w - 49, chip.height()), text, font, Theme::green(),
                     Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideNone);
}

// ---- Frame

RezarKioskFrame::RezarKioskFrame(RezarViewModel &model, std::function<bool()> connected, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    m_header = new RezarKioskHeader(model, this);
    m_footer = new RezarKioskFooter(model, std::move(connected), this);
    // The header's left margin depends on the windowed state, so a change of it must lay out again
    // even without a resize.
    connect(&m_model.activity(), &RezarGuestActivity::windowedChanged, this, &RezarKioskFrame::layoutParts);
}

void RezarKioskFrame::setContent(QWidget *content)
{
    // Giving the current content again must not reach the deletion below.
    if (m_content == content)
        return;
    if (m_content) {
        // Hidden at once but deleted later from the event loop, so a handler inside the old
        // content that led here can still finish.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        // setParent hides a widget, so show has to follow it.
        content->setParent(this);
        content->show();
    }
    layoutParts();
    refresh();
}

void RezarKioskFrame::refresh()
{
    m_header->refresh();
    m_footer->refresh();
}

void RezarKioskFrame::resizeEvent(QResizeEvent *) { layoutParts(); }

// At a height of 900 the header spans 24 to 72, the footer 832 to 884 and the content 88 to 816.
// The content takes the full width, so its side margins are its own matter. In very small windows
// the computed sizes stop at 0.
void RezarKioskFrame::layoutParts()
{
    const int left = m_model.activity().windowed() ? 96 : 32;
    m_header->setGeometry(left, 24, std::max(0, width() - left - 32), 48);
    const int footerHeight = 52;
    m_footer->setGeometry(32, height() - 16 - footerHeight, std::max(0, width() - 64), footerHeight);
    const int top = 24 + 48 + 16, bottom = height() - 16 - footerHeight - 16;
    if (m_content)
        m_content->setGeometry(0, top, width(), std::max(0, bottom - top));
}
