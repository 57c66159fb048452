#pragma once
// RezarViewModel: the state of one guest session on the guest booth screen and its step
// machine, without widgets. The guest screens observe it (one change signal per field) and
// forward taps to its intent operations (`back`, `pickFrame`, `enterName`…), never to a
// setter; the review and delivery half works on the same state. The guest screen widget
// re-exports the nested types (RezarView::Step = RezarViewModel::Step…).
// The capture run, the operator's exit, the guest's beauty choices and the done screen's
// drawers are small objects the model owns and hands out, each with its own state, signals
// and rules; the model keeps the step machine.
//
// At most one long task runs at a time (capture, retake, import, finishing), kept in
// `operation` and marked by `working`. Tasks are coroutines on the GUI thread; they check
// their cancellation token after every suspension, and a task that resumes after its model
// went away (models are deleted only with deleteLater) does nothing. Event settings are read
// from the store's current event at the moment they are needed, never cached.

#include "GuestFlow/RezarAssign.h"
#include "GuestFlow/RezarCaptureRun.h"
#include "GuestFlow/RezarDoneDrawers.h"
#include "GuestFlow/RezarGuestBeauty.h"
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

    // The handle of the running task: cancelling it wakes its waits.
    struct Operation {
        Async::CancellationToken token;
        QString kind;   // "capture", "retake", "import", "finish", "print"
    };

    // The delivery's state, changed through the model's setters (which signal); the rules
    // that need only its own fields are its own.

    // What happens to the finished session: its finishing, the links it got, the direct print.
    struct FinishLink {
        QUuid sessionID;
        bool uploadTried = false;
        std::optional<QString> shareURL;
        std::optional<QString> localShareToken;
    };
    struct Delivery {
        bool finishing = false;
        std::optional<FinishLink> finishLink;
        int directPrintCopies = 1;
        bool directPrinting = false;      // flagged for the shown session; the next one clears it
        bool directPrintRunning = false;  // a print task is being sent
        std::optional<QString> printSuccessNotice;

        // No print is flagged or being sent.
        bool directPrintIdle() const { return !directPrinting && !directPrintRunning; }
        // The copies stepper: one less from 2 up, one more up to `limit`; not while flagged.
        bool canLowerCopies() const { return !directPrinting && directPrintCopies >= 2; }
        bool canRaiseCopies(int limit) const { return !directPrinting && directPrintCopies < limit; }
    };

    static constexpr int idleWarningWindow = 15;
    static constexpr int maximumImportFiles = 18;
    static constexpr qint64 maximumImportPixels = 120'000'000;

    RezarViewModel(RezarStore &store, Services services, Step initialStep = Step::welcome,
                   std::optional<SessionRecord> previewRecord = std::nullopt, QObject *parent = nullptr);
    ~RezarViewModel() override;

    RezarStore &store() const { return m_store; }
    RezarCamera *camera() const { return m_camera; }
    RezarSharing &sharing() const { return *m_sharing; }
    RezarPrinting &printing() const { return *m_printing; }
    PhotoRenderer &renderer() { return *m_renderer; }
    const PhotoRenderer &renderer() const { return *m_renderer; }
    Async::Clock &clock() const { return *m_clock; }
    Async::Sleeper &sleeper() const { return *m_sleeper; }

    // ---- State
    Step step() const { return m_step; }
    void setStep(Step step);
    CaptureMode mode() const { return m_mode; }
    void setMode(CaptureMode mode);
    const FrameTemplate &frame() const { return m_frame; }
    void setFrame(const FrameTemplate &frame);
    const QList<QImage> &photos() const { return m_photos; }
    void setPhotos(const QList<QImage> &photos);
    const QStringList &originals() const { return m_originals; }
    void setOriginals(const QStringList &originals);
    const QList<Placement> &placements() const { return m_placements; }
    void setPlacements(const QList<Placement> &placements);
    int selectedSlot() const { return m_selectedSlot; }
    void setSelectedSlot(int slot);
    const ColorPreset &preset() const { return m_preset; }
    void setPreset(const ColorPreset &preset);
    bool working() const { return m_working; }
    void setWorking(bool working);
    QString message() const { return m_message; }
    void setMessage(const QString &message);
    QString progressNote() const { return m_progressNote; }
    void setProgressNote(const QString &note);
    QString guest() const { return m_guest; }
    void setGuest(const QString &guest);
    QUuid sessionID() const { return m_sessionID; }
    void setSessionID(const QUuid &id);
    const std::optional<SessionRecord> &result() const { return m_result; }
    void setResult(std::optional<SessionRecord> record);
    const QImage &outputImage() const { return m_outputImage; }
    void setOutputImage(const QImage &image);
    const QImage &printImage() const { return m_printImage; }
    void setPrintImage(const QImage &image);
    Paper printPaper() const { return m_printPaper; }
    void setPrintPaper(Paper paper);
    const std::optional<Operation> &operation() const { return m_operation; }
    // Cancels the running task (its handle stays); then `next` becomes the operation.
    Operation startOperation(const QString &kind);
    void cancelOperation();
    int directPrintCopies() const { return m_deliveryState.directPrintCopies; }
    void setDirectPrintCopies(int copies);
    bool directPrinting() const { return m_deliveryState.directPrinting; }
    void setDirectPrinting(bool printing);
    const std::optional<QString> &printSuccessNotice() const { return m_deliveryState.printSuccessNotice; }
    void setPrintSuccessNotice(std::optional<QString> notice);
    Async::TimePoint lastActivity() const { return m_lastActivity; }
    std::optional<int> idleSecondsLeft() const { return m_idleSecondsLeft; }
    std::optional<int> readySecondsLeft() const { return m_readySecondsLeft; }
    void setReadySecondsLeft(std::optional<int> seconds);
    bool showWelcomeAlbum() const { return m_showWelcomeAlbum; }
    void setShowWelcomeAlbum(bool show);
    bool windowed() const { return m_windowed; }
    void setWindowed(bool windowed);
    bool inputMonitorInstalled() const { return m_inputMonitor != nullptr; }
    // The parts of the state, each an object of its own with its state and signals.
    // The capture run (countdown, shot, flash, shot retaken), changed only by the model's tasks.
    const RezarCaptureRun &captureRun() const { return *m_captureRun; }
    // The done screen's drawers, its QR drawer's choices and the event album's large code.
    RezarDoneDrawers &doneDrawers() const { return *m_doneDrawers; }
    const Delivery &deliveryState() const { return m_deliveryState; }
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
    bool finishing() const { return m_deliveryState.finishing; }

    // ---- Finishing pipeline (RezarFinishing.cpp)
    // What the print's QR code won for one session: the cloud link of its upload (tried
    // once) or its Wi-Fi gallery token. Kept across retries of that session's finish, so a
    // retry never uploads again and the print keeps its link.
    const std::optional<FinishLink> &finishLink() const { return m_deliveryState.finishLink; }
    void setFinishLink(std::optional<FinishLink> link) { m_deliveryState.finishLink = std::move(link); }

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
    // The welcome step's album of the event's sessions (guest activity either way).
    void openWelcomeAlbum();
    void closeWelcomeAlbum();
    // The message banner's close button.
    void dismissMessage() { setMessage({}); }

    // ---- Idle return and activity
    bool idleCountsDown() const;
    void checkIdle();
    void noteActivity();
    void startInputMonitor();
    void stopInputMonitor();
    // The idle warning's "Xong rồi, về màn hình chào".
    void leaveFromIdleWarning();

    // ---- Leaving guest mode (what the operator exit asks for): nothing while a task is
    // working; else the cursor shown, the running task cancelled, guest mode closed.
    void exitRezar();

    // ---- Guest beauty
    // The event's look seeded into the session: the store's preset becomes the session's
    // look and the beauty base is made again from it; `resetLevel` also brings back the
    // level, makeup and looks the event starts with (a new session, the screen coming on
    // screen), while a mode choice keeps the guest's own.
    void seedEventLook(bool resetLevel);
    // The beauty base made again from `from`'s beauty (the store's look's when it has none).
    void rebaseBeauty(const ColorPreset &from, bool resetLevel);
    // The retouch of the guest's choices put into `preset` (when the event lets guests choose).
    void applyBeautyLevel();
    bool guestCanPreviewBeauty() const;
    ColorPreset captureLivePreset() const;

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
    // What the done screen shows and prints for a stored session opened again. Motion
    // sessions show their video's first frame and never print; the print of the guest's own
    // session is `printPath`, else the session folder's "print.jpg", else `output` (never a
    // GIF's first frame); other sessions print nothing.
    struct Reopened {
        QImage output;
        QImage print;
    };
    static Reopened reopen(const SessionRecord &session, bool own);

    // The neutral preset the screen starts with.
    static ColorPreset neutralPreset();
    // The image of a file the technician chose: JPEG, PNG, TIFF (Qt) or HEIC (libheif);
    // null when it cannot be read or its header gives more than 120 megapixels.
    static QImage readImportImage(const QString &path);

Q_SIGNALS:
    void stepChanged();
    void modeChanged();
    void frameChanged();
    void photosChanged();
    void originalsChanged();
    void placementsChanged();
    void selectedSlotChanged();
    void presetChanged();
    void workingChanged();
    void messageChanged();
    void progressNoteChanged();
    void guestChanged();
    void sessionIDChanged();
    void resultChanged();
    void outputImageChanged();
    void printImageChanged();
    void printPaperChanged();
    void operationChanged();
    void directPrintCopiesChanged();
    void directPrintingChanged();
    void printSuccessNoticeChanged();
    void idleSecondsLeftChanged();
    void readySecondsLeftChanged();
    void showWelcomeAlbumChanged();
    void windowedChanged();
    // The model asks to leave guest mode (after rezarOpen was cleared).
    void exited();

private:
    template<class T, class S>
    void assign(T &field, const T &value, S signal)
    {
        rezarAssign(this, field, value, signal);
    }
    void setIdleSecondsLeft(std::optional<int> seconds);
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
    CaptureMode m_mode = CaptureMode::photo;
    FrameTemplate m_frame;
    QList<QImage> m_photos;
    QStringList m_originals;
    QList<Placement> m_placements;
    int m_selectedSlot = 0;
    ColorPreset m_preset;
    PhotoRenderer *m_renderer;
    bool m_working = false;
    QString m_message;
    QString m_progressNote;
    QString m_guest;
    QUuid m_sessionID = QUuid::createUuid();
    std::optional<SessionRecord> m_result;
    QImage m_outputImage;
    QImage m_printImage;
    Paper m_printPaper = Paper::postcard;
    std::optional<Operation> m_operation;
    Async::TimePoint m_lastActivity;
    std::optional<int> m_idleSecondsLeft;
    std::optional<int> m_readySecondsLeft;
    bool m_showWelcomeAlbum = false;
    bool m_windowed = true;
    QObject *m_inputMonitor = nullptr;
    RezarCaptureRun *m_captureRun;
    RezarDoneDrawers *m_doneDrawers;
    Delivery m_deliveryState;
    RezarOperatorExit *m_operatorExit;
    RezarGuestBeauty *m_guestBeauty;

    // ---- Print drawer: the direct print (RezarDirectPrint.cpp)
public:
    // The print drawer's print button. Refuses at once, with the reason in `message`, when
    // the session has no print, the counted paper is short or the printer is known to be
    // offline; does nothing while a print runs; else prints the shown session's print as a
    // task of its own (not the `operation`; nothing cancels it), which books the sheets on
    // that session's record and reports the queued job in `printSuccessNotice`.
    void printDirectly();
    // The copies stepper: one copy less (from 2 up) or more (up to the event's maxCopies);
    // either clears the notice. Nothing while a direct print is being sent.
    void lowerDirectPrintCopies();
    void raiseDirectPrintCopies();
    // The largest number of copies of one direct print (the event's maxCopies, at least 1).
    int directPrintCopiesLimit() const;
    // A direct print task is under way. Unlike `directPrinting`, the next session does not
    // clear it: a second print never starts while the first one is still being sent.
    bool directPrintRunning() const { return m_deliveryState.directPrintRunning; }
    // Whether a direct print may start now: none running, none flagged, and no task of the
    // guest screen working (the automatic print).
    bool directPrintAvailable() const;

Q_SIGNALS:
    void directPrintRunningChanged();

private:
    QCoro::Task<void> directPrintTask(QImage image, Paper paper, int copies, EventSettings settings,
                                      std::optional<QUuid> sessionID);
    void setDirectPrintRunning(bool running);
    // The session the done screen shows: the result's id, else the guest's own session.
    QUuid shownSessionKey() const;
};
