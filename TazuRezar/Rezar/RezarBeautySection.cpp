/*
 * Turns the guest's beauty state into texts, chips and tile selections, and builds the widgets
 * that show them. The RezarBeautyChoices functions hold the rules and touch no widget, while the
 * constructor makes every button once, including chips that may stay hidden. A click writes to
 * guestBeauty() and then calls refresh(), which copies the model's state into the widgets. Change
 * signals from guest beauty, the renderer and the store lead to the same refresh().
 */
#include "Rezar/RezarBeautySection.h"

#include "Rezar/RezarEditLook.h"
#include "Rezar/RezarViewPaint.h"
#include "Rezar/RezarViewWidgets.h"

#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace RezarBeautyChoices {

// Starts with a space because it is joined straight after the full stop of another sentence.
static const QString appliedTail = QStringLiteral(" Áp cho ảnh in và GIF; giữ lại ảnh gốc.");

QString hint(BeautyLevel level, int faceCount, bool makeup, const std::optional<QString> &look)
{
    // Tested before the face count, so a session with beauty off and no face gets the "off" text
    // and, in step with hintWarns(), no warning colour.
    if (level == BeautyLevel::off)
        return QStringLiteral("Tắt làm đẹp; bộ lọc màu đã chọn vẫn được giữ.");
    if (faceCount == 0)
        return QStringLiteral("Chưa thấy khuôn mặt đủ rõ trong ảnh — phần làm đẹp sẽ được bỏ qua.");
    // Only a set group look is named here. With makeup on and no group look, the next case speaks
    // of makeup by face instead.
    if (makeup && look)
        return QStringLiteral("Làm đẹp và trang điểm bộ ") + *look + QStringLiteral(".") + appliedTail;
    if (makeup)
        return QStringLiteral("Làm đẹp và trang điểm theo khuôn mặt.") + appliedTail;
    return QStringLiteral("Làm đẹp da và dáng mặt, không trang điểm.") + appliedTail;
}

QString hint(const RezarViewModel &model)
{
    return hint(model.guestBeauty().level(), model.renderer().faceCount(), model.guestBeauty().makeup(), model.guestBeauty().look());
}

bool hintWarns(const RezarViewModel &model)
{
    // The same two conditions that select the "no face" text in hint(). Change both together, or
    // the warning colour will land on a different sentence.
    return model.guestBeauty().level() != BeautyLevel::off && model.renderer().faceCount() == 0;
}

bool makeupAvailable(const RezarViewModel &model)
{
    return model.guestBeauty().level() != BeautyLevel::off && model.guestBeauty().makeup();
}

QList<TargetChip> targetChips(int faceCount)
{
    // Also covers 0 and the "not counted" value -1.
    if (faceCount < 2)
        return {};
    QList<TargetChip> chips{{-1, QStringLiteral("Cả nhóm")}};
    // Ids count from 0 and titles from 1. With 3 faces the list is -1, 0, 1, 2; with 7 it stops at
    // id 4, "Người 5".
    for (int i = 0; i < std::min(faceCount, 5); ++i)
        chips.append({i, QStringLiteral("Người ") + QString::number(i + 1)});
    return chips;
}

QString targetLine(int activeTarget)
{
    if (activeTarget < 0)
        return QStringLiteral("Đang chọn cho cả nhóm. Chạm tên một người để trang điểm riêng.");
    return QStringLiteral("Đang chọn cho người ") + QString::number(activeTarget + 1)
           + QStringLiteral(", tính từ trái sang phải.");
}

bool lookSelected(const RezarViewModel &model, const QString &name)
{
    // A negative target compares with the group look, where an unset look matches no name. For a
    // person only that face's own entry counts: without one, no look is marked, even if the group
    // has a look.
    const int target = model.guestBeauty().activeTarget();
    if (target < 0)
        return model.guestBeauty().look() == name;
    const auto found = model.guestBeauty().faceLooks().constFind(target);
    return found != model.guestBeauty().faceLooks().cend() && *found == name;
}

QList<QList<BeautyMakeupLook>> lookRows()
{
    const QList<BeautyMakeupLook> looks = BeautyMakeupLook::looks();
    QList<QList<BeautyMakeupLook>> rows;
    // mid() clips at the end of the list, so 4 looks give rows of 3 and 1, and 3 looks leave the
    // second row empty. Looks after the sixth are not shown.
    for (int r = 0; r < 2; ++r)
        rows.append(looks.mid(3 * r, 3));
    return rows;
}

} // namespace RezarBeautyChoices

namespace {

using BeautyLevel = RezarViewModel::BeautyLevel;

int lineHeight(const QFont &font) { return QFontMetrics(font).height(); }

// One line of text at `font`, shrunk down to `minimumScale` of its size to fit the width,
// then elided.
void shrinkingText(QPainter &p, const QRectF &rect, const QString &text, QFont font, const QColor &color,
                   qreal minimumScale)
{
    // Tries sizes in quarter steps, rounded to whole pixels, and keeps the last one tried if none
    // fits. From 11 at scale 0.75 it goes down to 8.25, which is set as 8. The 0.01 keeps that
    // last step in despite floating-point error.
    const qreal full = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    for (qreal size = full; size >= full * minimumScale - 0.01; size -= 0.25) {
        font.setPixelSize(std::max(1, qRound(size)));
        if (QFontMetricsF(font).horizontalAdvance(text) <= rect.width())
            break;
    }
    RezarPaint::text(p, rect, text, font, color);
}

} // namespace

// Builds the widgets from top to bottom, connects the signals and ends with the first refresh().
// Selection, visibility and the changing texts are left to refresh(), so nothing here depends on
// the current session.
RezarBeautySection::RezarBeautySection(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(StudioText::label(QStringLiteral("LÀM ĐẸP:"), RezarPaint::sectionHeadingFont(), Theme::muted(), false, this));

    // Levels: four tiles sharing the row's width.
    auto *levels = new QHBoxLayout;
    levels->setSpacing(14);
    const QFont levelSelected = StudioFont::system(17, QFont::Bold);
    const QFont levelPlain = StudioFont::system(17, QFont::DemiBold);
    // Measured with the bold font of the selected state, so a tile keeps its height when the
    // choice moves.
    const int levelHeight = 16 + lineHeight(levelSelected) + 16;
    for (BeautyLevel level : RezarViewModel::allBeautyLevels) {
        const QString title = RezarGuestBeauty::title(level);
        // Title and fonts are captured by value because painting happens long after this loop
        // ends. The accent is read from the model at each paint instead.
        auto *b = new RezarOptionTileButton(
            [this, title, levelSelected, levelPlain](QPainter &p, const QRectF &r, bool on) {
                RezarPaint::optionTile(p, r, 16, on, m_model.accent());
                const QColor ink = RezarPaint::optionTileText(on);
                if (on)
                    RezarPaint::symbolRow(p, r, QStringLiteral("checkmark"), 14, title, levelSelected, ink, 7);
                else
                    RezarPaint::text(p, r, title, levelPlain, ink);
            },
            this);
        b->setText(title);
        b->setAccessibleName(QStringLiteral("Làm đẹp: ") + title);
        b->setHint(QSize(120, levelHeight));
        b->setMinimumHint(QSize(40, levelHeight));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Refreshing here as well as through the signals puts the tiles back on the model's state
        // even when the choice changes nothing and no signal comes.
        connect(b, &QAbstractButton::clicked, this, [this, level] {
            m_model.guestBeauty().chooseLevel(level);
            refresh();
        });
        levels->addWidget(b, 1);
        m_levels.append(b);
    }
    column->addLayout(levels);

    auto *toggle = new RezarLabelledSwitch(QStringLiteral("Trang điểm môi, má & mắt"), StudioFont::system(16, QFont::Medium),
                                           this);
    // Listens to clicked, not toggled: refresh() calls setChecked(), which emits toggled on a
    // change but never clicked, so a refresh cannot write back to the model.
    connect(toggle, &QAbstractButton::clicked, this, [this](bool on) {
        m_model.guestBeauty().chooseMakeup(on);
        refresh();
    });
    m_makeup = toggle;
    column->addWidget(m_makeup, 0, Qt::AlignLeft);

    // The makeup looks.
    m_looks = new QWidget(this);
    auto *looks = new QVBoxLayout(m_looks);
    looks->setContentsMargins(0, 0, 0, 0);
    looks->setSpacing(10);
    looks->addWidget(StudioText::label(QStringLiteral("BỘ TRANG ĐIỂM:"), RezarPaint::sectionHeadingFont(), Theme::muted(), false, m_looks));

    m_chipRow = new QWidget(m_looks);
    auto *chips = new QHBoxLayout(m_chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    const QFont chipSelected = StudioFont::system(14, QFont::Bold);
    const QFont chipPlain = StudioFont::system(14, QFont::Medium);
    // Made once for the maximum of five faces. Titles and ids at a given position are the same for
    // every face count, so refresh() only has to hide the chips past the current count.
    QList<RezarBeautyChoices::TargetChip> allChips = RezarBeautyChoices::targetChips(5);
    for (const auto &chip : allChips) {
        auto *b = new RezarOptionTileButton(
            [this, title = chip.title, chipSelected, chipPlain](QPainter &p, const QRectF &r, bool on) {
                RezarPaint::optionTile(p, r, 12, on, m_model.accent());
                RezarPaint::text(p, r, title, on ? chipSelected : chipPlain, RezarPaint::optionTileText(on));
            },
            m_chipRow);
        b->setText(chip.title);
        b->setAccessibleName(chip.title);
        // The width is taken from the bold title, so selecting a chip does not shift its
        // neighbours.
        const QSize size(QFontMetrics(chipSelected).horizontalAdvance(chip.title) + 28, 8 + lineHeight(chipSelected) + 8);
        b->setHint(size);
        b->setFixedSize(size);
        connect(b, &QAbstractButton::clicked, this, [this, face = chip.face] {
            m_model.guestBeauty().chooseLookTarget(face);
            refresh();
        });
        chips->addWidget(b);
        m_chips.append(b);
    }
    chips->addStretch();
    looks->addWidget(m_chipRow);
    m_targetLine = StudioText::label({}, StudioFont::system(13), Theme::muted(), false, m_looks);
    m_targetLine->setWordWrap(true);
    looks->addWidget(m_targetLine);

    const QFont nameSelected = StudioFont::system(16, QFont::Bold);
    const QFont namePlain = StudioFont::system(16, QFont::DemiBold);
    const QFont detailFont = StudioFont::system(11);
    // Padding, name, a gap of 3, detail, padding. The painter below uses the same gap and line
    // heights, so change them together.
    const int lookHeight = 12 + lineHeight(nameSelected) + 3 + lineHeight(detailFont) + 12;
    auto *grid = new QVBoxLayout;
    grid->setSpacing(10);
    for (const QList<BeautyMakeupLook> &rowLooks : RezarBeautyChoices::lookRows()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        for (const BeautyMakeupLook &look : rowLooks) {
            auto *b = new RezarOptionTileButton(
                [this, name = look.name, detail = look.detail, nameSelected, namePlain, detailFont](
                    QPainter &p, const QRectF &r, bool on) {
                    RezarPaint::optionTile(p, r, 16, on, m_model.accent());
                    const qreal nameHeight = lineHeight(nameSelected);
                    const qreal detailHeight = lineHeight(detailFont);
                    // Centres name and detail as one block: with lines of 20 and 14 the block is
                    // 37 high and starts 18.5 above the centre.
                    const qreal top = r.center().y() - (nameHeight + 3 + detailHeight) / 2;
                    const QRectF inner = r.adjusted(10, 0, -10, 0);
                    RezarPaint::text(p, QRectF(inner.left(), top, inner.width(), nameHeight), name,
                                     on ? nameSelected : namePlain, RezarPaint::optionTileText(on));
                    shrinkingText(p, QRectF(inner.left(), top + nameHeight + 3, inner.width(), detailHeight), detail,
                                  detailFont, on ? Theme::withOpacity(Qt::white, 0.85) : Theme::muted(), 0.75);
                },
                m_looks);
            // refresh() reads this text back as the look's name to find the selected tile, so it
            // must stay equal to look.name.
            b->setText(look.name);
            b->setAccessibleName(look.name);
            b->setAccessibleDescription(look.detail);
            b->setHint(QSize(200, lookHeight));
            b->setMinimumHint(QSize(60, lookHeight));
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            connect(b, &QAbstractButton::clicked, this, [this, name = look.name] {
                m_model.guestBeauty().chooseLook(name);
                refresh();
            });
            row->addWidget(b, 1);
            m_lookButtons.append(b);
        }
        grid->addLayout(row);
    }
    looks->addLayout(grid);
    // The block takes ownership of the effect, which dims all its children together. refresh()
    // uses it without a null check, so it has to be installed before the first call.
    auto *dim = new QGraphicsOpacityEffect(m_looks);
    dim->setOpacity(1);
    m_looks->setGraphicsEffect(dim);
    column->addWidget(m_looks);

    m_hint = StudioText::label({}, StudioFont::system(13), Theme::muted(), false, this);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);

    // The loop works because these five signals share one member-pointer type; a signal with other
    // parameters needs its own connect.
    for (auto signal : {&RezarGuestBeauty::levelChanged, &RezarGuestBeauty::makeupChanged, &RezarGuestBeauty::lookChanged,
                        &RezarGuestBeauty::faceLooksChanged, &RezarGuestBeauty::lookTargetChanged})
        connect(&model.guestBeauty(), signal, this, &RezarBeautySection::refresh);
    connect(&model.renderer(), &PhotoRenderer::faceCountChanged, this, &RezarBeautySection::refresh);
    connect(&model.store(), &RezarStore::libraryChanged, this, &RezarBeautySection::refresh);
    // Has to come last, since refresh() uses every widget made above.
    refresh();
}

qreal RezarBeautySection::looksOpacity() const
{
    const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_looks->graphicsEffect());
    return effect ? effect->opacity() : 1;
}

// Asks isHidden(), not isVisible(), so the answer is right even before the window itself is on
// screen.
QList<QAbstractButton *> RezarBeautySection::shownTargetChips() const
{
    QList<QAbstractButton *> shown;
    if (m_chipRow->isHidden())
        return shown;
    for (QAbstractButton *chip : m_chips)
        if (!chip->isHidden())
            shown.append(chip);
    return shown;
}

void RezarBeautySection::refresh()
{
    // Absent while the event does not offer guest beauty.
    if (!RezarPaint::followPresence(this, m_model.settings().allowGuestBeauty, m_selfHidden))
        return;
    // m_levels was filled in the order of allBeautyLevels, so the same index gives a button and
    // its level.
    for (int i = 0; i < m_levels.size(); ++i)
        static_cast<RezarOptionTileButton *>(m_levels[i])
            ->setSelected(RezarViewModel::allBeautyLevels[std::size_t(i)] == m_model.guestBeauty().level());

    auto *toggle = static_cast<RezarLabelledSwitch *>(m_makeup);
    toggle->accent = m_model.accent();
    toggle->setChecked(m_model.guestBeauty().makeup());
    // Depends on the level alone. If it also needed makeup to be on, as the look block does, a
    // guest who turned makeup off could not turn it on again.
    toggle->setEnabled(m_model.guestBeauty().level() != BeautyLevel::off);
    // The accent is set as a plain field, and setChecked() does nothing when the state is
    // unchanged, so the repaint is asked for here.
    toggle->update();

    const bool available = RezarBeautyChoices::makeupAvailable(m_model);
    m_looks->setEnabled(available);
    static_cast<QGraphicsOpacityEffect *>(m_looks->graphicsEffect())->setOpacity(available ? 1.0 : 0.45);

    const int faces = m_model.renderer().faceCount();
    const int target = m_model.guestBeauty().activeTarget();
    const QList<RezarBeautyChoices::TargetChip> chips = RezarBeautyChoices::targetChips(faces);
    m_chipRow->setVisible(!chips.isEmpty());
    m_targetLine->setVisible(!chips.isEmpty());
    // Three faces give four entries, so the last two of the six chips are hidden. The bounds test
    // before chips[i] keeps those from reading past the list.
    for (int i = 0; i < m_chips.size(); ++i) {
        auto *chip = static_cast<RezarOptionTileButton *>(m_chips[i]);
        chip->setVisible(i < chips.size());
        chip->setSelected(i < chips.size() && chips[i].face == target);
    }
    m_targetLine->setText(RezarBeautyChoices::targetLine(target));

    for (QAbstractButton *look : m_lookButtons)
        static_cast<RezarOptionTileButton *>(look)->setSelected(RezarBeautyChoices::lookSelected(m_model, look->text()));

    m_hint->setText(RezarBeautyChoices::hint(m_model));
    StudioText::setColor(m_hint, RezarBeautyChoices::hintWarns(m_model) ? Theme::accent() : Theme::muted());
}
