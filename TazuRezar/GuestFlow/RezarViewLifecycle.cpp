/*
 * Ties the guest screen's appearing and disappearing to the model. appear() chooses frame, look
 * and mode from the event and starts a one-second ticker that drives the idle check and the ready
 * screen's auto-start; disappear() stops the ticker and the running work. The cursor is hidden
 * only when the event's setting asks for it, and it returns for the PIN sheet or an inactive
 * application.
 */
#include "GuestFlow/RezarViewLifecycle.h"

#include "GuestFlow/RezarViewReady.h"
#include "Store/RezarStore.h"

RezarViewLifecycle::RezarViewLifecycle(RezarViewModel &model, RezarCursor &cursor, QObject *parent)
    : QObject(parent), m_model(model), m_cursor(cursor)
{
    m_ticker.setInterval(1000);
    m_ticker.setTimerType(Qt::CoarseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &RezarViewLifecycle::tick);
    connect(&m_model.operatorExit(), &RezarOperatorExit::askPINChanged, this, &RezarViewLifecycle::pinSheetChanged);
}

bool RezarViewLifecycle::hidesCursor() const { return m_model.settings().hideCursor; }

void RezarViewLifecycle::appear(bool hasKeyWindow, bool keyWindowFullScreen)
{
    m_appeared = true;
    if (!m_model.activity().inputMonitorInstalled())
        m_model.activity().startInputMonitor();
    // Having no key window counts as windowed, the same as one that is not full screen.
    m_model.activity().setWindowed(!hasKeyWindow || !keyWindowFullScreen);
    RezarStore &store = m_model.store();
    store.normalizePrinterPapers();

    const RezarEvent &event = m_model.event();
    // The event's default frame is used only if it is enabled; otherwise the first enabled frame,
    // then the event's first template, then the first built-in one.
    const QList<FrameTemplate> enabled = store.enabledFrames();
    if (!enabled.isEmpty()) {
        auto found = std::find_if(enabled.begin(), enabled.end(), [&](const FrameTemplate &frame) {
            return event.settings.defaultFrameID && frame.id == *event.settings.defaultFrameID;
        });
        m_model.session().setFrame(found != enabled.end() ? *found : enabled.first());
    } else if (!event.templates.isEmpty()) {
        m_model.session().setFrame(event.templates.first());
    } else {
        m_model.session().setFrame(FrameTemplate::defaults().first());
    }

    m_model.guestBeauty().seedEventLook(true);

    // A default mode that is not enabled gives way to the first enabled one. With none enabled the
    // session keeps its mode.
    const QList<CaptureMode> &modes = event.settings.enabledModes;
    if (modes.contains(event.settings.defaultMode))
        m_model.session().setMode(event.settings.defaultMode);
    else if (!modes.isEmpty())
        m_model.session().setMode(modes.first());

    if (hidesCursor())
        m_cursor.hide();
    m_ticker.start();
}

void RezarViewLifecycle::disappear()
{
    m_appeared = false;
    m_ticker.stop();
    m_model.activity().stopInputMonitor();
    m_cursor.unhide();
    // Cancelled before the recording is stopped, so that recordingRoad() finds its token cancelled
    // when the recording wait ends.
    if (m_model.status().operation())
        m_model.status().cancelOperation();
    if (RezarCamera *camera = m_model.camera())
        camera->stopRecording();
}

void RezarViewLifecycle::tick()
{
    m_model.activity().checkIdle();
    RezarScreens::tickReadyAutoStart(m_model);
    Q_EMIT ticked();
}

void RezarViewLifecycle::fullScreenChanged(bool fullScreen) { m_model.activity().setWindowed(!fullScreen); }

void RezarViewLifecycle::applicationActiveChanged(bool active)
{
    // Returning to the application must not hide the pointer while the PIN pad is up.
    if (!active)
        m_cursor.unhide();
    else if (hidesCursor() && !m_model.operatorExit().askPIN())
        m_cursor.hide();
}

void RezarViewLifecycle::pinSheetChanged()
{
    if (m_model.operatorExit().askPIN())
        m_cursor.unhide();
    else if (hidesCursor())
        m_cursor.hide();
}
