/*
 * Builds the guest's photo editing page: a composed preview over the slot chips on the left, and a
 * scrolling column of sections over the action bar on the right. The widgets share one
 * RezarViewModel: a click calls the model, and the signals of its session, store, renderer and
 * status bring the widgets back through their rebuild or refresh methods, which read the state
 * afresh. Rebuild recreates chips or tiles when their number or content changes, and then calls
 * refresh, which only restyles what exists. RezarEditPreview separates asking for new renders from
 * composing the images at hand, so moving a photo or changing the frame composes at once. The
 * screen places its two columns by hand, because the preview's size follows the aspect ratio of
 * the current frame.
 */
#include "Rezar/RezarEditScreen.h"

#include "Imaging/ImagingPictures.h"
#include "Rezar/RezarEditLook.h"
#include "GuestFlow/RezarEditing.h"
#include "Rezar/RezarViewPaint.h"

#include "DesignSystem/GuestRowScroller.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QScroller>
#include <QVBoxLayout>

namespace {

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    return StudioText::label(text, font, color, false, parent);
}

QLabel *heading(const QString &text, QWidget *parent)
{
    return StudioText::label(text, RezarPaint::sectionHeadingFont(), Theme::muted(), false, parent);
}

// How an option chip of the edit step looks: the shared option tile with a title and, while
// selected, a symbol before or after it; optionally a soft shadow (drawn inside the chip's
// own room around the tile).
struct ChipLook {
    qreal radius = 16;
    qreal outline = 2;
    QMarginsF padding{26, 16, 26, 16};
    QFont font;           // not selected
    QFont selectedFont;   // selected
    QString symbol;
    qreal symbolPoints = 17;
    bool symbolLeading = false;
    qreal spacing = 8;
    bool shadow = false;   // black at 6 %, radius 6, 3 down

    // The widget grows by this on all four sides, and paint() takes the same amount off again, so
    // the shadow has somewhere to fall without being cut at the widget's edge.
    int shadowMargin() const { return shadow ? 6 : 0; }
    QSize size(const QString &title, bool selected) const
    {
        const QFont &f = selected ? selectedFont : font;
        const QString shown = selected ? symbol : QString();
        const qreal content = RezarPaint::rowWidth(shown, symbolPoints, title, f, spacing);
        // The symbol can be taller than the text, so the line takes the larger of the two; without
        // a symbol only the font counts.
        const qreal line = std::max(QFontMetricsF(f).height(),
                                    shown.isEmpty() ? 0.0 : StudioSymbols::pixelSizeForText(symbolPoints));
        return QSize(int(std::ceil(content + padding.left() + padding.right())) + 2 * shadowMargin(),
                     int(std::ceil(line + padding.top() + padding.bottom())) + 2 * shadowMargin());
    }
    void paint(QPainter &p, const QRectF &r, const QString &title, bool selected, const QColor &accent) const
    {
        const int m = shadowMargin();
        const QRectF tile = r.adjusted(m, m, -m, -m);
        if (shadow)
            StudioPaint::paintShadow(p, StudioPaint::continuousRect(tile, radius), QColor(0, 0, 0, int(0.06 * 255)), 6,
                                     QPointF(0, 3));
        RezarPaint::optionTile(p, tile, radius, selected, accent, outline);
        const QColor ink = RezarPaint::optionTileText(selected);
        const QFont &f = selected ? selectedFont : font;
        // An unselected chip shows its title alone, matching size(), which leaves the symbol out
        // of the width then.
        if (!selected || symbol.isEmpty()) {
            RezarPaint::text(p, tile, title, f, ink);
        } else if (symbolLeading) {
            RezarPaint::symbolRow(p, tile, symbol, symbolPoints, title, f, ink, spacing);
        } else {
            // The title, then the symbol.
            const qreal glyph = StudioSymbols::pixelSizeForText(symbolPoints);
            const qreal textWidth = RezarPaint::textWidth(title, f);
            // Centres title, gap and symbol as one group: with a tile centre of 100, a title of
            // 50, spacing 8 and a glyph of 22, the group is 80 wide and starts at 60.
            const qreal x = tile.center().x() - (textWidth + spacing + glyph) / 2;
            // One extra point of width keeps rounding in the text measurement from clipping or
            // eliding the last letter; the symbol's position ignores it.
            RezarPaint::text(p, QRectF(x, tile.top(), textWidth + 1, tile.height()), title, f, ink,
                             Qt::AlignLeft | Qt::AlignVCenter);
            StudioSymbols::paint(p, QRectF(x + textWidth + spacing, tile.top(), glyph, tile.height()), symbol, ink,
                                 glyph);
        }
    }
};

// The face copies the look and title but refers to the model, which must therefore outlive the
// chip. Reading the accent at paint time means a changed accent needs only a repaint. The chip
// starts at its unselected size, and select() adjusts it from there.
RezarOptionTileButton *chip(const ChipLook &look, const QString &title, const RezarViewModel &model, QWidget *parent)
{
    auto *b = new RezarOptionTileButton(
        [look, title, &model](QPainter &p, const QRectF &r, bool on) { look.paint(p, r, title, on, model.accent()); },
        parent);
    // The text is not drawn by the face, which has its own copy of the title; select() reads it
    // back to measure the chip.
    b->setText(title);
    b->setAccessibleName(title);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setHint(look.size(title, false));
    b->setMinimumHint(look.size(title, false));
    return b;
}

// Selects or clears a chip; its size follows (the symbol shows only while selected).
void select(RezarOptionTileButton *b, const ChipLook &look, bool selected)
{
    // Both hints get the same size, so with the fixed size policy the layout can neither stretch
    // the chip nor squeeze it below its content.
    b->setSelected(selected);
    const QSize size = look.size(b->text(), selected);
    b->setHint(size);
    b->setMinimumHint(size);
}

// A small turning progress indicator.
class Spinner : public QWidget {
public:
    // Twelve steps of 80 ms make a full turn in 960 ms. The timer is tied to the show and hide
    // events, so a hidden spinner causes no wake-ups or repaints.
    Spinner(QColor color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        setFixedSize(20, 20);
        // Clicks on the spinner fall through to the widget beneath it, here the finish button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_spin = (m_spin + 1) % 12;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        RezarPaint::spinner(p, QRectF(rect()).center(), m_spin, m_color);
    }

private:
    QColor m_color;
    QTimer m_timer;
    int m_spin = 0;
};

// Slot chips: "Ô n", the check mark after it while selected.
const ChipLook &slotChip()
{
    static const ChipLook look = [] {
        ChipLook l;
        l.font = StudioFont::system(19, QFont::Bold);
        l.selectedFont = l.font;
        l.symbol = QStringLiteral("checkmark.circle.fill");
        l.shadow = true;
        return l;
    }();
    return look;
}

// Filter chips: the preset's name, a check mark before it while selected.
const ChipLook &filterChip()
{
    static const ChipLook look = [] {
        ChipLook l;
        l.outline = 1.5;
        l.padding = QMarginsF(22, 14, 22, 14);
        l.font = StudioFont::system(16, QFont::DemiBold);
        l.selectedFont = StudioFont::system(16, QFont::Bold);
        l.symbol = QStringLiteral("checkmark");
        l.symbolPoints = 14;
        l.symbolLeading = true;
        return l;
    }();
    return look;
}

// A scroll area without indicators and without a background of its own, one way only.
QScrollArea *scroller(QWidget *content, Qt::Orientation orientation, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    content->setAutoFillBackground(false);
    // A horizontal row keeps its own height and only grows in width, while a vertical area takes
    // whatever height its layout gives it.
    if (orientation == Qt::Horizontal)
        area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With the scroll bars switched off, dragging by touch is how a guest moves the content, so
    // the gesture has to be grabbed on the viewport, which receives the touches.
    QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
    return area;
}

// Fits `row`, or a new plain widget, with a horizontal layout that ends in a stretch. addToRow and
// clearRow rely on that stretch being the last item. A `row` passed in must not have a layout yet,
// since Qt refuses a second one.
QWidget *rowOf(QWidget *parent, int spacing, QMargins margins, QWidget *row = nullptr)
{
    if (!row)
        row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    layout->addStretch();
    return row;
}

// Puts `widget` into a row made by rowOf, before its trailing stretch.
void addToRow(QWidget *row, QWidget *widget)
{
    // The cast is valid only for rows made by rowOf, whose layout is a QHBoxLayout.
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    layout->insertWidget(layout->count() - 1, widget);
}

// Empties a row from the front until one item is left, the trailing stretch, so addToRow can be
// used again right away. It does not suit a row with a leading stretch too, as that would be
// removed with the widgets.
void clearRow(QWidget *row)
{
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    while (layout->count() > 1) {
        QLayoutItem *item = layout->takeAt(0);
        // takeAt hands over the layout item but not the widget, which remains a child of the row.
        // Deleting the widget later, from the event loop, lets a button whose own click led to the
        // rebuild finish its handler first.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

// Shots count from zero in the session and from one for the guest: index 0 reads "Ảnh 1".
QString shotName(int index) { return QStringLiteral("Ảnh ") + QString::number(index + 1); }

// One shot of the session: the shot filling 145 × 105 with its number, outlined in the
// accent colour while it is in the selected slot.
class ShotTile : public QAbstractButton {
public:
    ShotTile(int index, QImage thumbnail, QWidget *parent)
        : QAbstractButton(parent), m_index(index), m_thumbnail(std::move(thumbnail))
    {
        setFixedSize(145, 105);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(shotName(index));
    }
    // Set from outside by the section's refresh(), which must also call update(), as plain fields
    // do not trigger a repaint. The strip reads both as well, to colour the tile's shadow.
    bool selected = false;
    QColor accent;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (isDown())
            p.setOpacity(0.85);
        const QRectF tile(rect());
        const QPainterPath shape = StudioPaint::continuousRect(tile, 16);
        // The clip rounds the picture and holds the number inside the tile. It is lifted before
        // the outline is drawn, so the clip does not roughen the outline's edge.
        p.save();
        p.setClipPath(shape);
        // This grey shows while the thumbnail is null, so a shot without a usable image still has
        // a tile with its number.
        p.fillRect(tile, Theme::line());
        if (!m_thumbnail.isNull())
            p.drawImage(tile, m_thumbnail);
        // The number, 7 points in from the bottom-trailing corner.
        const QFont font = StudioFont::system(13, QFont::Bold);
        const QString name = shotName(m_index);
        // The added 18 and 10 leave 9 points at either side of the text and 5 above and below it.
        // A name 42 wide gives a capsule 60 wide, spanning x from 78 to 138 in the 145-point tile.
        const qreal w = RezarPaint::textWidth(name, font) + 18;
        const qreal h = QFontMetricsF(font).height() + 10;
        const QRectF capsule(tile.right() - 7 - w, tile.bottom() - 7 - h, w, h);
        QPainterPath pill;
        pill.addRoundedRect(capsule, h / 2, h / 2);
        p.fillPath(pill, QColor(0, 0, 0, int(0.7 * 255)));
        RezarPaint::text(p, capsule, name, font, Qt::white);
        p.restore();
        // The pen is centred on its path, so the path is inset by half the width to keep the whole
        // stroke inside the widget: 2 points for the selected outline, 0.75 for the other.
        const qreal width = selected ? 4 : 1.5;
        p.setPen(QPen(selected ? accent : QColor(255, 255, 255, int(0.85 * 255)), width));
        p.setBrush(Qt::NoBrush);
        p.drawPath(StudioPaint::continuousRect(tile.adjusted(width / 2, width / 2, -width / 2, -width / 2), 16));
    }

private:
    int m_index;
    QImage m_thumbnail;
};

// The row of shot tiles, which paints their shadows behind them.
class ShotStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A widget cannot paint beyond its own rectangle, so the tiles leave their shadows to the
    // strip, which Qt paints before its children. Tiles are recognised among the children by
    // dynamic_cast, and the layout and other children are passed over.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (const QObject *child : children()) {
            const auto *tile = dynamic_cast<const ShotTile *>(child);
            if (!tile || !tile->isVisible())
                continue;
            const QPainterPath shape = StudioPaint::continuousRect(QRectF(tile->geometry()), 16);
            if (tile->selected)
                StudioPaint::paintShadow(p, shape, Theme::withOpacity(tile->accent, 0.45), 10, QPointF(0, 3));
            else
                StudioPaint::paintShadow(p, shape, QColor(0, 0, 0, int(0.08 * 255)), 4, QPointF(0, 3));
        }
    }
};

// The retake button of one shot: "camera.rotate" and "Ảnh n" on white, 48 points tall.
class RetakeButton : public QAbstractButton {
public:
    // The 32 is 16 points of padding at each side of the row. The extra 2 in both directions make
    // room for the one-point inset in paintEvent, so the white tile itself stays 48 points tall
    // and its outline is not cut off.
    RetakeButton(int index, QWidget *parent) : QAbstractButton(parent)
    {
        setText(shotName(index));
        setAccessibleName(QStringLiteral("Chụp lại ") + shotName(index));
        setCursor(Qt::PointingHandCursor);
        const qreal width = RezarPaint::rowWidth(QStringLiteral("camera.rotate"), 14, text(), font(), 6) + 32;
        setFixedSize(int(std::ceil(width)) + 2, 48 + 2);
    }
    // Hides QWidget::font(), so the constructor's measurement and the painting share this font
    // whatever font the widget inherits.
    static QFont font() { return StudioFont::system(15, QFont::DemiBold); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.45);
        else if (isDown())
            p.setOpacity(0.8);
        const QRectF tile = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QPainterPath shape = StudioPaint::continuousRect(tile, 14);
        p.fillPath(shape, Qt::white);
        p.setPen(QPen(Theme::line(), 1.5));
        p.drawPath(shape);
        RezarPaint::symbolRow(p, tile, QStringLiteral("camera.rotate"), 14, text(), font(), Theme::ink(), 6);
    }
};

// The shot's tile, mirrored as the preview and the print are when the event mirrors.
QImage thumbnail(const QImage &shot, bool mirror)
{
    if (shot.isNull())
        return {};
    // Twice the tile's 145 × 105, so the picture stays sharp on screens with two device pixels per
    // point.
    const QSize target(145 * 2, 105 * 2);
    // A quick reduction first: camera shots run to tens of megapixels.
    QImage scaled = shot;
    // Taken only when both sides exceed four times the target, 1160 × 840. A 6000 × 4000 shot
    // becomes 1260 × 840 here, then 315 × 210 in the smooth step below. The fast pass skips
    // pixels, and the fourfold size leaves the smooth pass enough of them to average that out.
    if (shot.width() > target.width() * 4 && shot.height() > target.height() * 4)
        scaled = shot.scaled(target * 4, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
    scaled = scaled.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Scaling by expanding covers the target in both directions, so one side has a surplus, which
    // is cut evenly: at 315 × 210 the copy starts at x = 12 and takes 290 columns.
    const QImage tile = scaled.copy((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2,
                                    target.width(), target.height());
    return mirror ? tile.mirrored(true, false) : tile;
}

} // namespace

// ---- Preview

RezarEditPreview::RezarEditPreview(RezarViewModel &model, QObject *parent) : QObject(parent), m_model(model)
{
    // New renders, moved photos, a new frame and a changed library only need the picture put
    // together again. A new colour look needs the shots rendered first, so it goes through
    // presetChanged, and the composing follows when the renderer reports its images.
    connect(&model.renderer(), &PhotoRenderer::imagesChanged, this, &RezarEditPreview::compose);
    connect(&model.session(), &RezarGuestSession::placementsChanged, this, &RezarEditPreview::compose);
    connect(&model.session(), &RezarGuestSession::frameChanged, this, &RezarEditPreview::compose);
    connect(&model.store(), &RezarStore::libraryChanged, this, &RezarEditPreview::compose);
    connect(&model.session(), &RezarGuestSession::presetChanged, this, &RezarEditPreview::presetChanged);
    // Composes what the renderer already holds, so the view has something to show at once, and
    // then asks for up-to-date images.
    compose();
    render();
}

void RezarEditPreview::render() { m_model.refreshPreview(); }

void RezarEditPreview::presetChanged()
{
    // The model signals only a new look.
    if (!m_choosing)
        render();
}

// Filter chips call this rather than the model directly, because the flag has to be up while the
// model changes the look. That works as long as presetChanged arrives during the call, as it does
// over a direct connection; delivered later, it would find the flag down and ask for a second
// render.
void RezarEditPreview::chooseFilter(const ColorPreset &preset)
{
    // The choice renders once itself; its changes of the look ask for nothing more.
    m_choosing = true;
    m_model.chooseFilter(preset);
    m_choosing = false;
}

// Replaces the held image with one built from the session's frame and placements and the
// renderer's current images. It asks for no rendering itself, so the renderer's imagesChanged can
// lead here without a loop.
void RezarEditPreview::compose()
{
    // A large overlay or image layer is decoded in the background; composed again when it is in.
    Imaging::PicturesLater later(this, [this] { compose(); });
    m_image = RezarEditing::composePreview(m_model.session().frame(), m_model.renderer().images(), m_model.session().placements(),
                                           m_model.event().name);
    ++m_compositions;
    Q_EMIT imageChanged();
}

RezarEditPreviewView::RezarEditPreviewView(RezarEditPreview &preview, QWidget *parent)
    : QWidget(parent), m_preview(preview)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&preview, &RezarEditPreview::imageChanged, this, qOverload<>(&QWidget::update));
}

// Where the picture lies inside the widget, which is larger by the shadow's room. The picture
// keeps its proportions, is no taller than maximumHeight and is centred in what is left. Without
// an image the whole room is returned, so a blank white card appears in the picture's place.
QRectF RezarEditPreviewView::pictureRect() const
{
    // The shadow's room around the picture: 28 points of blur, 12 down.
    const QRectF room = QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom - 12);
    const QImage &image = m_preview.image();
    if (image.isNull() || room.isEmpty())
        return room;
    // Only the height is capped; passing the room's own width to boundedTo leaves the width as it
    // is.
    QSizeF size = QSizeF(image.size()).scaled(room.size().boundedTo(QSizeF(room.width(), maximumHeight)),
                                              Qt::KeepAspectRatio);
    return QRectF(room.center().x() - size.width() / 2, room.center().y() - size.height() / 2, size.width(),
                  size.height());
}

void RezarEditPreviewView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF picture = pictureRect();
    const QPainterPath shape = StudioPaint::continuousRect(picture, 20);
    StudioPaint::paintShadow(p, shape, QColor(0, 0, 0, int(0.20 * 255)), 28, QPointF(0, 12));
    p.save();
    p.setClipPath(shape);
    // White paper under the picture: it shows through transparent parts of the image, and alone
    // while there is no image.
    p.fillRect(picture, Qt::white);
    if (!m_preview.image().isNull())
        p.drawImage(picture, m_preview.image());
    p.restore();
    // Drawn after the clip is lifted, since the stroke is centred on the picture's edge and its
    // outer 1.75 points lie outside the shape.
    p.setPen(QPen(Qt::white, 3.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// ---- Slot chooser

RezarSlotChooser::RezarSlotChooser(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(heading(QStringLiteral("CHẠM VÀO Ô ĐỂ CHỈNH:"), this), 0, Qt::AlignHCenter);
    // Each chip carries 6 points of shadow room at either side, so a layout spacing of 14 - 12 = 2
    // puts the visible tiles 14 points apart.
    m_row = rowOf(this, 14 - 2 * slotChip().shadowMargin(), {});
    // A second stretch in front of the chips, which centres them together with the trailing one
    // when the row is wider than they need. Chips therefore go between the first and the last
    // item.
    static_cast<QHBoxLayout *>(m_row->layout())->insertStretch(0);
    column->addWidget(new GuestRowScroller(m_row, this));
    connect(&model.session(), &RezarGuestSession::frameChanged, this, &RezarSlotChooser::rebuild);
    connect(&model.session(), &RezarGuestSession::selectedSlotChanged, this, &RezarSlotChooser::refresh);
    connect(&model.store(), &RezarStore::libraryChanged, this, &RezarSlotChooser::refresh);
    rebuild();
}

// Runs when the frame changes, as the number of slots comes from it. The chips are taken from
// position 1 until only the two stretches remain; clearRow would remove the leading one. m_chips
// is refilled in slot order, so refresh() can use the list position as the slot index.
void RezarSlotChooser::rebuild()
{
    auto *layout = static_cast<QHBoxLayout *>(m_row->layout());
    while (layout->count() > 2) {
        QLayoutItem *item = layout->takeAt(1);
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_chips.clear();
    for (int i = 0; i < m_model.session().frame().slots.size(); ++i) {
        auto *b = chip(slotChip(), QStringLiteral("Ô ") + QString::number(i + 1), m_model, m_row);
        // The index is captured by value, so the chip keeps its slot after the loop has moved on.
        // The connection ends with the chip or the model, whichever goes first.
        connect(b, &QAbstractButton::clicked, &m_model, [this, i] { m_model.selectSlot(i); });
        layout->insertWidget(layout->count() - 1, b);
        m_chips.append(b);
    }
    refresh();
}

void RezarSlotChooser::refresh()
{
    for (int i = 0; i < m_chips.size(); ++i)
        select(m_chips[i], slotChip(), i == m_model.session().selectedSlot());
    // The selected chip is wider by its check mark, so a new selection changes the row's width.
    // The row is resized to its new hint, and the parent layout is told that this widget's hint
    // may differ too.
    m_row->adjustSize();
    updateGeometry();
}

// ---- Photo assignment

RezarPhotoPickerSection::RezarPhotoPickerSection(RezarViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_header = heading(QString(), this);
    m_hint = label(QStringLiteral("Chạm ảnh để đổi"), StudioFont::system(14, QFont::DemiBold), Theme::accent(), this);
    header->addWidget(m_header);
    header->addStretch();
    header->addWidget(m_hint);
    column->addLayout(header);
    // Room around the tiles for the shadows.
    m_strip = rowOf(this, 16, QMargins(14, 10, 14, 20), new ShotStrip(this));
    column->addWidget(new GuestRowScroller(m_strip, this));

    m_retakeRow = new QWidget(this);
    auto *retake = new QHBoxLayout(m_retakeRow);
    retake->setContentsMargins(0, 0, 0, 0);
    retake->setSpacing(10);
    retake->addWidget(label(QStringLiteral("CHỤP LẠI MỘT TẤM:"), StudioFont::tracked(13, QFont::Bold, 1.4),
                            Theme::muted(), m_retakeRow));
    m_retakeStrip = rowOf(m_retakeRow, 10, QMargins(2, 2, 2, 2));
    retake->addWidget(new GuestRowScroller(m_retakeStrip, m_retakeRow), 1);
    column->addWidget(m_retakeRow);

    // Only a change of the shots themselves recreates the tiles, which involves scaling full-size
    // images. Everything else connected below changes selection, colour or enabled state, for
    // which refresh() is enough.
    connect(&model.session(), &RezarGuestSession::photosChanged, this, &RezarPhotoPickerSection::rebuild);
    connect(&model.session(), &RezarGuestSession::modeChanged, this, &RezarPhotoPickerSection::refresh);
    for (auto signal : {&RezarGuestSession::placementsChanged, &RezarGuestSession::selectedSlotChanged})
        connect(&model.session(), signal, this, &RezarPhotoPickerSection::refresh);
    connect(&model.status(), &RezarGuestStatus::workingChanged, this, &RezarPhotoPickerSection::refresh);
    connect(&model.renderer(), &PhotoRenderer::busyChanged, this, &RezarPhotoPickerSection::refresh);
    connect(&model.store(), &RezarStore::libraryChanged, this, &RezarPhotoPickerSection::refresh);
    rebuild();
}

QString RezarPhotoPickerSection::headerText() const
{
    return QStringLiteral("ẢNH GẮN VÀO Ô ") + QString::number(m_model.session().selectedSlot() + 1) + QStringLiteral(":");
}

// False for a selected slot outside the placements, below zero or past the end, so no tile is
// outlined then. One shot may fill several slots; only the selected slot counts here.
bool RezarPhotoPickerSection::shotSelected(int index) const
{
    const int slot = m_model.session().selectedSlot();
    return slot >= 0 && slot < m_model.session().placements().size() && m_model.session().placements()[slot].photo == index;
}

// Creates one tile and one retake button per shot, appended to m_shots and m_retakes in step, so
// position i in both lists is shot i. The mirroring is worked into the thumbnail here, when the
// tile is made.
void RezarPhotoPickerSection::rebuild()
{
    clearRow(m_strip);
    clearRow(m_retakeStrip);
    m_shots.clear();
    m_retakes.clear();
    const QList<QImage> &photos = m_model.session().photos();
    for (int i = 0; i < photos.size(); ++i) {
        auto *tile = new ShotTile(i, thumbnail(photos[i], m_model.settings().mirror), m_strip);
        connect(tile, &QAbstractButton::clicked, &m_model, [this, i] { m_model.assignPhoto(i); });
        addToRow(m_strip, tile);
        m_shots.append(tile);
        auto *retake = new RetakeButton(i, m_retakeStrip);
        connect(retake, &QAbstractButton::clicked, &m_model, [this, i] { m_model.retakeShot(i); });
        addToRow(m_retakeStrip, retake);
        m_retakes.append(retake);
    }
    refresh();
}

// Brings header, colours, selection and button states in line with the model without creating
// widgets, so it can run on any of the connected signals, and also with no shots at all.
void RezarPhotoPickerSection::refresh()
{
    const QColor accent = m_model.accent();
    m_header->setText(headerText());
    QPalette palette = m_hint->palette();
    palette.setColor(QPalette::WindowText, accent);
    m_hint->setPalette(palette);
    for (int i = 0; i < m_shots.size(); ++i) {
        // rebuild() puts nothing but ShotTile objects into m_shots, which the cast depends on.
        auto *tile = static_cast<ShotTile *>(m_shots[i]);
        tile->selected = shotSelected(i);
        tile->accent = accent;
        tile->update();
    }
    // The strip needs its own repaint: the shadows lie outside the tiles' rectangles, so updating
    // the tiles alone could leave a former selection's coloured glow behind.
    m_strip->update();
    const CaptureMode mode = m_model.session().mode();
    // Retaking single shots is offered only in modes that print a frame.
    m_retakeRow->setVisible(mode.printsFrame());
    // A retake is held back while the model is working or the renderer is busy. Both signals are
    // connected to this method, so the buttons come back when the last of the two ends.
    const bool enabled = !m_model.status().working() && !m_model.renderer().busy();
    for (QAbstractButton *retake : std::as_const(m_retakes))
        retake->setEnabled(enabled);
}

// ---- Colour filters

RezarFilterPresetsSection::RezarFilterPresetsSection(RezarViewModel &model, RezarEditPreview &preview,
                                                     QWidget *parent)
    : QWidget(parent), m_model(model), m_preview(preview)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("BỘ LỌC MÀU:"), this));
    m_row = rowOf(this, 14, QMargins(2, 4, 2, 4));
    column->addWidget(new GuestRowScroller(m_row, this));
    connect(&model.store(), &RezarStore::libraryChanged, this, &RezarFilterPresetsSection::rebuild);
    connect(&model.session(), &RezarGuestSession::presetChanged, this, &RezarFilterPresetsSection::refresh);
    rebuild();
}

// libraryChanged can also come from changes that do not touch the presets. If the list is equal,
// the existing chips stay and only their selection is refreshed.
void RezarFilterPresetsSection::rebuild()
{
    const QList<ColorPreset> presets = m_model.store().library().presets;
    if (presets == m_presets && !m_chips.isEmpty()) {
        refresh();
        return;
    }
    // Stored before the chips are made, because refresh() looks up m_presets by chip position; the
    // two lists must keep the same length and order.
    m_presets = presets;
    clearRow(m_row);
    m_chips.clear();
    for (const ColorPreset &preset : presets) {
        auto *b = chip(filterChip(), preset.name, m_model, m_row);
        // The preset is captured by value, so the chip applies the one it was made for whatever
        // happens to the library's list in between.
        connect(b, &QAbstractButton::clicked, this, [this, preset] { m_preview.chooseFilter(preset); });
        addToRow(m_row, b);
        m_chips.append(b);
    }
    refresh();
}

void RezarFilterPresetsSection::refresh()
{
    // Compared by id, so the chip of the session's preset is marked even where other fields of the
    // two copies differ; an id not in the list leaves all chips unselected.
    for (int i = 0; i < m_chips.size(); ++i)
        select(m_chips[i], filterChip(), m_presets[i].id == m_model.session().preset().id);
}

// ---- Frame change

RezarChangeFrameSection::RezarChangeFrameSection(RezarViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_menu(new QMenu(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The face calls title() whenever it paints, so a new frame needs nothing but an update() of
    // the button. The click handler reads m_button only when it runs, long after the assignment
    // here has finished.
    m_button = RezarPaint::button(
        this,
        [this](QPainter &p, const QRectF &r) {
            // Half of the 1.5-point pen, so the outline stays within the button.
            const QRectF box = r.adjusted(0.75, 0.75, -0.75, -0.75);
            const QPainterPath shape = StudioPaint::continuousRect(box, 16);
            p.fillPath(shape, Qt::white);
            p.setPen(QPen(Theme::line(), 1.5));
            p.drawPath(shape);
            const QRectF inner = box.adjusted(20, 14, -20, -14);
            const qreal grid = StudioSymbols::pixelSizeForText(18);
            const qreal chevron = StudioSymbols::pixelSizeForText(14);
            StudioSymbols::paint(p, QRectF(inner.left(), inner.top(), grid, inner.height()), u"square.grid.2x2",
                                 Theme::ink(), grid);
            // The title gets what is left between the two symbols, with 12 points of air on each
            // side: in an inner width of 400 with symbols of 22 and 18, that is 400 - 22 - 24 - 18
            // = 336.
            const QRectF text(inner.left() + grid + 12, inner.top(), inner.width() - grid - 24 - chevron,
                              inner.height());
            RezarPaint::text(p, text, title(), StudioFont::system(16, QFont::DemiBold), Theme::ink(),
                             Qt::AlignLeft | Qt::AlignVCenter);
            StudioSymbols::paint(p, QRectF(inner.right() - chevron, inner.top(), chevron, inner.height()),
                                 u"chevron.up.chevron.down", Theme::muted(), chevron);
        },
        [this] { menu()->popup(m_button->mapToGlobal(QPoint(0, m_button->height() + 4))); },
        QStringLiteral("Đổi khung ảnh"));
    // The 28 is the 14 points of padding above and below that the face takes off again, which
    // leaves one line of the title's font.
    m_button->setFixedHeight(int(std::ceil(QFontMetricsF(StudioFont::system(16, QFont::DemiBold)).height())) + 28);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_button);
    connect(&model.session(), &RezarGuestSession::frameChanged, m_button, qOverload<>(&QWidget::update));
}

QString RezarChangeFrameSection::title() const
{
    return QStringLiteral("Đổi khung ảnh (Hiện tại: ") + m_model.session().frame().name + QStringLiteral(")");
}

QAbstractButton *RezarChangeFrameSection::button() const { return m_button; }

// Refilled at each call, so the menu offers the frames enabled at that moment. Clearing deletes
// the old actions, which the menu owns, together with their connections. Each new action keeps its
// own copy of the frame.
QMenu *RezarChangeFrameSection::menu()
{
    m_menu->clear();
    for (const FrameTemplate &frame : m_model.store().enabledFrames()) {
        QAction *item = m_menu->addAction(StudioText::actionText(frame.name));
        connect(item, &QAction::triggered, &m_model, [this, frame] { m_model.chooseFrame(frame); });
    }
    return m_menu;
}

// With a single enabled frame there is nothing to change to, so two are needed as well as the
// setting.
bool RezarChangeFrameSection::shown(const RezarViewModel &model)
{
    return model.store().enabledFrames().size() >= 2 && model.settings().showFrameSelector;
}

// ---- Action bar

namespace {

const ButtonLabel finishLabel{QStringLiteral("HOÀN TẤT & IN ẢNH"), QStringLiteral("sparkles"), 12};
const ButtonLabel workingLabel{QStringLiteral("Đang xử lý…"), QString(), 12};
// FinishButton measures its label with this font, so it has to be the one the primary style draws
// with; otherwise the arrow and the spinner would sit too near the text or too far from it.
const QFont &touchPrimaryFont()
{
    static const QFont font = StudioFont::system(20, QFont::Bold);
    return font;
}

// The finish button: its label with the trailing arrow, or the spinner while working.
class FinishButton : public StyledButton {
public:
    FinishButton(QColor accent, QWidget *parent) : StyledButton(TouchPrimaryStyle{accent, 68}, finishLabel, parent)
    {
        m_arrow = StudioText::symbol(QStringLiteral("arrow.right"), 17, Qt::white, this);
        // The arrow lies on top of the button, and a press on it has to reach the button below.
        m_arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner = new Spinner(Qt::white, this);
        m_spinner->hide();
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The label is set before place() runs, because the positions are computed from the width of
    // the current label.
    void setWorking(bool working)
    {
        setLabel(working ? workingLabel : finishLabel);
        m_arrow->setVisible(!working);
        m_spinner->setVisible(working);
        place();
    }
    // isVisibleTo looks only at the spinner's state within the button, so the answer is right even
    // while the whole screen is hidden.
    bool working() const { return m_spinner->isVisibleTo(this); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        StyledButton::resizeEvent(event);
        place();
    }

private:
    // Puts the arrow 12 points after the centred label and the spinner 12 points before it. In a
    // button 600 wide with a label of 240, the arrow starts at 300 + 120 + 12 = 432 and the
    // 20-point spinner at 300 - 120 - 12 - 20 = 148. Both are placed whichever is showing.
    void place()
    {
        const QSizeF labelSize = StudioPaint::labelSize(label(), touchPrimaryFont());
        const qreal centre = width() / 2.0;
        m_arrow->adjustSize();
        m_arrow->move(int(centre + labelSize.width() / 2 + 12), (height() - m_arrow->height()) / 2);
        m_spinner->move(int(centre - labelSize.width() / 2 - 12 - m_spinner->width()),
                        (height() - m_spinner->height()) / 2);
    }
    QLabel *m_arrow;
    Spinner *m_spinner;
};

} // namespace

RezarEditorActionBar::RezarEditorActionBar(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    m_retake = new StyledButton(TouchSecondaryStyle{68}, ButtonLabel{QStringLiteral("Chụp lại"),
                                                                      QStringLiteral("camera.circle"), 10},
                                this);
    connect(m_retake, &QAbstractButton::clicked, &model, &RezarViewModel::beginCapture);
    row->addWidget(m_retake);
    m_finish = new FinishButton(model.accent(), this);
    connect(m_finish, &QAbstractButton::clicked, &model, &RezarViewModel::finishFromEditor);
    row->addWidget(m_finish, 1);
    connect(&model.status(), &RezarGuestStatus::workingChanged, this, &RezarEditorActionBar::refresh);
    connect(&model.renderer(), &PhotoRenderer::busyChanged, this, &RezarEditorActionBar::refresh);
    connect(&model.store(), &RezarStore::libraryChanged, this, &RezarEditorActionBar::refresh);
    refresh();
}

// The member is declared with a more general type; the constructor assigns it a FinishButton, and
// the casts here and in refresh() rest on that.
bool RezarEditorActionBar::showsWorking() const { return static_cast<FinishButton *>(m_finish)->working(); }

void RezarEditorActionBar::refresh()
{
    const bool busy = m_model.editorBusy();
    auto *finish = static_cast<FinishButton *>(m_finish);
    const QColor accent = m_model.accent();
    // The accent may change with the library, but the style is replaced only when the colour
    // differs. std::get throws if the variant holds another style, so this button must keep a
    // TouchPrimaryStyle.
    if (std::get<TouchPrimaryStyle>(finish->buttonStyle()).color != accent) {
        finish->setButtonStyle(TouchPrimaryStyle{accent, 68});
        // Repeats the constructor's policy after the new style, so the button goes on filling the
        // row's width at a fixed height.
        finish->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    finish->setWorking(busy);
    // Disabled along with the spinner, so a second tap cannot start finishing again while the
    // first is under way. The retake button stays as it is.
    finish->setEnabled(!busy);
}

// ---- The screen

RezarEditScreen::RezarEditScreen(RezarViewModel &model, RezarView::Piece slotTuningSection,
                                 RezarView::Piece beautySection, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    // The preview comes first because both the view beside the chooser and the filter section
    // further down take a reference to it.
    m_preview = new RezarEditPreview(model, this);
    m_previewView = new RezarEditPreviewView(*m_preview, this);
    m_chooser = new RezarSlotChooser(model, this);

    m_right = new QWidget(this);
    auto *right = new QVBoxLayout(m_right);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(20);
    auto *header = new QVBoxLayout;
    header->setSpacing(6);
    header->addWidget(label(QStringLiteral("TÙY CHỈNH BỨC ẢNH"), StudioFont::serif(36, QFont::Bold), Theme::ink(), m_right));
    auto *subtitle = label(QStringLiteral("Chạm ảnh để gán ô, chọn bộ lọc màu và làm đẹp."),
                           StudioFont::system(16), Theme::muted(), m_right);
    subtitle->setWordWrap(true);
    header->addWidget(subtitle);
    right->addLayout(header);

    // Created without a parent: setWidget in scroller() hands it to the scroll area, which owns it
    // from then on.
    auto *sections = new QWidget;
    auto *column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 4, 8, 4);
    column->setSpacing(20);
    m_picker = new RezarPhotoPickerSection(model, sections);
    column->addWidget(m_picker);
    // This section and the fine-tuning one are passed in as functions that build a widget for the
    // given model and parent, so the screen decides only where they stand in the column.
    m_beauty = beautySection(model, sections);
    column->addWidget(m_beauty);
    m_filters = new RezarFilterPresetsSection(model, *m_preview, sections);
    column->addWidget(m_filters);
    m_tuning = slotTuningSection(model, sections);
    column->addWidget(m_tuning);
    m_frames = new RezarChangeFrameSection(model, sections);
    column->addWidget(m_frames);
    column->addStretch();
    m_scroll = scroller(sections, Qt::Vertical, m_right);
    right->addWidget(m_scroll, 1);
    right->addSpacing(6);
    m_actions = new RezarEditorActionBar(model, m_right);
    right->addWidget(m_actions);

    connect(&model.store(), &RezarStore::libraryChanged, this, &RezarEditScreen::refreshSections);
    // A new frame changes both the picture's proportions and the number of slot chips. The chooser
    // connected its rebuild to this signal in its constructor, and Qt calls slots in the order of
    // connection, so its size hint already covers the new chips here.
    connect(&model.session(), &RezarGuestSession::frameChanged, this, &RezarEditScreen::layoutColumns);
    refreshSections();
}

void RezarEditScreen::refreshSections()
{
    // The hosted beauty and fine-tuning sections show and hide themselves.
    m_frames->setVisible(RezarChangeFrameSection::shown(m_model));
}

void RezarEditScreen::resizeEvent(QResizeEvent *) { layoutColumns(); }

// Places both columns by hand inside margins of 48 and 16 points. For a 1920-point width the area
// is 1824 and the inner width 1680 - 60 = 1620, enough for the full 580 + 760, so the columns
// start at 48 + (1824 - 1400) / 2 = 260.
void RezarEditScreen::layoutColumns()
{
    const QRect area = rect().adjusted(48, 16, -48, -16);
    if (area.isEmpty())
        return;
    constexpr int gap = 60, leftMax = 580, rightMax = 760;
    const int inner = std::min(area.width(), 1680) - gap;
    int left = leftMax, right = rightMax;
    if (inner < leftMax + rightMax) {
        // Narrow: both columns give way, the left one no narrower than its slot chips.
        left = inner * leftMax / (leftMax + rightMax);
        // Chips wider than the proportional share push the left column out, but not past 580 and
        // not so far that the right one falls below 440. At an inner width of 1124 the share is
        // 486; chips needing 520 raise it to 520 and leave 604 on the right.
        left = std::max(left, std::min({m_chooser->sizeHint().width(), leftMax, inner - 440}));
        right = inner - left;
    }
    const int x = area.left() + (area.width() - (left + gap + right)) / 2;

    // Left column: the fitted preview over the slot chooser, centred as one.
    const int chooserHeight = m_chooser->sizeHint().height();
    const QSize print = RezarEditing::previewSize(m_model.session().frame());
    const int fits = std::min(RezarEditPreviewView::maximumHeight, area.height() - 22 - chooserHeight);
    // A frame without a size falls back to proportions of 2:3, and the height is at least 1, so a
    // very low window cannot produce a zero or negative size to scale into.
    QSizeF picture = QSizeF(print.isEmpty() ? QSize(2, 3) : print).scaled(QSizeF(left, std::max(fits, 1)),
                                                                            Qt::KeepAspectRatio);
    const int pictureHeight = int(picture.height());
    const int top = area.top() + (area.height() - (pictureHeight + 22 + chooserHeight)) / 2;
    constexpr int room = RezarEditPreviewView::shadowRoom;
    // The view is larger than the picture by the shadow's room on all sides and 12 more below.
    // pictureRect() takes exactly this off again, so the two must change together; otherwise the
    // picture would shrink or leave its place above the chooser.
    m_previewView->setGeometry(x - room, top - room, left + 2 * room, pictureHeight + 2 * room + 12);
    m_chooser->setGeometry(x, top + pictureHeight + 22, left, chooserHeight);
    m_right->setGeometry(x + left + gap, area.top(), right, area.height());
    // The enlarged view can reach over its neighbours, so it goes to the bottom of the stack and
    // its shadow falls behind the chips and the right column.
    m_previewView->lower();
}
