// The Frames page's painted parts: the strip's template items and the classic preview.

#include "Studio/CreativeViewsFramesView.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Studio/FramePictureJobs.h"
#include "Studio/FrameSafeArea.h"
#include "Studio/FrameThumbnailCache.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- Strip item

namespace {

// Paints the template strip, the compact menu label and the classic preview by hand with QPainter.
// A strip item owns the template copy, the selection and the thumbnail, and its two child buttons
// read them from it when they paint. Pictures come from FramePictureJob, whose ready signal
// triggers the repaint; until then a plain fill stands in. The preview turns mouse positions into
// fractions of the page and passes them to the model, which holds the slots and the selection. Its
// press, move and release handlers share one small drag state and depend on that order.
constexpr int itemWidth = 134;
// The largest area a thumbnail may take. Pictures are fitted inside it at their own proportions,
// so items keep one size whatever the paper.
constexpr QSize thumbnailBox(90, 130);

QFont itemFont(qreal points, QFont::Weight weight = QFont::Normal)
{
    return StudioFont::system(points, weight);
}

} // namespace

// The clickable upper part of a strip item: picture, status dot, name and paper title. It keeps no
// state of its own and reads the item's private members while painting, so the item has to call
// update() here whenever they change.
class FrameCarouselSelect : public QAbstractButton {
public:
    explicit FrameCarouselSelect(FrameCarouselItem *item) : QAbstractButton(item), m_item(item)
    {
        setCursor(Qt::PointingHandCursor);
        // The height adds up the rows that paintEvent draws: 12 above, 130 picture, 8 gap, 16
        // name, 8 gap, 13 title, 187 in all. Changing a row there means changing it here too, or
        // the title is clipped.
        setFixedSize(itemWidth, 12 + thumbnailBox.height() + 8 + 16 + 8 + 13);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const FrameTemplate &frame = m_item->m_frame;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF room((width() - thumbnailBox.width()) / 2.0, 12, thumbnailBox.width(), thumbnailBox.height());
        QRectF picture = room;
        const QImage &image = m_item->m_thumbnail;
        // A ready image gives its own proportions; before that the template's size does, so the
        // placeholder already has about the final shape. The lower bound of 1 prevents a division
        // by zero for an empty size.
        const double aspect = image.isNull() ? double(std::max<qint64>(frame.effectiveWidth(), 1)) / std::max<qint64>(frame.effectiveHeight(), 1)
                                             : double(image.width()) / std::max(image.height(), 1);
        // The box has a ratio of 90/130, about 0.69. A landscape picture of 1.5 is wider, so it
        // keeps the width and becomes 90 by 60; a strip of 0.5 keeps the height and becomes 65 by
        // 130.
        if (aspect > room.width() / room.height())
            picture.setHeight(room.width() / aspect);
        else
            picture.setWidth(room.height() * aspect);
        picture.moveCenter(room.center());
        p.setOpacity(frame.enabled ? 1 : 0.45);
        if (image.isNull())
            p.fillRect(picture, Theme::withOpacity(Theme::line(), 0.6));   // drawn on a worker; shown when ready
        else
            p.drawImage(picture, image);
        // Opacity is restored before the dot and texts, so only the picture of a disabled frame is
        // faded; the texts show that state by colour.
        p.setOpacity(1);
        // The status dot at the thumbnail's top right corner.
        const QRectF dot(picture.right() - 4 - 10, picture.top() + 4, 10, 10);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(frame.enabled ? Theme::green() : Theme::withOpacity(QColor(128, 128, 128), 0.6));
        p.drawEllipse(dot);

        // Starts at 12 + 130 + 8 = 150 and moves down by row height plus gap, so the title begins
        // at 174 and ends at 187, the widget's bottom edge.
        qreal y = room.bottom() + 8;
        p.setFont(itemFont(11, QFont::Medium));
        p.setPen(frame.enabled ? Theme::ink() : Theme::muted());
        const QRectF nameRect(10, y, width() - 20, 16);
        // The font must be set before this call: p.fontMetrics() measures the painter's current
        // font, and the name is shortened to the 114 points that rectangle leaves.
        p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(frame.name, Qt::ElideRight, int(nameRect.width())));
        y += 16 + 8;
        p.setFont(itemFont(9));
        p.setPen(Theme::muted());
        const QRectF titleRect(4, y, width() - 8, 13);
        p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(frame.effectiveTitle(), Qt::ElideRight, int(titleRect.width())));
    }

private:
    // Also this button's parent, which deletes its children, so the pointer stays valid as long as
    // the button exists in the item.
    FrameCarouselItem *m_item;
};

// The pill under the picture that shows whether the frame is on. Its look comes from the item's
// template and not from a checked state of the button.
class FrameCarouselSwitch : public QAbstractButton {
public:
    explicit FrameCarouselSwitch(FrameCarouselItem *item) : QAbstractButton(item), m_item(item)
    {
        setCursor(Qt::PointingHandCursor);
    }
    // Measures both labels and takes the wider, so switching a frame on or off does not resize the
    // button or shift the layout.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(itemFont(10, QFont::Bold));
        const int text = std::max(metrics.horizontalAdvance(QStringLiteral("Đang bật")),
                                  metrics.horizontalAdvance(QStringLiteral("Bật khung")));
        return {8 + 12 + 4 + text + 8, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool on = m_item->m_frame.enabled;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QString text = on ? QStringLiteral("Đang bật") : QStringLiteral("Bật khung");
        const QColor ink = on ? Theme::green() : Theme::muted();
        const QFont f = itemFont(10, QFont::Bold);
        const QFontMetrics metrics(f);
        // This width uses the current label only, so the capsule may be narrower than the widget
        // and is centred in it. The parts are 8 padding, 12 symbol, 4 gap, the text and 8 padding,
        // as in sizeHint.
        const qreal w = 8 + 12 + 4 + metrics.horizontalAdvance(text) + 8;
        const QRectF capsule((width() - w) / 2, 0, w, height());
        p.fillPath(StudioPaint::capsule(capsule), on ? Theme::withOpacity(Theme::green(), 0.15) : QColor(0, 0, 0, 15));
        StudioSymbols::paint(p, QRectF(capsule.left() + 8, capsule.top(), 12, capsule.height()),
                             on ? u"checkmark.circle.fill" : u"circle", ink, StudioSymbols::pixelSizeForText(10));
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(capsule.left() + 8 + 12 + 4, capsule.top(), w, capsule.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
    }

private:
    FrameCarouselItem *m_item;
};

FrameCarouselItem::FrameCarouselItem(const QUuid &id, QWidget *parent)
    : QWidget(parent), m_id(id), m_job(new FramePictureJob(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(8);
    m_select = new FrameCarouselSelect(this);
    m_switch = new FrameCarouselSwitch(this);
    column->addWidget(m_select, 0, Qt::AlignHCenter);
    column->addWidget(m_switch, 0, Qt::AlignHCenter);
    // A finished picture reaches the item through this signal, and the context object ends the
    // connection when the item goes.
    connect(m_job, &FramePictureJob::ready, this, [this] { setThumbnail(m_job->image()); });
}

// Takes over a template and its selection state, and repaints only if the name, enabled state,
// title or selection differs. The thumbnail is not handled here; it arrives through
// requestThumbnail.
void FrameCarouselItem::show(const FrameTemplate &frame, bool selected)
{
    // Painted again only when what it shows changed (a drag changes one template only).
    if (frame.name == m_frame.name && frame.enabled == m_frame.enabled && frame.effectiveTitle() == m_frame.effectiveTitle()
        && selected == m_selected) {
        // The copy is stored even without a repaint, because other fields such as slot positions
        // may have changed and m_frame should not fall behind.
        m_frame = frame;
        return;
    }
    m_frame = frame;
    m_selected = selected;
    m_select->setAccessibleName(frame.name);
    m_switch->setAccessibleName(frame.enabled ? QStringLiteral("Đang bật") : QStringLiteral("Bật khung"));
    update();
    m_select->update();
    m_switch->update();
}

// Asks for a drawing only if the template or the event name differs from the last request, so
// repeated refreshes cost one comparison. A repeated request returns early and its callback is
// dropped without being called.
void FrameCarouselItem::requestThumbnail(const FrameTemplate &frame, const QString &eventName,
                                         std::function<void(const QImage &)> drawn)
{
    const std::pair<FrameTemplate, QString> wanted{frame, eventName};
    if (m_requested == wanted)
        return;
    // Recorded when the request is made, not when the picture arrives, so the same request is not
    // queued again while the first is still being drawn.
    m_requested = wanted;
    // The drawing runs on a worker, so the closure holds its own copies of the template and event
    // name; references to the caller's objects could be gone by then.
    m_job->request([frame, eventName] { return FrameThumbnailCache::draw(frame, eventName, 0.16); }, std::move(drawn));
}

// Only the select button paints the thumbnail, so the card behind it and the switch are not
// repainted.
void FrameCarouselItem::setThumbnail(const QImage &image)
{
    m_thumbnail = image;
    m_select->update();
}

void FrameCarouselItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPainterPath shape = StudioPaint::continuousRect(r, 12);
    // Selection is tested first, so a selected frame looks selected even when disabled; the
    // enabled state decides only among the rest.
    const QColor fill = m_selected ? QColor(0xE8, 0xED, 0xDF) : m_frame.enabled ? Theme::panel() : QColor(0, 0, 0, 5);
    p.fillPath(shape, fill);
    // A pen is centred on its path, so the outline is inset by half its width: 1 for this 2-point
    // line, 0.5 for the 1-point line below. Otherwise the outer half would be cut off at the
    // widget's edge.
    if (m_selected)
        p.strokePath(StudioPaint::continuousRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12), QPen(Theme::green(), 2));
    else if (m_frame.enabled)
        p.strokePath(StudioPaint::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12),
                     QPen(Theme::line(), 1));
}

// ---- Compact bar menu

FrameMenuLabel::FrameMenuLabel(QMenu *menu, QWidget *parent) : QAbstractButton(parent), m_menu(menu)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The menu opens under the label: the lower left corner (0, height) is converted to screen
    // coordinates, which popup() expects.
    connect(this, &QAbstractButton::clicked, this, [this] { m_menu->popup(mapToGlobal(QPoint(0, height()))); });
}

// Room for the text plus 4 spare, a 6-point gap and the 12-point chevron. A text of 100.3 gives
// 101 + 22 = 123; painting takes off 18 and leaves 105, so the text is not shortened at its
// natural width.
QSize FrameMenuLabel::sizeHint() const
{
    const QFontMetrics metrics(itemFont(14, QFont::DemiBold));
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 4 + 6 + 12, metrics.height() + 4};
}

void FrameMenuLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = itemFont(14, QFont::DemiBold);
    // Clamped at zero because a layout may squeeze the label below 18 points, which would give a
    // negative text width.
    const int textWidth = std::max(0, width() - 18);   // 6 points, then the 12-point chevron
    p.setFont(f);
    p.setPen(Theme::ink());
    p.drawText(QRectF(0, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, textWidth));
    StudioSymbols::paint(p, QRectF(width() - 12, 0, 12, height()), u"chevron.down", Theme::ink(),
                         StudioSymbols::pixelSizeForText(10));
}

// ---- Classic preview

FramePreviewStage::FramePreviewStage(FramesViewModel &model, FramePictureJob &job, QWidget *parent)
    : QWidget(parent), m_model(model), m_job(job)
{
    setObjectName(QStringLiteral("frames.preview.stage"));
    // The extra 16 are the 4 above and 12 below that box() keeps free for the shadow, so the page
    // itself can use the full boxHeight.
    setFixedHeight(boxHeight + 16);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&m_job, &FramePictureJob::ready, this, qOverload<>(&QWidget::update));
    setMouseTracking(false);
}

// Repaints on every call but asks for a new layout only when the proportions change, so dragging a
// slot does not make the page lay itself out again.
void FramePreviewStage::refresh()
{
    if (const double now = aspect(); now != m_aspect) {
        m_aspect = now;
        updateGeometry();
    }
    update();
}

// Width over height of the printed page. Both sides are raised to at least 1, so a zero size
// yields a usable ratio and box() can divide by it.
double FramePreviewStage::aspect() const
{
    const FrameTemplate frame = m_model.frame();
    return double(std::max<qint64>(frame.effectiveWidth(), 1)) / std::max<qint64>(frame.effectiveHeight(), 1);
}

QSize FramePreviewStage::sizeHint() const
{
    return {int(std::ceil(boxHeight * aspect())) + 16, boxHeight + 16};
}

// Wide frames may shrink to 320 instead of forcing the page wider; box() then scales the picture
// down to fit.
QSize FramePreviewStage::minimumSizeHint() const
{
    return {std::min(sizeHint().width(), 320), boxHeight + 16};
}

// The page's rectangle in widget coordinates, shared by painting and hit testing so both agree. It
// tries the full height first: with a ratio of 1.5 in a 300 by 400 room, the width would be 600,
// so it becomes 300 by 200 with 100 free above and below.
QRectF FramePreviewStage::box() const
{
    // Fitted at print proportions into the room left by the soft shadow.
    const QRectF room = QRectF(rect()).adjusted(8, 4, -8, -12);
    double h = room.height(), w = h * aspect();
    if (w > room.width()) {
        w = room.width();
        h = w / aspect();
    }
    return QRectF(room.center().x() - w / 2, room.top() + (room.height() - h) / 2, w, h);
}

// Turns a slot's page fractions into widget coordinates: x = 0.25 in a box 400 wide lies 100 from
// its left edge. An index out of range gives an empty rectangle, which contains no point.
QRectF FramePreviewStage::slotRect(int i) const
{
    const QList<PhotoSlot> slots = m_model.frame().slots;
    if (i < 0 || i >= slots.size())
        return {};
    const QRectF b = box();
    const PhotoSlot &s = slots[i];
    return QRectF(b.left() + s.x * b.width(), b.top() + s.y * b.height(), s.width * b.width(), s.height * b.height());
}

void FramePreviewStage::paintEvent(QPaintEvent *)
{
    if (!m_model.hasFrame())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF b = box();
    // A soft shadow, drawn from a small kept one whatever the box's size (nothing to blur
    // while the page follows a drag or a resize).
    StudioPaint::paintRoundedShadow(p, b, 0, QColor(0, 0, 0, 56), 2.5, QPointF(0, 3));
    const QImage &image = m_job.image();
    if (image.isNull())
        p.fillRect(b, Theme::panel());   // the first drawing is not ready yet
    else
        p.drawImage(b, image);

    // The safe area, 5 mm inside the page's edges.
    const FrameSafeArea safe = frameSafeArea(m_model.frame());
    // The insets are fractions of the page, so the guide scales with the box: 0.05 of a width of
    // 400 takes 20 off both the left and the right.
    const QRectF guide = b.adjusted(safe.insetX * b.width(), safe.insetY * b.height(), -safe.insetX * b.width(),
                                    -safe.insetY * b.height());
    QPen dashed(Theme::withOpacity(Theme::accent(), 0.9), 1.2);
    // Qt counts dashes in pen widths, so the lengths are divided by 1.2 to come out as 6 on and 4
    // off.
    dashed.setDashPattern({6 / 1.2, 4 / 1.2});
    p.setPen(dashed);
    // Without a brush the rectangles here and in the slot loop are outlines only; a filled one
    // would cover the picture.
    p.setBrush(Qt::NoBrush);
    p.drawRect(guide);

    // The slots, the selected one in the accent colour.
    const int count = int(m_model.frame().slots.size());
    for (int i = 0; i < count; ++i) {
        const QRectF r = slotRect(i);
        const bool selected = i == m_model.slotIndex();
        const qreal width = selected ? 2 : 1;
        p.setPen(QPen(selected ? Theme::accent() : Theme::withOpacity(Theme::green(), 0.6), width));
        // Pulling the outline in by half the pen width keeps the whole line inside the slot, so
        // the thicker selected frame does not spill over its edge.
        p.drawRect(r.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }
}

// Starts a gesture by clearing the last one, then notes the slot and the point that was hit.
// Nothing is selected or moved yet: whether this is a tap or a drag is settled by the moves that
// follow.
void FramePreviewStage::mousePressEvent(QMouseEvent *event)
{
    m_pressedSlot = -1;
    m_dragging = false;
    if (event->button() != Qt::LeftButton)
        return;
    const int count = int(m_model.frame().slots.size());
    // The topmost (last drawn) slot under the pointer takes the touch.
    for (int i = count - 1; i >= 0; --i) {
        if (slotRect(i).contains(event->position())) {
            m_pressedSlot = i;
            m_pressAt = event->position();
            break;
        }
    }
}

// Becomes a drag once the pointer is dragThreshold away from the press. After that the distance is
// no longer tested, so the slot can also be brought back close to its starting point.
void FramePreviewStage::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedSlot < 0)
        return;
    // Measured from the press and not from the last move, so dragSlot gets the total shift each
    // time and rounding errors do not add up.
    const QPointF translation = event->position() - m_pressAt;
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < dragThreshold)
        return;
    m_dragging = true;
    const QRectF b = box();
    // Guards the divisions. The shift is passed as a fraction of the page: 40 points in a box 400
    // wide is 0.1, in the same unit as the slot's x.
    if (b.width() > 0 && b.height() > 0)
        m_model.dragSlot(m_pressedSlot, translation.x() / b.width(), translation.y() / b.height());
}

// Ends the gesture: without a drag the pressed slot becomes the selection, and after one the model
// is told it is over. endDrag is called only if a move really began a drag.
void FramePreviewStage::mouseReleaseEvent(QMouseEvent *)
{
    if (m_pressedSlot >= 0 && !m_dragging)
        m_model.setSlotIndex(m_pressedSlot);   // a tap selects
    if (m_dragging)
        m_model.endDrag();
    // Cleared last, since both decisions above read these two values; afterwards a stray move
    // finds no pressed slot and does nothing.
    m_pressedSlot = -1;
    m_dragging = false;
    update();
}
