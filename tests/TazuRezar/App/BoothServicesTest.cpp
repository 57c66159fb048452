// The composition root: what it hands out is wired to one store, and the store's panels and
// desktop services are filled: the file panels (QFileDialog, played by the test) and the
// browser and file browser (QDesktopServices, whose URL handlers the test takes over).

#include "App/BoothServices.h"
#include "GuestFlow/RezarViewServices.h"
#include "App/CursorController.h"
#include "Camera/CameraService.h"
#include "Camera/SimulatedWebcamBackend.h"
#include "Sharing/NuvoAccount.h"

#include "ModalScript.h"
#include "WorkspaceTestSupport.h"
#include "support/AwaitTask.h"
#include "support/TestMedia.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

// Records the addresses QDesktopServices would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in arrival order with repeats, so the size counts each opening, not just the distinct
    // addresses.
    QList<QUrl> opened;
public Q_SLOTS:
    // Found by its name: the tests register it with the string "open", so it has to stay a slot of
    // that name taking one QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

namespace {

class Booth : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on a booth without a
    // valid directory.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        booth = WorkspaceTest::makeBooth(root.path());
    }
    StoreServices &services() { return booth->store().services(); }
    // Writes a single byte, enough for the path to exist; the suffix alone makes it a picture or a
    // frame. A failed write is reported, but the path is still returned.
    QString file(const QString &name)
    {
        const QString path = root.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
        return path;
    }

    // Declared before the booth because members are destroyed in reverse order: the booth goes
    // first, while its directory still exists.
    QTemporaryDir root;
    std::unique_ptr<BoothServices> booth;
};

TEST_F(Booth, OneOfEachServiceOnOneStore)
{
    EXPECT_EQ(booth->sharing().store(), &booth->store());
    EXPECT_EQ(booth->account().client(), booth->sharing().client());
    // The shell's camera follows the camera controller.
    int changes = 0;
    // Emitting the signal by hand needs no camera. The slot runs inside the emit, so the count can
    // be read straight after, and exactly 1 also rules out a doubled connection.
    QObject::connect(&booth->camera(), &AppCamera::changed, [&] { ++changes; });
    Q_EMIT booth->cameraService().statusChanged();
    EXPECT_EQ(changes, 1);
    // The guest screen's cursor is the process-wide latch.
    booth->cursor().hide();
    // Read through the class, not through the booth's object, which shows that the state is
    // shared. The unhide below also leaves the cursor visible for later tests in this process.
    EXPECT_TRUE(CursorController::isHidden());
    booth->cursor().unhide();
    EXPECT_FALSE(CursorController::isHidden());
    // The store's printing and sharing members are filled.
    EXPECT_TRUE(services().printPhoto);
    EXPECT_TRUE(services().startSharingServices);
}

TEST_F(Booth, OnlyWebAddressesReachTheBrowser)
{
    UrlRecorder web, files;
    // Both schemes report to one recorder, so its size is the total of all web openings.
    for (const char *scheme : {"http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &web, "open");
    // Catches file addresses too, so a refused one that slipped through would be seen here and no
    // real file browser would start.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &files, "open");
    // The refused rows differ in their reason: a scheme other than http or https, a web scheme
    // without a host, and a bare path with no scheme. The upper-case row passes because QUrl
    // lower-cases the scheme.
    const struct {
        const char *url;
        bool opens;
    } cases[] = {
        {"https://album.example.org/tiec-cuoi", true},
        {"http://127.0.0.1:8788/s/abc", true},
        {"HTTPS://album.example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"https://", false},
        {"/etc/passwd", false},
    };
    // A running total: it reaches 3 after the first three rows and stays there for the five
    // refused ones. Comparing after each row makes the failure name the address at fault.
    int expected = 0;
    for (const auto &c : cases) {
        services().openURL(QUrl(QString::fromLatin1(c.url)));
        expected += c.opens ? 1 : 0;
        EXPECT_EQ(web.opened.size(), expected) << c.url;
    }
    EXPECT_TRUE(files.opened.isEmpty());

    // Folders open in the file browser; a missing one opens nothing.
    services().openFolder(root.path());
    // A path that does not exist and an empty one must both be ignored, so three calls leave one
    // recorded address.
    services().openFolder(root.filePath(QStringLiteral("missing")));
    services().openFolder(QString());
    // Fatal, because first() on an empty list is undefined.
    ASSERT_EQ(files.opened.size(), 1);
    EXPECT_EQ(files.opened.first(), QUrl::fromLocalFile(root.path()));
    // URL handlers belong to the whole process, while the recorders end with this test.
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST_F(Booth, FilePanelsAnswerTheChoiceOrNone)
{
    const QString picture = file(QStringLiteral("anh.heic"));
    const QString folder = root.filePath(QStringLiteral("xuat"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString frame = file(QStringLiteral("khung.tazuframe"));

    // Images: PNG, JPEG, HEIC and TIFF.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QStringList filters;
    // The answer has to be queued before the service is called, since the call returns only once
    // the panel is done. The lambda plays the user: it notes how the panel was set up, then gives
    // the chosen path.
    ModalScript::nextFilePanel([&](QFileDialog &panel) -> std::optional<QString> {
        mode = panel.fileMode();
        filters = panel.nameFilters();
        return picture;
    });
    EXPECT_EQ(services().chooseImageFile(), picture);
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(filters, QStringList{BoothServices::imageFilter()});
    // No path stands for a cancelled panel, which must come back as no value and not as an empty
    // string.
    ModalScript::nextFilePanel([](QFileDialog &) { return std::nullopt; });
    EXPECT_EQ(services().chooseImageFile(), std::nullopt);

    // Folders only.
    bool dirsOnly = false;
    ModalScript::nextFilePanel([&](QFileDialog &panel) -> std::optional<QString> {
        mode = panel.fileMode();
        dirsOnly = panel.testOption(QFileDialog::ShowDirsOnly);
        return folder;
    });
    EXPECT_EQ(services().chooseFolder(), folder);
    // The variable still held ExistingFile from the image panel, so a panel that never ran its
    // script would fail here.
    EXPECT_EQ(mode, QFileDialog::Directory);
    EXPECT_TRUE(dirsOnly);
    ModalScript::nextFilePanel([](QFileDialog &) { return std::nullopt; });
    EXPECT_EQ(services().chooseFolder(), std::nullopt);

    // A file to write, proposed by name, with its filter.
    QStringList proposed;
    // Starts at the opposite of the expected value, so the check below proves that the panel was
    // read.
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    ModalScript::nextFilePanel([&](QFileDialog &panel) -> std::optional<QString> {
        accept = panel.acceptMode();
        // Read before the answer is given, so this is the name the panel itself proposes. The
        // dialog reports it as a full path, hence the check on the ending only, with the slash to
        // pin the whole file name.
        proposed = panel.selectedFiles();
        filters = panel.nameFilters();
        return QDir(folder).filePath(QStringLiteral("loi-chuc-tong-hop.mp4"));
    });
    EXPECT_EQ(services().chooseSaveFile(QStringLiteral("loi-chuc-tong-hop.mp4"), QStringLiteral("Video MPEG-4 (*.mp4)")),
              QDir(folder).filePath(QStringLiteral("loi-chuc-tong-hop.mp4")));
    EXPECT_EQ(accept, QFileDialog::AcceptSave);
    ASSERT_EQ(proposed.size(), 1);
    EXPECT_TRUE(proposed.first().endsWith(QStringLiteral("/loi-chuc-tong-hop.mp4"))) << proposed.first().toStdString();
    EXPECT_EQ(filters, QStringList{QStringLiteral("Video MPEG-4 (*.mp4)")});
    ModalScript::nextFilePanel([](QFileDialog &) { return std::nullopt; });
    EXPECT_EQ(services().chooseSaveFile(QStringLiteral("a.mp4"), QStringLiteral("Video MPEG-4 (*.mp4)")), std::nullopt);

    // An existing file.
    ModalScript::nextFilePanel([&](QFileDialog &panel) -> std::optional<QString> {
        mode = panel.fileMode();
        accept = panel.acceptMode();
        filters = panel.nameFilters();
        return frame;
    });
    EXPECT_EQ(services().chooseOpenFile(QStringLiteral("Khung ảnh (*.tazuframe)")), frame);
    // The earlier steps left Directory, AcceptSave and the video filter in these variables, so all
    // three checks depend on this panel's own values.
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(accept, QFileDialog::AcceptOpen);
    EXPECT_EQ(filters, QStringList{QStringLiteral("Khung ảnh (*.tazuframe)")});
}

// Every panel the booth opens, the guest's technician import among them, is the UI kit's
// panel with its Vietnamese labels and a Vietnamese filter name.
TEST_F(Booth, EveryFilePanelSpeaksVietnamese)
{
    // The openers return different types and two take arguments; wrapping each in a function
    // without a result lets one loop run them all.
    struct Case {
        const char *name;
        std::function<void()> open;
        QString accept;
        QString filter;
    };
    const QString allFiles = QStringLiteral("Tất cả tệp (*)");
    // The save and open rows pass an empty filter and expect the all-files entry in its place. The
    // last row goes through the guest chooser instead of the store's services.
    const Case cases[] = {
        {"folder", [&] { services().chooseFolder(); }, QStringLiteral("Chọn"), QStringLiteral("Thư mục (*)")},
        {"image", [&] { services().chooseImageFile(); }, QStringLiteral("Mở"), BoothServices::imageFilter()},
        {"save", [&] { services().chooseSaveFile(QStringLiteral("khung.tazuframe"), QString()); }, QStringLiteral("Lưu"),
         allFiles},
        {"open", [&] { services().chooseOpenFile(QString()); }, QStringLiteral("Mở"), allFiles},
        {"guest import", [&] { booth->guestChooser().chooseImages(); }, QStringLiteral("Mở"),
         QStringLiteral("Ảnh (*.jpg *.jpeg *.png *.heic *.heif *.tif *.tiff)")},
    };
    for (const Case &c : cases) {
        // Fresh for each row, so a panel that fails to open leaves empty labels instead of the
        // previous row's.
        QMap<QFileDialog::DialogLabel, QString> labels;
        QStringList filters;
        ModalScript::nextFilePanel([&](QFileDialog &panel) -> std::optional<QString> {
            for (const auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType,
                                     QFileDialog::Accept, QFileDialog::Reject})
                labels[label] = panel.labelText(label);
            filters = panel.nameFilters();
            // Each panel is cancelled after its labels are read; the results of the calls are not
            // looked at.
            return std::nullopt;
        });
        c.open();
        EXPECT_EQ(labels.value(QFileDialog::LookIn), QStringLiteral("Tìm trong:")) << c.name;
        EXPECT_TRUE(labels.value(QFileDialog::FileName) == QStringLiteral("Tên tệp:")
                    || labels.value(QFileDialog::FileName) == QStringLiteral("Thư mục:")) << c.name;
        EXPECT_EQ(labels.value(QFileDialog::Accept), c.accept) << c.name;
        EXPECT_EQ(labels.value(QFileDialog::Reject), QStringLiteral("Hủy")) << c.name;
        EXPECT_EQ(filters, QStringList{c.filter}) << c.name;
    }
}

} // namespace

// The booth's viewfinders show the live look with the guests' faces retouched: the camera the
// booth makes renders through the beauty processor (the camera's own processor shows frames
// as taken and counts no face).
TEST(BoothCamera, TheLiveViewRetouchesTheGuestsFaces)
{
    QTemporaryDir root;
    // Set before the booth is made and dropped right after, so the choice applies to this booth
    // alone and does not leak into other tests.
    qputenv("TAZU_CAMERA_BACKEND", "simulated");
    const std::unique_ptr<BoothServices> booth = WorkspaceTest::makeBooth(root.path());
    qunsetenv("TAZU_CAMERA_BACKEND");
    CameraService &camera = booth->cameraService();
    camera.chooseSource(CameraService::Source::webcam);
    bool connected = false;
    // The camera and the flag are parameters, not captures: the lambda object dies at the end of
    // this statement, while the coroutine may still be suspended, and captures would die with it.
    // The references point to locals of the test, which live on.
    [](CameraService &c, bool &done) -> QCoro::Task<void> {
        co_await c.connect();
        done = true;
    }(camera, connected);
    // The flag says that connect() has finished, the camera's own state that it succeeded; both
    // are needed.
    ASSERT_TRUE(waitUntil([&] { return connected && camera.connected(); }, 60000)) << camera.status().toStdString();

    // The face fixture instead of the simulated scene, at 30 frames a second.
    auto *webcam = dynamic_cast<SimulatedWebcamBackend *>(&camera.webcam());
    ASSERT_TRUE(webcam);
    webcam->generateFrames(QSize(1280, 720), 0);
    // Fits inside 1280 × 720 without stretching the face, so one side may be shorter: a square
    // picture would become 720 × 720.
    const QImage face = TestMedia::faceFixture().scaled(1280, 720, Qt::KeepAspectRatio);
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] { webcam->pushFrame(face); });
    // 33 ms between frames gives about 30 a second. The timer fires only while the event loop
    // runs, that is, during the wait below.
    feeder.start(33);

    ColorPreset look;
    BeautySettings beauty;
    beauty.enabled = true;
    beauty.smoothing = 0.5;
    // Assigned after the settings are filled in, because the look takes a copy.
    look.beauty = beauty;
    // One token ties the look and the preview handler together; the same one is used to give both
    // up at the end.
    const QUuid owner = QUuid::createUuid();
    camera.setLivePreset(look, owner, true);
    // Serves the failure message only: no face after 0 frames points to the feed, no face after
    // many points to the retouching.
    int shown = 0;
    camera.setPreviewHandler([&](const QImage &) { ++shown; }, owner);
    EXPECT_TRUE(waitUntil([&] { return camera.liveBeautyFaceCount() == 1; }, 60000))
        << camera.liveBeautyFaceCount() << " after " << shown << " frames";
    // The handler refers to the local counter, so it is replaced by an empty one before the test
    // ends.
    camera.setPreviewHandler({}, owner);
    camera.releaseLivePreset(owner);
    feeder.stop();
}

#include "BoothServicesTest.moc"
