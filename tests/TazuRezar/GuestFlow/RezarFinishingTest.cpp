// The finishing pipeline on a temporary root with the fake sharing and printing services:
// the session's files and record, the GIF, the print's QR code and its link, the done step,
// the automatic print with its booking, the cloud share and every failure row.

#include "RezarTestSupport.h"

#include "GuestFlow/RezarEditing.h"
#include "GuestFlow/RezarFinishing.h"
#include "RezarCore/EventPhotoArchive.h"
#include "RezarCore/ModelsText.h"
#include "Store/LibraryFile.h"
#include "TazuRezar/Imaging/ImagingTestSupport.h"

#include <QDirIterator>
#include <QImageReader>
#include <QScopeGuard>
#include <QTemporaryDir>

// The case tables leave members at their defaults; GCC 12 warns about that for designated
// initializers even though every member has one.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using Step = RezarViewModel::Step;

namespace {

const QString notSaved = QStringLiteral("Chưa lưu xong lượt chụp: ");
const QString uploadFailedText =
    QStringLiteral("Chưa tải được ảnh lên nên bản in này không có mã QR. Ảnh vẫn được lưu và sẽ tự tải lại sau.");

// A layered frame of two photo windows with a QR layer in its corner.
FrameTemplate qrFrame(Paper paper = Paper::postcard)
{
    FrameTemplate frame = RezarTest::frameWithSlots(2, QStringLiteral("Khung QR"));
    frame.paper = paper;
    FrameCanvas canvas = FrameCanvas::from(frame.slots, QStringLiteral("FFFFFF"), QString(), QStringLiteral("000000"));
    for (FrameLayer &layer : canvas.layers)
        if (layer.kind == FrameLayerKind::photo)
            layer.height *= 0.8;
    canvas.layers.append(FrameLayer(FrameLayerKind::qr, 0.62, 0.76, 0.34, 0.22));
    frame.canvas = canvas;
    return frame;
}

QString decoded(const QString &path)
{
    const std::vector<std::string> found = imagingtest::decodeQR(QImageReader(path).read());
    return found.size() == 1 ? QString::fromStdString(found[0]) : QString();
}

class FinishingPipeline : public RezarTest::Bench {
protected:
    void SetUp() override
    {
        Bench::SetUp();
        sharing->milliseconds = 200;
        edit([](EventSettings &s) {
            s.createGIF = false;
            s.cloudEnabled = false;
            s.localSharingEnabled = false;
            s.autoPrint = false;
        });
    }

    // A session ready to finish: its shots, their camera files and one placement per window.
    void prepare(CaptureMode mode, const FrameTemplate &frame, int shots = 2)
    {
        model->reset();
        model->session().setMode(mode);
        model->session().setFrame(frame);
        QList<QImage> photos;
        QStringList originals;
        const QString folder = sessionFolder();
        for (int i = 0; i < shots; ++i) {
            photos.append(camera->shot(i));
            originals.append(fileIn(folder, QStringLiteral("original-%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0'))));
            photos.last().save(originals.last(), "JPEG");
        }
        model->session().setPhotos(photos);
        model->session().setOriginals(originals);
        RezarEditing::setPlacements(*model);
        model->setStep(Step::edit);
    }

    // The edit step's finish button; waits until the pipeline let go of `working`.
    bool finish()
    {
        model->status().startOperation(QStringLiteral("finish"));
        RezarFinishing::finish(*model);
        return runUntil([&] { return !model->status().working(); });
    }

    const SessionRecord *stored() const
    {
        for (const SessionRecord &r : store->library().sessions)
            if (r.id == model->session().sessionID())
                return &r;
        return nullptr;
    }
    QString file(const QString &name) const { return fileIn(sessionFolder(), name); }
    // A folder in the way of a file the pipeline writes.
    void block(const QString &name) const { QDir().mkpath(file(name) + QStringLiteral("/inside")); }
    void unblock(const QString &name) const { QDir(file(name)).removeRecursively(); }
};

TEST_F(FinishingPipeline, GuardsEndSilently)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"working", [&] { model->status().setWorking(true); }},
        {"no shots", [&] { model->session().setPhotos({}); }},
        {"finished before", [&] { model->session().setResult(SessionRecord()); }},
    };
    for (const Case &c : cases) {
        prepare(CaptureMode::photo, RezarTest::frameWithSlots(2));
        model->status().setWorking(false);
        c.arrange();
        const bool wasWorking = model->status().working();
        RezarFinishing::finish(*model);
        settle(50);
        EXPECT_EQ(model->status().working(), wasWorking) << c.name;
        EXPECT_EQ(model->step(), Step::edit) << c.name;
        EXPECT_TRUE(model->status().message().isEmpty()) << c.name;
        EXPECT_FALSE(exists(file(QStringLiteral("print.jpg")))) << c.name;
        EXPECT_EQ(stored(), nullptr) << c.name;
        model->status().setWorking(false);
    }
}

TEST_F(FinishingPipeline, AnEmptyShotListMakesNoSessionFolder)
{
    model->session().setPhotos({});
    RezarFinishing::finish(*model);
    settle(20);
    EXPECT_FALSE(QFileInfo::exists(QDir(EventPhotoArchive::localFolders(store->root(), store->currentEvent().id).root)
                                       .filePath(uuidText(model->session().sessionID()))));
}

TEST_F(FinishingPipeline, FilesRecordAndDoneStepByMode)
{
    struct Case {
        CaptureMode mode;
        bool createGIF;
        const char *gifName;   // nullptr: no GIF
        int frameMs;           // the GIF's delay per frame
    };
    const Case cases[] = {
        {CaptureMode::photo, false, nullptr, 0},
        {CaptureMode::photo, true, "animation.gif", 500},
        {CaptureMode::gif, false, "animation.gif", 500},
        {CaptureMode::boomerang, false, "boomerang.gif", 100},
    };
    for (const Case &c : cases) {
        edit([&](EventSettings &s) {
            s.createGIF = c.createGIF;
            s.gifDelay = 0.5;
            s.copies = 7;
            s.maxCopies = 3;
        });
        const int shots = c.mode == CaptureMode::boomerang ? 5 : 4;
        prepare(c.mode, RezarTest::frameWithSlots(4), shots);
        const QString name = QString::fromUtf8(c.mode.rawValue().toUtf8()) + (c.createGIF ? QStringLiteral("+gif") : QString());
        const QDateTime before = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(finish()) << name.toStdString();
        ASSERT_TRUE(model->status().message().isEmpty()) << model->status().message().toStdString();
        EXPECT_EQ(model->step(), Step::done);
        EXPECT_TRUE(model->status().progressNote().isEmpty());
        EXPECT_EQ(model->directPrint().copies(), 3);
        const SessionRecord *record = stored();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(toJsonValue(*model->session().result()), toJsonValue(*record));
        EXPECT_EQ(record->eventID, store->currentEvent().id);
        EXPECT_EQ(record->mode, c.mode);
        EXPECT_EQ(record->directory, sessionFolder());
        EXPECT_EQ(record->originals, model->session().originals());
        EXPECT_EQ(record->unframedPhotos->size(), shots);
        EXPECT_TRUE(exists(file(QStringLiteral("photo-0%1.jpg").arg(shots))));
        EXPECT_TRUE(exists(file(QStringLiteral("print.jpg"))));
        EXPECT_TRUE(exists(file(QStringLiteral("session.json"))));
        EXPECT_GE(record->createdAt.toDateTime(), before.addSecs(-1));
        EXPECT_FALSE(record->demo);
        EXPECT_EQ(record->printJobs, 0);
        EXPECT_FALSE(record->printPath);
        EXPECT_FALSE(exists(file(QStringLiteral("print-qr.jpg"))));
        if (c.gifName) {
            const QString gif = file(QString::fromUtf8(c.gifName));
            EXPECT_EQ(record->gif, gif);
            EXPECT_EQ(record->output, c.mode == CaptureMode::photo ? file(QStringLiteral("print.jpg")) : gif);
            QImageReader reader(gif);
            EXPECT_EQ(reader.size(), QSize(800, 600));
            ASSERT_TRUE(reader.canRead());
            reader.read();
            EXPECT_EQ(reader.nextImageDelay(), c.frameMs);
        } else {
            EXPECT_FALSE(record->gif);
            EXPECT_EQ(record->output, file(QStringLiteral("print.jpg")));
            EXPECT_FALSE(exists(file(QStringLiteral("animation.gif"))));
        }
        // The still of the done screen: the print, or the first processed shot.
        if (c.mode == CaptureMode::photo)
            EXPECT_EQ(model->session().outputImage().size(), model->session().printImage().size());
        else
            EXPECT_EQ(model->session().outputImage().size(), camera->shot(0).size());
        EXPECT_EQ(model->session().printImage().size(), QSize(model->session().frame().effectiveWidth(), model->session().frame().effectiveHeight()));
        EXPECT_EQ(model->session().printPaper(), model->session().frame().paper);
        // Filed into the event photo folders by the library.
        const EventPhotoFolders folders = EventPhotoArchive::localFolders(store->root(), store->currentEvent().id);
        EXPECT_FALSE(QDir(folders.framed()).isEmpty());
        EXPECT_FALSE(QDir(folders.unframed()).isEmpty());
        // A second press after success does nothing.
        const QJsonValue first = toJsonValue(*record);
        RezarFinishing::finish(*model);
        settle(20);
        EXPECT_EQ(toJsonValue(*stored()), first);
    }
}

// The pictures are filed while the GIF and the print are made; a failure there keeps the
// session (done step, record stored) and is told. The library's pair comes first: when it
// cannot be filed, nothing goes to the export pair either.
TEST_F(FinishingPipeline, AFilingFailureKeepsTheSessionAndStopsAtTheFirstPair)
{
    struct Case {
        const char *name;
        bool localBroken;
        bool exportBroken;
        const char *errorHas;
    };
    const Case cases[] = {
        {"library pair unwritable", true, false, "Anh_Co_Khung"},
        {"export pair unwritable", false, true, "chưa lưu được vào vị trí đã chọn"},
    };
    for (const Case &c : cases) {
        QTemporaryDir exportDir;
        edit([&](EventSettings &s) {
            s.createGIF = true;
            s.instantExportPath = exportDir.path();
        });
        store->setError(std::nullopt);
        prepare(CaptureMode::photo, RezarTest::frameWithSlots(2));
        const EventPhotoFolders local = EventPhotoArchive::localFolders(store->root(), store->currentEvent().id);
        const EventPhotoFolders exported = EventPhotoArchive::exportFolders(exportDir.path(), store->currentEvent());
        // A folder where the session's framed copy should go.
        const QString print = QStringLiteral("Luot_") + uuidText(model->session().sessionID()) + QStringLiteral(".jpg");
        const QString blocked = (c.localBroken ? local.framed() : exported.framed()) + QLatin1Char('/') + print;
        ASSERT_TRUE(QDir().mkpath(blocked)) << c.name;
        ASSERT_TRUE(finish()) << c.name;
        EXPECT_EQ(model->step(), Step::done) << c.name;
        ASSERT_NE(stored(), nullptr) << c.name;
        ASSERT_TRUE(store->error()) << c.name;
        EXPECT_TRUE(store->error()->contains(QString::fromUtf8(c.errorHas))) << c.name << " " << store->error()->toStdString();
        if (c.localBroken) {
            // Stopped at the first failure: neither the unframed copies nor the export pair.
            EXPECT_TRUE(QDir(local.unframed()).isEmpty()) << c.name;
            EXPECT_FALSE(QFileInfo::exists(exported.framed())) << c.name;
        } else {
            EXPECT_FALSE(QDir(local.framed()).isEmpty()) << c.name;
            EXPECT_FALSE(QDir(local.unframed()).isEmpty()) << c.name;
        }
        EXPECT_TRUE(exists(file(QStringLiteral("session.json")))) << c.name;
        QDir(blocked).removeRecursively();
    }
}

// The record is stored while the pictures are filed. When the library cannot be saved
// either, that is what the operator is told (the filing's failure matters less: the files
// are all in the session's folder); the session is still delivered from memory.
TEST_F(FinishingPipeline, ALibraryThatCannotBeSavedIsToldBeforeAFilingFailure)
{
    ASSERT_TRUE(store->save());
    const qint64 previous = LibraryFile::setMaximumBytes(LibraryFile::write(store->library()).size() + 16);
    const auto restore = qScopeGuard([previous] { LibraryFile::setMaximumBytes(previous); });
    for (const bool filingBroken : {false, true}) {
        store->setError(std::nullopt);
        prepare(CaptureMode::photo, RezarTest::frameWithSlots(2));
        const EventPhotoFolders local = EventPhotoArchive::localFolders(store->root(), store->currentEvent().id);
        const QString blocked =
            local.framed() + QStringLiteral("/Luot_") + uuidText(model->session().sessionID()) + QStringLiteral(".jpg");
        if (filingBroken) {
            ASSERT_TRUE(QDir().mkpath(blocked));
        }
        ASSERT_TRUE(finish()) << filingBroken;
        EXPECT_EQ(model->step(), Step::done) << filingBroken;
        EXPECT_NE(stored(), nullptr) << filingBroken;
        ASSERT_TRUE(store->error()) << filingBroken;
        EXPECT_TRUE(store->error()->contains(QStringLiteral("thư viện đã quá lớn")))
            << filingBroken << " " << store->error()->toStdString();
        EXPECT_TRUE(exists(file(QStringLiteral("session.json")))) << filingBroken;
        if (!filingBroken) {
            EXPECT_FALSE(QDir(local.unframed()).isEmpty());
        }
        QDir(blocked).removeRecursively();
    }
}

TEST_F(FinishingPipeline, GuestNameKeepsAHundredCharactersAsSeen)
{
    prepare(CaptureMode::photo, RezarTest::frameWithSlots(2));
    QString name;
    for (int i = 0; i < 150; ++i)
        name += QStringLiteral("e\u0301");   // one character of two code points
    model->session().setGuest(name);
    ASSERT_TRUE(finish());
    ASSERT_NE(stored(), nullptr);
    EXPECT_EQ(graphemeCount(stored()->guestName), 100);
    EXPECT_EQ(stored()->guestName, firstGraphemes(name, 100));
}

TEST_F(FinishingPipeline, StripPairingChoicesOnlyForTheStrip)
{
    edit([](EventSettings &s) {
        s.pairStrips = false;
        s.pairSheet = Paper::photo15x20;
        s.stripPairSizing = StripPairSizing::actualSize;
    });
    for (const Paper paper : {Paper(Paper::strip), Paper(Paper::stripWide), Paper(Paper::postcard)}) {
        FrameTemplate frame = RezarTest::frameWithSlots(2);
        frame.paper = paper;
        prepare(CaptureMode::photo, frame);
        ASSERT_TRUE(finish());
        ASSERT_NE(stored(), nullptr);
        const bool strip = paper == Paper::strip;
        EXPECT_EQ(stored()->paper, paper);
        EXPECT_EQ(stored()->pairStrips, strip ? std::optional(false) : std::nullopt);
        EXPECT_EQ(stored()->pairSheet, strip ? std::optional(Paper(Paper::photo15x20)) : std::nullopt);
        EXPECT_EQ(stored()->stripPairSizing,
                  strip ? std::optional(StripPairSizing(StripPairSizing::actualSize)) : std::nullopt);
    }
}

TEST_F(FinishingPipeline, GifFramesAreEightHundredWideAndSkipEmptyPhotos)
{
    struct Case {
        QSize photo;
        std::optional<QSize> frame;
    };
    const Case cases[] = {
        {QSize(6000, 4000), QSize(800, 533)},
        {QSize(4000, 6000), QSize(800, 1200)},
        {QSize(400, 300), QSize(800, 600)},
        {QSize(8000, 4), QSize(800, 1)},
        {QSize(0, 0), std::nullopt},
    };
    for (const Case &c : cases) {
        QImage photo;
        if (!c.photo.isEmpty()) {
            photo = QImage(c.photo, QImage::Format_RGB32);
            photo.fill(QColor(10, 120, 200));
        }
        const QList<QImage> frames = RezarFinishing::gifFrames({photo});
        ASSERT_EQ(frames.size(), c.frame ? 1 : 0) << c.photo.width();
        if (c.frame) {
            EXPECT_EQ(frames[0].size(), *c.frame);
            EXPECT_TRUE(frames[0].hasAlphaChannel());
            EXPECT_EQ(QColor(frames[0].pixel(frames[0].width() / 2, 0)), QColor(10, 120, 200));
        }
    }
    // A null photo among others is left out; the order of the rest stays.
    QImage red(100, 100, QImage::Format_RGB32), blue(100, 50, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    const QList<QImage> frames = RezarFinishing::gifFrames({red, QImage(), blue});
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[1].size(), QSize(800, 400));
}

// The print's QR code: which link it carries, the record's share fields, the alert and the
// cloud share after the done screen.
TEST_F(FinishingPipeline, QRLinkRows)
{
    struct Case {
        const char *name;
        CaptureMode mode = CaptureMode::photo;
        bool qrLayer = true;
        bool demo = false;
        bool cloud = false;
        std::optional<QString> uploadFailure;
        QString uploadLink = QStringLiteral("https://album.example.test/s/abc");
        bool local = false;
        bool localRunning = true;
        // Expected.
        enum Link { none, cloudLink, localLink } link = none;
        bool alert = false;
        bool token = false;
        int uploads = 0;
        int shares = 0;
    };
    std::vector<Case> cases;
    auto add = [&](Case c) { cases.push_back(c); };
    add({.name = "cloud link", .cloud = true, .link = Case::cloudLink, .uploads = 1});
    add({.name = "cloud and local: the cloud wins", .cloud = true, .local = true, .link = Case::cloudLink, .uploads = 1});
    add({.name = "upload fails, local off", .cloud = true, .uploadFailure = QStringLiteral("Mất mạng"),
         .alert = true, .uploads = 1, .shares = 1});
    add({.name = "upload fails, local on", .cloud = true, .uploadFailure = QStringLiteral("Mất mạng"), .local = true,
         .link = Case::localLink, .alert = true, .token = true, .uploads = 1, .shares = 1});
    add({.name = "local link", .local = true, .link = Case::localLink, .token = true});
    add({.name = "local without server", .local = true, .localRunning = false, .token = true});
    add({.name = "no sharing"});
    add({.name = "frame without QR layer", .qrLayer = false, .cloud = true, .local = true, .shares = 1});
    add({.name = "demo", .demo = true, .cloud = true, .local = true, .shares = 1});
    add({.name = "GIF session", .mode = CaptureMode::gif, .cloud = true, .local = true, .shares = 1});
    add({.name = "boomerang session", .mode = CaptureMode::boomerang, .local = true});
    // Only well-formed web links become codes; the Wi-Fi link stands in for a bad one.
    add({.name = "cloud link not a web link", .cloud = true, .uploadLink = QStringLiteral("javascript:alert(1)"),
         .local = true, .link = Case::localLink, .token = true, .uploads = 1});
    add({.name = "cloud link with a space", .cloud = true, .uploadLink = QStringLiteral("https://album.example.test/a b"),
         .uploads = 1});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store->setError(std::nullopt);
        store->setDemo(c.demo);
        edit([&](EventSettings &s) {
            s.cloudEnabled = c.cloud;
            s.localSharingEnabled = c.local;
        });
        sharing->uploads = 0;
        sharing->started = 0;
        sharing->uploadFailure = c.uploadFailure;
        sharing->uploadLink = c.uploadLink;
        sharing->localBase = c.localRunning ? std::optional(QStringLiteral("http://192.168.1.20:8788")) : std::nullopt;
        FrameTemplate frame = c.qrLayer ? qrFrame() : RezarTest::frameWithSlots(2);
        prepare(c.mode, frame, c.mode == CaptureMode::photo ? 2 : 4);
        ASSERT_TRUE(finish());
        ASSERT_TRUE(model->status().message().isEmpty()) << model->status().message().toStdString();
        ASSERT_EQ(model->step(), Step::done);
        ASSERT_TRUE(runUntil([&] { return !store->busy(); }));
        const SessionRecord *record = stored();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->demo, c.demo);
        EXPECT_EQ(sharing->uploads, c.uploads);
        EXPECT_EQ(sharing->started, c.shares);
        EXPECT_EQ(store->error(), c.alert ? std::optional(uploadFailedText) : std::nullopt);
        EXPECT_EQ(record->shareURL.has_value(), c.uploads == 1 && !c.uploadFailure);
        // (The library gives every session of a Wi-Fi event a token of its own too.)
        if (c.token) {
            EXPECT_TRUE(RezarStore::isValidShareToken(record->localShareToken));
        }
        const QString qrPath = file(QStringLiteral("print-qr.jpg"));
        if (c.link == Case::none) {
            EXPECT_FALSE(exists(qrPath));
            EXPECT_FALSE(record->printPath);
            continue;
        }
        ASSERT_TRUE(exists(qrPath));
        EXPECT_EQ(record->printPath, qrPath);
        const QString expected = c.link == Case::cloudLink
                                     ? c.uploadLink
                                     : QStringLiteral("http://192.168.1.20:8788/s/") + *record->localShareToken;
        EXPECT_EQ(decoded(qrPath), expected);
        // The print the done screen shows and prints is the one with the code.
        EXPECT_EQ(imagingtest::decodeQR(model->session().printImage()).size(), 1u);
        EXPECT_EQ(imagingtest::decodeQR(model->session().outputImage()).size(), 1u);
    }
}

TEST_F(FinishingPipeline, EachSessionGetsItsOwnToken)
{
    edit([](EventSettings &s) { s.localSharingEnabled = true; });
    sharing->localBase = QStringLiteral("http://10.0.0.5:8788");
    QSet<QString> tokens;
    for (int i = 0; i < 3; ++i) {
        prepare(CaptureMode::photo, qrFrame());
        ASSERT_TRUE(finish());
        ASSERT_NE(stored(), nullptr);
        ASSERT_TRUE(RezarStore::isValidShareToken(stored()->localShareToken));
        tokens.insert(*stored()->localShareToken);
        EXPECT_EQ(decoded(file(QStringLiteral("print-qr.jpg"))),
                  QStringLiteral("http://10.0.0.5:8788/s/") + *stored()->localShareToken);
    }
    EXPECT_EQ(tokens.size(), 3);
}

TEST_F(FinishingPipeline, ARetryKeepsTheLinkItWonAndNeverUploadsAgain)
{
    struct Case {
        bool cloud;
        std::optional<QString> uploadFailure;
    };
    for (const Case &c : {Case{true, std::nullopt}, Case{false, std::nullopt}, Case{true, QStringLiteral("Hết giờ")}}) {
        SCOPED_TRACE(c.cloud ? (c.uploadFailure ? "upload failed" : "cloud") : "local");
        edit([&](EventSettings &s) {
            s.cloudEnabled = c.cloud;
            s.localSharingEnabled = true;
        });
        sharing->uploads = 0;
        sharing->uploadFailure = c.uploadFailure;
        sharing->localBase = QStringLiteral("http://10.0.0.5:8788");
        prepare(CaptureMode::photo, qrFrame());
        block(QStringLiteral("print-qr.jpg"));
        ASSERT_TRUE(finish());
        EXPECT_TRUE(model->status().message().startsWith(notSaved)) << model->status().message().toStdString();
        EXPECT_EQ(model->step(), Step::edit);
        EXPECT_FALSE(model->session().result());
        EXPECT_EQ(sharing->uploads, c.cloud ? 1 : 0);
        ASSERT_TRUE(model->finishLink());
        const RezarViewModel::FinishLink won = *model->finishLink();

        unblock(QStringLiteral("print-qr.jpg"));
        store->setError(std::nullopt);
        ASSERT_TRUE(finish());
        ASSERT_EQ(model->step(), Step::done) << model->status().message().toStdString();
        EXPECT_EQ(sharing->uploads, c.cloud ? 1 : 0);
        // The upload's alert is not repeated.
        EXPECT_FALSE(store->error());
        ASSERT_NE(stored(), nullptr);
        const QString link = decoded(file(QStringLiteral("print-qr.jpg")));
        if (c.cloud && !c.uploadFailure) {
            EXPECT_EQ(stored()->shareURL, won.shareURL);
            EXPECT_EQ(link, sharing->uploadLink);
        } else {
            EXPECT_EQ(stored()->localShareToken, won.localShareToken);
            EXPECT_EQ(link, QStringLiteral("http://10.0.0.5:8788/s/") + *won.localShareToken);
        }
        runUntil([&] { return !store->busy(); });
    }
}

TEST_F(FinishingPipeline, FailureRowsLeaveTheStepForAnotherTry)
{
    struct Case {
        const char *name;
        CaptureMode mode;
        std::function<void()> arrange;
        std::function<void()> clear;
    };
    const std::vector<Case> cases = {
        {"session folder", CaptureMode::photo,
         [&] {
             QDir(store->root()).rename(QStringLiteral("Events"), QStringLiteral("Events-away"));
             QFile f(store->root() + QStringLiteral("/Events"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         [&] {
             QFile::remove(store->root() + QStringLiteral("/Events"));
             QDir(store->root()).rename(QStringLiteral("Events-away"), QStringLiteral("Events"));
         }},
        {"shot without pixels", CaptureMode::photo, [&] { model->session().setPhotos({camera->shot(1), QImage()}); },
         [&] { model->session().setPhotos({camera->shot(1), camera->shot(2)}); }},
        {"print.jpg", CaptureMode::photo, [&] { block(QStringLiteral("print.jpg")); },
         [&] { unblock(QStringLiteral("print.jpg")); }},
        {"animation.gif", CaptureMode::gif, [&] { block(QStringLiteral("animation.gif")); },
         [&] { unblock(QStringLiteral("animation.gif")); }},
        {"print-qr.jpg", CaptureMode::photo, [&] { block(QStringLiteral("print-qr.jpg")); },
         [&] { unblock(QStringLiteral("print-qr.jpg")); }},
    };
    edit([](EventSettings &s) { s.localSharingEnabled = true; });
    sharing->localBase = QStringLiteral("http://10.0.0.5:8788");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.mode, qrFrame(), c.mode == CaptureMode::photo ? 2 : 4);
        c.arrange();
        ASSERT_TRUE(finish());
        EXPECT_TRUE(model->status().message().startsWith(notSaved)) << model->status().message().toStdString();
        EXPECT_GT(model->status().message().size(), notSaved.size());
        EXPECT_FALSE(model->status().working());
        EXPECT_TRUE(model->status().progressNote().isEmpty());
        EXPECT_EQ(model->step(), Step::edit);
        EXPECT_FALSE(model->session().result());
        EXPECT_EQ(stored(), nullptr);
        // The guest presses the finish button again.
        c.clear();
        model->status().setMessage({});
        ASSERT_TRUE(finish());
        EXPECT_EQ(model->step(), Step::done) << model->status().message().toStdString();
        EXPECT_NE(stored(), nullptr);
    }
}

TEST_F(FinishingPipeline, ALibraryThatKeepsTheRecordDeliversTheSession)
{
    prepare(CaptureMode::photo, RezarTest::frameWithSlots(2));
    block(QStringLiteral("session.json"));
    ASSERT_TRUE(finish());
    EXPECT_EQ(model->step(), Step::done);
    EXPECT_TRUE(model->status().message().isEmpty()) << model->status().message().toStdString();
    ASSERT_TRUE(model->session().result());
    EXPECT_NE(stored(), nullptr);
    ASSERT_TRUE(store->error());
    EXPECT_FALSE(store->error()->isEmpty());
}

TEST_F(FinishingPipeline, ACaptureSequenceThatCannotFinishOpensTheEditStep)
{
    edit([](EventSettings &s) {
        s.review = false;
        s.localSharingEnabled = true;
    });
    sharing->localBase = QStringLiteral("http://10.0.0.5:8788");
    model->session().setMode(CaptureMode::photo);
    model->session().setFrame(qrFrame());
    model->beginCapture();
    block(QStringLiteral("print-qr.jpg"));
    ASSERT_TRUE(runUntil([&] { return !model->status().working() && model->step() != Step::capture; }));
    EXPECT_EQ(model->step(), Step::edit);
    EXPECT_TRUE(model->status().message().startsWith(notSaved)) << model->status().message().toStdString();
    EXPECT_FALSE(model->session().result());
    // The edit step's finish button tries again.
    unblock(QStringLiteral("print-qr.jpg"));
    ASSERT_TRUE(finish());
    EXPECT_EQ(model->step(), Step::done);
    EXPECT_NE(stored(), nullptr);
}

TEST_F(FinishingPipeline, AutomaticPrintRows)
{
    struct Case {
        const char *name;
        Paper paper = Paper::postcard;
        qint64 copies = 1;
        bool pair = true;
        std::optional<QString> failure;
        bool demo = false;
        CaptureMode mode = CaptureMode::photo;
        bool cancelWhilePrinting = false;
        // Expected.
        int jobs = 1;
        qint64 sheets = 1;
    };
    const std::vector<Case> cases = {
        {.name = "one postcard"},
        {.name = "three paired strips use two sheets", .paper = Paper::strip, .copies = 3, .sheets = 2},
        {.name = "three strips unpaired", .paper = Paper::strip, .copies = 3, .pair = false, .sheets = 3},
        {.name = "failure", .failure = QStringLiteral("Máy in DS-RX1 đang ngoại tuyến."), .jobs = 0, .sheets = 0},
        {.name = "demo", .demo = true, .jobs = 0, .sheets = 0},
        {.name = "GIF session", .mode = CaptureMode::gif, .jobs = 0, .sheets = 0},
        {.name = "cancelled while the printer takes the job", .cancelWhilePrinting = true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store->setDemo(c.demo);
        edit([&](EventSettings &s) {
            s.autoPrint = true;
            s.copies = c.copies;
            s.maxCopies = 4;
            s.pairStrips = c.pair;
            s.trackPaper = true;
            s.paperRemaining = 10;
        });
        printing->jobs.clear();
        printing->failure = c.failure;
        printing->milliseconds = 3000;
        FrameTemplate frame = RezarTest::frameWithSlots(2);
        frame.paper = c.paper;
        prepare(c.mode, frame, c.mode == CaptureMode::photo ? 2 : 4);
        model->status().startOperation(QStringLiteral("finish"));
        RezarFinishing::finish(*model);
        ASSERT_TRUE(runUntil([&] { return model->step() == Step::done; }, 10));
        if (c.jobs || c.failure) {
            // The done screen is up while the printer works; the task still runs.
            EXPECT_TRUE(model->status().working());
            if (c.cancelWhilePrinting)
                model->status().cancelOperation();
        }
        ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
        EXPECT_EQ(model->step(), Step::done);
        ASSERT_EQ(printing->jobs.size(), c.jobs);
        if (c.jobs) {
            EXPECT_EQ(printing->jobs[0].paper, c.paper);
            EXPECT_EQ(printing->jobs[0].copies, c.copies);
            EXPECT_FALSE(printing->jobs[0].dialog);
            EXPECT_EQ(printing->jobs[0].availableSheets, std::optional<qint64>(10));
            EXPECT_EQ(printing->jobs[0].image, model->session().printImage());
            EXPECT_EQ(model->directPrint().copies(), 1);
        }
        ASSERT_NE(stored(), nullptr);
        EXPECT_EQ(stored()->printJobs, c.sheets);
        EXPECT_EQ(model->session().result()->printJobs, c.sheets);
        EXPECT_EQ(store->currentEvent().settings.paperRemaining, 10 - c.sheets);
        if (c.failure)
            EXPECT_EQ(model->status().message(), QStringLiteral("Ảnh đã lưu; chưa in được. ") + *c.failure);
        else
            EXPECT_TRUE(model->status().message().isEmpty()) << model->status().message().toStdString();
    }
}

TEST_F(FinishingPipeline, TheCloudShareRunsAfterTheDoneScreenAndStopsWithoutAFailure)
{
    struct Case {
        const char *name;
        std::function<void()> interrupt;   // none: the share runs to its end
    };
    const std::vector<Case> cases = {
        {"to its end", nullptr},
        {"next session", [&] { model->startNextSession(); }},
        {"reset", [&] { model->reset(); }},
        {"deleted screen",
         [&] {
             model.release()->deleteLater();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!model)
            makeModel();
        edit([](EventSettings &s) {
            s.cloudEnabled = true;
            s.readyScreen = false;
        });
        sharing->milliseconds = 5000;
        sharing->started = sharing->finished = sharing->cancelled = 0;
        prepare(CaptureMode::photo, RezarTest::frameWithSlots(2));
        const QUuid id = model->session().sessionID();
        model->status().startOperation(QStringLiteral("finish"));
        RezarFinishing::finish(*model);
        ASSERT_TRUE(runUntil([&] { return sharing->started == 1; }, 10));
        // The done screen is usable while the store marks the upload.
        EXPECT_EQ(model->step(), Step::done);
        EXPECT_FALSE(model->status().working());
        EXPECT_TRUE(store->busy());
        if (c.interrupt)
            c.interrupt();
        ASSERT_TRUE(runUntil([&] { return !store->busy(); }));
        settle(20);
        EXPECT_EQ(sharing->finished, c.interrupt ? 0 : 1);
        EXPECT_EQ(sharing->cancelled, c.interrupt ? 1 : 0);
        const SessionRecord *record = nullptr;
        for (const SessionRecord &r : store->library().sessions)
            if (r.id == id)
                record = &r;
        ASSERT_NE(record, nullptr);
        // Left queued as the library filed it; no failure is counted.
        EXPECT_EQ(record->cloudPending, std::optional(true));
        EXPECT_FALSE(record->shareError);
        EXPECT_EQ(record->cloudRetryCount.value_or(0), 0);
        // The stopped share leaves the next session's capture alone.
        if (c.name == std::string("next session")) {
            EXPECT_EQ(model->step(), Step::capture);
            EXPECT_TRUE(model->status().working());
        }
        if (model) {
            model->status().cancelOperation();
            settle(20);
            model->cancelCapture();
        }
    }
}

TEST_F(FinishingPipeline, TheEditStepsFinishButtonDeliversAReviewedSession)
{
    edit([](EventSettings &s) { s.review = true; });
    store->setDemo(true);
    model->session().setMode(CaptureMode::photo);
    model->session().setFrame(RezarTest::frameWithSlots(2));
    model->beginCapture();
    ASSERT_TRUE(runUntil([&] { return model->step() == Step::edit && !model->status().working(); }));
    ASSERT_TRUE(runUntil([&] { return !model->editorBusy(); }));
    model->finishFromEditor();
    EXPECT_TRUE(model->status().working());
    // A second press while the pipeline runs does nothing.
    model->finishFromEditor();
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
    EXPECT_EQ(model->step(), Step::done) << model->status().message().toStdString();
    ASSERT_NE(stored(), nullptr);
    EXPECT_TRUE(stored()->demo);
    EXPECT_EQ(model->status().operation()->kind, QStringLiteral("finish"));
}

} // namespace
