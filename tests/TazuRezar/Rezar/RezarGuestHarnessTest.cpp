// A whole guest session outside the camera simulation on the booth's real services: a
// camera handing out fixture shots, a layered frame with a QR layer, the event's cloud
// album on the local gateway (the sharing subsystem links the album and uploads the
// print), automatic printing to a file queue of the private cupsd. One PNG per step under
// <build>/screenshots/Rezar/harness-b/; the printed code is read back with zbar.

#include "App/AppGuestServices.h"
#include "Printing/PrintingServices.h"
#include "Rezar/RezarView.h"
#include "Sharing/SharingCoordinator.h"

#include "TazuRezar/GuestFlow/RezarTestSupport.h"
#include "LocalGateway.h"
#include "TazuRezar/Imaging/ImagingTestSupport.h"
#include "TazuRezar/Printing/PrivateCups.h"
#include "support/ProcessSecrets.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QPainter>

namespace {

using Step = RezarViewModel::Step;

// A camera that hands out shots made from the portrait fixture.
class FixtureCamera final : public RezarCamera {
public:
    // Number of shots handed out so far. It varies each picture in capture(), and the test polls
    // it to learn when all four windows have been shot.
    int captures = 0;
    Source source() const override { return Source::webcam; }
    bool connected() const override { return true; }
    bool recording() const override { return false; }
    QCoro::Task<QImage> capture(std::optional<QString> saveOriginalTo) override
    {
        const QImage face(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png"));
        QImage shot(1500, 1000, QImage::Format_RGB32);
        // The red part cycles through 70, 110, 150 and 190, and the next line moves the face 60
        // pixels to the right per shot. The four shots of a session therefore differ: the fourth
        // has red 190 and its face spans x 580 to 1380, still inside the 1500 pixel width.
        shot.fill(QColor(70 + 40 * (captures % 4), 110, 150));
        // The painter is a temporary that ends with this statement, so drawing is finished before
        // the image is saved or returned.
        QPainter(&shot).drawImage(QRect(400 + 60 * captures, 100, 800, 800), face);
        ++captures;
        if (saveOriginalTo)
            shot.save(*saveOriginalTo, "JPEG", 90);
        co_return shot;
    }
    // Hands the path straight back without writing a file there, so it serves photo sessions only.
    QCoro::Task<QString> record(QString path, int) override { co_return path; }
    void stopRecording() override {}
    QCoro::Task<void> enableMicrophone() override { co_return; }
    QImage latestFrame() const override { return {}; }
};

// Four photo windows and the QR code in the lower corner of a postcard.
FrameTemplate qrPostcard()
{
    FrameTemplate frame = RezarTest::frameWithSlots(4, QStringLiteral("Bưu thiếp QR"));
    frame.paper = Paper::postcard;
    frame.slots.clear();
    // i % 2 picks the column and i / 2 the row. Slot 3 starts at 0.51, 0.41 and ends at 0.95,
    // 0.75, which leaves the strip below 0.75 free for the code.
    for (int i = 0; i < 4; ++i)
        frame.slots.append(PhotoSlot(0.05 + (i % 2) * 0.46, 0.05 + (i / 2) * 0.36, 0.44, 0.34));
    // The canvas is built from the slots, so they have to be final by now.
    FrameCanvas canvas = FrameCanvas::from(frame.slots, QStringLiteral("FFF8F0"), QStringLiteral("Cảm ơn bạn"),
                                           QStringLiteral("49352F"));
    // Starts at 0.78, below the last photo row, and reaches 0.96 across and 0.97 down, so no photo
    // covers the code and it can be read back from the print.
    canvas.layers.append(FrameLayer(FrameLayerKind::qr, 0.68, 0.78, 0.28, 0.19));
    frame.canvas = canvas;
    return frame;
}

// Replaces the bench's view model with a full RezarView wired to real sharing and printing
// objects, while camera, sound, cursor, chooser and time stay test doubles. SetUp() builds from
// the gateway up to the view and TearDown() takes it apart in the opposite direction, because the
// upper objects hold references to the lower ones.
class GuestHarness : public RezarTest::Bench {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_CUPS();
        qApp->setProperty("tazuReduceMotion", true);
        Secrets::setBackend(std::make_unique<ProcessSecrets>());
        ASSERT_TRUE(gateway.listen());
        // Remembered before it is overwritten, since the gateway address is shared beyond this
        // fixture and TearDown() puts it back.
        previousBase = cloudGatewayBaseURL();
        ASSERT_TRUE(setCloudGatewayBaseURL(gateway.baseURL()));
        gateway.addAccount(QStringLiteral("khach@tazu.vn"), QStringLiteral("pw"));
        gateway.setMaximumBodyBytes(64 * 1024 * 1024);
        Bench::SetUp();
        QDir().mkpath(store->root());
        // The login is a token file in the store's root. It is closed before the read below so
        // that buffered bytes have reached the disk.
        QFile session(store->root() + QStringLiteral("/nuvo-session"));
        ASSERT_TRUE(session.open(QIODevice::WriteOnly));
        session.write(gateway.issueToken(QStringLiteral("khach@tazu.vn")).toUtf8());
        session.close();
        ASSERT_FALSE(store->readNuvoToken().isEmpty());

        // Must exist before the event is edited, because the settings take the printer name from
        // it.
        queue = std::make_unique<PrivateCups::Queue>(QStringLiteral("Harness"),
                                                     PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
        editEvent([&](RezarEvent &e) {
            e.name = QStringLiteral("Tiệc cưới Minh Anh & Quốc Bảo");
            e.templates = {qrPostcard()};
            EventSettings &s = e.settings;
            // With review, ready screen and frame selector off, choosing photo mode leads directly
            // to the capture step, which the test asserts.
            s.review = false;
            s.readyScreen = false;
            s.showFrameSelector = false;
            s.createGIF = true;
            s.cloudEnabled = true;
            // Read after the base was switched, so the event's uploads go to the local gateway.
            s.cloudURL = cloudGatewayBaseURL();
            s.slug = QStringLiteral("tiec-harness");
            s.localSharingEnabled = false;
            s.autoPrint = true;
            s.copies = 1;
            s.maxCopies = 4;
            s.primaryPrinter = queue->name();
            s.useSystemPrintConfig = false;
            s.defaultPaper = Paper::postcard;
        });

        SharingCoordinator::Options options;
        options.addresses = [] { return QList<LocalNetworkAddress>{{QStringLiteral("wlan0"), QStringLiteral("192.168.1.20")}}; };
        // Port 0 lets the system pick a free port, so parallel runs don't collide.
        options.port = 0;
        options.loopbackOnly = true;
        options.client = &client;
        coordinator = std::make_unique<SharingCoordinator>(store.get(), options);
        guestSharing = std::make_unique<GuestSharing>(*coordinator);
        printingSystem = std::make_unique<PrintingSystem>();
        guestPrinting = std::make_unique<GuestPrinting>(*printingSystem);

        // The bench's own model goes first, so that only the view's model works on this store.
        model.reset();
        RezarViewModel::Services services;
        services.camera = &fixtureCamera;
        services.sound = &sound;
        services.cursor = &cursor;
        services.chooser = &chooser;
        services.sharing = guestSharing.get();
        services.printing = guestPrinting.get();
        // One object is both clock and sleeper, so the time the model reads agrees with the time
        // it waits.
        services.clock = &time;
        services.sleeper = &time;
        RezarView::Parts parts;
        parts.cameraConnected = [] { return true; };
        view = std::make_unique<RezarView>(std::make_unique<RezarViewModel>(*store, services), parts, &cursor);
        view->resize(1920, 1080);
        view->show();
        QCoreApplication::processEvents();
        // Borrowed from the view, which owns the model; it must not be used once the view is
        // reset.
        m = &view->model();
    }
    void TearDown() override
    {
        // Still null when SetUp() stopped early, as TearDown() runs even then.
        if (m)
            m->status().cancelOperation();
        // Gives the cancelled operation turns of the event loop to unwind while the view and its
        // services still exist.
        settle(30);
        // The model inside the view holds raw pointers to the services, so it goes before them;
        // each guest adapter then goes before the object it was built on.
        view.reset();
        settle(20);
        guestSharing.reset();
        coordinator.reset();
        guestPrinting.reset();
        printingSystem.reset();
        Bench::TearDown();
        queue.reset();
        Secrets::setBackend(nullptr);
        if (!previousBase.isEmpty())
            setCloudGatewayBaseURL(previousBase);
    }
    QString shot(const QString &name) { return Screenshot::save(view.get(), QStringLiteral("Rezar/harness-b/") + name); }

    // Members are destroyed in reverse order, so gateway and client outlive the coordinator and
    // the view even if TearDown() doesn't reach its resets.
    LocalGateway gateway;
    GatewayClient client;
    QString previousBase;
    FixtureCamera fixtureCamera;
    std::unique_ptr<PrivateCups::Queue> queue;
    std::unique_ptr<SharingCoordinator> coordinator;
    std::unique_ptr<GuestSharing> guestSharing;
    std::unique_ptr<PrintingSystem> printingSystem;
    std::unique_ptr<GuestPrinting> guestPrinting;
    std::unique_ptr<RezarView> view;
    RezarViewModel *m = nullptr;
};

TEST_F(GuestHarness, APhotoSessionIsUploadedPrintedAndCarriesItsAlbumLink)
{
    EXPECT_FALSE(shot(QStringLiteral("01-welcome")).isEmpty());
    m->session().setMode(CaptureMode::photo);
    m->choose(CaptureMode::photo);
    ASSERT_EQ(m->step(), Step::capture) << m->status().message().toStdString();
    ASSERT_TRUE(runUntil([&] { return m->captureRun().countdown() > 0; }, 10));
    EXPECT_FALSE(shot(QStringLiteral("02-capture-countdown")).isEmpty());
    // A status message also ends the wait, so a failed session is reported at once instead of
    // running into the timeout. The step assertion below tells the two outcomes apart.
    ASSERT_TRUE(runUntil([&] { return fixtureCamera.captures >= 4 || !m->status().message().isEmpty(); }, 50));
    ASSERT_TRUE(runUntil([&] { return m->step() == Step::done || !m->status().message().isEmpty(); }, 20, 60000))
        << m->status().message().toStdString();
    ASSERT_EQ(m->step(), Step::done) << m->status().message().toStdString();
    EXPECT_FALSE(shot(QStringLiteral("03-done")).isEmpty());
    // The printer takes the job while the done screen shows; then the task lets go.
    ASSERT_TRUE(runUntil([&] { return !m->status().working(); }, 20, 60000));
    EXPECT_TRUE(m->status().message().isEmpty()) << m->status().message().toStdString();
    EXPECT_FALSE(store->error()) << store->error().value_or(QString()).toStdString();

    // Stays null if the session was never stored, and the assertion then stops the test before the
    // pointer is used.
    const SessionRecord *record = nullptr;
    for (const SessionRecord &r : store->library().sessions)
        if (r.id == m->session().sessionID())
            record = &r;
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->demo);
    // The album upload made the link; no second share followed.
    ASSERT_TRUE(record->shareURL);
    // The slug from the event settings is part of the path, which ties the link to this event's
    // album.
    EXPECT_TRUE(record->shareURL->startsWith(gateway.baseURL() + QStringLiteral("/shared/f/tiec-harness/")))
        << record->shareURL->toStdString();
    EXPECT_EQ(gateway.albumUploads().size(), 1);
    // An absent flag counts as nothing left to upload.
    EXPECT_FALSE(record->cloudPending.value_or(false));
    // The print carries the album link.
    ASSERT_TRUE(record->printPath);
    const QImage print = QImageReader(*record->printPath).read();
    Screenshot::saveImage(print, QStringLiteral("Rezar/harness-b/04-print-qr"));
    const std::vector<std::string> codes = imagingtest::decodeQR(print);
    // Exactly one code may be found; this also guards the index on the next line.
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(QString::fromStdString(codes[0]), *record->shareURL);
    EXPECT_TRUE(QFileInfo::exists(QDir(record->directory).filePath(QStringLiteral("animation.gif"))));
    // The job reached the file device and was booked.
    const int job = PrivateCups::lastJobID(queue->name());
    // The wait below needs a real job number, so a queue without a job fails here.
    ASSERT_GT(job, 0);
    ASSERT_TRUE(PrivateCups::waitForJobEnd(job));
    EXPECT_GT(QFileInfo(queue->output()).size(), 0);
    // One automatic print with copies set to 1 is booked once.
    EXPECT_EQ(record->printJobs, 1);
    EXPECT_EQ(m->directPrint().copies(), 1);
}

} // namespace
