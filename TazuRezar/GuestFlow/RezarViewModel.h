#pragma once
// RezarViewModel: the step machine of one guest session on the guest booth screen, without
// widgets, and the owner of the session's parts. Each part is a small object with its own
// state, signals and rules, handed out by the model: the session's contents, the status of
// its task (working, message, progress), the guest's activity and idle return, the capture
// run, the direct print, the done screen's drawers, the operator's exit and the guest's
// beauty choices. The guest screens observe the parts and forward taps to intent operations
// (`back`, `pickFrame`, `enterName`, `directPrint().print()`…), never to a setter; the
// review and delivery half and the finishing pipeline work on the same parts. The guest
// screen widget re-exports the nested types (RezarView::Step = RezarViewModel::Step…).
//
// At most one long task runs at a time (capture, retake, import, finishing), kept in the
// status part's `operation` and marked by its `working`. Tasks are coroutines on the GUI thread; they check
// their cancellation token after every suspension, and a task that resumes after its model
// went away (models are deleted only with deleteLater) does nothing. Event settings are read
// from the store's current event at the moment they are needed, never cached.

#include "GuestFlow/RezarAssign.h"
#include "GuestFlow/RezarCaptureRun.h"
#include "GuestFlow/RezarDoneDrawers.h"
#include "GuestFlow/RezarGuestBeauty.h"
#include "GuestFlow/RezarGuestStatus.h"
#include "GuestFlow/RezarDirectPrint.h"
#include "GuestFlow/RezarGuestActivity.h"
#include "GuestFlow/RezarGuestSession.h"
#include "GuestFlow/RezarOperatorExit.h"
#include "GuestFlow/RezarViewServices.h"

#include "Imaging/Imaging.h"
#include "Render/PhotoRenderer.h"
#include "RezarCore/Async.h"
#include "RezarCore/Models.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

class RezarStore;
namespace RezarFinishing {
class Run;
}

class RezarViewModel : public QObject {
    Q_OBJECT

public:
    // The steps of the guest screen, by raw value.
    enum class Step { welcome = 0, frames = 1, guest = 2, ready = 3, capture = 4, edit = 5, done = 6 };
    Q_ENUM(Step)
    static constexpr std::array allSteps{Step::welcome, Step::frames, Step::guest, Step::ready,
                                         Step::capture, Step::edit,   Step::done};
    static std::optional<Step> stepFromRawValue(int raw);

    // The drawer open on the done screen (the drawers part's).
    using DoneDrawer = RezarDoneDrawers::Drawer;

    // The guest's beauty level (the beauty part's).
    using BeautyLevel = RezarGuestBeauty::Level;
    static constexpr std::array allBeautyLevels = RezarGuestBeauty::allLevels;

    struct FlowStep {
        Step step;
        QString title;
        friend bool operator==(const FlowStep &, const FlowStep &) = default;
    };

    // What the model works with. Null services fall back to the engine's own (camera: none,
    // treated as disconnected; delivery: the review half; sharing and printing: stand-ins; sound:
    // silent; cursor: a latch of its own; chooser: chooses nothing; clock and sleeper: the system's). The screens hand in the
    // system's cursor, sound and file dialog.
    struct Services {
        RezarCamera *camera = nullptr;
        RezarDelivery *delivery = nullptr;
        RezarSharing *sharing = nullptr;
        RezarPrinting *printing = nullptr;
        RezarSound *sound = nullptr;
        RezarCursor *cursor = nullptr;
        RezarFileChooser *chooser = nullptr;
        Async::Clock *clock = nullptr;
        Async::Sleeper *sleeper = nullptr;
    };

    // The handle of the running task (the status part's).
    using Operation = RezarGuestStatus::Operation;

    // What the print's QR code won for one session: the cloud link of its upload (tried
    // once) or its Wi-Fi gallery token. Kept across retries of that session's finish, so a
    // retry never uploads again and the print keeps its link.
    struct FinishLink {
        QUuid sessionID;
        bool uploadTried = false;
        std::optional<QString> shareURL;
        std::optional<QString> localShareToken;
    };
    static constexpr int maximumImportFiles = 18;
    static constexpr qint64 maximumImportPixels = 120'000'000;

    RezarViewModel(RezarStore &store, Services services, Step initialStep = Step::welcome,
                   std::optional<SessionRecord> previewRecord = std::nullopt, QObject *parent = nullptr);
    ~RezarViewModel() override;

    RezarStore &store() const { return m_store; }
    RezarCamera *camera() const { return m_camera; }
    RezarSharing &sharing() const { return *m_sharing; }
    RezarPrinting &printing() const { return *m_printing; }
    PhotoRenderer &renderer() const { return *m_renderer; }
    Async::Clock &clock() const { return *m_clock; }
    Async::Sleeper &sleeper() const { return *m_sleeper; }

    // ---- State
    Step step() const { return m_step; }
    void setStep(Step step);
    // The parts of the state, each an object of its own with its state and signals.
    // What the session holds: mode, frame, shots, placements, look, guest, id and result.
    RezarGuestSession &session() const { return *m_session; }
    // Whether a task works, the message banner, the progress line and the running task.
    RezarGuestStatus &status() const { return *m_status; }
    // The guest's activity, the idle return, the ready countdown and the welcome album.
    RezarGuestActivity &activity() const { return *m_activity; }
    // The print drawer's direct print.
    RezarDirectPrint &directPrint() const { return *m_directPrint; }
    // The capture run (countdown, shot, flash, shot retaken), changed only by the model's tasks.
    const RezarCaptureRun &captureRun() const { return *m_captureRun; }
    // The done screen's drawers, its QR drawer's choices and the event album's large code.
    RezarDoneDrawers &doneDrawers() const { return *m_doneDrawers; }
    // The operator's way out (its PIN pad); the model leaves guest mode when it asks.
    RezarOperatorExit &operatorExit() const { return *m_operatorExit; }
    // The guest's beauty choices; each change of the retouch they give goes into `preset`.
    RezarGuestBeauty &guestBeauty() const { return *m_guestBeauty; }

    // ---- Derived values
    const RezarEvent &event() const;
    const EventSettings &settings() const;
    QList<FlowStep> stepFlow() const;
    std::optional<int> currentStepIndex() const;
    int totalShots() const;
    QColor accent() const;
    EventSettings currentPrintSettings() const;
    // The camera counts as available in simulation mode or while connected.
    bool cameraAvailable() const;

    // ---- Step machine and capture
    void reset();
    void choose(CaptureMode mode);
    void prepareCapture();
    void beginCapture();
    // Why a capture cannot start now (not signed in, no camera), as the guest is told; none
    // when it can.
    std::optional<QString> captureRefusal() const;
    void cancelCapture();
    void enterDoneScreen();
    // One countdown of the event's seconds; throws Async::Cancelled.
    QCoro::Task<void> tick(Async::CancellationToken token);
    // The processed photos and print of the current shots written and archived; no state
    // of the model changes. Throws CoreError (or Async::Cancelled).
    QCoro::Task<void> savePhotoCheckpoint(Async::CancellationToken token);
    // The cloud share of a finished session inside the running task: the store's busy flag
    // is set for the upload and cleared however it ends; a cancelled share leaves the record
    // queued for upload and counts no failure (it ends with Async::Cancelled).
    QCoro::Task<void> shareSession(SessionRecord record, Async::CancellationToken token);
    void retakeShot(int index);
    void importPhotos();
    // Whether the last shot is in and the session is being written (cancelCapture then
    // changes nothing).
    bool finishing() const { return m_finishing; }
    // The link the print of the shown session won (see FinishLink).
    const std::optional<FinishLink> &finishLink() const { return m_finishLink; }

    // ---- Edit step: previews, photo assignment, filter and frame change, finish button
    // Renders the edit step's previews again (the review half's refreshPreview).
    void refreshPreview();
    // The selected slot shows shot `shot` (its zoom, rotation, offsets and mirroring kept);
    // nothing when no slot is selected.
    void assignPhoto(int shot);
    // A filter chip: the look `chosen`, keeping the session's beauty settings when it has
    // none of its own; the beauty base made again from `chosen` (level and looks kept);
    // the previews rendered again.
    void chooseFilter(const ColorPreset &chosen);
    // The change-frame menu: `chosen` becomes the frame, every slot gets its starting
    // placement and slot 0 is selected.
    void chooseFrame(const FrameTemplate &chosen);
    // Whether the finish button waits: a task is working or the previews are rendering.
    bool editorBusy() const;
    // The finish button: a new task that awaits finish(), kept as the operation (the handle
    // it replaces is not cancelled). Nothing while the editor is busy.
    void finishFromEditor();

    // ---- What the guest's taps ask for (the screens call these, never a setter)
    // The back button of the frame picker, the name step and the ready step: the frame
    // picker and the name step go to the welcome step; the ready step goes to the frame
    // picker when the flow has one, else to the welcome step. Nothing on other steps.
    void back();
    // A frame card of the frame picker: `chosen` becomes the session's frame.
    void pickFrame(const FrameTemplate &chosen);
    // The mode switch of the welcome step (the mode is only started by `choose`).
    void pickMode(CaptureMode mode);
    // The guest's name as typed on the name step (empty: cleared).
    void enterName(const QString &name);
    // A photo slot of the edit step tapped.
    void selectSlot(int slot);

    // ---- Leaving guest mode (what the operator exit asks for): nothing while a task is
    // working; else the cursor shown, the running task cancelled, guest mode closed.
    void exitRezar();

    // ---- Edit step: slot fine tuning and the guest's makeup looks (RezarSlotAdjust.cpp,
    // RezarViewIdle.cpp)
    enum class SlotAdjustment { zoomOut, zoomIn, rotateLeft, rotateRight, mirror, reset };
    Q_ENUM(SlotAdjustment)
    // Changes the placement of the slot selected now (nothing when none is); the other
    // placements stay.
    void adjustSelectedSlot(SlotAdjustment adjustment);

    // ---- Next session (RezarViewSession.cpp)
    // Ends the shown session and starts the next one in the same capture mode: the session
    // is emptied, the event's look and beauty come back, a new session id is made, and the
    // screen goes to the frame picker, the ready step or the capture (or to the welcome step
    // with a message when no frame fits). Does nothing while `working` is set.
    void startNextSession();
    // The frame a session starts with when the guest does not pick one: the event's default
    // frame among the enabled ones (not empty), else the first of them.
    FrameTemplate startingFrame(const QList<FrameTemplate> &enabled) const;

    // ---- Album drawer: reopening a stored session (RezarViewSession.cpp)
    // Puts a stored session of the event on the done screen; only the guest's own session
    // (id equal to `sessionID`) keeps something to print. From the welcome step it also
    // closes the welcome album and opens the done step.
    void showSession(const SessionRecord &session);

    // The neutral preset the screen starts with.
    static ColorPreset neutralPreset();

Q_SIGNALS:
    void stepChanged();
    // The model asks to leave guest mode (after rezarOpen was cleared).
    void exited();

private:
    template<class T, class S>
    void assign(T &field, const T &value, S signal)
    {
        rezarAssign(this, field, value, signal);
    }
    void endTask();   // working, flash false; countdown 0; progress emptied
    void clearSession();   // an empty session with a new id and the event's look (reset, next session)

    QCoro::Task<void> captureTask(Operation operation);
    QCoro::Task<void> recordingRoad(Operation operation, QString folder);
    QCoro::Task<void> retakeTask(Operation operation, int index);
    QCoro::Task<void> importTask(Operation operation);
    QCoro::Task<void> pause(Async::Duration duration, const Async::CancellationToken &token);

    RezarStore &m_store;
    RezarCamera *m_camera;
    RezarDelivery *m_delivery;
    RezarSharing *m_sharing;
    RezarPrinting *m_printing;
    RezarSound *m_sound;
    RezarCursor *m_cursor;
    RezarFileChooser *m_chooser;
    Async::Clock *m_clock;
    Async::Sleeper *m_sleeper;
    std::unique_ptr<RezarDelivery> m_ownDelivery;
    std::unique_ptr<RezarSharing> m_ownSharing;
    std::unique_ptr<RezarPrinting> m_ownPrinting;
    std::unique_ptr<RezarSound> m_ownSound;
    std::unique_ptr<RezarCursor> m_ownCursor;
    std::unique_ptr<RezarFileChooser> m_ownChooser;

    Step m_step = Step::welcome;
    PhotoRenderer *m_renderer;
    RezarGuestSession *m_session;
    RezarCaptureRun *m_captureRun;
    RezarDoneDrawers *m_doneDrawers;
    bool m_finishing = false;
    // The link the print of the shown session won, kept across retries of its finish.
    friend class RezarFinishing::Run;
    std::optional<FinishLink> m_finishLink;
    RezarGuestStatus *m_status;
    RezarGuestActivity *m_activity;
    RezarDirectPrint *m_directPrint;
    RezarOperatorExit *m_operatorExit;
    RezarGuestBeauty *m_guestBeauty;
};
