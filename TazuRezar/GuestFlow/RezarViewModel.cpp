// The guest session's state, its derived values, reset and mode choice.

#include "GuestFlow/RezarViewModel.h"

#include "Imaging/ImagingColor.h"
#include "Imaging/ImagingVideo.h"
#include "GuestFlow/RezarViewReady.h"
#include "Store/RezarStore.h"

#include <QImageReader>

RezarViewModel::RezarViewModel(RezarStore &store, Services services, Step initialStep,
                               std::optional<SessionRecord> previewRecord, QObject *parent)
    : QObject(parent), m_store(store), m_camera(services.camera), m_delivery(services.delivery),
      m_sharing(services.sharing), m_printing(services.printing), m_sound(services.sound), m_cursor(services.cursor), m_chooser(services.chooser),
      m_clock(services.clock ? services.clock : &Async::systemClock()),
      m_sleeper(services.sleeper ? services.sleeper : &Async::systemSleeper())
{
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
    connect(m_operatorExit, &RezarOperatorExit::exitAsked, this, &RezarViewModel::exitRezar);
    m_frame = FrameTemplate::defaults().first();
    m_preset = neutralPreset();
    m_renderer = new PhotoRenderer(m_sleeper, this);
    m_lastActivity = m_clock->now();
    m_guestBeauty = new RezarGuestBeauty(*m_renderer, this);
    connect(m_guestBeauty, &RezarGuestBeauty::choicesChanged, this, &RezarViewModel::applyBeautyLevel);

    m_step = initialStep;
    if (previewRecord) {
        m_result = previewRecord;
        m_sessionID = previewRecord->id;
        Reopened shown = reopen(*previewRecord, true);
        m_outputImage = shown.output;
        m_printImage = shown.print;
        m_printPaper = previewRecord->paper;
        m_doneDrawers->open(DoneDrawer::qr);
    }
}

RezarViewModel::~RezarViewModel()
{
    if (m_operation)
        m_operation->token.cancel();
    if (m_inputMonitor)
        delete m_inputMonitor;
}

std::optional<RezarViewModel::Step> RezarViewModel::stepFromRawValue(int raw)
{
    if (raw < 0 || raw >= int(allSteps.size()))
        return std::nullopt;
    return allSteps[std::size_t(raw)];
}

ColorPreset RezarViewModel::neutralPreset()
{
    ColorPreset preset;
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
    if (m_step == step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
    // Every change of step is guest activity.
    noteActivity();
}
void RezarViewModel::setMode(CaptureMode mode) { assign(m_mode, mode, &RezarViewModel::modeChanged); }
void RezarViewModel::setFrame(const FrameTemplate &frame)
{
    m_frame = frame;
    Q_EMIT frameChanged();
}
void RezarViewModel::setPhotos(const QList<QImage> &photos)
{
    m_photos = photos;
    Q_EMIT photosChanged();
}
void RezarViewModel::setOriginals(const QStringList &originals)
{
    assign(m_originals, originals, &RezarViewModel::originalsChanged);
}
void RezarViewModel::setPlacements(const QList<Placement> &placements)
{
    assign(m_placements, placements, &RezarViewModel::placementsChanged);
}
void RezarViewModel::setSelectedSlot(int slot) { assign(m_selectedSlot, slot, &RezarViewModel::selectedSlotChanged); }
void RezarViewModel::setPreset(const ColorPreset &preset) { assign(m_preset, preset, &RezarViewModel::presetChanged); }
void RezarViewModel::setWorking(bool working) { assign(m_working, working, &RezarViewModel::workingChanged); }
void RezarViewModel::setMessage(const QString &message) { assign(m_message, message, &RezarViewModel::messageChanged); }
void RezarViewModel::setProgressNote(const QString &note)
{
    assign(m_progressNote, note, &RezarViewModel::progressNoteChanged);
}
void RezarViewModel::setGuest(const QString &guest) { assign(m_guest, guest, &RezarViewModel::guestChanged); }
void RezarViewModel::setSessionID(const QUuid &id) { assign(m_sessionID, id, &RezarViewModel::sessionIDChanged); }
void RezarViewModel::setResult(std::optional<SessionRecord> record)
{
    m_result = std::move(record);
    Q_EMIT resultChanged();
}
void RezarViewModel::setOutputImage(const QImage &image)
{
    m_outputImage = image;
    Q_EMIT outputImageChanged();
}
void RezarViewModel::setPrintImage(const QImage &image)
{
    m_printImage = image;
    Q_EMIT printImageChanged();
}
void RezarViewModel::setPrintPaper(Paper paper) { assign(m_printPaper, paper, &RezarViewModel::printPaperChanged); }
void RezarViewModel::setDirectPrintCopies(int copies)
{
    assign(m_deliveryState.directPrintCopies, copies, &RezarViewModel::directPrintCopiesChanged);
}
void RezarViewModel::setDirectPrinting(bool printing)
{
    assign(m_deliveryState.directPrinting, printing, &RezarViewModel::directPrintingChanged);
}
void RezarViewModel::setPrintSuccessNotice(std::optional<QString> notice)
{
    assign(m_deliveryState.printSuccessNotice, notice, &RezarViewModel::printSuccessNoticeChanged);
}
void RezarViewModel::setIdleSecondsLeft(std::optional<int> seconds)
{
    assign(m_idleSecondsLeft, seconds, &RezarViewModel::idleSecondsLeftChanged);
}
void RezarViewModel::setReadySecondsLeft(std::optional<int> seconds)
{
    assign(m_readySecondsLeft, seconds, &RezarViewModel::readySecondsLeftChanged);
}
void RezarViewModel::setShowWelcomeAlbum(bool show)
{
    assign(m_showWelcomeAlbum, show, &RezarViewModel::showWelcomeAlbumChanged);
}
void RezarViewModel::setWindowed(bool windowed) { assign(m_windowed, windowed, &RezarViewModel::windowedChanged); }

RezarViewModel::Operation RezarViewModel::startOperation(const QString &kind)
{
    cancelOperation();
    Operation operation;
    operation.kind = kind;
    m_operation = operation;
    Q_EMIT operationChanged();
    return operation;
}

void RezarViewModel::cancelOperation()
{
    if (m_operation)
        m_operation->token.cancel();
}

// ---- Derived values

const RezarEvent &RezarViewModel::event() const { return m_store.currentEvent(); }
const EventSettings &RezarViewModel::settings() const { return event().settings; }

QList<RezarViewModel::FlowStep> RezarViewModel::stepFlow() const
{
    switch (m_mode) {
    case CaptureMode::photo:
    case CaptureMode::gif: {
        QList<FlowStep> flow;
        if (m_store.enabledFrames().size() >= 2 && settings().showFrameSelector)
            flow.append({Step::frames, QStringLiteral("Chọn khung")});
        flow.append({Step::capture, QStringLiteral("Chụp ảnh")});
        if (m_mode == CaptureMode::photo && settings().review)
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
    const Step looked = m_step == Step::ready ? Step::capture : m_step;
    const QList<FlowStep> flow = stepFlow();
    for (int i = 0; i < flow.size(); ++i)
        if (flow[i].step == looked)
            return i;
    return std::nullopt;
}

int RezarViewModel::totalShots() const
{
    if (m_mode == CaptureMode::boomerang)
        return 20;
    const int minimum = m_mode == CaptureMode::gif ? 4 : 1;
    // A negative number of extra shots counts as none.
    const qint64 extra = std::max<qint64>(0, settings().extraShots);
    return int(std::max<qint64>(m_frame.effectiveSlots().size(), minimum) + std::min<qint64>(extra, 1000));
}

QColor RezarViewModel::accent() const { return colorFromHex(settings().accent); }

EventSettings RezarViewModel::currentPrintSettings() const
{
    EventSettings copy = settings();
    if (m_result && m_result->paper == Paper::strip) {
        if (m_result->pairStrips)
            copy.pairStrips = *m_result->pairStrips;
        if (m_result->pairSheet)
            copy.pairSheet = *m_result->pairSheet;
        if (m_result->stripPairSizing)
            copy.stripPairSizing = *m_result->stripPairSizing;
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
    if (m_working)
        return;
    cancelOperation();
    setStep(Step::welcome);
    clearSession();
}

void RezarViewModel::choose(CaptureMode mode)
{
    setMessage({});
    setMode(mode);
    seedEventLook(false);

    const bool demo = m_store.demo();
    const bool sony = m_camera && m_camera->source() != RezarCamera::Source::webcam;
    if (sony && !demo && mode.usesLiveFeed()) {
        setMessage(QStringLiteral("Sony PC Remote hiện dùng cho chụp ảnh/GIF. Chọn nguồn HDMI capture hoặc webcam "
                                  "trong cài đặt để quay video, lời chúc và Boomerang."));
        return;
    }
    if (demo && mode.recordsVideo()) {
        setMessage(QStringLiteral("Chế độ video cần camera thật. Tắt mô phỏng và kết nối camera trong cài đặt."));
        return;
    }
    switch (mode) {
    case CaptureMode::boomerang:
    case CaptureMode::video:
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
    if (frames.isEmpty()) {
        setMessage(QStringLiteral("Chưa có khung phù hợp với máy in. Nhờ nhân viên chọn máy in và bật khung có khổ "
                                  "tương thích."));
        return;
    }
    if (frames.size() >= 2 && settings().showFrameSelector) {
        setStep(Step::frames);
        return;
    }
    setFrame(startingFrame(frames));
    prepareCapture();
}

void RezarViewModel::prepareCapture()
{
    setMessage({});
    if (!settings().readyScreen) {
        beginCapture();
        return;
    }
    setStep(Step::ready);
    const qint64 seconds = settings().readyAutoStartSeconds;
    setReadySecondsLeft(seconds >= 1 ? std::optional<int>(int(std::min<qint64>(seconds, 1 << 20))) : std::nullopt);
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
    case Step::welcome:
    case Step::capture:
    case Step::edit:
    case Step::done:
        return;
    }
}

void RezarViewModel::pickFrame(const FrameTemplate &chosen) { setFrame(chosen); }
void RezarViewModel::pickMode(CaptureMode mode) { setMode(mode); }
void RezarViewModel::enterName(const QString &name) { setGuest(name); }
void RezarViewModel::selectSlot(int slot) { setSelectedSlot(slot); }

void RezarViewModel::openWelcomeAlbum()
{
    noteActivity();
    setShowWelcomeAlbum(true);
}

void RezarViewModel::closeWelcomeAlbum()
{
    noteActivity();
    setShowWelcomeAlbum(false);
}
