#pragma once
// RezarView: the guest booth screen. One stack filling the window: the background, the
// current step's screen (welcome, the kiosk frame with the frame picker, the guest name or
// the edit step, ready, capture, done with its corner controls), the progress or message
// banner, the welcome album, the camera flash, the idle warning, and the PIN and master
// album QR sheets as overlays inside the window (a separate window could fall behind a
// full-screen kiosk). The session state and its operations are the RezarViewModel's; the
// screen shows them and forwards taps. Pieces other parts of the booth provide come through
// `Parts`; an empty piece gets the guest screen's own view (withStandIns).

#include "GuestFlow/RezarViewLifecycle.h"
#include "GuestFlow/RezarViewModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class KioskWelcomeView;
class QVariantAnimation;

class RezarView : public QWidget {
    Q_OBJECT

public:
    using Step = RezarViewModel::Step;
    using DoneDrawer = RezarViewModel::DoneDrawer;
    using BeautyLevel = RezarViewModel::BeautyLevel;

    // Makes a view of the model for a parent.
    using Piece = std::function<QWidget *(RezarViewModel &model, QWidget *parent)>;
    struct Parts {
        // The live camera picture (the camera's CameraSurface with the event's mirror and the
        // guest's live look); stand-in: the camera's newest frame, painted.
        Piece liveViewfinder;
        // The edit step's content, the done screen, its status chips, the album body and the
        // master album QR sheet (by default a plain card with its close action); the idle
        // warning (over the whole window), the PIN sheet (a card) and the ready screen's beauty
        // row.
        Piece editContent;
        Piece doneScreen;
        Piece doneStatusStrip;
        Piece albumDrawerBody;
        Piece masterQRSheet;
        // The done screen's next-session drawer body, and the edit step's slot fine tuning
        // and beauty sections (hosted by the done screen and the edit step).
        Piece nextSessionDrawer;
        Piece slotTuningSection;
        Piece beautySection;
        Piece idleWarning;
        Piece pinSheet;
        Piece beautyRow;
        // Whether the camera is connected, for the welcome badge and the status chip; empty:
        // the model's camera.
        std::function<bool()> cameraConnected;
        // An object whose signals mean "the camera's state changed" (connectedChanged,
        // recordingChanged); the views then draw again.
        QPointer<QObject> cameraNotifier;
    };
    // Fills every empty piece with its stand-in.
    static Parts withStandIns(Parts parts);

    // The model is owned by the view. `cursor` is the process-wide cursor latch (null: a
    // stand-in that leaves the system pointer alone).
    RezarView(std::unique_ptr<RezarViewModel> model, Parts parts = {}, RezarCursor *cursor = nullptr,
              QWidget *parent = nullptr);
    ~RezarView() override;

    RezarViewModel &model() const { return *m_model; }
    RezarViewLifecycle &lifecycle() const { return *m_lifecycle; }
    const Parts &parts() const { return m_parts; }

    // The screen of the current step and the layers shown now (for tests and tools).
    QWidget *stepScreen() const { return m_screen; }
    QWidget *layer(const char *name) const;

    // Toggles full screen of the application's active window (nothing without one).
    static void toggleFullScreen();

private Q_SLOTS:
    // The camera's connection or recording changed: the views follow.
    void refreshCamera() { refreshViews(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildScreen();
    void refreshLayers();
    void layoutLayers();
    QWidget *makeWelcome();
    // The welcome step's album action: while the event shows the guest album and there are
    // sessions.
    std::optional<std::function<void()>> welcomeAlbum();
    bool cameraConnected() const;
    void refreshViews();

    std::unique_ptr<RezarViewModel> m_model;
    Parts m_parts;
    std::unique_ptr<RezarCursor> m_ownCursor;
    RezarViewLifecycle *m_lifecycle = nullptr;
    QPointer<QWidget> m_screen;
    std::optional<Step> m_screenStep;
    QPointer<QWidget> m_kiosk;   // the kiosk frame kept across frames, guest and edit
    QPointer<QWidget> m_banner;
    QPointer<QWidget> m_album;
    QPointer<QWidget> m_flash;
    QPointer<QWidget> m_idle;
    QPointer<QWidget> m_pin;
    QPointer<QWidget> m_masterQR;
    QPointer<QWidget> m_watchedWindow;
    QVariantAnimation *m_fade = nullptr;
    bool m_appeared = false;
};
