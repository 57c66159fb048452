/*
 * Works out what the guest sees after a session and paints the small widgets for it. The functions
 * in RezarDone turn the model's present state into lists of chips and toolbar items and into
 * drawer and preview rectangles, and keep nothing themselves. The status strip asks for its chips
 * again when the session or the store signals a change, whereas a toolbar button is handed its
 * item through setItem(). The measuring and painting code use the same paddings, so the two must
 * be changed together.
 */
#include "Rezar/RezarDoneChrome.h"

#include "GuestFlow/RezarDoneLinks.h"
#include "Rezar/RezarViewPaint.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimerEvent>

#include <cmath>

namespace RezarDone {

namespace {

QFont chipTextFont() { return StudioFont::system(13, QFont::DemiBold); }
QFont titleFont() { return StudioFont::system(12, QFont::DemiBold); }
QFont badgeFont() { return StudioFont::rounded(11, QFont::Bold); }

// Turns the animation's progress from 0 to 1 into seconds for the spring. The end returns exactly
// 1, because a spring only approaches its target and the drawer could stop slightly off its place.
qreal springCurve(qreal progress)
{
    if (progress >= 1)
        return 1;
    return StudioPaint::spring(progress * springMilliseconds / 1000.0, springResponse, springDamping);
}

} // namespace

// Builds the status row: the saved chip is always there, then at most one about printing and at
// most one about getting the photos.
QList<Chip> chips(const RezarViewModel &model)
{
    QList<Chip> row;
    row.append({QStringLiteral("checkmark.seal.fill"), QStringLiteral("Đã lưu ảnh"), Theme::green()});
    // Sheets already sent win. Otherwise a session with a print image says it is not printed yet,
    // and one without an image gets no print chip.
    if (const qint64 sheets = RezarDoneLinks::printedSheets(model); sheets >= 1)
        row.append({QStringLiteral("printer.fill"),
                    QStringLiteral("Đã gửi in ") + QString::number(sheets) + QStringLiteral(" tờ"), Theme::green()});
    else if (!model.session().printImage().isNull())
        row.append({QStringLiteral("printer"), QStringLiteral("Chưa in"), Theme::muted()});

    const std::optional<SessionRecord> &result = model.session().result();
    // The Wi-Fi chip only for a link the QR drawer can show.
    const bool wifi = result && RezarDoneLinks::shareable(model.sharing().localShareURL(*result)).has_value();
    const Chip wifiChip{QStringLiteral("wifi"), QStringLiteral("Nhận ảnh qua Wi-Fi"), Theme::green()};
    // With the cloud on, the first case that fits wins: this session uploading, a ready link,
    // Wi-Fi, then waiting. With it off, Wi-Fi is the one choice.
    if (model.settings().cloudEnabled) {
        // The ids are compared because the store may be uploading another guest's session, which
        // must not show as progress here.
        const std::optional<QUuid> uploading = model.store().uploadingSessionID();
        if (result && uploading && *uploading == result->id)
            row.append({QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("Đang tải lên…"), Theme::muted()});
        else if (RezarDoneLinks::sessionShareLink(model))
            row.append({QStringLiteral("qrcode"), QStringLiteral("Quét QR tải ảnh"), Theme::green()});
        else if (wifi)
            row.append(wifiChip);
        // Nothing waits for a session that the event's server never takes (a clip on the
        // cloud gallery service): no chip rather than progress that never comes.
        else if (!result || RezarStore::cloudCanShare(*result, model.settings()))
            row.append({QStringLiteral("arrow.clockwise"), QStringLiteral("Đang chờ tải lên"), Theme::muted()});
    } else if (wifi) {
        row.append(wifiChip);
    }
    return row;
}

// Lists the buttons in display order. The button for the next shot is always present; the others
// depend on the settings or on a print image, and the one whose drawer is open is marked active.
QList<ToolbarItem> toolbar(const RezarViewModel &model)
{
    const DoneDrawer open = model.doneDrawers().active();
    const EventSettings &settings = model.settings();
    QList<ToolbarItem> items;
    items.append({DoneDrawer::nextConfirm, QStringLiteral("camera.fill"), QStringLiteral("Chụp tiếp"), std::nullopt, false,
                  open == DoneDrawer::nextConfirm});
    if (settings.cloudEnabled || settings.localSharingEnabled)
        items.append({DoneDrawer::qr, QStringLiteral("qrcode"), QStringLiteral("QR ảnh"), std::nullopt, false,
                      open == DoneDrawer::qr});
    if (!model.session().printImage().isNull()) {
        // One copy shows no badge, two show "2". A print notice sets the success mark, which the
        // button draws instead of the badge.
        const int copies = model.directPrint().copies();
        items.append({DoneDrawer::print, QStringLiteral("printer.fill"),
                      model.directPrint().flagged() ? QStringLiteral("Đang in…") : QStringLiteral("In ảnh"),
                      copies >= 2 ? std::optional<QString>(QString::number(copies)) : std::nullopt,
                      model.directPrint().notice().has_value(), open == DoneDrawer::print});
    }
    if (settings.showGuestAlbum) {
        const qsizetype sessions = model.store().sessions().size();
        items.append({DoneDrawer::album, QStringLiteral("photo.stack.fill"), QStringLiteral("Album"),
                      sessions > 0 ? std::optional<QString>(QString::number(sessions)) : std::nullopt, false,
                      open == DoneDrawer::album});
    }
    return items;
}

// Pressing the button of the open drawer closes it, and pressing another switches: qr with qr
// gives none, qr with print gives print.
DoneDrawer toggled(DoneDrawer open, DoneDrawer pressed) { return open == pressed ? DoneDrawer::none : pressed; }

DrawerHeader header(DoneDrawer drawer)
{
    // Without a default case, compilers can warn when a new drawer has no header. The closed state
    // falls through to an empty header.
    switch (drawer) {
    case DoneDrawer::qr:
        return {QStringLiteral("qrcode"), QStringLiteral("Nhận ảnh về điện thoại")};
    case DoneDrawer::print:
        return {QStringLiteral("printer.fill"), QStringLiteral("In ảnh kỷ niệm")};
    case DoneDrawer::album:
        return {QStringLiteral("photo.stack.fill"), QStringLiteral("Album ảnh sự kiện")};
    case DoneDrawer::nextConfirm:
        return {QStringLiteral("camera.fill"), QStringLiteral("Chụp lượt tiếp theo")};
    case DoneDrawer::none:
        break;
    }
    return {};
}

// A square area counts as landscape.
bool isLandscape(const QSizeF &area) { return area.width() >= area.height(); }

QRectF previewArea(const QSizeF &area)
{
    // Clear of the status chips above (16 + 32 + 12), the shield button below (16 + 42 + 2)
    // and, in landscape, the toolbar rail at the trailing edge (24 + 96 + 16).
    const qreal top = 60;
    // An area of 1280 by 800 leaves a preview of 1124 by 680 at (20, 60).
    if (isLandscape(area))
        return QRectF(20, top, area.width() - 20 - 136, area.height() - top - 60);
    // In portrait, 800 by 1280 leaves 768 by 1124 at (16, 60).
    return QRectF(16, top, area.width() - 16 - 16, area.height() - top - 96);
}

// The resting place of an open drawer: a side card at the right in landscape, a bottom sheet in
// portrait. A closed drawer gives an empty rectangle.
QRectF drawerCard(const QSizeF &area, DoneDrawer drawer)
{
    if (drawer == DoneDrawer::none)
        return {};
    const bool album = drawer == DoneDrawer::album;
    if (isLandscape(area)) {
        // For 1280 by 800 the QR drawer is min(1126.4, 440) = 440 wide and starts at x = 1280 - 16
        // - 440 = 824.
        const qreal w = std::min(0.88 * area.width(), album ? 480.0 : 440.0);
        return QRectF(area.width() - 16 - w, 12, w, area.height() - 24);
    }
    // For 800 by 1280 the QR drawer is min(1049.6, 560) = 560 high and starts at y = 1280 - 16 -
    // 560 = 704.
    const qreal h = std::min(0.82 * area.height(), album ? 620.0 : 560.0);
    return QRectF(16, area.height() - 16 - h, area.width() - 32, h);
}

QEasingCurve drawerSpring()
{
    QEasingCurve curve;
    // A custom easing function is a plain function pointer that receives nothing but the progress,
    // so the spring's settings have to be constants.
    curve.setCustomType(&springCurve);
    return curve;
}

} // namespace RezarDone

// ---- Status strip

namespace {

constexpr qreal chipSpacing = 10;

// Padding of 14, glyph, gap of 7, text and padding of 14, rounded up so that the text is not cut.
// paintEvent() places the parts by the same numbers.
QSizeF chipSize(const RezarDone::Chip &chip)
{
    const QFont font = RezarDone::chipTextFont();
    const qreal glyph = StudioSymbols::pixelSizeForText(12);
    const qreal w = 14 + glyph + 7 + RezarPaint::textWidth(chip.text, font) + 14;
    const qreal h = 9 + std::max<qreal>(glyph, QFontMetricsF(font).height()) + 9;
    return {std::ceil(w), std::ceil(h)};
}

} // namespace

RezarDoneStatusStrip::RezarDoneStatusStrip(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Several signals can change the chips, and some come without changing them; refresh() sorts
    // that out by comparing lists.
    for (auto signal : {&RezarGuestSession::resultChanged, &RezarGuestSession::printImageChanged})
        connect(&model.session(), signal, this, &RezarDoneStatusStrip::refresh);
    RezarStore *store = &model.store();
    for (auto signal : {&RezarStore::libraryChanged, &RezarStore::uploadingSessionIDChanged,
                        &RezarStore::localSharingPortChanged, &RezarStore::localSharingErrorChanged})
        connect(store, signal, this, &RezarDoneStatusStrip::refresh);
    refresh();
}

void RezarDoneStatusStrip::refresh()
{
    QList<RezarDone::Chip> next = RezarDone::chips(m_model);
    // Stops here when the row is the same, so frequent store signals cause no relayout or repaint.
    if (next == m_chips)
        return;
    m_chips = std::move(next);
    // Tells a surrounding layout about the new size hint, while the resize serves an owner that
    // places the strip by hand.
    updateGeometry();
    resize(sizeHint());
    update();
}

QSize RezarDoneStatusStrip::sizeHint() const
{
    qreal w = 0, h = 0;
    for (const RezarDone::Chip &chip : m_chips) {
        const QSizeF size = chipSize(chip);
        w += (w > 0 ? chipSpacing : 0) + size.width();
        h = std::max(h, size.height());
    }
    // The margin on all four sides gives the chips' shadows room, since a widget cannot paint
    // outside itself.
    return QSize(int(std::ceil(w)) + 2 * shadowMargin, int(std::ceil(h)) + 2 * shadowMargin);
}

void RezarDoneStatusStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = RezarDone::chipTextFont();
    const qreal glyph = StudioSymbols::pixelSizeForText(12);
    qreal x = shadowMargin;
    for (const RezarDone::Chip &chip : m_chips) {
        const QSizeF size = chipSize(chip);
        const QRectF r(x, shadowMargin, size.width(), size.height());
        const QPainterPath capsule = StudioPaint::capsule(r);
        StudioPaint::paintShadow(p, capsule, QColor(0, 0, 0, int(0.05 * 255)), 5, QPointF(0, 2));
        p.fillPath(capsule, QColor(255, 255, 255, int(0.9 * 255)));
        p.setPen(QPen(Theme::withOpacity(chip.color, 0.35), 1.2));
        p.setBrush(Qt::NoBrush);
        // Inset by half the 1.2 pen, so the outline stays within the capsule.
        p.drawPath(StudioPaint::capsule(r.adjusted(0.6, 0.6, -0.6, -0.6)));
        const QRectF inner = r.adjusted(14, 0, -14, 0);
        StudioSymbols::paint(p, QRectF(inner.left(), r.top(), glyph, r.height()), chip.symbol, chip.color, glyph);
        RezarPaint::text(p, QRectF(inner.left() + glyph + 7, r.top(), inner.width() - glyph - 7, r.height()), chip.text,
                         font, chip.color, Qt::AlignLeft | Qt::AlignVCenter);
        x += size.width() + chipSpacing;
    }
}

// ---- Toolbar button

int RezarToolbarButton::height()
{
    // The sum of the parts drawn in the constructor's painter: room for the marks, the circle, a
    // gap of 6 and one line of title.
    return markRoom + circle + 6 + int(std::ceil(QFontMetricsF(RezarDone::titleFont()).height()));
}

// The painter reads the item and accent each time it runs, so setItem() needs only to store them
// and ask for an update.
RezarToolbarButton::RezarToolbarButton(std::function<void()> onPress, QWidget *parent) : QWidget(parent)
{
    m_button = RezarPaint::button(
        this,
        [this](QPainter &p, const QRectF &r) {
            const bool active = m_item.active;
            // The circle starts below markRoom because the success mark rises 2 and the badge 4
            // above its top edge.
            const QRectF circleRect(r.center().x() - circle / 2.0, r.top() + markRoom, circle, circle);
            QPainterPath round;
            round.addEllipse(circleRect.adjusted(0.75, 0.75, -0.75, -0.75));
            StudioPaint::paintShadow(p, round,
                                     active ? Theme::withOpacity(m_accent, 0.35) : QColor(0, 0, 0, int(0.06 * 255)), 6,
                                     QPointF(0, 2));
            p.fillPath(round, active ? m_accent : QColor(Qt::white));
            p.setPen(QPen(active ? m_accent : Theme::line(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawPath(round);
            StudioSymbols::paint(p, circleRect, m_item.symbol, active ? QColor(Qt::white) : Theme::ink(),
                                 StudioSymbols::pixelSizeForText(24));
            // The success mark and the badge share the same corner, so only one is drawn and
            // success goes first.
            if (m_item.success) {
                const QRectF mark(circleRect.right() - 18 + 2, circleRect.top() - 2, 18, 18);
                QPainterPath dot;
                dot.addEllipse(mark);
                p.fillPath(dot, Theme::green());
                StudioSymbols::paint(p, mark, u"checkmark", Qt::white, StudioSymbols::pixelSizeForText(10));
            } else if (m_item.badge) {
                const QFont font = RezarDone::badgeFont();
                const QFontMetricsF fm(font);
                // Never narrower than high, so a short number gets a round badge. A digit 5 wide
                // in a font 14 high gives max(17, 18) = 18.
                const qreal w = std::max(fm.horizontalAdvance(*m_item.badge) + 12, fm.height() + 4);
                const QRectF capsule(circleRect.right() - w + 6, circleRect.top() - 4, w, fm.height() + 4);
                p.fillPath(StudioPaint::capsule(capsule), m_accent);
                RezarPaint::text(p, capsule, *m_item.badge, font, Qt::white);
            }
            const QRectF title(r.left(), circleRect.bottom() + 6, r.width(), r.bottom() - circleRect.bottom() - 6);
            RezarPaint::text(p, title, m_item.title, RezarDone::titleFont(), active ? m_accent : Theme::ink(),
                             Qt::AlignHCenter | Qt::AlignTop);
        },
        std::move(onPress));
    setFixedSize(width, height());
}

QAbstractButton *RezarToolbarButton::button() const { return m_button; }

void RezarToolbarButton::setItem(const RezarDone::ToolbarItem &item, const QColor &accent)
{
    if (m_item == item && m_accent == accent)
        return;
    m_item = item;
    m_accent = accent;
    // The title is painted rather than set as button text, so screen readers need it given here.
    m_button->setAccessibleName(item.title);
    m_button->update();
}

void RezarToolbarButton::resizeEvent(QResizeEvent *) { m_button->setGeometry(rect()); }

// ---- Spinner

RezarSpinner::RezarSpinner(int side, QColor color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RezarSpinner::showEvent(QShowEvent *)
{
    // The timer runs only while the spinner is shown. Zero means no timer, and the test keeps a
    // second show event from starting another one.
    if (!m_timer)
        m_timer = startTimer(80);
}

void RezarSpinner::hideEvent(QHideEvent *)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void RezarSpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return;
    // Twelve steps of 30 degrees at 80 ms each make a full turn in 0.96 s.
    m_step = (m_step + 1) % 12;
    update();
}

void RezarSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // The line grows with the size but not below 2: a side of 36 gives 4. Insetting by a whole pen
    // width keeps the stroke inside the widget.
    const qreal pen = std::max<qreal>(2, side / 9);
    const QRectF r = QRectF(QPointF(), QSizeF(side, side)).adjusted(pen, pen, -pen, -pen);
    p.setPen(QPen(Theme::withOpacity(m_color, 0.2), pen));
    p.drawEllipse(r);
    p.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    // The start angle falls by 30 degrees a step, so the arc turns clockwise: step 0 begins at the
    // top and step 3 at three o'clock. The 100 degree span runs the other way and trails behind as
    // the tail.
    p.drawArc(r, int((90 - m_step * 30) * 16), 100 * 16);
}

// ---- Tinted box

RezarTintedBox::RezarTintedBox(QColor fill, qreal radius, QWidget *parent, QColor outline, qreal outlineWidth)
    : QWidget(parent), m_fill(fill), m_radius(radius), m_outline(outline), m_outlineWidth(outlineWidth)
{
}

void RezarTintedBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(StudioPaint::continuousRect(QRectF(rect()), m_radius), m_fill);
    // A width of zero means no outline. The stroke lies inside the edge, where the widget's bounds
    // cannot cut it.
    if (m_outlineWidth > 0)
        StudioPaint::strokeInside(p, QRectF(rect()), m_radius, m_outline, m_outlineWidth);
}

const QColor &rezarSystemGrey()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const QColor grey(0x8E, 0x8E, 0x93);
    return grey;
}
