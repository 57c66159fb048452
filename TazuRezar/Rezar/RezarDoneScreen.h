#pragma once
// The done screen: one widget filling the done step, with four overlay layers, bottom to
// top: the preview card of what the session produced (the looping video, the animated GIF
// or the still picture), the toolbar panel whose round buttons open the drawers, the
// dimmer while a drawer is open (a tap closes it), and the drawer card that hosts the open
// drawer's body under its header. The open drawer is the model's `doneDrawers().active()`;
// every opening, switch and closing runs in the drawer spring (at once when motion is reduced).
// The QR and print drawers are this screen's own; the album and next-session bodies come
// through the guest screen's Parts.

#include "Rezar/RezarDoneChrome.h"
#include "Rezar/RezarView.h"

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;
class QGraphicsOpacityEffect;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class RezarDoneScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal drawerProgress READ drawerProgress WRITE setDrawerProgress)
    Q_PROPERTY(qreal switchProgress READ switchProgress WRITE setSwitchProgress)

public:
    using DoneDrawer = RezarViewModel::DoneDrawer;
    enum class PreviewKind { none, video, gif, still };

    RezarDoneScreen(RezarViewModel &model, const RezarView::Parts &parts, QWidget *parent = nullptr);
    ~RezarDoneScreen() override;

    // What the preview shows for the model's session: a video or guestbook clip whose file
    // exists, else a GIF or boomerang whose GIF exists, else the still picture, else nothing.
    static PreviewKind previewKindFor(const RezarViewModel &model);
    PreviewKind previewKind() const { return m_previewKind; }
    QWidget *preview() const { return m_preview; }
    // The media view inside the preview (AnimatedImageView or LoopingVideoView), if any.
    QWidget *previewMedia() const { return m_media; }
    QRect previewCard() const;

    QWidget *toolbarPanel() const { return m_toolbar; }
    QList<RezarToolbarButton *> toolbarButtons() const { return m_buttons; }
    QWidget *dimmer() const { return m_dimmer; }
    QWidget *drawerCard() const { return m_card; }
    QWidget *drawerBody() const { return m_body; }
    QAbstractButton *drawerCloseButton() const;
    // The drawer the card shows (still the old one while it slides out).
    DoneDrawer shownDrawer() const { return m_shown; }
    QPropertyAnimation *drawerAnimation() const { return m_drawerAnimation; }

    qreal drawerProgress() const { return m_progress; }
    void setDrawerProgress(qreal progress);
    qreal switchProgress() const { return m_switch; }
    void setSwitchProgress(qreal progress);

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void rebuildPreview();
    void refreshToolbar();
    void drawerChanged();
    void showBody(DoneDrawer drawer);
    void layoutItems();
    void layoutCard();
    void animate(QPropertyAnimation *animation, qreal from, qreal to);
    void closeDrawer();
    void drawerSettled();

    RezarViewModel &m_model;
    RezarView::Parts m_parts;
    PreviewKind m_previewKind = PreviewKind::none;
    QPointer<QWidget> m_preview;
    QPointer<QWidget> m_media;
    QWidget *m_toolbar;
    QList<RezarToolbarButton *> m_buttons;
    QWidget *m_dimmer;
    QWidget *m_card;
    QGraphicsOpacityEffect *m_cardFade;
    QLabel *m_headerSymbol;
    QLabel *m_headerTitle;
    QWidget *m_close;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_body;
    DoneDrawer m_shown = DoneDrawer::none;
    QRectF m_switchFrom;
    qreal m_progress = 0;
    qreal m_switch = 1;
    QPropertyAnimation *m_drawerAnimation;
    QPropertyAnimation *m_switchAnimation;
};
