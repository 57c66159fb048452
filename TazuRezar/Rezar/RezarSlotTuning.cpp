/*
 * Lets the guest adjust the zoom, rotation and mirroring of the selected photo slot. A press goes
 * to the model's adjustSelectedSlot(), and the session's signals lead back to refresh(), which
 * reads the selected placement and writes the texts and the mirror state, so the widgets keep no
 * adjustment values of their own. m_buttons, indexed by Adjustment, links the code that builds the
 * buttons with the code that updates them. A small wrapping layout arranges the controls, and its
 * height for a given width is passed up through the section so that the host can make room for a
 * second line.
 */
#include "Rezar/RezarSlotTuning.h"

#include "Rezar/RezarEditLook.h"
#include "Rezar/RezarViewPaint.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace RezarTuning {

QString heading(int slot) { return QStringLiteral("TINH CHỈNH Ô ") + QString::number(slot + 1) + QStringLiteral(":"); }

// Cuts towards zero, so -7.5 becomes "-7". Infinite, NaN and very large values give "0", because
// converting a double outside the integer's range is undefined.
static QString whole(double value)
{
    const double truncated = std::trunc(value);
    if (!std::isfinite(truncated) || std::abs(truncated) > 1e9)
        return QStringLiteral("0");
    return QString::number(qint64(truncated));
}

QString zoomText(double zoom) { return whole(zoom * 100) + QStringLiteral("%"); }

QString rotationText(double rotation) { return whole(rotation) + QStringLiteral("°"); }

bool shown(const RezarViewModel &model)
{
    // Covers both no selection (a negative index) and an index left beyond the end after the
    // placements shrink. refresh() relies on this before it indexes the list.
    return model.session().selectedSlot() >= 0 && model.session().selectedSlot() < model.session().placements().size();
}

} // namespace RezarTuning

namespace {

using Adjustment = RezarViewModel::SlotAdjustment;

// Lays its items out left to right, vertically centred, and starts a new line when the
// next item would not fit (the fine-tuning row on a narrow screen).
class WrapRow : public QLayout {
public:
    WrapRow(QWidget *parent, int spacing) : QLayout(parent), m_gap(spacing) { setContentsMargins(0, 0, 0, 0); }
    // A QLayout subclass has to delete its own items. This frees the layout items only; the
    // widgets in them belong to their parent widget.
    ~WrapRow() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    // Returns null outside the range, as Qt expects when it walks a layout; the destructor's loop
    // also ends on it.
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange() that moves nothing, so the measured height cannot differ from the
    // placed one.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // The preferred size is everything on one line, while minimumSize() is only the largest single
    // item, so the row may shrink until each item has its own line.
    QSize sizeHint() const override
    {
        int width = 0, height = 0;
        for (QLayoutItem *item : m_items) {
            // Items of hidden widgets count as empty; skipping them also avoids a stray gap.
            if (item->isEmpty())
                continue;
            width += (width ? m_gap : 0) + item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        return {width, height};
    }
    QSize minimumSize() const override
    {
        QSize size;
        for (QLayoutItem *item : m_items)
            if (!item->isEmpty())
                size = size.expandedTo(item->sizeHint());
        return size;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    // Whether the items stand on more than one line at `width`.
    bool wraps(int width) const { return arrange(QRect(0, 0, width, 0), false) > sizeHint().height(); }

private:
    // Splits the items into lines, then stacks the lines, and returns the total height; items move
    // only when `place` is set. With a gap of 16 and a width of 300, items 200, 88 and 74 wide
    // break after the first (200 + 16 + 88 = 304), and the other two share the second line (178).
    // Line heights of 66 and 56 then give 66 + 16 + 56 = 138.
    int arrange(const QRect &rect, bool place) const
    {
        QList<QList<QLayoutItem *>> lines{{}};
        int x = 0;
        for (QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            const int w = item->sizeHint().width();
            // The first item of a line is accepted even when it is wider than the row; without
            // this test it would leave an empty line above it.
            if (!lines.last().isEmpty() && x + m_gap + w > rect.width()) {
                lines.append(QList<QLayoutItem *>());
                x = 0;
            }
            x += (lines.last().isEmpty() ? 0 : m_gap) + w;
            lines.last().append(item);
        }
        int y = rect.y();
        for (const auto &line : lines) {
            int height = 0;
            for (QLayoutItem *item : line)
                height = std::max(height, item->sizeHint().height());
            int left = rect.x();
            for (QLayoutItem *item : line) {
                const QSize size = item->sizeHint();
                if (place)
                    item->setGeometry(QRect(left, y + (height - size.height()) / 2, size.width(), size.height()));
                left += size.width() + m_gap;
            }
            y += height + m_gap;
        }
        // The loop adds a gap after the last line too, so one is taken off. With no items the
        // single empty line gives 0.
        return y - rect.y() - m_gap;
    }
    QList<QLayoutItem *> m_items;
    int m_gap;
};

// The white rounded box of the zoom and rotation groups.
class GroupBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.fillPath(StudioPaint::continuousRect(r, 16), Theme::panel());
        StudioPaint::strokeInside(p, r, 16, Theme::line(), 1.5);
    }
};

// The button shows just a symbol, so the accessible name is what a screen reader has to announce.
StyledButton *roundButton(const QString &symbol, const QString &name, QWidget *parent)
{
    auto *b = new StyledButton(TouchRoundButtonStyle{50, Theme::withOpacity(Qt::white, 0.95), Theme::ink()},
                               ButtonLabel{{}, symbol}, parent);
    b->setAccessibleName(name);
    b->setFixedSize(50, 50);
    return b;
}

} // namespace

RezarSlotTuningSection::RezarSlotTuningSection(RezarViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_heading = StudioText::label({}, RezarPaint::sectionHeadingFont(), Theme::muted(), false, this);
    column->addWidget(m_heading);

    m_row = new QWidget(this);
    auto *row = new WrapRow(m_row, 16);
    // One place per Adjustment used below, indexed by the enum's integer value. It must be sized
    // before the two lambdas store into it; a further adjustment needs a larger list.
    m_buttons.resize(6);
    // Builds one box of minus button, caption over value, and plus button. The value label is
    // handed back through the reference so that refresh() can set its text. The minimum width
    // keeps the right-hand button from shifting while the value's text changes length within it.
    auto group = [&](Adjustment less, const QString &lessSymbol, const QString &caption, int minimumWidth,
                     Adjustment more, const QString &moreSymbol, QLabel *&value) {
        auto *box = new GroupBox(m_row);
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(8);
        auto *left = roundButton(lessSymbol, caption + QStringLiteral(" −"), box);
        auto *right = roundButton(moreSymbol, caption + QStringLiteral(" +"), box);
        auto *block = new QWidget(box);
        block->setMinimumWidth(minimumWidth);
        auto *stack = new QVBoxLayout(block);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        QLabel *captionLabel = StudioText::label(caption, StudioFont::system(12, QFont::Medium), Theme::muted(), false, block);
        value = StudioText::label({}, StudioFont::system(17, QFont::Bold), QColor(0x1D, 0x1D, 0x1F), false, block);
        captionLabel->setAlignment(Qt::AlignCenter);
        value->setAlignment(Qt::AlignCenter);
        stack->addWidget(captionLabel);
        stack->addWidget(value);
        line->addWidget(left, 0, Qt::AlignVCenter);
        line->addWidget(block, 0, Qt::AlignVCenter);
        line->addWidget(right, 0, Qt::AlignVCenter);
        m_buttons[int(less)] = left;
        m_buttons[int(more)] = right;
        row->addWidget(box);
    };
    group(Adjustment::zoomOut, QStringLiteral("minus"), QStringLiteral("Phóng to"), 62, Adjustment::zoomIn,
          QStringLiteral("plus"), m_zoomValue);
    group(Adjustment::rotateLeft, QStringLiteral("arrow.counterclockwise"), QStringLiteral("Xoay góc"), 56,
          Adjustment::rotateRight, QStringLiteral("arrow.clockwise"), m_rotationValue);

    // Mirror and reset: a symbol over a label in a fixed box.
    auto tile = [&](Adjustment adjustment, QSize size, const QString &symbol) {
        // The painter captures the adjustment and the symbol by value, since it runs long after
        // this lambda has returned. `on` matters for the mirror tile only; the reset tile looks
        // the same either way.
        auto *b = new RezarOptionTileButton(
            [this, adjustment, symbol](QPainter &p, const QRectF &r, bool on) {
                const QColor accent = m_model.accent();
                const bool mirror = adjustment == Adjustment::mirror;
                QColor fill = Theme::panel(), content = mirror ? Theme::ink() : Theme::muted(), outline = Theme::line();
                if (mirror && on) {
                    fill = Theme::withOpacity(accent, 0.15);
                    content = accent;
                    outline = accent;
                }
                // The tinted fill lies over white so the tile reads the same on any background.
                p.fillPath(StudioPaint::continuousRect(r, 16), Theme::panel());
                p.fillPath(StudioPaint::continuousRect(r, 16), fill);
                StudioPaint::strokeInside(p, r, 16, outline, 1.5);
                const QString title = mirror ? (on ? QStringLiteral("Đang lật") : QStringLiteral("Lật gương"))
                                             : QStringLiteral("Đặt lại");
                const QFont font = StudioFont::system(12, mirror ? QFont::Bold : QFont::DemiBold);
                const qreal symbolSize = StudioSymbols::pixelSizeForText(16);
                const qreal textHeight = QFontMetricsF(font).height();
                // Centres symbol, gap and text as one block: a symbol of 20 and text of 14 make
                // 37, so the block starts 18.5 above the centre.
                const qreal top = r.center().y() - (symbolSize + 3 + textHeight) / 2;
                StudioSymbols::paint(p, QRectF(r.left(), top, r.width(), symbolSize), symbol, content, symbolSize);
                RezarPaint::text(p, QRectF(r.left() + 2, top + symbolSize + 3, r.width() - 4, textHeight), title, font,
                                 content);
            },
            m_row);
        b->setHint(size);
        b->setFixedSize(size);
        // The direct refresh() takes the tile's state from the placement without depending on a
        // signal from the session.
        connect(b, &QAbstractButton::clicked, this, [this, adjustment] {
            m_model.adjustSelectedSlot(adjustment);
            refresh();
        });
        m_buttons[int(adjustment)] = b;
        row->addWidget(b);
    };
    tile(Adjustment::mirror, QSize(88, 56), QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right.fill"));
    tile(Adjustment::reset, QSize(74, 56), QStringLiteral("arrow.uturn.backward"));
    m_buttons[int(Adjustment::mirror)]->setAccessibleName(QStringLiteral("Lật gương"));
    m_buttons[int(Adjustment::reset)]->setAccessibleName(QStringLiteral("Đặt lại"));
    // The round buttons are wired here because `group` only creates them. Their value texts are
    // renewed through placementsChanged.
    for (Adjustment adjustment : {Adjustment::zoomOut, Adjustment::zoomIn, Adjustment::rotateLeft, Adjustment::rotateRight})
        connect(m_buttons[int(adjustment)], &QAbstractButton::clicked, this,
                [this, adjustment] { m_model.adjustSelectedSlot(adjustment); });

    // Height for width is announced on both the row and the section, since a host layout must ask
    // for the height again when the width makes the row wrap.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    m_row->setSizePolicy(policy);
    column->addWidget(m_row);
    setSizePolicy(policy);

    connect(&model.session(), &RezarGuestSession::placementsChanged, this, &RezarSlotTuningSection::refresh);
    connect(&model.session(), &RezarGuestSession::selectedSlotChanged, this, &RezarSlotTuningSection::refresh);
    connect(&model.store(), &RezarStore::libraryChanged, this, &RezarSlotTuningSection::refresh);
    // Fills in the first values, or hides the section at once if no slot is selected.
    refresh();
}

QAbstractButton *RezarSlotTuningSection::button(RezarTuning::Adjustment adjustment) const
{
    // value() yields null for an index outside the list, where operator[] would not allow it.
    return m_buttons.value(int(adjustment));
}

QString RezarSlotTuningSection::mirrorTitle() const
{
    return mirrorTinted() ? QStringLiteral("Đang lật") : QStringLiteral("Lật gương");
}

bool RezarSlotTuningSection::mirrorTinted() const
{
    // The cast holds because `tile` stored a RezarOptionTileButton at this index. The state is
    // read from the button, so it tells what is displayed.
    return static_cast<RezarOptionTileButton *>(m_buttons[int(Adjustment::mirror)])->selected();
}

int RezarSlotTuningSection::heightForWidth(int width) const
{
    // The 12 repeats the column's spacing from the constructor, and the margins there are zero;
    // change them together.
    return m_heading->sizeHint().height() + 12 + m_row->layout()->heightForWidth(width);
}

void RezarSlotTuningSection::refresh()
{
    // Hidden while no slot is selected; shown again (inside its host) once one is.
    if (!RezarPaint::followPresence(this, RezarTuning::shown(m_model), m_selfHidden))
        return;
    // Valid only behind the presence check above, which is given the result of
    // RezarTuning::shown().
    const Placement &p = m_model.session().placements()[m_model.session().selectedSlot()];
    m_heading->setText(RezarTuning::heading(m_model.session().selectedSlot()));
    m_zoomValue->setText(RezarTuning::zoomText(p.zoom));
    m_rotationValue->setText(RezarTuning::rotationText(p.rotation));
    auto *mirror = static_cast<RezarOptionTileButton *>(m_buttons[int(Adjustment::mirror)]);
    mirror->setSelected(p.mirrored);
    // The tile's title is painted, not stored as button text, so the accessible name has to be
    // changed along with the state.
    mirror->setAccessibleName(p.mirrored ? QStringLiteral("Đang lật") : QStringLiteral("Lật gương"));
    m_buttons[int(Adjustment::reset)]->update();
}
