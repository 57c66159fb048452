// The guest session's state, its derived values, reset and mode choice.

#include "GuestFlow/RezarViewModel.h"

#include "Imaging/ImagingColor.h"
#include "Imaging/ImagingVideo.h"
#include "GuestFlow/RezarViewReady.h"
#include "Store/RezarStore.h"

#include <QImageReader>

// Missing services are filled in before the parts are built, because the parts receive the model
// itself, its clock or its sleeper. The camera alone gets no replacement and may stay null, so
// test m_camera before each use. The clock and sleeper fall back to the system's, which the model
// does not own.
RezarViewModel::RezarViewModel(RezarStore &store, Services services, Step initialStep,
                               std::optional<SessionRecord> previewRecord, QObject *parent)
    : QObject(parent), m_store(store), m_camera(services.camera), m_delivery(services.delivery),
      m_sharing(services.sharing), m_printing(services.printing), m_sound(services.sound), m_cursor(services.cursor), m_chooser(services.chooser),
      m_clock(services.clock ? services.clock : &Async::systemClock()),
      m_sleeper(services.sleeper ? services.sleeper : &Async::systemSleeper())
{
    // The unique_ptr only keeps the fallback alive; all use goes through the raw pointer. A
    // service handed in is not owned and has to stay valid for as long as the model uses it. The
    // blocks below follow the same pattern.
    if (!m_delivery) {
        m_ownDelivery = RezarServices::delivery();
        m_delivery = m_ownDelivery.get();
    }
    if (!m_sharing) {
        m_ownSharing = RezarServices::sharingStandIn();
        m_sharing = m_ownSharing.get();
    }
    if (!m_printing) {
        m_ownPrinting = RezarServices::printingStandIn();
        m_printing = m_ownPrinting.get();
    }
    if (!m_sound) {
        m_ownSound = RezarServices::silentSound();
        m_sound = m_ownSound.get();
    }
    if (!m_cursor) {
        m_ownCursor = RezarServices::cursorStandIn();
        m_cursor = m_ownCursor.get();
    }
    if (!m_chooser) {
        m_ownChooser = RezarServices::noChooser();
        m_chooser = m_ownChooser.get();
    }
    m_captureRun = new RezarCaptureRun(this);
    m_doneDrawers = new RezarDoneDrawers(this);
    m_operatorExit = new RezarOperatorExit(*m_clock, this);
    // The operator's exit only asks. exitRezar() decides, and refuses while a task is working.
    connect(m_operatorExit, &RezarOperatorExit::exitAsked, this, &RezarViewModel::exitRezar);
    m_session = new RezarGuestSession(this);
    m_status = new RezarGuestStatus(this);
    m_activity = new RezarGuestActivity(*this, *m_clock, this);
    m_directPrint = new RezarDirectPrint(*this, this);
    m_session->setPreset(neutralPreset());
    m_renderer = new PhotoRenderer(m_sleeper, this);
    m_guestBeauty = new RezarGuestBeauty(*this, this);

    // Assigned directly instead of through setStep(), so construction emits no stepChanged and
    // counts no guest activity.
    m_step = initialStep;
    // A given record fills the session as if it had just been finished there. The session takes
    // over the record's id, which marks it as the guest's own session, the one that keeps
    // something to print. The step is not touched: it stays whatever initialStep says.
    if (previewRecord) {
        m_session->setResult(previewRecord);
        m_session->setSessionID(previewRecord->id);
        const RezarGuestSession::Reopened shown = RezarGuestSession::reopen(*previewRecord, true);
        m_session->setOutputImage(shown.output);
        m_session->setPrintImage(shown.print);
        m_session->setPrintPaper(previewRecord->paper);
        m_doneDrawers->open(DoneDrawer::qr);
    }
}

RezarViewModel::~RezarViewModel()
{
    // Cancelling does not wait for the task; a suspended task sees its cancelled token when it
    // resumes.
    m_status->cancelOperation();
    // The input monitor goes first: no tap reaches a model being taken apart.
    m_activity->stopInputMonitor();
}

std::optional<RezarViewModel::Step> RezarViewModel::stepFromRawValue(int raw)
{
    // The range is checked before the cast, since a negative number would turn into a huge index.
    // allSteps lists the steps in raw value order, so the index is the raw value: 3 gives ready, 7
    // gives none. A new step has to go in at its matching position.
    if (raw < 0 || raw >= int(allSteps.size()))
        return std::nullopt;
    return allSteps[std::size_t(raw)];
}

ColorPreset RezarViewModel::neutralPreset()
{
    ColorPreset preset;
    // A fresh id on each call, so two neutral presets differ in id even though their values match.
    preset.id = QUuid::createUuid();
    preset.name = QStringLiteral("Tự nhiên");
    preset.exposure = 0;
    preset.contrast = 1;
    preset.saturation = 1;
    preset.warmth = 6500;
    preset.tint = 0;
    preset.shadows = 0;
    preset.highlights = 1;
    preset.vignette = 0;
    preset.softness = 0;
    preset.effect = QStringLiteral("none");
    preset.beauty.reset();
    return preset;
}

// ---- Setters

void RezarViewModel::setStep(Step step)
{
    // Setting the current step again emits nothing and counts no activity. Otherwise the value is
    // stored before the signal, so a slot that reads step() sees the new one.
    if (m_step == step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
    // Every change of step is guest activity.
    m_activity->noteActivity();
}

// ---- Derived values

const RezarEvent &RezarViewModel::event() const { return m_store.currentEvent(); }
const EventSettings &RezarViewModel::settings() const { return event().settings; }

// Built anew from the mode, the enabled frames and the event's settings, so the answer can change
// while a session runs. The welcome and ready steps are in none of the flows.
QList<RezarViewModel::FlowStep> RezarViewModel::stepFlow() const
{
    switch (m_session->mode()) {
    case CaptureMode::photo:
    case CaptureMode::gif: {
        QList<FlowStep> flow;
        // The same condition decides in choose() whether the frame picker opens. Change both
        // together, or the steps shown and the way back from the ready step no longer match the
        // real path.
        if (m_store.enabledFrames().size() >= 2 && settings().showFrameSelector)
            flow.append({Step::frames, QStringLiteral("Chọn khung")});
        flow.append({Step::capture, QStringLiteral("Chụp ảnh")});
        if (m_session->mode() == CaptureMode::photo && settings().review)
            flow.append({Step::edit, QStringLiteral("Tùy chỉnh")});
        flow.append({Step::done, QStringLiteral("Nhận ảnh & In")});
        return flow;
    }
    case CaptureMode::boomerang:
        return {{Step::capture, QStringLiteral("Quay Boomerang")}, {Step::done, QStringLiteral("Nhận ảnh")}};
    case CaptureMode::video:
        return {{Step::capture, QStringLiteral("Quay video")}, {Step::done, QStringLiteral("Nhận clip")}};
    case CaptureMode::guestbook:
        return {{Step::guest, QStringLiteral("Nhập tên")},
                {Step::capture, QStringLiteral("Ghi lời chúc")},
                {Step::done, QStringLiteral("Nhận clip")}};
    }
    return {};
}

std::optional<int> RezarViewModel::currentStepIndex() const
{
    if (m_step == Step::welcome)
        return std::nullopt;
    // The ready step has no entry of its own and counts as capture. In a photo flow of capture,
    // edit and done, both ready and capture give 0 and done gives 2. A step missing from the
    // present flow gives none.
    const Step looked = m_step == Step::ready ? Step::capture : m_step;
    const QList<FlowStep> flow = stepFlow();
    for (int i = 0; i < flow.size(); ++i)
        if (flow[i].step == looked)
            return i;
    return std::nullopt;
}

int RezarViewModel::totalShots() const
{
    if (m_session->mode() == CaptureMode::boomerang)
        return 20;
    // A GIF takes at least 4 shots even when its frame has fewer slots. With 3 slots and 2 extra
    // shots, a GIF takes 4 + 2 = 6 and a photo session 3 + 2 = 5.
    const int minimum = m_session->mode() == CaptureMode::gif ? 4 : 1;
    // A negative number of extra shots counts as none.
    const qint64 extra = std::max<qint64>(0, settings().extraShots);
    // The cap of 1000 on extra shots keeps a huge setting from overflowing the int.
    return int(std::max<qint64>(m_session->frame().effectiveSlots().size(), minimum) + std::min<qint64>(extra, 1000));
}

QColor RezarViewModel::accent() const { return colorFromHex(settings().accent); }

EventSettings RezarViewModel::currentPrintSettings() const
{
    // Works on a copy, so the event's own settings stay as they are. For a strip, the pairing
    // values recorded with the result win over the event's present ones, and a value the record
    // lacks keeps the event's.
    EventSettings copy = settings();
    if (m_session->result() && m_session->result()->paper == Paper::strip) {
        if (m_session->result()->pairStrips)
            copy.pairStrips = *m_session->result()->pairStrips;
        if (m_session->result()->pairSheet)
            copy.pairSheet = *m_session->result()->pairSheet;
        if (m_session->result()->stripPairSizing)
            copy.stripPairSizing = *m_session->result()->stripPairSizing;
    }
    return copy;
}

bool RezarViewModel::cameraAvailable() const
{
    return m_store.demo() || (m_camera && m_camera->connected());
}

// ---- Reset and mode choice

void RezarViewModel::reset()
{
    // Refused while a task works, so a session is not emptied under a running capture or finish.
    // Further down, setStep() comes before clearSession(), so slots called directly by stepChanged
    // still find the old session in place.
    if (m_status->working())
        return;
    m_status->cancelOperation();
    setStep(Step::welcome);
    clearSession();
}

void RezarViewModel::choose(CaptureMode mode)
{
    m_status->setMessage({});
    // The mode is stored before the checks below. A refused choice therefore leaves the new mode
    // selected, with a message and the step unchanged.
    m_session->setMode(mode);
    m_guestBeauty->seedEventLook(false);

    const bool demo = m_store.demo();
    // Any source other than the webcam counts here, and simulation lifts the restriction because
    // the check below is skipped in demo mode.
    const bool sony = m_camera && m_camera->source() != RezarCamera::Source::webcam;
    if (sony && !demo && mode.usesLiveFeed()) {
        m_status->setMessage(QStringLiteral("Sony PC Remote hiện dùng cho chụp ảnh/GIF. Chọn nguồn HDMI capture hoặc webcam "
                                  "trong cài đặt để quay video, lời chúc và Boomerang."));
        return;
    }
    if (demo && mode.recordsVideo()) {
        m_status->setMessage(QStringLiteral("Chế độ video cần camera thật. Tắt mô phỏng và kết nối camera trong cài đặt."));
        return;
    }
    switch (mode) {
    case CaptureMode::boomerang:
    case CaptureMode::video:
        // These clip modes go straight to the capture without looking for an enabled frame.
        prepareCapture();
        return;
    case CaptureMode::guestbook:
        setStep(Step::guest);
        return;
    case CaptureMode::photo:
    case CaptureMode::gif:
        break;
    }
    const QList<FrameTemplate> frames = m_store.enabledFrames();
    // Has to come before startingFrame(), which requires a list that is not empty.
    if (frames.isEmpty()) {
        m_status->setMessage(QStringLiteral("Chưa có khung phù hợp với máy in. Nhờ nhân viên chọn máy in và bật khung có khổ "
                                  "tương thích."));
        return;
    }
    // The guest picks the frame in this case, so none is set here and the capture is not prepared
    // yet.
    if (frames.size() >= 2 && settings().showFrameSelector) {
        setStep(Step::frames);
        return;
    }
    m_session->setFrame(startingFrame(frames));
    prepareCapture();
}

void RezarViewModel::prepareCapture()
{
    m_status->setMessage({});
    if (!settings().readyScreen) {
        beginCapture();
        return;
    }
    setStep(Step::ready);
    const qint64 seconds = settings().readyAutoStartSeconds;
    // A setting below 1 means no auto start and clears any old countdown. The cap of 1 << 20
    // applies before narrowing to int. tickReadyAutoStart() then takes one second off per tick.
    m_activity->setReadySecondsLeft(seconds >= 1 ? std::optional<int>(int(std::min<qint64>(seconds, 1 << 20))) : std::nullopt);
}

// ---- What the guest's taps ask for

void RezarViewModel::back()
{
    switch (m_step) {
    case Step::frames:
    case Step::guest:
        setStep(Step::welcome);
        return;
    case Step::ready:
        setStep(RezarScreens::readyBackStep(*this));
        return;
    // Listed by name with no default, so a compiler can warn when a new step has no choice here.
    case Step::welcome:
    case Step::capture:
    case Step::edit:
    case Step::done:
        return;
    }
}

void RezarViewModel::pickFrame(const FrameTemplate &chosen) { m_session->setFrame(chosen); }
void RezarViewModel::pickMode(CaptureMode mode) { m_session->setMode(mode); }
void RezarViewModel::enterName(const QString &name) { m_session->setGuest(name); }
void RezarViewModel::selectSlot(int slot) { m_session->setSelectedSlot(slot); }

// ---- Leaving guest mode

void RezarViewModel::exitRezar()
{
    if (m_status->working())
        return;
    // The cursor latch is shared by the whole process, so a cursor left hidden would stay hidden
    // after guest mode closes.
    if (m_cursor->isHidden())
        m_cursor->unhide();
    m_status->cancelOperation();
    // Cleared before the signal, so whoever handles exited() already finds guest mode closed.
    m_store.setRezarOpen(false);
    Q_EMIT exited();
}
