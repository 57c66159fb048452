// The pieces the guest screen places by default: the booth's own views, and a plain stand-in
// for the master album QR sheet (shown in the system's words with its close action) until the
// events and album pages provide it.

#include "Rezar/RezarView.h"
#include "Rezar/RezarAlbumDrawer.h"
#include "Rezar/RezarDoneScreen.h"
#include "Rezar/RezarNextSession.h"
#include "Rezar/RezarViewPaint.h"
#include "Rezar/RezarViewWidgets.h"
#include "Rezar/RezarViewfinder.h"
#include "Rezar/RezarBeautySection.h"
#include "Rezar/RezarSlotTuning.h"
#include "Rezar/RezarEditScreen.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using Step = RezarViewModel::Step;

// Fills the gaps in a set of view factories: withStandIns keeps each factory the caller supplied
// and gives every empty one a default that builds a widget from the model and a parent. The small
// helpers above it build the one view made here, a card with a title, lines and a close button.
// The order of the checks matters, because the edit step and the done screen capture copies of
// factories filled in earlier. The widgets are made only when a factory is called, and they hold
// on to the model by reference, so the model must outlive them.
QLabel *line(const QString &text, qreal points, QFont::Weight weight, const QColor &color)
{
    QLabel *label = StudioText::label(text, StudioFont::system(points, weight), color, true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A white card with a title and lines.
QWidget *card(QWidget *parent, const QString &title, const QStringList &lines, QList<QWidget *> extra = {})
{
    auto *w = new QWidget(parent);
    // Without auto fill a plain child widget would not paint its palette's Window colour, and
    // whatever lies behind the card would show through.
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Theme::panel());
    w->setPalette(palette);
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(14);
    // This stretch and the one at the end share the spare height, which keeps the content
    // vertically centred.
    column->addStretch();
    column->addWidget(line(title, 22, QFont::Bold, Theme::ink()));
    for (const QString &text : lines)
        column->addWidget(line(text, 15, QFont::Normal, Theme::muted()));
    // Extra widgets may arrive without a parent: adding them to the layout makes them children of
    // the card, which then owns them.
    for (QWidget *widget : extra)
        column->addWidget(widget, 0, Qt::AlignHCenter);
    column->addStretch();
    return w;
}

StyledButton *action(const QString &title, bool primary, std::function<void()> onClick)
{
    auto *b = primary ? new StyledButton(TouchPrimaryStyle{std::nullopt, 56}, title)
                      : new StyledButton(TouchSecondaryStyle{56}, title);
    // The button is also the connection's context, so the stored callback goes away with the
    // button. Whatever the callback refers to must live at least as long.
    QObject::connect(b, &QAbstractButton::clicked, b, [onClick = std::move(onClick)] { onClick(); });
    return b;
}

} // namespace

RezarView::Parts RezarView::withStandIns(Parts parts)
{
    // An empty std::function tests false, so this pattern replaces only missing parts and never
    // one the caller set.
    if (!parts.liveViewfinder)
        parts.liveViewfinder = [](RezarViewModel &model, QWidget *parent) -> QWidget * {
            return new RezarLiveStandIn(model, parent);
        };
    if (!parts.doneStatusStrip)
        parts.doneStatusStrip = [](RezarViewModel &model, QWidget *parent) -> QWidget * {
            return new RezarDoneStatusStrip(model, parent);
        };
    if (!parts.albumDrawerBody)
        parts.albumDrawerBody = [](RezarViewModel &model, QWidget *parent) -> QWidget * {
            return new RezarAlbumDrawerBody(model, parent);
        };
    if (!parts.masterQRSheet)
        parts.masterQRSheet = [](RezarViewModel &model, QWidget *parent) -> QWidget * {
            // The event name is read once, when the card is built, so a later change of event does
            // not alter a card already shown. The close action goes through the model's drawers;
            // the card does not remove itself.
            return card(parent, QStringLiteral("Mã QR album"), {model.event().name},
                        {action(QStringLiteral("Đóng"), false, [&model] { model.doneDrawers().closeMasterQR(); })});
        };
    if (!parts.nextSessionDrawer)
        parts.nextSessionDrawer = [](RezarViewModel &model, QWidget *parent) -> QWidget * {
            return new RezarNextSessionDrawer(model, parent);
        };
    if (!parts.slotTuningSection)
        parts.slotTuningSection = [](RezarViewModel &model, QWidget *parent) -> QWidget * {
            return new RezarSlotTuningSection(model, parent);
        };
    if (!parts.beautySection)
        parts.beautySection = [](RezarViewModel &model, QWidget *parent) -> QWidget * {
            return new RezarBeautySection(model, parent);
        };
    // The edit step hosts the slot tuning and beauty sections.
    if (!parts.editContent)
        parts.editContent = [tuning = parts.slotTuningSection, beauty = parts.beautySection](
                                RezarViewModel &model, QWidget *parent) -> QWidget * {
            // tuning and beauty are copies taken when this factory was created, after both had
            // been given a default. Moving this block above theirs would capture empty functions
            // when the caller supplied none.
            return new RezarEditScreen(model, tuning, beauty, parent);
        };
    // The engine's own views.
    if (!parts.idleWarning)
        parts.idleWarning = [](RezarViewModel &model, QWidget *parent) -> QWidget * {
            return new RezarIdleWarningView(model, parent);
        };
    if (!parts.pinSheet)
        parts.pinSheet = [](RezarViewModel &model, QWidget *parent) -> QWidget * { return new RezarPINSheet(model, parent); };
    if (!parts.beautyRow)
        parts.beautyRow = [](RezarViewModel &model, QWidget *parent) -> QWidget * {
            return new RezarReadyBeautyRow(model, parent);
        };
    // The done screen last: it hosts the drawer bodies filled in above.
    if (!parts.doneScreen)
        parts.doneScreen = [hosted = parts](RezarViewModel &model, QWidget *parent) -> QWidget * {
            // hosted is a copy of the whole set, taken before doneScreen is assigned. It therefore
            // carries all the parts filled in above, while its own doneScreen is still empty, so
            // the done screen must not call that one.
            return new RezarDoneScreen(model, hosted, parent);
        };
    return parts;
}
