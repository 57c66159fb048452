// The camera page and its Sony panel on the camera controller over test parts (virtual time,
// the simulated webcam, the real SDK wrapper and shim over the simulated Sony camera, the
// fake gphoto2): the preview's precedence, "Chụp thử" and its graded shot that follows the
// mirror and the look, connecting ending the simulation, source and device pickers, the
// gphoto2 note, a failed shot; the rows of the panel by key and choices, a drag that sends
// one pick when released elsewhere and none at its start, menus, read-only and busy rows;
// and the whole road on the simulated camera down to its call log.
#include "Settings/SettingsViewsCamera.h"
#include "Settings/SettingsViewsSony.h"

#include "CameraViews/CameraPreview.h"
#include "Camera/SonyShim/CrSDKBridge.h"
#include "Camera/SonyShim/SimulatedCamera.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "Render/RenderFiltered.h"
#include "Store/RezarStore.h"

#include "../Camera/CameraServiceFixture.h"
#include "SettingsPageSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Source = CameraService::Source;

namespace {

// Checks the camera settings at three levels: property rows built from plain values, the filter
// that picks rows for a source, and the whole page on a real controller over simulated devices.
// The row tests collect what the row's callback sends, while the page tests click the page's
// controls and then drive the controller until a condition holds. A page test must open the page
// through openPage(), which creates the controller if the test has not, and must wait for grading
// before comparing pictures. The Sony test finally counts calls in the simulated camera's own log.
CameraProperty property(const QString &key, std::int64_t current, QList<CameraChoice> choices, bool readOnly = false)
{
    CameraProperty p(key);
    p.label = key.toUpper();
    p.currentValue = current;
    p.readOnly = readOnly;
    p.choices = std::move(choices);
    // Stays "?" when no choice has the current index, which is how the tests make an off-list
    // value.
    p.current = QStringLiteral("?");
    for (const CameraChoice &c : p.choices) {
        if (c.index == current)
            p.current = c.title;
    }
    return p;
}

QList<CameraChoice> apertures(int count)
{
    // Indexes step by 100 and titles by one: ten choices run from 280, "f/2.8", to 1180, "f/11.8".
    QList<CameraChoice> choices;
    for (int i = 0; i < count; ++i)
        choices.append({280 + 100 * i, QStringLiteral("f/%1").arg(2.8 + i, 0, 'f', 1)});
    return choices;
}

// The x of a slider's position `i` of `count` (the track between the thumb's half widths).
int sliderX(StudioSlider *slider, int i, int count)
{
    // The thumb's centre cannot reach the slider's edges, so the first position lies at the inset
    // and the last at width − inset. Needs a laid-out slider and a count of at least 2, as the
    // formula divides by count − 1.
    const double inset = StudioSlider::fixedHeight / 2.0;
    return int(inset + (slider->width() - 2 * inset) * i / double(count - 1));
}

// ---- The rows, on values alone -----------------------------------------------------------

TEST(CameraPropertyRows, KindByKeyAndChoiceCount)
{
    // A slider needs one of the exact keys and enough choices: three are enough for the shutter,
    // two are too few for iso. "ISO" and "fnumber2" stay menus despite six choices, so the match
    // is on case and on the whole key.
    const struct {
        const char *key;
        int choices;
        bool slider;
    } cases[] = {{"fnumber", 10, true}, {"shutter", 3, true},  {"iso", 2, false},     {"exposure", 5, true},
                 {"whitebalance", 5, false}, {"ISO", 6, false}, {"fnumber2", 6, false}, {"iso", 0, false}};
    for (const auto &c : cases) {
        const CameraProperty p = property(QString::fromLatin1(c.key), 280, apertures(c.choices));
        CameraPropertyRow row(p, false, {});
        EXPECT_EQ(row.showsSlider(), c.slider) << c.key << " " << c.choices;
        // isVisibleTo() answers as if the row were shown, so the rows need no window here.
        EXPECT_EQ(row.slider()->isVisibleTo(&row), c.slider) << c.key;
        // Three layouts exclude each other: slider with value, menu alone, or value with the
        // no-choices note.
        EXPECT_EQ(row.picker()->isVisibleTo(&row), !c.slider && c.choices > 0) << c.key;
        EXPECT_EQ(row.valueLabel()->isVisibleTo(&row), c.slider || c.choices == 0) << c.key;
        EXPECT_EQ(row.noChoicesNote()->isVisibleTo(&row), c.choices == 0) << c.key;
    }
}

TEST(CameraPropertyRows, ADragSendsOnePickWhenReleasedElsewhereAndNoneAtItsStart)
{
    QList<qint64> picks;
    // 480 = 280 + 2 × 100, so the thumb starts at position 2.
    CameraPropertyRow row(property(QStringLiteral("fnumber"), 480, apertures(10)), false,
                          [&](qint64 index) { picks << index; });
    row.resize(400, 80);
    row.show();
    StudioSlider *slider = row.slider();
    // The layout must have given the slider its width before sliderX() reads it.
    SettingsTest::settle();
    const int y = slider->height() / 2;
    EXPECT_EQ(row.currentIndex(), 2);
    EXPECT_EQ(slider->value(), 2);

    // Pressed and released where it began: nothing.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(sliderX(slider, 2, 10), y));
    EXPECT_TRUE(row.dragging());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(sliderX(slider, 2, 10), y));
    EXPECT_TRUE(picks.isEmpty());

    // Dragged across: the header follows the thumb, nothing is sent until the release.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(sliderX(slider, 2, 10), y));
    // Each move crosses one position, and both the label and the value read to assistive tools
    // must keep up without a pick being sent.
    for (int i = 3; i <= 7; ++i) {
        QTest::mouseMove(slider, QPoint(sliderX(slider, i, 10), y));
        EXPECT_EQ(row.valueLabel()->text(), row.property().choices[i].title);
        EXPECT_EQ(slider->accessibilityValue(), row.property().choices[i].title);
    }
    EXPECT_TRUE(picks.isEmpty());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(sliderX(slider, 7, 10), y));
    // Position 7 carries the index 280 + 7 × 100 = 980. The callback gets the choice's index, not
    // the slider's position.
    EXPECT_EQ(picks, QList<qint64>{980});
    EXPECT_FALSE(row.dragging());
    EXPECT_EQ(row.valueLabel()->text(), QStringLiteral("f/4.8")) << "the camera's value until it answers";
}

TEST(CameraPropertyRows, OffListReadOnlyAndBusy)
{
    // A current value the camera does not list: the menu leads with it, selected.
    CameraProperty wb = property(QStringLiteral("whitebalance"), 99, {{1, QStringLiteral("Tự động")}, {2, QStringLiteral("Nắng")}});
    wb.current = QStringLiteral("Tùy chỉnh 3");
    QList<qint64> picks;
    CameraPropertyRow menu(wb, false, [&](qint64 i) { picks << i; });
    // The two listed choices plus the off-list value in front make three entries, so entry 2 is
    // the second listed choice.
    ASSERT_EQ(menu.picker()->count(), 3);
    EXPECT_EQ(menu.picker()->itemText(0), QStringLiteral("Tùy chỉnh 3"));
    EXPECT_EQ(menu.picker()->currentIndex(), 0);
    SettingsTest::choose(menu.picker(), 0);
    EXPECT_TRUE(picks.isEmpty()) << "choosing the current value sends nothing";
    SettingsTest::choose(menu.picker(), 2);
    EXPECT_EQ(picks, QList<qint64>{2});

    // An off-list slider starts at the choice titled like the current text, else at 0, and
    // its release there sends that choice.
    CameraProperty iso = property(QStringLiteral("iso"), 12345, {{100, QStringLiteral("100")}, {200, QStringLiteral("200")},
                                                               {400, QStringLiteral("400")}});
    iso.current = QStringLiteral("200");
    // 12345 matches no index, so the title "200" decides and gives position 1; "AUTO" matches
    // neither index nor title and falls back to 0.
    EXPECT_EQ(CameraPropertyRow::currentIndex(iso), 1);
    iso.current = QStringLiteral("AUTO");
    EXPECT_EQ(CameraPropertyRow::currentIndex(iso), 0);
    picks.clear();
    CameraPropertyRow slider(iso, false, [&](qint64 i) { picks << i; });
    slider.resize(400, 80);
    slider.show();
    SettingsTest::settle();
    const QPoint start(sliderX(slider.slider(), 0, 3), slider.slider()->height() / 2);
    // A press and release on the spot sends nothing when the value is listed. Here the thumb only
    // stands at 0 for want of a better place, so the release is a real choice of 100.
    QTest::mousePress(slider.slider(), Qt::LeftButton, {}, start);
    QTest::mouseRelease(slider.slider(), Qt::LeftButton, {}, start);
    EXPECT_EQ(picks, QList<qint64>{100});

    // Read-only: faded, value muted, controls off. Busy: controls off, rows stay.
    CameraPropertyRow locked(property(QStringLiteral("fnumber"), 280, apertures(5), true), false, {});
    EXPECT_NE(locked.graphicsEffect(), nullptr);
    locked.resize(420, 60);
    Screenshot::save(&locked, QStringLiteral("Settings/sony-row-read-only"));
    EXPECT_FALSE(locked.slider()->isEnabled());
    CameraPropertyRow busy(wb, true, {});
    EXPECT_FALSE(busy.picker()->isEnabled());
    // The same row is switched back on in place; it need not be built again when the camera is
    // free.
    busy.setBusy(false);
    EXPECT_TRUE(busy.picker()->isEnabled());
}

TEST(CameraPropertyRows, TheGphoto2ListKeepsExposureSettingsWithChoices)
{
    // Of the six entries three survive: shutterspeed has no choices, the battery level is no
    // exposure setting, and the second iso repeats a path already taken. The order of the rest is
    // kept.
    const QList<CameraProperty> all{
        property(QStringLiteral("/main/imgsettings/iso"), 1, {{1, QStringLiteral("100")}}),
        property(QStringLiteral("/main/capturesettings/shutterspeed"), 1, {}),
        property(QStringLiteral("/main/other/batterylevel"), 1, {{1, QStringLiteral("50%")}}),
        property(QStringLiteral("/main/imgsettings/ISOAuto"), 1, {{1, QStringLiteral("On")}}),
        property(QStringLiteral("/main/capturesettings/f-number"), 1, {{1, QStringLiteral("f/4")}}),
        property(QStringLiteral("/main/imgsettings/iso"), 1, {{1, QStringLiteral("100")}}),
    };
    QStringList keys;
    for (const CameraProperty &p : SonyPropertiesView::properties(Source::sonyLegacy, all))
        keys << p.key;
    EXPECT_EQ(keys, (QStringList{QStringLiteral("/main/imgsettings/iso"), QStringLiteral("/main/imgsettings/ISOAuto"),
                                 QStringLiteral("/main/capturesettings/f-number")}));
    // For the SDK source the list passes through whole, even with the repeated and the empty
    // entry.
    EXPECT_EQ(SonyPropertiesView::properties(Source::sony, all).size(), all.size());
    for (const CameraProperty &p : all)
        EXPECT_FALSE(CameraPropertyRow::showsSlider(p)) << "only the exact keys get a slider";
}

// ---- The page on the controller --------------------------------------------------------------

class CameraPage : public CameraServiceFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        store = std::make_unique<RezarStore>(root.path(), false, false);
        // Saving runs on the fixture's virtual time, so it moves only when a test advances it.
        store->setSaveTiming(time, time);
        simulated = SonySdk::SimulatedCamera::standard();
        // The simulated camera has to be in place before openPage() creates a controller that may
        // reach the SDK.
        CrSDKBridge::useSdk(simulated);
        CrSDKBridge::setReleasePauseMilliseconds(10);
    }
    void TearDown() override
    {
        // The page holds references to the controller and the store, so it goes first and the
        // controller second. Settling lets work still queued finish before the Sony layer is
        // stopped.
        frame.reset();
        camera.reset();
        settle();
        tazu_sony_stop();
        // This setting belongs to the bridge, not to the fixture, so it is put back for the tests
        // that follow.
        CrSDKBridge::setReleasePauseMilliseconds(250);
    }
    CameraSettingsView *openPage()
    {
        // A test that needs the controller in a certain state creates it beforehand, and the page
        // then uses that one.
        if (!camera)
            camera = make(true, realSDK());
        page = new CameraSettingsView(*store, *camera);
        frame = std::make_unique<SettingsTest::PageFrame>(page);
        return page;
    }
    bool graded()
    {
        // Grading ends later than the request. Comparing the finished generation with the
        // requested one keeps an older picture from passing for the new one.
        return driveUntil([&] { return page->gradedGeneration() == page->gradeGeneration() && !page->gradedPhoto().isNull(); });
    }
    QImage expected(bool mirror) const
    {
        // The reference takes the same reduced copy and the store's present look, so it must be
        // computed after a change of preset. The page must hold a test photo.
        return Imaging::filtered(CameraSettingsView::gradingCopy(*page->testPhoto()), store->preset(), mirror);
    }
    void click(QAbstractButton *button)
    {
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(button && button->isEnabled() && button->isVisibleTo(page));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QTemporaryDir root;
    std::unique_ptr<RezarStore> store;
    std::shared_ptr<SonySdk::SimulatedCamera> simulated;
    std::unique_ptr<CameraService> camera;
    // Not an owner: the page goes away with the frame, so this pointer must be cleared when a test
    // resets the frame and continues.
    CameraSettingsView *page = nullptr;
    std::unique_ptr<SettingsTest::PageFrame> frame;
};

using C = CameraPreviewPanel::Content;

TEST_F(CameraPage, SimulationTestShotFollowsTheMirrorAndTheLook)
{
    openPage();
    const auto &ui = page->controls();
    EXPECT_FALSE(ui.shoot->isEnabled()) << "no camera, no simulation";
    EXPECT_EQ(ui.preview->content(), C::empty);
    EXPECT_EQ(ui.previewCaption->text(), QStringLiteral("KHUNG NGẮM TRỰC TIẾP • Bộ lọc áp lên ảnh sau khi chụp"));
    frame->saveBoth(QStringLiteral("camera-webcam-disconnected"));

    ui.demo->click();
    EXPECT_TRUE(store->demo());
    EXPECT_EQ(ui.preview->content(), C::demo);
    frame->save(QStringLiteral("camera-demo"));
    // In simulation the photo is there as soon as the click returns; only its grading has to be
    // waited for.
    click(ui.shoot);
    ASSERT_TRUE(page->testPhoto().has_value());
    EXPECT_EQ(page->testPhoto()->size(), QSize(1000, 750));
    ASSERT_TRUE(graded());
    EXPECT_EQ(ui.preview->content(), C::testShot);
    EXPECT_EQ(page->gradedPhoto(), expected(true)) << "graded with the look, mirrored";
    EXPECT_EQ(ui.preview->picture(), page->gradedPhoto());
    EXPECT_EQ(ui.previewCaption->text(), QStringLiteral("ẢNH CHỤP THỬ • Đã áp bộ lọc hiện tại"));
    frame->saveBoth(QStringLiteral("camera-test-shot"));

    // The mirror: saved, and the picture graded again without the flip.
    ui.mirror->click();
    EXPECT_FALSE(store->currentEvent().settings.mirror);
    // The click itself must ask for a new grading. Otherwise graded() would return at once with
    // the mirrored picture, and the next check would fail.
    ASSERT_TRUE(graded());
    EXPECT_EQ(page->gradedPhoto(), expected(false));
    // The look: another preset of the library.
    ASSERT_GE(store->library().presets.size(), 2);
    store->setEventSetting(&EventSettings::presetID, std::optional<QUuid>(store->library().presets[1].id));
    ASSERT_TRUE(graded());
    EXPECT_EQ(page->gradedPhoto(), expected(false));
    // Shows that the two looks really give different pictures, so the match above cannot come from
    // a preset change that did nothing.
    EXPECT_NE(page->gradedPhoto(), Imaging::filtered(CameraSettingsView::gradingCopy(*page->testPhoto()),
                                                     store->library().presets[0], false));

    // Only the shot is dropped; the simulation is still on, so its sample photo returns.
    click(ui.back);
    EXPECT_FALSE(page->testPhoto().has_value());
    EXPECT_EQ(ui.preview->content(), C::demo);
}

TEST_F(CameraPage, ConnectEndsTheSimulationThenALiveShotAndAFailedOne)
{
    openPage();
    const auto &ui = page->controls();
    ui.demo->click();
    EXPECT_EQ(ui.device->itemText(0), QStringLiteral("Chọn thiết bị"));
    click(ui.reread);
    EXPECT_EQ(camera->selectedID(), QStringLiteral("sim-webcam-1")) << "the controller picks the first device";
    EXPECT_EQ(ui.device->currentText(), QStringLiteral("Camera mô phỏng"));
    click(ui.webcamConnect);
    EXPECT_FALSE(store->demo()) << "switched off before connecting";
    ASSERT_TRUE(driveUntil([&] { return camera->connected(); })) << camera->status().toStdString();
    // A connection alone brings no picture: the simulated webcam delivers a frame only when the
    // test pushes one.
    webcam->pushFrame(SimulatedWebcamBackend::testPicture(QSize(1280, 720), 3));
    ASSERT_TRUE(driveUntil([&] { return !camera->latestFrame().isNull(); }));
    settle();
    EXPECT_EQ(ui.preview->content(), C::live);
    EXPECT_TRUE(ui.surface->isVisibleTo(page));
    EXPECT_TRUE(ui.webcamDisconnect->isVisibleTo(page));
    EXPECT_FALSE(ui.webcamConnect->isVisibleTo(page));
    frame->saveBoth(QStringLiteral("camera-webcam-live"));
    // The simulation's sample photo comes before the live viewfinder.
    ui.demo->click();
    EXPECT_EQ(ui.preview->content(), C::demo);
    ui.demo->click();
    EXPECT_EQ(ui.preview->content(), C::live);

    click(ui.shoot);
    EXPECT_FALSE(ui.shoot->isEnabled()) << "while the shot runs";
    ASSERT_TRUE(driveUntil([&] { return !page->testing(); }));
    ASSERT_TRUE(page->testPhoto().has_value());
    ASSERT_TRUE(graded());
    // A copy, to be compared after the failed shot below.
    const QImage first = *page->testPhoto();

    // A failed shot: the controller's sentence in the alert, the last shot kept.
    webcam->queuePhotoOutcome({SimulatedWebcamBackend::PhotoOutcome::error, {}, QStringLiteral("Ống kính bị che.")});
    click(ui.shoot);
    ASSERT_TRUE(driveUntil([&] { return !page->testing(); }));
    ASSERT_TRUE(store->error().has_value());
    EXPECT_FALSE(store->error()->isEmpty());
    EXPECT_EQ(*page->testPhoto(), first);
    EXPECT_TRUE(ui.shoot->isEnabled());

    // A source pick clears the shot.
    SettingsTest::choose(ui.source, 2);
    EXPECT_EQ(camera->source(), Source::sonyLegacy);
    EXPECT_FALSE(page->testPhoto().has_value());
    EXPECT_FALSE(ui.webcamSection->isVisibleTo(page));
    EXPECT_TRUE(ui.sony->isVisibleTo(page));
}

// A test shot that ends after the page is gone touches only the controller and the store.
TEST_F(CameraPage, AShotEndingAfterThePageIsGoneReachesOnlyTheStore)
{
    openPage();
    click(page->controls().webcamConnect);
    ASSERT_TRUE(driveUntil([&] { return camera->connected(); }));
    // The good shot comes first because the same store serves both rounds: an error left by a
    // failed one would still be there when the good round expects none.
    for (const bool fails : {false, true}) {
        if (fails)
            webcam->queuePhotoOutcome({SimulatedWebcamBackend::PhotoOutcome::error, {}, QStringLiteral("Ống kính bị che.")});
        // The first round uses the page opened above; the second needs a new one, as the first
        // threw its page away.
        if (!page)
            openPage();
        click(page->controls().shoot);
        ASSERT_TRUE(page->testing());
        // Destroys the page while its shot is still running, so the end of the shot has no page to
        // report to.
        frame.reset();   // the operator went to another page
        page = nullptr;
        ASSERT_TRUE(driveUntil([&] { return !camera->sonyBusy() && !camera->connecting(); }));
        settle();
        EXPECT_EQ(store->error().has_value(), fails);
        EXPECT_TRUE(camera->connected());
    }
}

TEST_F(CameraPage, AnOfflineSavedDeviceIsShownUntilItIsPluggedIn)
{
    // The saved device is stored before the controller is created, so that the controller starts
    // with it selected although nothing with that ID is plugged in.
    defaults()->setValue(QStringLiteral("tazu.camera.videoDevice"), QStringLiteral("usb-hdmi-7"));
    camera = make(true, realSDK());
    camera->refresh();
    openPage();
    const auto &ui = page->controls();
    ASSERT_EQ(camera->selectedID(), QStringLiteral("usb-hdmi-7"));
    EXPECT_EQ(ui.device->currentText(), QStringLiteral("Camera đã lưu • đang ngoại tuyến"));
    // The ID equals the saved one, so the selection stays and only its label changes to the
    // device's name.
    webcam->plug({QStringLiteral("usb-hdmi-7"), QStringLiteral("Elgato HD60")});
    ASSERT_TRUE(driveUntil([&] { return ui.device->currentText() == QStringLiteral("Elgato HD60"); }));
    // The placeholder must leave the list altogether, not merely lose the selection.
    for (int i = 0; i < ui.device->count(); ++i)
        EXPECT_NE(ui.device->itemText(i), QStringLiteral("Camera đã lưu • đang ngoại tuyến"));
}

TEST_F(CameraPage, TheGphoto2NoteFollowsTheProgramOnPath)
{
    openPage();
    const auto &ui = page->controls();
    SettingsTest::choose(ui.source, 2);
    // PATH belongs to the whole process and is restored below. An ASSERT placed between would
    // leave the test early and keep the changed value.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir bin;
    QFile::link(CameraTest::FakeGphoto2::program(), bin.filePath(QStringLiteral("gphoto2")));
    qputenv("PATH", bin.path().toUtf8());
    // Choosing another source and coming back makes the page work out its note again, now with the
    // linked program on PATH.
    camera->chooseSource(Source::sony);
    camera->chooseSource(Source::sonyLegacy);
    settle();
    EXPECT_EQ(ui.sonyNote->text(),
              QStringLiteral("Nguồn dự phòng: gphoto2 dựng một tiến trình cho mỗi khung nên khung ngắm chậm và dễ đứt."));
    qputenv("PATH", QByteArray("/nonexistent"));
    // The source does not change this time; the page has to look for the program again on the
    // status signal alone.
    Q_EMIT camera->statusChanged();
    // A program installed at one of these fixed places may be found without PATH, so on such a
    // machine the missing-program text is not expected.
    const bool fixedPaths = QFileInfo(QStringLiteral("/usr/local/bin/gphoto2")).isExecutable() ||
                            QFileInfo(QStringLiteral("/opt/homebrew/bin/gphoto2")).isExecutable();
    if (!fixedPaths) {
        EXPECT_EQ(ui.sonyNote->text(),
                  QStringLiteral("Chưa cài gphoto2. Cài bằng lệnh: sudo apt install gphoto2, rồi mở lại ứng dụng."));
    }
    frame->saveBoth(QStringLiteral("camera-gphoto2-empty-panel"));
    qputenv("PATH", path);
    EXPECT_TRUE(ui.sony->emptyNote()->isVisibleTo(page));
    EXPECT_FALSE(ui.sony->reloadButton()->isEnabled());
}

// The whole road on the simulated camera: source, scan, connect, live view, a test shot,
// the panel's slider and menu each reaching the camera once.
TEST_F(CameraPage, EndToEndOnTheSimulatedSonyCamera)
{
    SonySdk::SimulatedProperty locked;
    locked.code = 0x0500;   // white balance held by the body
    openPage();
    const auto &ui = page->controls();
    SettingsTest::choose(ui.source, 1);
    EXPECT_EQ(camera->source(), Source::sony);
    EXPECT_EQ(ui.sonyNote->text(), CameraSettingsView::sdkNote());
    // Before the scan the list holds only its "not chosen" entry. After it the one simulated
    // camera follows, so entry 1 is that camera.
    EXPECT_EQ(ui.sonyCamera->count(), 1);
    EXPECT_EQ(ui.sonyCamera->itemText(0), QStringLiteral("Chưa chọn"));
    click(ui.scan);
    // While the scan holds the Sony session, everything that would start another is off.
    ASSERT_TRUE(camera->sonyBusy());
    EXPECT_FALSE(ui.sonyCamera->isEnabled());
    EXPECT_FALSE(ui.scan->isEnabled());
    EXPECT_FALSE(ui.sonyConnect->isEnabled());
    EXPECT_FALSE(ui.sony->reloadButton()->isEnabled());
    ASSERT_TRUE(driveUntil([&] { return !camera->sonyBusy() && !camera->sonyDevices().isEmpty(); }));
    EXPECT_TRUE(ui.scan->isEnabled());
    ASSERT_EQ(ui.sonyCamera->count(), 2);
    SettingsTest::choose(ui.sonyCamera, 1);
    EXPECT_EQ(camera->sonyPort(), camera->sonyDevices().first().port);
    click(ui.sonyConnect);
    // Both conditions are needed: the connection can be up while the session is still busy, and
    // the steps below need it free.
    ASSERT_TRUE(driveUntil([&] { return camera->connected() && !camera->sonyBusy(); })) << camera->status().toStdString();
    ASSERT_TRUE(driveUntil([&] { return camera->sonyHasPreview(); }));
    settle();
    EXPECT_EQ(ui.preview->content(), C::live);
    EXPECT_TRUE(ui.sony->sdkNote()->isVisibleTo(page));
    ASSERT_FALSE(ui.sony->rows().isEmpty());
    EXPECT_TRUE(ui.sony->reloadButton()->isEnabled());
    // A reload holds the session: the rows stay, their controls are off.
    click(ui.sony->reloadButton());
    // The reload may already be over at this point, so the busy state is checked only if it is
    // still seen; the wait after it serves both cases.
    if (camera->sonyBusy()) {
        EXPECT_FALSE(ui.sony->reloadButton()->isEnabled());
        for (CameraPropertyRow *row : ui.sony->rows())
            EXPECT_FALSE(row->picker()->isEnabled() || row->slider()->isEnabled()) << row->property().key.toStdString();
        EXPECT_FALSE(ui.shoot->isEnabled());
    }
    ASSERT_TRUE(driveUntil([&] { return !camera->sonyBusy(); }));
    camera->stopSonyPreview();
    frame->saveBoth(QStringLiteral("camera-sony-live"));

    // A test shot, graded.
    click(ui.shoot);
    ASSERT_TRUE(driveUntil([&] { return !page->testing(); }));
    ASSERT_TRUE(page->testPhoto().has_value()) << store->error().value_or(QString()).toStdString();
    ASSERT_TRUE(graded());
    EXPECT_EQ(page->gradedPhoto(), expected(true));
    ui.mirror->click();
    ASSERT_TRUE(graded());
    EXPECT_EQ(page->gradedPhoto(), expected(false));

    // Counts the property writes that reached the camera. The checks compare with a count taken
    // just before the drag, so earlier writes do not matter.
    const auto sets = [&] {
        int n = 0;
        for (const auto &call : simulated->calls())
            n += call.function == "SetDeviceProperty";
        return n;
    };
    // The aperture slider: a drag to the far end reaches the camera once, on release.
    CameraPropertyRow *aperture = nullptr;
    CameraPropertyRow *menu = nullptr;
    for (CameraPropertyRow *row : ui.sony->rows()) {
        if (row->property().key == QStringLiteral("fnumber"))
            aperture = row;
        // Takes the first row that is a menu, has choices and may be written, whichever property
        // that is.
        if (!row->showsSlider() && !row->property().choices.isEmpty() && !row->property().readOnly && !menu)
            menu = row;
    }
    ASSERT_NE(aperture, nullptr);
    ASSERT_NE(menu, nullptr);
    // Sized before any position is computed, since a later resize would move the slider under the
    // coordinates.
    frame->setWindowSize({1360, 900});
    const int before = sets();
    StudioSlider *slider = aperture->slider();
    const int count = int(aperture->property().choices.size());
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(sliderX(slider, int(aperture->currentIndex()), count), y));
    QTest::mouseMove(slider, QPoint(sliderX(slider, count - 1, count), y));
    EXPECT_EQ(sets(), before);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(sliderX(slider, count - 1, count), y));
    // Stops at the first moment the count is one higher. The check after settling then catches a
    // second write that arrives late.
    ASSERT_TRUE(driveUntil([&] { return !camera->sonyBusy() && sets() == before + 1; }));
    settle();
    EXPECT_EQ(sets(), before + 1);
    // The camera has answered, so the row now holds the new value; on values alone, without a
    // camera, it kept the old one.
    EXPECT_EQ(aperture->property().current, aperture->property().choices.last().title);

    // A menu pick.
    const CameraProperty shown = menu->property();
    // Picks a choice that differs from the current one, since choosing the current value sends
    // nothing: the second if the first is current, otherwise the first.
    const int other = shown.choices.first().index == shown.currentValue ? 1 : 0;
    // The entry is looked up, not taken as the choice's position, because an off-list current
    // value puts one more entry in front.
    SettingsTest::choose(menu->picker(), int(CameraPropertyRow::pickerChoices(shown).indexOf(shown.choices[other])));
    // One write from the slider and one from the menu make two.
    ASSERT_TRUE(driveUntil([&] { return !camera->sonyBusy() && sets() == before + 2; }));
    settle();
    EXPECT_EQ(sets(), before + 2);
    frame->saveBoth(QStringLiteral("camera-sony-panel"));
    (void)locked;
}

} // namespace
