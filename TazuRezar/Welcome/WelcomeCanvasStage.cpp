/*
 * Turns an event and its canvas layout into pixels and into matching click areas. Layouts are
 * normalised on entry, element boxes are computed in design points, and one scale and offset
 * carries them to the output, so paint() and targets() agree on where things lie. The stage widget
 * holds the event, layout, mode binding and actions, and gathers them into one input for both
 * calls. Each setter that affects the picture goes through refresh(), which moves the invisible
 * buttons and schedules a repaint.
 */
#include "Welcome/WelcomeCanvasStage.h"

#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "Imaging/ImagingColor.h"
#include "Imaging/ImagingPictures.h"
#include "Welcome/WelcomeText.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// ---- artwork ----

namespace {

// Passed with every artwork request as its pixel limit.
constexpr qint64 maximumArtworkPixels = 40'000'000;

}   // namespace

// Gives a null image for a missing or empty path. Callers test isNull() on each draw, since a
// picture can also arrive later than the first paint.
QImage KioskArtwork::image(const std::optional<QString> &path)
{
    if (!path || path->isEmpty()) return {};
    return Imaging::PictureSource::shared().picture(*path, maximumArtworkPixels);
}

// ---- renderer ----

namespace {

// label() indexes this by the mode's enum value, so the order must follow CaptureMode and a new
// mode needs an entry here.
const QString startTitles[] = {QStringLiteral("Bắt đầu chụp"), QStringLiteral("Tạo ảnh GIF"),
                               QStringLiteral("Tạo Boomerang"), QStringLiteral("Bắt đầu quay"),
                               QStringLiteral("Gửi lời chúc")};

Qt::Alignment horizontalAlignment(WelcomeTextAlignment alignment)
{
    switch (alignment.value()) {
    case WelcomeTextAlignment::left: return Qt::AlignLeft;
    case WelcomeTextAlignment::center: return Qt::AlignHCenter;
    case WelcomeTextAlignment::right: return Qt::AlignRight;
    }
    return Qt::AlignHCenter;
}

// The radius is half the shorter side: a 200 x 60 box gets round ends of radius 30, and a square
// becomes a circle.
QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    const qreal r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

QColor white(qreal opacity) { return Theme::withOpacity(Qt::white, opacity); }

// Elements store position and size as fractions of the canvas, so x = 0.25 on a canvas 1200 wide
// starts at 300.
QRectF elementBox(const WelcomeCanvasElement &e, const WelcomeCanvasLayout &l)
{
    return QRectF(l.width * e.x, l.height * e.y, l.width * e.width, l.height * e.height);
}

// Drawing and hit testing both ask this, so chips are clickable exactly when they are painted. A
// single enabled mode leaves nothing to choose and shows none.
bool showsModeChips(const RezarEvent &event)
{
    return event.settings.showModeSelector && event.settings.enabledModes.size() > 1;
}

// Splits the box into equal chips with gaps of 8. A box 616 wide with 3 chips gives (616 - 16) / 3
// = 200 each, at offsets 0, 208 and 416. The width stops at zero when the gaps alone fill the box.
QList<QRectF> chipRects(const QRectF &box, int count)
{
    QList<QRectF> rects;
    if (count <= 0) return rects;
    const qreal spacing = 8;
    const qreal w = std::max<qreal>(0, (box.width() - spacing * (count - 1)) / count);
    for (int i = 0; i < count; ++i) rects << QRectF(box.left() + i * (w + spacing), box.top(), w, box.height());
    return rects;
}

// A row of [symbol] text [symbol] fitted into `area`, placed at `alignment`, vertically centred.
struct IconRow {
    QString leading;
    QString text;
    QString trailing;
    qreal spacing = 14;
    qreal minScale = 0.5;
};

// Reserves room for the symbols first and fits the text into what is left. Only the text shrinks:
// the symbol size comes from the unfitted font.
void drawIconRow(QPainter &p, const QRectF &area, const IconRow &row, const QFont &font, const QColor &color,
                 Qt::Alignment alignment)
{
    const qreal symbolPixels = StudioSymbols::pixelSizeForText(font.pixelSize());
    const qreal symbolWidth = symbolPixels;
    qreal fixed = 0;
    if (!row.leading.isEmpty()) fixed += symbolWidth + row.spacing;
    if (!row.trailing.isEmpty()) fixed += symbolWidth + row.spacing;
    // The width is kept at 1 or more, as the symbols can take up more than a narrow area has.
    const FittedText text = fitText(row.text, font, QSizeF(std::max<qreal>(1, area.width() - fixed), area.height()),
                                    TextFit{1, row.minScale});
    // Uses the fitted text width, so symbols and text are aligned as one block. In an area 300
    // wide, with 34 for a symbol and its gap and 100 of text, a centred row starts at 150 - 67 =
    // 83.
    const qreal total = fixed + text.width();
    qreal x = area.left();
    if (alignment & Qt::AlignHCenter) x = area.center().x() - total / 2;
    else if (alignment & Qt::AlignRight) x = area.right() - total;
    const qreal cy = area.center().y();
    if (!row.leading.isEmpty()) {
        StudioSymbols::paint(p, QRectF(x, cy - symbolPixels / 2, symbolWidth, symbolPixels), row.leading, color, symbolPixels);
        x += symbolWidth + row.spacing;
    }
    drawFittedText(p, text, QRectF(x, area.top(), text.width(), area.height()), Qt::AlignLeft, color);
    x += text.width();
    if (!row.trailing.isEmpty()) {
        x += row.spacing;
        StudioSymbols::paint(p, QRectF(x, cy - symbolPixels / 2, symbolWidth, symbolPixels), row.trailing, color, symbolPixels);
    }
}

// Draws one element in design points; paintCanvas() has already set its opacity and left out
// hidden ones.
void drawElement(QPainter &p, const WelcomeCanvasElement &e, const WelcomeStageInput &in, const QRectF &box)
{
    const RezarEvent &event = in.event;
    const QFont font = welcomeFont(e.fontSize, e.bold);
    const QColor ink = WelcomeCanvasRenderer::ink(e, event);
    const Qt::Alignment align = horizontalAlignment(e.alignment);
    const QString label = WelcomeCanvasRenderer::label(e, event, in.mode);

    switch (e.kind.value()) {
    case WelcomeElementKind::logo: {
        const QImage logo = KioskArtwork::image(event.settings.logoPath);
        if (!logo.isNull()) {
            // Fits the logo inside the box, enlarging it if need be: 400 x 200 in a 100 x 100 box
            // becomes 100 x 50. The alignment then moves it sideways, and it stays centred
            // vertically.
            QSizeF size = QSizeF(logo.size()).scaled(box.size(), Qt::KeepAspectRatio);
            qreal x = box.left();
            if (align & Qt::AlignHCenter) x = box.center().x() - size.width() / 2;
            else if (align & Qt::AlignRight) x = box.right() - size.width();
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(x, box.center().y() - size.height() / 2), size), logo);
            p.restore();
        } else if (in.editing) {
            p.save();
            QPen pen(white(0.3), 1, Qt::CustomDashLine);
            // Dash lengths count in pen widths, so with a pen of 1 these are 6 points on and 6
            // off.
            pen.setDashPattern({6.0, 6.0});
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
            p.restore();
            drawIconRow(p, box.adjusted(4, 0, -4, 0), IconRow{QStringLiteral("photo"), QStringLiteral("Thêm logo sự kiện"), {}, 8, 0.5},
                        welcomeFont(18, false), white(0.6), Qt::AlignHCenter);
        }
        return;
    }
    case WelcomeElementKind::modes: {
        // Outside the editor, an event without chips leaves this box blank.
        if (showsModeChips(event)) {
            const auto &modes = event.settings.enabledModes;
            const QList<QRectF> rects = chipRects(box, int(modes.size()));
            for (int i = 0; i < modes.size(); ++i) {
                const bool current = modes[i] == in.mode;
                p.fillPath(capsule(rects[i]), white(current ? 0.94 : 0.10));
                drawIconRow(p, rects[i].adjusted(8, 0, -8, 0), IconRow{modes[i].symbol(), modes[i].title(), {}, 6, 0.6}, font,
                            current ? colorFromHex(u"14221B") : colorFromHex(e.color), Qt::AlignHCenter);
            }
        } else if (in.editing) {
            const FittedText text = fitText(QStringLiteral("Bộ chọn chế độ đang tắt"), welcomeFont(16, false), box.size(),
                                            TextFit{2, 0.5});
            drawFittedText(p, text, box, align, white(0.5));
        }
        return;
    }
    case WelcomeElementKind::startButton: {
        // ink() falls back to the accent in the same way, so the text colour is chosen against the
        // fill really drawn. Change both together.
        const QString fill = e.fill.isEmpty() ? event.settings.accent : e.fill;
        p.fillPath(capsule(box), colorFromHex(fill));
        drawIconRow(p, box.adjusted(18, 0, -18, 0), IconRow{in.mode.symbol(), label, QStringLiteral("arrow.right"), 14, 0.5}, font,
                    ink, align);
        return;
    }
    case WelcomeElementKind::albumButton: {
        // targets() uses the same condition, so a button that isn't drawn gets no hit rectangle.
        if (!in.hasAlbum && !in.editing) return;
        // Drawn half a point inside the box so that the outline, 1 wide and centred on the path,
        // doesn't spill over the edge.
        const QPainterPath shape = capsule(box.adjusted(0.5, 0.5, -0.5, -0.5));
        p.fillPath(shape, white(0.10));
        p.strokePath(shape, QPen(white(0.25), 1));
        drawIconRow(p, box.adjusted(16, 0, -16, 0), IconRow{QStringLiteral("photo.stack"), label, {}, 8, 0.5}, font, ink, align);
        return;
    }
    case WelcomeElementKind::eventName:
    case WelcomeElementKind::title:
    case WelcomeElementKind::subtitle:
    case WelcomeElementKind::hint:
    case WelcomeElementKind::text: {
        const int lines = e.kind == WelcomeElementKind::title ? 5 : 4;
        const FittedText text = fitText(label, font, box.size(), TextFit{lines, 0.5});
        drawFittedText(p, text, box, align, ink);
        return;
    }
    }
}

}   // namespace

// For a 1920 x 1080 space and a 1200 x 800 layout this is min(1.6, 1.35) = 1.35. A layout without
// a positive size yields 1 instead of a division by zero.
qreal WelcomeCanvasRenderer::scale(QSizeF space, const WelcomeCanvasLayout &layout)
{
    const WelcomeCanvasLayout l = layout.normalized();
    if (l.width <= 0 || l.height <= 0) return 1;
    return std::min(space.width() / l.width, space.height() / l.height);
}

// With that same example the canvas is 1620 x 1080 and starts 150 from the left. scale()
// normalises the layout again, so normalising twice must give the same result as once.
QRectF WelcomeCanvasRenderer::canvasRect(const QRectF &target, const WelcomeCanvasLayout &layout)
{
    const WelcomeCanvasLayout l = layout.normalized();
    const qreal s = scale(target.size(), l);
    const QSizeF size(l.width * s, l.height * s);
    return QRectF(target.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// drawElement() asks for a label before it looks at the kind, so logo and modes need an answer
// here although they don't draw it.
QString WelcomeCanvasRenderer::label(const WelcomeCanvasElement &element, const RezarEvent &event, CaptureMode mode)
{
    if (!element.text.isEmpty()) return element.text;
    switch (element.kind.value()) {
    case WelcomeElementKind::eventName: return event.name;
    case WelcomeElementKind::title: return event.settings.welcome;
    case WelcomeElementKind::subtitle: return event.settings.subtitle;
    case WelcomeElementKind::startButton: return startTitles[int(mode.value())];
    case WelcomeElementKind::hint: return QStringLiteral("Tạo dáng, cười tươi và lưu lại khoảnh khắc.");
    case WelcomeElementKind::albumButton: return QStringLiteral("Xem album sự kiện");
    case WelcomeElementKind::text:
    case WelcomeElementKind::logo:
    case WelcomeElementKind::modes: return QStringLiteral("Văn bản của bạn");
    }
    return {};
}

// Pure yellow has a luminance of 0.886 and gets the dark ink; pure green, at 0.587, gets white.
// Exactly 0.68 still gives white.
QColor WelcomeCanvasRenderer::inkOn(const QString &fillHex)
{
    const QColor c = colorFromHex(fillHex);
    const qreal luminance = 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
    return luminance > 0.68 ? colorFromHex(u"14221B") : QColor(Qt::white);
}

// On a start button, the colour text "FFFFFF" means automatic: the ink is picked from the fill and
// can turn dark. Any other colour is used as stored.
QColor WelcomeCanvasRenderer::ink(const WelcomeCanvasElement &element, const RezarEvent &event)
{
    if (element.kind == WelcomeElementKind::startButton && element.color == QStringLiteral("FFFFFF"))
        return inkOn(element.fill.isEmpty() ? event.settings.accent : element.fill);
    return colorFromHex(element.color);
}

void WelcomeCanvasRenderer::paintCanvas(QPainter &painter, const WelcomeStageInput &input)
{
    WelcomeStageInput in = input;
    in.layout = input.layout.normalized();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // List order is stacking order: later elements cover earlier ones.
    for (const WelcomeCanvasElement &e : in.layout.elements) {
        if (e.hidden) continue;
        // Replaces the previous opacity rather than multiplying it, so one element's value doesn't
        // carry over to the next; restore() brings back the caller's.
        painter.setOpacity(e.opacity);
        drawElement(painter, e, in, elementBox(e, in.layout));
    }
    painter.restore();
}

void WelcomeCanvasRenderer::paint(QPainter &painter, const QRectF &target, const WelcomeStageInput &input)
{
    const WelcomeCanvasLayout layout = input.layout.normalized();
    painter.save();
    // Intersecting keeps any clip the caller has set. The clip also cuts off the parts of the
    // background picture that reach past the target.
    painter.setClipRect(target, Qt::IntersectClip);
    QLinearGradient gradient(target.topLeft(), target.bottomRight());
    gradient.setColorAt(0, colorFromHex(u"35251F"));
    gradient.setColorAt(1, colorFromHex(u"19120F"));
    painter.fillRect(target, gradient);

    const QImage background = KioskArtwork::image(input.event.settings.backgroundPath);
    if (!background.isNull()) {
        // Covers the target without distortion: a 1000 x 1000 picture on 1200 x 800 grows to 1200
        // x 1200, and 200 is cut off at the top and at the bottom.
        const QSizeF size = QSizeF(background.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(target.center() - QPointF(size.width() / 2, size.height() / 2), size), background);
    }
    // Comes after the backdrop and before the canvas, so it darkens the gradient or picture but
    // not the elements.
    painter.fillRect(target, Theme::withOpacity(Qt::black, layout.dimming));

    const QRectF canvas = canvasRect(target, layout);
    const qreal s = scale(target.size(), layout);
    // Translate comes before scale so that the offset stays in output units. A design point p
    // lands at topLeft + p * s, the mapping targets() repeats by hand.
    painter.translate(canvas.topLeft());
    painter.scale(s, s);
    WelcomeStageInput in = input;
    in.layout = layout;
    paintCanvas(painter, in);
    painter.restore();
}

// Reports hit rectangles for the visible elements. If a layout holds several start or album
// elements, the last one wins; chips of several mode elements add up.
WelcomeCanvasRenderer::Targets WelcomeCanvasRenderer::targets(const QRectF &target, const WelcomeStageInput &input)
{
    const WelcomeCanvasLayout layout = input.layout.normalized();
    const QRectF canvas = canvasRect(target, layout);
    const qreal s = scale(target.size(), layout);
    auto out = [&](const QRectF &r) {
        return QRectF(canvas.topLeft() + r.topLeft() * s, r.size() * s);
    };
    Targets t;
    for (const WelcomeCanvasElement &e : layout.elements) {
        if (e.hidden) continue;
        const QRectF box = elementBox(e, layout);
        if (e.kind == WelcomeElementKind::startButton) t.start = out(box);
        else if (e.kind == WelcomeElementKind::albumButton && (input.hasAlbum || input.editing)) t.album = out(box);
        else if (e.kind == WelcomeElementKind::modes && showsModeChips(input.event)) {
            const QList<QRectF> rects = chipRects(box, int(input.event.settings.enabledModes.size()));
            for (int i = 0; i < rects.size(); ++i) t.modeChips << ModeChip{input.event.settings.enabledModes[i], out(rects[i])};
        }
    }
    return t;
}

// ---- stage widget ----

namespace {

// A button that paints nothing: the renderer draws what lies under it.
class HitButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // Needed even though it is empty: QAbstractButton leaves paintEvent() pure virtual.
    void paintEvent(QPaintEvent *) override {}
};

}   // namespace

WelcomeCanvasStage::WelcomeCanvasStage(QWidget *parent) : QWidget(parent)
{
    // Promises Qt that each paint covers the widget, so the background isn't erased first. The
    // gradient that paint() lays over the whole rectangle keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_start = new HitButton(this);
    m_start->setObjectName(QStringLiteral("kiosk.start"));
    m_start->setCursor(Qt::PointingHandCursor);
    connect(m_start, &QAbstractButton::clicked, this, [this] {
        // The action is looked up at the click, so setOnStart() can replace it later without a new
        // connection.
        if (m_onStart) m_onStart();
    });
    m_album = new HitButton(this);
    m_album->setObjectName(QStringLiteral("kiosk.album"));
    connect(m_album, &QAbstractButton::clicked, this, [this] {
        if (m_onAlbum) m_onAlbum();
    });
    // Needs both buttons to exist, as it places or hides each of them.
    placeButtons();
}

void WelcomeCanvasStage::setEvent(const RezarEvent &event)
{
    m_event = event;
    refresh();
}

void WelcomeCanvasStage::setLayout(const WelcomeCanvasLayout &layout)
{
    m_layout = layout;
    refresh();
}

void WelcomeCanvasStage::setMode(Binding<CaptureMode> mode)
{
    m_mode = std::move(mode);
    refresh();
}

// No refresh here: the start action affects neither picture nor layout, whereas the mere presence
// of an album action does.
void WelcomeCanvasStage::setOnStart(std::function<void()> onStart) { m_onStart = std::move(onStart); }

void WelcomeCanvasStage::setOnAlbum(std::function<void()> onAlbum)
{
    m_onAlbum = std::move(onAlbum);
    refresh();
}

void WelcomeCanvasStage::setEditing(bool editing)
{
    m_editing = editing;
    refresh();
}

// A snapshot taken at each call; the mode is read through the binding, so a change made elsewhere
// shows up at the next refresh().
WelcomeStageInput WelcomeCanvasStage::input() const
{
    return WelcomeStageInput{m_event, m_layout, m_mode.get(), bool(m_onAlbum), m_editing};
}

void WelcomeCanvasStage::refresh()
{
    placeButtons();
    update();
}

void WelcomeCanvasStage::paintEvent(QPaintEvent *)
{
    // Large artwork is decoded in the background; drawn again when it is in.
    Imaging::PicturesLater later(this, [this] { update(); });
    QPainter painter(this);
    WelcomeCanvasRenderer::paint(painter, rect(), input());
}

void WelcomeCanvasStage::resizeEvent(QResizeEvent *) { placeButtons(); }

// Brings the child buttons into line with the renderer's targets. Runs on each resize and refresh,
// so it reuses existing buttons and must give the same result when repeated.
void WelcomeCanvasStage::placeButtons()
{
    const WelcomeStageInput in = input();
    const auto targets = WelcomeCanvasRenderer::targets(rect(), in);
    auto place = [](QAbstractButton *button, const std::optional<QRectF> &r) {
        button->setVisible(r.has_value());
        // Rounds outwards to whole pixels, so the button covers all of the drawn shape: edges at
        // 10.4 and 20.2 become 10 and 21.
        if (r) button->setGeometry(r->toAlignedRect());
    };
    place(m_start, targets.start);
    place(m_album, targets.album);
    const WelcomeCanvasLayout layout = m_layout.normalized();
    for (const WelcomeCanvasElement &e : layout.elements) {
        if (e.hidden) continue;
        // Screen readers get the same text the renderer draws, including the default that changes
        // with the mode.
        if (e.kind == WelcomeElementKind::startButton) m_start->setAccessibleName(WelcomeCanvasRenderer::label(e, m_event, in.mode));
        if (e.kind == WelcomeElementKind::albumButton) m_album->setAccessibleName(WelcomeCanvasRenderer::label(e, m_event, in.mode));
    }

    while (m_chips.size() > targets.modeChips.size()) delete m_chips.takeLast();
    while (m_chips.size() < targets.modeChips.size()) {
        auto *chip = new HitButton(this);
        // Stays right for the button's whole life because chips are added and removed only at the
        // end of the list.
        const int index = int(m_chips.size());
        connect(chip, &QAbstractButton::clicked, this, [this, index] {
            // Worked out again at the click, as the enabled modes may have changed since this
            // button was made; the bounds check covers a shorter list.
            const auto chips = WelcomeCanvasRenderer::targets(rect(), input()).modeChips;
            if (index < chips.size()) {
                m_mode.set(chips[index].mode);
                // Moves the highlight to the chosen chip and updates the start button's name.
                refresh();
            }
        });
        // A child created after its parent is on screen stays hidden until it is shown explicitly.
        chip->show();
        m_chips << chip;
    }
    // Both lists have equal length by now. Names and positions are set on every pass, because a
    // reused button may stand for a different mode than before.
    for (int i = 0; i < m_chips.size(); ++i) {
        const auto &chip = targets.modeChips[i];
        m_chips[i]->setObjectName(QStringLiteral("kiosk.mode.") + chip.mode.rawValue());
        m_chips[i]->setAccessibleName(chip.mode.title());
        m_chips[i]->setGeometry(chip.rect.toAlignedRect());
    }
}
