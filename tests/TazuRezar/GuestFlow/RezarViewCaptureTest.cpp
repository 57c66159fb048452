// The capture sequence on the virtual clock: start refusals, countdowns, the photo, GIF and
// boomerang roads into the session folder, the checkpoint, failures and cancel routing.

#include "RezarTestSupport.h"

#include "RezarCore/EventPhotoArchive.h"

#include <QImageReader>

using Step = RezarViewModel::Step;

namespace {

// Runs captures through the model on virtual time and checks what reaches the disk, the session
// and the library. A test edits the event, calls beginCapture and moves time on: by exact
// milliseconds where the countdown matters, through runUntil where real file writing has to finish
// as well. A run ends on the edit or done step, or stays on capture with a message. The path
// helpers use the model's session ID at the moment of the call, so they point at whichever session
// is current then.
class RezarViewCapture : public RezarTest::Bench {
protected:
    QString original(int n) const
    {
        // Numbers count from one and are padded to two digits: 1 gives original-01.jpg, 20 gives
        // original-20.jpg. The session's lists count from zero, so original(n) belongs to entry n
        // - 1.
        return fileIn(sessionFolder(), QStringLiteral("original-%1.jpg").arg(n, 2, 10, QLatin1Char('0')));
    }
    QString photo(int n) const
    {
        return fileIn(sessionFolder(), QStringLiteral("photo-%1.jpg").arg(n, 2, 10, QLatin1Char('0')));
    }
    EventPhotoFolders eventFolders() const
    {
        // These folders belong to the event and lie apart from the session folder. The checkpoint
        // puts its copies of the finished pictures there.
        return EventPhotoArchive::localFolders(store->root(), store->currentEvent().id);
    }
    bool inLibrary(const QUuid &id) const
    {
        for (const SessionRecord &r : store->library().sessions)
            if (r.id == id)
                return true;
        return false;
    }
    // JPEG density comes back in whole dots per metre, so 300 dpi reads as 11811, and 11811 *
    // 0.0254 is 299.9994. Rounding brings that back to 300.
    static int dpi(const QString &path) { return qRound(QImageReader(path).read().dotsPerMeterX() * 0.0254); }
};

TEST_F(RezarViewCapture, StartRefusalsInOrder)
{
    // Both obstacles exist at once, so the message shows which check comes first: the sign-in,
    // then the camera.
    store->setSignedIn(false);
    camera->connectedValue = false;
    model->beginCapture();
    EXPECT_EQ(model->status().message(), QStringLiteral("Vui lòng đăng nhập để sử dụng app."));
    EXPECT_EQ(model->step(), Step::welcome);

    // Only the sign-in is repaired, which lets the camera check speak. A refused start leaves the
    // step alone and creates no operation.
    store->setSignedIn(true);
    model->beginCapture();
    EXPECT_EQ(model->status().message(), QStringLiteral("Chưa kết nối camera. Hãy dùng nút Nhập ảnh từ máy ảnh hoặc trở lại cài đặt để kết nối."));
    EXPECT_EQ(model->step(), Step::welcome);
    EXPECT_FALSE(model->status().operation());

    // Simulation needs no camera.
    store->setDemo(true);
    model->status().setMessage({});
    model->beginCapture();
    EXPECT_TRUE(model->status().working());
    EXPECT_EQ(model->step(), Step::capture);
    // A start that got through would replace the session ID or the message, so both are noted to
    // show that the second call returns without touching anything.
    const QUuid session = model->session().sessionID();
    // A second start while working changes nothing.
    model->status().setMessage(QStringLiteral("keep"));
    model->beginCapture();
    EXPECT_EQ(model->session().sessionID(), session);
    EXPECT_EQ(model->status().message(), QStringLiteral("keep"));
}

TEST_F(RezarViewCapture, CountdownOfZeroShootsAtOnceWithoutSound)
{
    // Sound is switched on, so the silence checked below comes from the countdown of zero and not
    // from the setting.
    edit([](EventSettings &s) {
        s.countdown = 0;
        s.sound = true;
    });
    model->beginCapture();
    // This lets the task run without moving the clock, so the shot must be taken without any wait.
    time.settle();
    EXPECT_EQ(camera->captures, 1);
    EXPECT_TRUE(sound.played.isEmpty());
}

TEST_F(RezarViewCapture, CountdownOfThreeShowsEachSecondAndRereadsTheSound)
{
    edit([](EventSettings &s) {
        s.countdown = 3;
        s.sound = true;
    });
    QList<int> shown;
    // Connected before the start, because beginCapture sets the countdown to 3 before it returns
    // and that first change has to be recorded.
    QObject::connect(&model->captureRun(), &RezarCaptureRun::countdownChanged, [&] { shown.append(model->captureRun().countdown()); });
    model->beginCapture();
    EXPECT_EQ(model->captureRun().countdown(), 3);
    EXPECT_EQ(sound.played.size(), 1);
    // One millisecond short of the second nothing may change. The next advance of 1 ms completes
    // it and the count drops to 2.
    time.advance(Async::Duration(999));
    EXPECT_EQ(model->captureRun().countdown(), 3);
    EXPECT_EQ(camera->captures, 0);
    time.advance(Async::Duration(1));
    EXPECT_EQ(model->captureRun().countdown(), 2);
    EXPECT_EQ(sound.played.size(), 2);
    // Sound switched off: the remaining second is silent.
    edit([](EventSettings &s) { s.sound = false; });
    time.advance(Async::Duration(1000));
    EXPECT_EQ(model->captureRun().countdown(), 1);
    EXPECT_EQ(sound.played.size(), 2);
    time.advance(Async::Duration(1000));
    EXPECT_EQ(camera->captures, 1);
    // Only the first four changes count: 3, 2, 1 and the 0 at the shot. The next shot of the
    // session begins a countdown of its own, which adds further entries.
    EXPECT_EQ(shown.mid(0, 4), (QList<int>{3, 2, 1, 0}));
    EXPECT_EQ(sound.played, (QStringList{QStringLiteral("Pop"), QStringLiteral("Pop")}));
}

TEST_F(RezarViewCapture, PhotoWithReviewEndsOnEditWithTheCheckpointAndNoLibraryEntry)
{
    edit([](EventSettings &s) { s.review = true; });
    camera->leavesFile = false;   // every original through saveJPEG
    model->session().setMode(CaptureMode::photo);
    model->session().setFrame(store->enabledFrames().first());
    model->beginCapture();
    QStringList notes;
    // The listener joins after the start, in time for the checkpoint, whose saving note must be
    // the first one seen. By the end the note is empty again.
    QObject::connect(&model->status(), &RezarGuestStatus::progressNoteChanged, [&] { notes.append(model->status().progressNote()); });
    ASSERT_TRUE(runUntil([&] { return model->step() == Step::edit; }));
    EXPECT_FALSE(model->status().working());
    EXPECT_TRUE(model->status().message().isEmpty()) << model->status().message().toStdString();
    EXPECT_EQ(notes.first(), QStringLiteral("Đang tự động lưu ảnh…"));
    EXPECT_TRUE(model->status().progressNote().isEmpty());
    // Four photos, one for each slot of the frame the bench puts into the event.
    ASSERT_EQ(model->session().photos().size(), 4);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(exists(original(n))) << n;
        EXPECT_TRUE(exists(photo(n))) << n;
        EXPECT_EQ(model->session().originals()[n - 1], original(n));
    }
    const QString print = fileIn(sessionFolder(), QStringLiteral("print.jpg"));
    ASSERT_TRUE(exists(print));
    EXPECT_EQ(dpi(print), 300);
    const QString id = uuidText(model->session().sessionID());
    // The framed folder holds one picture for the session, while the unframed folder holds one per
    // shot, so the last of four ends in _04.
    EXPECT_TRUE(exists(fileIn(eventFolders().framed(), QStringLiteral("Luot_%1.jpg").arg(id))));
    EXPECT_TRUE(exists(fileIn(eventFolders().unframed(), QStringLiteral("Luot_%1_04.jpg").arg(id))));
    // With review on, the session is saved to disk at this point but gets its library entry only
    // when it is finished. The test without the edit step finds the entry there.
    EXPECT_FALSE(inLibrary(model->session().sessionID()));
    EXPECT_EQ(model->session().placements().size(), 4);
    // Staging names start with a dot, so QDir::Hidden is needed to list them. An empty list means
    // that no temporary file was left behind.
    EXPECT_EQ(QDir(sessionFolder()).entryList(QStringList{QStringLiteral(".*staging")}, QDir::Hidden | QDir::Files).size(), 0);
}

TEST_F(RezarViewCapture, SessionsWithoutEditReachDoneThroughFinishing)
{
    struct Case {
        CaptureMode mode;
        int shots;
    };
    for (const Case &c : {Case{CaptureMode::photo, 4}, Case{CaptureMode::gif, 4}, Case{CaptureMode::boomerang, 20}}) {
        edit([](EventSettings &s) { s.review = false; });
        store->setDemo(true);
        // The previous round left the model on done, which would satisfy the wait below at once.
        // The reset begins the next session cleanly, with its own folder.
        model->reset();
        model->session().setMode(c.mode);
        model->session().setFrame(store->enabledFrames().first());
        model->beginCapture();
        // The wait also ends on a message, so a failed session reports its text straight away and
        // does not run into the time limit.
        ASSERT_TRUE(runUntil([&] { return model->step() == Step::done || !model->status().message().isEmpty(); }))
            << c.mode.rawValue().toStdString();
        EXPECT_TRUE(model->status().message().isEmpty())
            << model->status().message().toStdString() << " / " << store->error().value_or(QString()).toStdString();
        EXPECT_EQ(model->session().photos().size(), c.shots);
        for (int n = 1; n <= c.shots; ++n)
            EXPECT_TRUE(exists(original(n))) << n;
        EXPECT_TRUE(exists(photo(c.shots)));
        EXPECT_TRUE(exists(fileIn(sessionFolder(), QStringLiteral("print.jpg"))));
        EXPECT_TRUE(inLibrary(model->session().sessionID()));
        ASSERT_TRUE(model->session().result());
        // A photo session gets its GIF too while the event makes GIFs.
        EXPECT_EQ(model->session().result()->gif.has_value(), c.mode != CaptureMode::photo || store->currentEvent().settings.createGIF);
        EXPECT_FALSE(model->status().working());
        // Demo shots are the sample photos, written as JPEG.
        EXPECT_EQ(QImageReader(original(1)).size(), Imaging::demoPhoto(0).size());
    }
}

TEST_F(RezarViewCapture, TheCamerasOwnFileIsKept)
{
    edit([](EventSettings &s) { s.review = true; });
    // One slot means a single shot, and the camera's own file is that shot's original.
    model->session().setFrame(RezarTest::frameWithSlots(1));
    model->beginCapture();
    ASSERT_TRUE(runUntil([&] { return model->step() == Step::edit; }));
    // The fake camera writes 72 dpi files; saveJPEG writes 300 dpi.
    EXPECT_NE(dpi(original(1)), 300);
}

TEST_F(RezarViewCapture, AFailureKeepsTheShotsTaken)
{
    model->session().setFrame(RezarTest::frameWithSlots(3));
    // The hook sees the count with the current shot already in it and runs before the failure is
    // looked at. Setting it at 3 therefore fails the third shot itself and leaves two photos.
    camera->duringCapture = [&] {
        if (camera->captures == 3)
            camera->captureFailure = QStringLiteral("Camera đang bận. Thử lại sau giây lát.");
    };
    model->beginCapture();
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
    EXPECT_EQ(model->status().message(), QStringLiteral("Camera đang bận. Thử lại sau giây lát."));
    EXPECT_EQ(model->step(), Step::capture);
    EXPECT_EQ(model->session().photos().size(), 2);
    EXPECT_TRUE(exists(original(1)));
    EXPECT_TRUE(exists(original(2)));
    // The failure ends the shot midway, so the flash and the countdown must be taken back, or the
    // capture screen would keep showing them.
    EXPECT_FALSE(model->captureRun().flash());
    EXPECT_EQ(model->captureRun().countdown(), 0);
}

TEST_F(RezarViewCapture, BoomerangWithoutALiveFrameAndSignedOutTask)
{
    // No live frame has been set on the camera, so the recording has nothing to take and ends with
    // the message below.
    model->session().setMode(CaptureMode::boomerang);
    model->beginCapture();
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
    EXPECT_EQ(model->status().message(), QStringLiteral("Camera chưa có khung hình để ghi Boomerang."));

    // Signed out between the start and the task: the task refuses.
    model->session().setMode(CaptureMode::photo);
    edit([](EventSettings &s) { s.countdown = 0; });
    // The working state turns on after beginCapture has passed its own sign-in check and before
    // the task makes its own. Signing out in that gap reaches the second check, which has a
    // different message from the refusal at the start. The store is the context object, so the
    // connection ends with it.
    QObject::connect(&model->status(), &RezarGuestStatus::workingChanged, store.get(), [&] {
        if (model->status().working())
            store->setSignedIn(false);
    });
    store->setSignedIn(true);
    model->beginCapture();
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
    EXPECT_EQ(model->status().message(), QStringLiteral("Phiên sử dụng đã hết hiệu lực. Vui lòng đăng nhập lại."));
    EXPECT_EQ(model->step(), Step::capture);
}

TEST_F(RezarViewCapture, BoomerangTakesTwentyFramesAHundredMillisecondsApartAfterOneCountdown)
{
    camera->liveFrame = camera->shot(7);
    edit([](EventSettings &s) {
        s.countdown = 1;
        s.review = false;
    });
    model->session().setMode(CaptureMode::boomerang);
    int flashes = 0;
    // Only switching on is counted, since the signal also fires when the flash goes off.
    QObject::connect(&model->captureRun(), &RezarCaptureRun::flashChanged, [&] { flashes += model->captureRun().flash() ? 1 : 0; });
    model->beginCapture();
    // The second of countdown ends and the first frame is taken at once. Another 1800 ms at 100 ms
    // per frame bring 18 more, which makes 19, and the twentieth falls to the wait below.
    time.advance(Async::Duration(1000));
    EXPECT_EQ(model->session().photos().size(), 1);
    time.advance(Async::Duration(100 * 18));
    EXPECT_EQ(model->session().photos().size(), 19);
    ASSERT_TRUE(runUntil([&] { return model->step() == Step::done; }));
    EXPECT_EQ(flashes, 0);
    EXPECT_TRUE(exists(original(20)));
    // The frames come from the live view, so the camera is never asked for a capture.
    EXPECT_EQ(camera->captures, 0);
}

TEST_F(RezarViewCapture, CancelRouting)
{
    struct Case {
        bool retaking;
        bool readyScreen;
        qint64 autoStart;
        int frames;
        Step expected;
        std::optional<int> readySeconds;
    };
    // The ready screen takes precedence and re-arms its count: 5 seconds show as 5, 0 as no count.
    // Without it, two frames lead back to the frame choice, while a single frame leaves nothing to
    // choose and leads to welcome.
    for (const Case &c : {Case{false, true, 5, 1, Step::ready, 5}, Case{false, true, 0, 1, Step::ready, std::nullopt},
                          Case{false, false, 0, 2, Step::frames, std::nullopt},
                          Case{false, false, 0, 1, Step::welcome, std::nullopt}}) {
        editEvent([&](RezarEvent &e) {
            e.templates.clear();
            for (int i = 0; i < c.frames; ++i)
                e.templates.append(RezarTest::frameWithSlots(2));
            e.settings.readyScreen = c.readyScreen;
            e.settings.readyAutoStartSeconds = c.autoStart;
            e.settings.showFrameSelector = true;
            e.settings.countdown = 3;
        });
        model->session().setMode(CaptureMode::photo);
        model->beginCapture();
        // Halfway through the three second countdown, so the cancel comes before any shot and the
        // camera's count must stay at zero.
        time.advance(Async::Duration(1500));
        model->cancelCapture();
        // The step changes within cancelCapture itself. The working state is read only after
        // time.settle(), which lets the cancelled task come to its end.
        EXPECT_EQ(model->step(), c.expected);
        EXPECT_EQ(model->activity().readySecondsLeft(), c.readySeconds);
        EXPECT_EQ(model->captureRun().countdown(), 0);
        time.settle();
        EXPECT_FALSE(model->status().working());
        EXPECT_TRUE(model->status().message().isEmpty());
        EXPECT_EQ(camera->captures, 0);
    }
}

TEST_F(RezarViewCapture, StopDuringTheCheckpointLosesNothing)
{
    edit([](EventSettings &s) { s.review = true; });
    model->session().setFrame(RezarTest::frameWithSlots(2));
    model->beginCapture();
    // Steps of 10 ms instead of the usual 50 make it easier to stop while the saving note is still
    // showing.
    ASSERT_TRUE(runUntil([&] { return !model->status().progressNote().isEmpty(); }, 10));
    EXPECT_TRUE(model->finishing());
    // While finishing, the cancel does not route anywhere. The step stays on capture and the
    // checkpoint carries on to edit with its files complete and no message.
    model->cancelCapture();
    EXPECT_EQ(model->step(), Step::capture);
    ASSERT_TRUE(runUntil([&] { return model->step() == Step::edit; }));
    EXPECT_TRUE(exists(photo(2)));
    EXPECT_TRUE(exists(fileIn(sessionFolder(), QStringLiteral("print.jpg"))));
    EXPECT_TRUE(model->status().message().isEmpty());
}

TEST_F(RezarViewCapture, ADeletedModelsTaskDoesNothing)
{
    edit([](EventSettings &s) { s.countdown = 3; });
    model->beginCapture();
    time.advance(Async::Duration(1000));
    // The unique_ptr gives up the model so that it is not deleted twice, and TearDown skips its
    // cancel because the pointer is then null. Sending the DeferredDelete events destroys the
    // model here without running an event loop.
    RezarViewModel *raw = model.release();
    raw->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Two seconds of the countdown were left, so five more would have brought a shot if the task
    // had outlived its model.
    time.advance(Async::Duration(5000));
    settle(20);
    EXPECT_EQ(camera->captures, 0);
}

} // namespace
