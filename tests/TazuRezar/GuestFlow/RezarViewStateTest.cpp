// Session state, the step flow of each mode, shot counts, print settings, reset and the
// mode choice.

#include "RezarTestSupport.h"

using Step = RezarViewModel::Step;

namespace {

class RezarViewState : public RezarTest::Bench {};

QList<Step> steps(const QList<RezarViewModel::FlowStep> &flow)
{
    QList<Step> out;
    for (const auto &entry : flow)
        out.append(entry.step);
    return out;
}

TEST_F(RezarViewState, StepRawValuesAndOrder)
{
    for (int raw = 0; raw < 7; ++raw)
        EXPECT_EQ(int(*RezarViewModel::stepFromRawValue(raw)), raw);
    EXPECT_FALSE(RezarViewModel::stepFromRawValue(7));
    EXPECT_FALSE(RezarViewModel::stepFromRawValue(-1));
    EXPECT_EQ(RezarViewModel::allSteps.back(), Step::done);
}

TEST_F(RezarViewState, StepFlowTable)
{
    struct Case {
        CaptureMode mode;
        int frames;
        bool selector;
        bool review;
        QList<Step> expected;
        QStringList titles;
    };
    const QList<Case> cases = {
        {CaptureMode::photo, 1, true, true, {Step::capture, Step::edit, Step::done}, {}},
        {CaptureMode::photo, 2, true, true, {Step::frames, Step::capture, Step::edit, Step::done},
         {QStringLiteral("Chọn khung"), QStringLiteral("Chụp ảnh"), QStringLiteral("Tùy chỉnh"),
          QStringLiteral("Nhận ảnh & In")}},
        {CaptureMode::photo, 2, false, true, {Step::capture, Step::edit, Step::done}, {}},
        {CaptureMode::photo, 2, true, false, {Step::frames, Step::capture, Step::done}, {}},
        {CaptureMode::gif, 2, true, true, {Step::frames, Step::capture, Step::done}, {}},
        {CaptureMode::gif, 1, true, true, {Step::capture, Step::done}, {}},
        {CaptureMode::boomerang, 3, true, true, {Step::capture, Step::done},
         {QStringLiteral("Quay Boomerang"), QStringLiteral("Nhận ảnh")}},
        {CaptureMode::video, 3, true, true, {Step::capture, Step::done},
         {QStringLiteral("Quay video"), QStringLiteral("Nhận clip")}},
        {CaptureMode::guestbook, 3, true, true, {Step::guest, Step::capture, Step::done},
         {QStringLiteral("Nhập tên"), QStringLiteral("Ghi lời chúc"), QStringLiteral("Nhận clip")}},
    };
    for (const Case &c : cases) {
        editEvent([&](RezarEvent &event) {
            event.templates.clear();
            for (int i = 0; i < c.frames; ++i)
                event.templates.append(RezarTest::frameWithSlots(2));
            event.settings.showFrameSelector = c.selector;
            event.settings.review = c.review;
        });
        model->session().setMode(c.mode);
        const auto flow = model->stepFlow();
        EXPECT_EQ(steps(flow), c.expected) << c.mode.rawValue().toStdString() << " frames " << c.frames;
        if (!c.titles.isEmpty()) {
            QStringList titles;
            for (const auto &entry : flow)
                titles.append(entry.title);
            EXPECT_EQ(titles, c.titles);
        }
    }
}

TEST_F(RezarViewState, CurrentStepIndex)
{
    editEvent([](RezarEvent &event) { event.templates = {RezarTest::frameWithSlots(2)}; });
    model->session().setMode(CaptureMode::photo);
    struct Case {
        Step step;
        std::optional<int> index;
    };
    for (const Case &c : {Case{Step::welcome, std::nullopt}, Case{Step::frames, std::nullopt},
                          Case{Step::ready, 0}, Case{Step::capture, 0}, Case{Step::edit, 1}, Case{Step::done, 2},
                          Case{Step::guest, std::nullopt}}) {
        model->setStep(c.step);
        EXPECT_EQ(model->currentStepIndex(), c.index) << int(c.step);
    }
}

TEST_F(RezarViewState, TotalShots)
{
    struct Case {
        CaptureMode mode;
        int slots;
        qint64 extra;
        int expected;
    };
    for (const Case &c : {Case{CaptureMode::gif, 3, 0, 4}, Case{CaptureMode::photo, 3, 0, 3},
                          Case{CaptureMode::photo, 6, 2, 8}, Case{CaptureMode::boomerang, 6, 2, 20},
                          Case{CaptureMode::photo, 0, 0, 1}, Case{CaptureMode::gif, 6, 1, 7},
                          Case{CaptureMode::photo, 3, -5, 3}}) {
        model->session().setFrame(RezarTest::frameWithSlots(c.slots));
        model->session().setMode(c.mode);
        edit([&](EventSettings &s) { s.extraShots = c.extra; });
        EXPECT_EQ(model->totalShots(), c.expected) << c.mode.rawValue().toStdString() << c.slots << c.extra;
    }
}

TEST_F(RezarViewState, CurrentPrintSettingsTakeTheStripRecordsPairing)
{
    edit([](EventSettings &s) {
        s.pairStrips = true;
        s.pairSheet = Paper::postcard;
    });
    EXPECT_TRUE(model->currentPrintSettings().pairStrips);
    SessionRecord strip(QUuid::createUuid(), QUuid(), CaptureMode::photo, {}, {}, {}, Paper::strip, false,
                        std::nullopt, StripPairSizing::actualSize);
    model->session().setResult(strip);
    EventSettings settings = model->currentPrintSettings();
    EXPECT_FALSE(settings.pairStrips);
    EXPECT_EQ(settings.pairSheet, Paper::postcard);   // absent in the record: the event's
    EXPECT_EQ(settings.stripPairSizing, StripPairSizing::actualSize);
    SessionRecord postcard = strip;
    postcard.paper = Paper::postcard;
    model->session().setResult(postcard);
    EXPECT_TRUE(model->currentPrintSettings().pairStrips);
}

TEST_F(RezarViewState, ResetCleansTheSessionAndKeepsModeAndFrame)
{
    const FrameTemplate frame = RezarTest::frameWithSlots(3);
    model->session().setMode(CaptureMode::gif);
    model->session().setFrame(frame);
    model->setStep(Step::done);
    model->session().setPhotos({QImage(4, 4, QImage::Format_RGB32)});
    model->status().setMessage(QStringLiteral("x"));
    model->session().setGuest(QStringLiteral("An"));
    model->doneDrawers().open(RezarViewModel::DoneDrawer::print);
    model->directPrint().setFlagged(true);
    edit([](EventSettings &s) { s.copies = 3; });
    const QUuid before = model->session().sessionID();
    model->reset();
    EXPECT_EQ(model->step(), Step::welcome);
    EXPECT_TRUE(model->session().photos().isEmpty());
    EXPECT_TRUE(model->status().message().isEmpty());
    EXPECT_TRUE(model->session().guest().isEmpty());
    EXPECT_NE(model->session().sessionID(), before);
    EXPECT_EQ(model->directPrint().copies(), 3);
    EXPECT_FALSE(model->directPrint().flagged());
    EXPECT_EQ(model->doneDrawers().active(), RezarViewModel::DoneDrawer::none);
    EXPECT_EQ(model->session().mode(), CaptureMode::gif);
    EXPECT_EQ(model->session().frame().id, frame.id);
    EXPECT_EQ(model->session().preset().id, store->preset().id);

    model->setStep(Step::edit);
    model->status().setWorking(true);
    model->reset();
    EXPECT_EQ(model->step(), Step::edit);   // nothing happens while working
}

// The direct print's copies stepper: down from 2, up to the limit, neither while a print is
// flagged; no print starts while one is flagged or still being sent.
TEST_F(RezarViewState, DirectPrintStepperAndIdleRules)
{
    edit([](EventSettings &s) { s.maxCopies = 3; });
    RezarDirectPrint &print = model->directPrint();
    struct Stepper {
        int copies;
        bool flagged;
        bool lower, raise;
    };
    for (const Stepper &c : {Stepper{1, false, false, true}, Stepper{2, false, true, true}, Stepper{3, false, true, false},
                             Stepper{2, true, false, false}}) {
        print.setCopies(c.copies);
        print.setFlagged(c.flagged);
        EXPECT_EQ(print.canLowerCopies(), c.lower) << c.copies << c.flagged;
        EXPECT_EQ(print.canRaiseCopies(), c.raise) << c.copies << c.flagged;
        EXPECT_EQ(print.idle(), !c.flagged);
    }
    print.setFlagged(false);
    QImage sheet(40, 60, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    model->session().setPrintImage(sheet);
    print.print();
    ASSERT_TRUE(print.running());
    print.setFlagged(false);
    EXPECT_FALSE(print.idle());
    EXPECT_FALSE(print.available());
    ASSERT_TRUE(runUntil([&] { return !print.running(); }));
}

// The rules each part of the state keeps for itself.
TEST(RezarViewParts, TheirOwnRules)
{
    using Model = RezarViewModel;
    // The PIN pad locks at the fifth wrong PIN, until its time has passed.
    RezarOperatorExit::State exit;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    EXPECT_FALSE(exit.lockedAt(now));
    exit.attempts = RezarOperatorExit::attemptsBeforeLock - 1;
    EXPECT_FALSE(exit.mustLock());
    exit.attempts = RezarOperatorExit::attemptsBeforeLock;
    EXPECT_TRUE(exit.mustLock());
    exit.lockedUntil = now.addSecs(RezarOperatorExit::lockSeconds);
    EXPECT_TRUE(exit.lockedAt(now.addSecs(29)));
    EXPECT_FALSE(exit.lockedAt(now.addSecs(30)));

    // The guest's beauty: the look, then the faces' own, scaled by the level; off disables.
    const QList<BeautyMakeupLook> looks = BeautyMakeupLook::looks();
    ASSERT_GE(looks.size(), 2);
    RezarGuestBeauty::State beauty;
    beauty.base = BeautySettings::natural().activated();
    beauty.level = Model::BeautyLevel::medium;
    beauty.look = looks[0].name;
    beauty.faceLooks = {{1, looks[1].name}};
    beauty.makeup = false;
    BeautySettings expected = looks[0].applied(beauty.base);
    expected.setLook(looks[1].name, 1);
    expected = expected.scaled(RezarGuestBeauty::factor(Model::BeautyLevel::medium));
    expected.enabled = true;
    expected.makeupEnabled = false;
    EXPECT_EQ(beauty.settings(), expected);
    beauty.level = Model::BeautyLevel::off;
    EXPECT_FALSE(beauty.settings().enabled);
    EXPECT_EQ(beauty.settings().smoothing, 0);
    EXPECT_EQ(RezarGuestBeauty::State::lookOf(looks[1].applied(beauty.base)), looks[1].name);
    beauty.lookTarget = 2;
    EXPECT_EQ(beauty.activeTarget(3), 2);
    EXPECT_EQ(beauty.activeTarget(2), -1);
}

TEST_F(RezarViewState, PreviewRecordFillsTheDoneScreen)
{
    QTemporaryDir dir;
    QImage output(30, 20, QImage::Format_RGB32);
    output.fill(Qt::red);
    const QString outputPath = dir.filePath(QStringLiteral("print.jpg"));
    output.save(outputPath);
    const QString clipPath = dir.filePath(QStringLiteral("video.mov"));
    ASSERT_TRUE(TestMedia::writeClip(clipPath, TestMedia::Clip()));
    for (CaptureMode mode : {CaptureMode::photo, CaptureMode::gif, CaptureMode::video}) {
        SessionRecord record(QUuid::createUuid(), QUuid(), mode, dir.path(),
                             mode == CaptureMode::video ? clipPath : outputPath, {}, Paper::strip,
                             std::nullopt, std::nullopt, std::nullopt);
        RezarViewModel::Services services;
        services.clock = &time;
        services.sleeper = &time;
        services.sound = &sound;
        services.cursor = &cursor;
        RezarViewModel preview(*store, services, Step::done, record);
        EXPECT_EQ(preview.session().sessionID(), record.id);
        EXPECT_FALSE(preview.session().outputImage().isNull());
        // The guest's own session prints its "print.jpg" (a GIF session too); a video never.
        EXPECT_EQ(preview.session().printImage().isNull(), mode == CaptureMode::video);
        EXPECT_EQ(preview.session().printPaper(), Paper::strip);
        EXPECT_EQ(preview.doneDrawers().active(), RezarViewModel::DoneDrawer::qr);
    }
}

// ---- Mode choice

TEST_F(RezarViewState, ModeChoiceRefusals)
{
    struct Case {
        RezarCamera::Source source;
        bool demo;
        CaptureMode mode;
        QString message;   // empty: accepted
    };
    const QString sony = QStringLiteral("Sony PC Remote hiện dùng cho chụp ảnh/GIF. Chọn nguồn HDMI capture hoặc "
                                        "webcam trong cài đặt để quay video, lời chúc và Boomerang.");
    const QString simulated = QStringLiteral("Chế độ video cần camera thật. Tắt mô phỏng và kết nối camera trong cài đặt.");
    using S = RezarCamera::Source;
    const QList<Case> cases = {
        {S::sony, false, CaptureMode::boomerang, sony},  {S::sonyLegacy, false, CaptureMode::video, sony},
        {S::sony, false, CaptureMode::guestbook, sony},  {S::sony, false, CaptureMode::photo, {}},
        {S::sony, false, CaptureMode::gif, {}},          {S::sony, true, CaptureMode::video, simulated},
        {S::sony, true, CaptureMode::guestbook, simulated}, {S::sony, true, CaptureMode::boomerang, {}},
        {S::webcam, false, CaptureMode::video, {}},
    };
    edit([](EventSettings &s) { s.readyScreen = true; });
    for (const Case &c : cases) {
        camera->sourceValue = c.source;
        store->setDemo(c.demo);
        model->setStep(Step::welcome);
        model->choose(c.mode);
        EXPECT_EQ(model->status().message(), c.message) << int(c.source) << c.demo << c.mode.rawValue().toStdString();
        EXPECT_EQ(model->session().mode(), c.mode);
        if (!c.message.isEmpty())
            EXPECT_EQ(model->step(), Step::welcome);
    }
}

TEST_F(RezarViewState, ModeChoiceRoutesAndPicksTheFrame)
{
    FrameTemplate first = RezarTest::frameWithSlots(2, QStringLiteral("A"));
    FrameTemplate second = RezarTest::frameWithSlots(3, QStringLiteral("B"));
    FrameTemplate disabled = RezarTest::frameWithSlots(1, QStringLiteral("C"));
    disabled.enabled = false;
    edit([](EventSettings &s) {
        s.readyScreen = true;
        s.readyAutoStartSeconds = 0;
    });

    // Exactly one enabled frame: used even when the default names another.
    editEvent([&](RezarEvent &e) {
        e.templates = {disabled, second};
        e.settings.defaultFrameID = disabled.id;
    });
    model->choose(CaptureMode::photo);
    EXPECT_EQ(model->session().frame().id, second.id);
    EXPECT_EQ(model->step(), Step::ready);
    EXPECT_FALSE(model->activity().readySecondsLeft());

    // Two frames, selector on: the picker.
    editEvent([&](RezarEvent &e) {
        e.templates = {first, second};
        e.settings.showFrameSelector = true;
    });
    model->setStep(Step::welcome);
    model->choose(CaptureMode::gif);
    EXPECT_EQ(model->step(), Step::frames);

    // Selector off, default names a disabled frame: the first enabled one; auto start armed.
    editEvent([&](RezarEvent &e) {
        e.templates = {first, second, disabled};
        e.settings.showFrameSelector = false;
        e.settings.defaultFrameID = disabled.id;
        e.settings.readyAutoStartSeconds = 1;
    });
    model->session().setFrame(second);
    model->choose(CaptureMode::photo);
    EXPECT_EQ(model->session().frame().id, first.id);
    EXPECT_EQ(model->activity().readySecondsLeft(), 1);
    // ... and the default when it names an enabled one.
    editEvent([&](RezarEvent &e) { e.settings.defaultFrameID = second.id; });
    model->choose(CaptureMode::photo);
    EXPECT_EQ(model->session().frame().id, second.id);

    // Guestbook: the name step. No frame: the printer sentence.
    model->choose(CaptureMode::guestbook);
    EXPECT_EQ(model->step(), Step::guest);
    editEvent([&](RezarEvent &e) { e.templates = {disabled}; });
    model->choose(CaptureMode::photo);
    EXPECT_EQ(model->status().message(), QStringLiteral("Chưa có khung phù hợp với máy in. Nhờ nhân viên chọn máy in và bật khung có khổ tương thích."));
    // A second pick first empties the message.
    model->choose(CaptureMode::boomerang);
    EXPECT_TRUE(model->status().message().isEmpty());
}

TEST_F(RezarViewState, WithoutReadyScreenTheChoiceStartsTheCapture)
{
    edit([](EventSettings &s) { s.readyScreen = false; });
    camera->connectedValue = false;
    model->choose(CaptureMode::boomerang);
    EXPECT_EQ(model->status().message(), QStringLiteral("Chưa kết nối camera. Hãy dùng nút Nhập ảnh từ máy ảnh hoặc trở lại cài đặt để kết nối."));
    EXPECT_EQ(model->step(), Step::welcome);
    camera->connectedValue = true;
    camera->liveFrame = camera->shot(1);
    model->choose(CaptureMode::boomerang);
    EXPECT_EQ(model->step(), Step::capture);
    EXPECT_TRUE(model->status().working());
}

} // namespace
