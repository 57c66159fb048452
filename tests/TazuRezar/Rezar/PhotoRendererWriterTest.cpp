// The session photo writer and the photo renderer.

#include "TazuRezar/GuestFlow/RezarTestSupport.h"

#include "Beauty/Beauty.h"
#include "Imaging/Imaging.h"
#include "Render/RenderFiltered.h"
#include "Render/SessionPhotoWriter.h"

#include <QPainter>

#include <map>
#include <mutex>

namespace {

// Two flat colours make mirroring easy to see: the sides change places. The right half takes the
// rest of the width, so an odd width leaves no uncovered column.
QImage halves(QColor left, QColor right, QSize size = QSize(400, 300))
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 2, size.height(), left);
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    return image;
}

// Places `count` copies of the face side by side on grey, with 80 pixels at the outer edges and
// 160 between two faces, so the number of faces to be found is known.
QImage astronauts(int count)
{
    const QImage face(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png"));
    const int gap = 160;
    QImage image((face.width() + gap) * count, face.height() + gap, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    QPainter p(&image);
    for (int i = 0; i < count; ++i)
        p.drawImage(gap / 2 + i * (face.width() + gap), gap / 2, face);
    return image;
}

class SessionWriter : public RezarTest::Bench {
protected:
    // Runs a save to its end on the test's event loop and gives back its result or its exception;
    // the other of the two stays empty. Exceptions are caught inside the coroutine so that a test
    // can check first that there is one and then what type it has.
    template<class F>
    auto await(F &&makeTask)
    {
        std::optional<SessionPhotoWriter::Result> result;
        std::exception_ptr error;
        bool done = false;
        auto runner = [&]() -> QCoro::Task<void> {
            try {
                result = co_await makeTask();
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        };
        // The coroutine uses `runner`'s captures and the locals above by reference, so they have
        // to stay alive until `done` is set. That is why the wait comes before the return.
        runner();
        EXPECT_TRUE(runUntil([&] { return done; }));
        return std::make_pair(result, error);
    }
    QTemporaryDir folder;
    // Two windows only, while some tests pass one, three or four shots: the number of photos
    // written follows the shots, not the frame.
    FrameTemplate frame = RezarTest::frameWithSlots(2);
};

TEST_F(SessionWriter, WritesEveryShotAndThePrintMirroredWhenAsked)
{
    // The neutral look is flipped as it is encoded; a graded look is flipped by its grade.
    // Both give the same files and print copies, mirrored.
    ColorPreset graded = RezarViewModel::neutralPreset();
    // Just enough to make the preset count as graded, while the pure colours stay well beyond the
    // thresholds checked below.
    graded.contrast = 1.02;
    for (const ColorPreset &look : {RezarViewModel::neutralPreset(), graded}) {
        SCOPED_TRACE(look.contrast);
        // A fresh folder for each look, so the count of five files at the end cannot include files
        // of the look before.
        QTemporaryDir dir;
        const QList<QImage> shots{halves(Qt::red, Qt::blue), halves(Qt::red, Qt::blue),
                                  halves(Qt::green, Qt::black), halves(Qt::white, Qt::black)};
        const QList<Placement> placements{Placement::defaultFor(0), Placement::defaultFor(1)};
        auto [result, error] = await([&] {
            return SessionPhotoWriter::save(shots, look, true, frame, placements, QStringLiteral("Tiệc"), dir.path());
        });
        ASSERT_FALSE(error);
        ASSERT_TRUE(result);
        QStringList expected;
        for (int n = 1; n <= 4; ++n)
            expected.append(QDir(dir.path()).filePath(QStringLiteral("photo-0%1.jpg").arg(n)));
        EXPECT_EQ(result->unframedPaths, expected);   // a frame of two windows still writes four photos
        EXPECT_EQ(result->output, QDir(dir.path()).filePath(QStringLiteral("print.jpg")));
        const QImage photo1(expected[0]);
        EXPECT_EQ(photo1.size(), shots[0].size());
        // JPEG does not keep colours exactly, so the files are checked against a threshold and
        // well away from the edge between the halves.
        EXPECT_GT(photo1.pixelColor(20, 150).blue(), 200);   // mirrored: blue on the left
        EXPECT_GT(photo1.pixelColor(380, 150).red(), 200);
        ASSERT_EQ(result->printPhotos.size(), 4);
        EXPECT_GT(result->printPhotos[0].pixelColor(20, 150).blue(), 200);
        EXPECT_GT(result->printPhotos[0].pixelColor(380, 150).red(), 200);
        EXPECT_EQ(shots[0].pixelColor(20, 150), QColor(Qt::red));   // the shots themselves are not changed
        const QImage print(result->output);
        EXPECT_EQ(print.size(), QSize(frame.effectiveWidth(), frame.effectiveHeight()));
        // Qt stores the density per metre: 300 dpi is kept as 11811, and 11811 * 0.0254 =
        // 299.9994, hence the rounding.
        EXPECT_EQ(qRound(print.dotsPerMeterX() * 0.0254), 300);
        // Four photos and the print. Hidden files are counted too, so a staging file left behind
        // would make it six or more.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).size(), 5);
    }
}

TEST_F(SessionWriter, ASecondSaveReplacesOnlyItsOwnFiles)
{
    // A file the writer did not make, in the same folder; both saves have to leave it alone.
    const QString other = QDir(folder.path()).filePath(QStringLiteral("original-01.jpg"));
    QFile(other).open(QIODevice::WriteOnly);
    const QList<Placement> placements{Placement::defaultFor(0), Placement::defaultFor(1)};
    for (QColor color : {QColor(Qt::red), QColor(Qt::green)}) {
        auto [result, error] = await([&] {
            return SessionPhotoWriter::save({halves(color, color)}, RezarViewModel::neutralPreset(), false, frame,
                                            placements, QStringLiteral("Tiệc"), folder.path());
        });
        ASSERT_FALSE(error);
        // The first round accepts any colour (-1). The second demands green, which fails if the
        // red photo of the first save is still there.
        EXPECT_GT(QImage(result->unframedPaths[0]).pixelColor(10, 10).green(), color == Qt::green ? 200 : -1);
    }
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(SessionWriter, NothingIsWrittenWithoutPhotosOrAfterCancellation)
{
    // No photos at all, and one good photo next to a null image: a single missing picture stops
    // the whole save, with the same error.
    for (const QList<QImage> &photos : {QList<QImage>{}, QList<QImage>{halves(Qt::red, Qt::red), QImage()}}) {
        auto [result, error] = await([&] {
            return SessionPhotoWriter::save(photos, RezarViewModel::neutralPreset(), false, frame, {}, {},
                                            folder.path());
        });
        // Has to be fatal: rethrowing an empty exception_ptr is undefined. An error of another
        // type than CoreError would escape the catch and fail the test.
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const CoreError &e) {
            EXPECT_EQ(e.errorDescription(), QStringLiteral("Không đọc đủ ảnh để tự động lưu."));
        }
    }
    Async::CancellationToken token;
    // Cancelled before the save starts, so this checks that the token is looked at before any file
    // is written.
    token.cancel();
    auto [result, error] = await([&] {
        return SessionPhotoWriter::save({halves(Qt::red, Qt::red)}, RezarViewModel::neutralPreset(), false, frame, {},
                                        {}, folder.path(), token);
    });
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), Async::Cancelled);
    // The folder is shared by all three attempts, so one check covers them all, hidden staging
    // files included.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(SessionWriter, AnUnwritablePhotoFileStopsBeforeThePrint)
{
    // The folder has a child, so it is not empty and a file cannot simply be moved over it.
    QDir(folder.path()).mkpath(QStringLiteral("photo-02.jpg/x"));   // a folder in the way
    auto [result, error] = await([&] {
        return SessionPhotoWriter::save({halves(Qt::red, Qt::red), halves(Qt::red, Qt::red)},
                                        RezarViewModel::neutralPreset(), false, frame, {}, {}, folder.path());
    });
    ASSERT_TRUE(error);
    // The photo written before the failure stays; the save does not take back what is already in
    // place. Only the print and the staging files must be absent.
    EXPECT_TRUE(QFileInfo::exists(QDir(folder.path()).filePath(QStringLiteral("photo-01.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder.path()).filePath(QStringLiteral("print.jpg"))));
    EXPECT_TRUE(QDir(folder.path()).entryList(QStringList{QStringLiteral(".*staging")}, QDir::Hidden | QDir::Files).isEmpty());
}

// The print is encoded while the photos are, and put in place after them: its file holds
// the bytes the JPEG writer gives the print handed back, and no staging file is left.
TEST_F(SessionWriter, ThePrintFileIsTheReturnedPrintAsTheJpegWriterWritesIt)
{
    ColorPreset warm = RezarViewModel::neutralPreset();
    // A look that is not neutral, so the print is composed from graded photos and not from the
    // plain shots.
    warm.vignette = 0.3;
    const QList<QImage> shots{halves(Qt::red, Qt::blue), halves(Qt::green, Qt::black)};
    auto [result, error] = await([&] {
        return SessionPhotoWriter::save(shots, warm, false, frame, {}, QStringLiteral("Tiệc"), folder.path());
    });
    ASSERT_FALSE(error);
    ASSERT_TRUE(result);
    QTemporaryDir other;
    const QString again = QDir(other.path()).filePath(QStringLiteral("print.jpg"));
    // The returned print is encoded a second time into another folder. Comparing the bytes is
    // stricter than comparing pixels: a different quality setting or density would show as well.
    Imaging::saveJPEG(result->printImage, again);
    QFile written(result->output), expected(again);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), expected.readAll());
    // With QDir::Files the entries "." and ".." are not listed, so the pattern matches nothing but
    // hidden files.
    EXPECT_TRUE(QDir(folder.path()).entryList(QStringList{QStringLiteral(".*")}, QDir::Hidden | QDir::Files).isEmpty());
}

// ---- Renderer

class Renderer : public RezarTest::Bench {
protected:
    // The renderer waits on the bench's clock, which a test moves on by hand. `time` belongs to
    // the base class, so it is built before the renderer and outlives it.
    PhotoRenderer renderer{&time};
};

// The sizes are odd on purpose. 37 columns have a middle one that must stay in place, and in
// RGB888 a row of 37 * 3 = 111 bytes is padded to 112, so reversing a row by its stored length
// would shift the pixels.
TEST(FilteredLook, TheMirrorFlipsEveryRowExactly)
{
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888}) {
        QImage image(37, 23, format);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 11) % 256, (x * y) % 256));
        const QImage mirrored = Imaging::filtered(image, RezarViewModel::neutralPreset(), true);
        EXPECT_EQ(mirrored.convertToFormat(QImage::Format_RGB32),
                  image.mirrored(true, false).convertToFormat(QImage::Format_RGB32))
            << format;
    }
}

// The neutral look is the shot itself: no copy of a 24-MP shot is made for it. Every look
// keeps the shot's density.
TEST(FilteredLook, TheNeutralLookSharesTheShotAndEveryLookKeepsItsDensity)
{
    QImage shot(64, 48, QImage::Format_RGB32);
    shot.fill(QColor(120, 80, 40));
    shot.setDotsPerMeterX(11811); // 300 dpi
    shot.setDotsPerMeterY(11811);
    ColorPreset warm = RezarViewModel::neutralPreset();
    warm.exposure = 0.5;
    const struct {
        const char *name;
        ColorPreset preset;
        bool mirror;
        bool shared;
    } cases[] = {{"neutral", RezarViewModel::neutralPreset(), false, true},
                 {"neutral, mirrored", RezarViewModel::neutralPreset(), true, false},
                 {"brighter", warm, false, false}};
    for (const auto &c : cases) {
        const QImage out = Imaging::filtered(shot, c.preset, c.mirror);
        // Equal addresses mean that the two images share their pixels. constBits() is needed for
        // this, because bits() would detach a shared image and make the addresses differ.
        EXPECT_EQ(out.constBits() == shot.constBits(), c.shared) << c.name;
        EXPECT_EQ(out.dotsPerMeterX(), 11811) << c.name;
        EXPECT_EQ(out.dotsPerMeterY(), 11811) << c.name;
    }
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(120, 80, 40));
}

TEST_F(SessionWriter, TheProcessedShotsAreHandedOnBeforeThePrintIsComposed)
{
    const QList<QImage> shots{halves(Qt::red, Qt::blue), halves(Qt::green, Qt::black), halves(Qt::blue, Qt::red)};
    QList<QImage> handed;
    // Starts as true, so the false expected below can only come from the callback having run
    // before the print was there.
    bool printThere = true;
    // Each shot is also handed on by itself, on its worker, as soon as it is processed.
    std::mutex mutex;
    std::map<int, QImage> eachShot;
    int shotCalls = 0;
    auto [result, error] = await([&] {
        return SessionPhotoWriter::save(
            shots, RezarViewModel::neutralPreset(), true, frame, {}, QString(), folder.path(), {},
            [&](const QList<QImage> &processed) {
                handed = processed;
                printThere = QFileInfo::exists(QDir(folder.path()).filePath(QStringLiteral("print.jpg")));
            },
            [&](int index, const QImage &shot) {
                // The shots can arrive from several workers at once, so the map and the counter
                // are changed under the lock.
                std::lock_guard lock(mutex);
                eachShot[index] = shot;
                ++shotCalls;
            });
    });
    ASSERT_FALSE(error);
    ASSERT_TRUE(result);
    ASSERT_EQ(handed.size(), 3);
    EXPECT_FALSE(printThere);
    // What is handed on is what the print was composed from: processed (mirrored) once.
    EXPECT_EQ(handed, result->printPhotos);
    // Checked along with the map's size: the map alone would hide a shot that was handed on twice
    // under the same index.
    EXPECT_EQ(shotCalls, 3);
    ASSERT_EQ(eachShot.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(eachShot[i], result->printPhotos[i]) << i;
    EXPECT_GT(handed[0].pixelColor(20, 150).blue(), 200);
    // Nothing is handed on when the call is cancelled.
    handed.clear();
    // The list is emptied first and the token is cancelled before the call, so any photo in the
    // list afterwards was handed on in spite of the cancellation.
    Async::CancellationToken cancelled;
    cancelled.cancel();
    auto [none, stopped] = await([&] {
        return SessionPhotoWriter::save(shots, RezarViewModel::neutralPreset(), false, frame, {}, QString(),
                                        folder.path(), cancelled,
                                        [&](const QList<QImage> &processed) { handed = processed; });
    });
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(handed.isEmpty());
}

// Follows one renderer through a burst, a new look, a new size, new photo objects and an empty
// list. reductions() counts the photos scaled down so far, which shows at each step whether the
// reduced copies were used again.
TEST_F(Renderer, ABurstWithinTheDebounceRendersOnce)
{
    const QList<QImage> photos{halves(Qt::red, Qt::blue), halves(Qt::green, Qt::blue)};
    QList<bool> busy;
    QObject::connect(&renderer, &PhotoRenderer::busyChanged, [&] { busy.append(renderer.busy()); });
    renderer.update(photos, RezarViewModel::neutralPreset(), false, 200, false);
    // Still within the wait before a render starts, so the second update replaces the first
    // instead of adding another render.
    time.advance(Async::Duration(50));
    ColorPreset warm = RezarViewModel::neutralPreset();
    warm.exposure = 1;
    renderer.update(photos, warm, false, 200, false);
    EXPECT_TRUE(renderer.busy());
    ASSERT_TRUE(runUntil([&] { return !renderer.busy(); }, 10));
    EXPECT_EQ(renderer.reductions(), 2);   // one render of the two photos
    // Busy from the first update to the end of the one render: the second update causes no signal
    // of its own.
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    ASSERT_EQ(renderer.images().size(), 2);
    // The size given is the limit for the longer side: 400 by 300 becomes 200 by 150.
    EXPECT_EQ(renderer.images()[0].size(), QSize(200, 150));
    EXPECT_TRUE(renderer.status().isEmpty());
    // -1 means that faces were not counted, as distinct from 0, none found; the last argument of
    // update() did not ask for a count.
    EXPECT_EQ(renderer.faceCount(), -1);

    // Only the look changes: the old previews stay until the new ones, nothing is reduced.
    renderer.update(photos, RezarViewModel::neutralPreset(), false, 200, false);
    EXPECT_EQ(renderer.images().size(), 2);
    ASSERT_TRUE(runUntil([&] { return !renderer.busy(); }, 10));
    EXPECT_EQ(renderer.reductions(), 2);
    // Another size: reduced again.
    renderer.update(photos, RezarViewModel::neutralPreset(), false, 100, false);
    ASSERT_TRUE(runUntil([&] { return !renderer.busy(); }, 10));
    // Two photos reduced once more for the new size: 2 + 2 = 4.
    EXPECT_EQ(renderer.reductions(), 4);
    // Other photo objects of the same pictures: cleared at once.
    QList<QImage> copies;
    // copy() makes images with pixels of their own. The renderer goes by the image object and not
    // by its content, so equal pictures still count as new photos.
    for (const QImage &p : photos)
        copies.append(p.copy());
    renderer.update(copies, RezarViewModel::neutralPreset(), false, 100, false);
    EXPECT_TRUE(renderer.images().isEmpty());
    EXPECT_TRUE(renderer.unprocessedImages().isEmpty());
    ASSERT_TRUE(runUntil([&] { return !renderer.busy(); }, 10));
    // An empty list.
    renderer.update({}, RezarViewModel::neutralPreset(), false, 100, true);
    ASSERT_TRUE(runUntil([&] { return !renderer.busy(); }, 10));
    EXPECT_TRUE(renderer.images().isEmpty());
    EXPECT_TRUE(renderer.status().isEmpty());
    EXPECT_EQ(renderer.faceCount(), -1);
}

TEST_F(Renderer, MirrorAndFaceReport)
{
    renderer.update({halves(Qt::red, Qt::blue)}, RezarViewModel::neutralPreset(), true, 200, false);
    ASSERT_TRUE(runUntil([&] { return !renderer.busy(); }, 10));
    // Column 10 lies in the left half. The processed preview is mirrored there while the
    // unprocessed one keeps the photo's own orientation.
    EXPECT_GT(renderer.images()[0].pixelColor(10, 75).blue(), 200);
    EXPECT_GT(renderer.unprocessedImages()[0].pixelColor(10, 75).red(), 200);

    renderer.update({astronauts(3), astronauts(1)}, RezarViewModel::neutralPreset(), false, 1600, true);
    ASSERT_TRUE(runUntil([&] { return !renderer.busy(); }, 10));
    // Neither the last photo's 1 nor the sum of 4, whereas the status text below does come from
    // the last photo.
    EXPECT_EQ(renderer.faceCount(), 3);
    EXPECT_FALSE(renderer.status().isEmpty());
    // A second renderer given only the last photo supplies the expected text, so the test does not
    // depend on its wording.
    PhotoRenderer single(&time);
    single.update({astronauts(1)}, RezarViewModel::neutralPreset(), false, 1600, true);
    ASSERT_TRUE(runUntil([&] { return !single.busy(); }, 10));
    EXPECT_EQ(renderer.status(), single.status());   // the last photo's summary
}

// Builds the expected previews by hand and compares them exactly. The order matters: reduce first,
// then mirror, then grade the flipped picture over its whole area.
TEST_F(Renderer, PreviewsAreTheStillChainOnTheReducedPhotos)
{
    // Photos of different shapes, so each needs its own reduced size and its own area for the
    // vignette.
    const QList<QImage> photos{astronauts(1), halves(Qt::red, Qt::blue, QSize(900, 600))};
    ColorPreset look = RezarViewModel::neutralPreset();
    look.exposure = 0.4;
    look.saturation = 1.2;
    look.warmth = 5200;
    look.vignette = 0.5;
    renderer.update(photos, look, true, 800, true);
    ASSERT_TRUE(runUntil([&] { return !renderer.busy(); }, 10));
    ASSERT_EQ(renderer.images().size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QImage reduced = BeautyEngine::resized(photos[i], 800);
        EXPECT_EQ(renderer.unprocessedImages()[i], reduced);
        const QImage flipped = reduced.mirrored(true, false);
        EXPECT_EQ(renderer.images()[i],
                  Imaging::colorGrade(flipped, look, QRectF(0, 0, flipped.width(), flipped.height())))
            << "photo " << i;
    }
    EXPECT_GT(renderer.faceCount(), 0);
}

TEST_F(Renderer, PhotosReplacedWithinTheBurstAreTheOnesRendered)
{
    // The copies made early for the first photos are not used for the second ones.
    renderer.update({halves(Qt::red, Qt::blue)}, RezarViewModel::neutralPreset(), false, 200, true);
    time.advance(Async::Duration(50));
    const QList<QImage> second{halves(Qt::green, Qt::black, QSize(300, 300)), halves(Qt::white, Qt::black)};
    renderer.update(second, RezarViewModel::neutralPreset(), false, 200, false);
    ASSERT_TRUE(runUntil([&] { return !renderer.busy(); }, 10));
    // Only the two second photos count; the one they replaced adds nothing.
    EXPECT_EQ(renderer.reductions(), 2);
    ASSERT_EQ(renderer.images().size(), 2);
    // A 300 by 300 photo gives 200 by 200 and the first request's photo would give 200 by 150, so
    // the size alone tells which one was rendered.
    EXPECT_EQ(renderer.images()[0].size(), QSize(200, 200));
    EXPECT_GT(renderer.images()[0].pixelColor(10, 10).green(), 200);
    EXPECT_GT(renderer.images()[1].pixelColor(10, 10).red(), 200);
    // The replaced request asked for faces and the second did not: the flag goes with its request
    // and is not carried over.
    EXPECT_EQ(renderer.faceCount(), -1);

    // The same photos again at the same size: nothing is reduced.
    renderer.update(second, RezarViewModel::neutralPreset(), true, 200, false);
    ASSERT_TRUE(runUntil([&] { return !renderer.busy(); }, 10));
    EXPECT_EQ(renderer.reductions(), 2);
    EXPECT_LT(renderer.images()[0].pixelColor(10, 10).green(), 50); // mirrored: black on the left
}

// Two requests with the same photos and different looks: the first has to be given up on the way,
// and its previews must never appear.
TEST_F(Renderer, ASupersededRenderStopsAtTheNextStageAndOnlyTheNewestIsPublished)
{
    // Three large photos with beauty on: the first render takes a second or more (minutes
    // in a sanitizer build on a busy machine), so the second request arrives while it is
    // under way.
    QList<QImage> photos;
    // Scaled without keeping the aspect ratio, so each photo is exactly 1600 by 1600, the size
    // asked for below, and (800, 800) is its centre.
    for (int i = 0; i < 3; ++i)
        photos.append(astronauts(1).scaled(1600, 1600));
    ColorPreset first = RezarViewModel::neutralPreset();
    BeautySettings beauty = BeautySettings::natural();
    beauty.enabled = true;
    first.beauty = beauty;
    int published = 0;
    // The signal can also tell of a cleared list, so only changes that leave previews to show are
    // counted.
    QObject::connect(&renderer, &PhotoRenderer::imagesChanged, [&] { published += renderer.images().isEmpty() ? 0 : 1; });
    renderer.update(photos, first, false, 1600, false);
    // The reduced copies are taken as the render starts: from then on it is under way.
    constexpr int patientMs = 240'000;
    // Waiting for the first reductions makes sure the second request meets a running render. Sent
    // earlier it would only replace a waiting one, and no render would be stopped.
    ASSERT_TRUE(runUntil([&] { return renderer.reductions() > 0; }, 10, patientMs));
    ColorPreset second = first;
    second.exposure = -2;
    renderer.update(photos, second, false, 1600, false);
    ASSERT_TRUE(runUntil([&] { return !renderer.busy(); }, 10, patientMs));
    // The first render ended early; it did not run through and have its result thrown away.
    EXPECT_EQ(renderer.stoppedRenders(), 1);
    EXPECT_EQ(published, 1);
    ASSERT_EQ(renderer.images().size(), 3);
    // The published previews are the second look's: exposure −2 darkens them.
    const QRgb centre = renderer.images()[2].pixel(800, 800);
    const QRgb source = renderer.unprocessedImages()[2].pixel(800, 800);
    // Half is a loose limit for a look two steps darker, and it is compared with the reduced
    // photo, not with a fixed grey.
    EXPECT_LT(qGray(centre), qGray(source) / 2);
}

TEST_F(Renderer, ARendererGoneWhileWaitingStops)
{
    // Made with new so that it can be deleted while its update is still waiting on the clock,
    // which the bench keeps alive.
    auto *gone = new PhotoRenderer(&time);
    gone->update({halves(Qt::red, Qt::blue)}, RezarViewModel::neutralPreset(), false, 100, false);
    delete gone;
    // Lets the wait run out after the renderer is gone. There is no value to check: a continuation
    // that touched the deleted object would show as a crash or a sanitizer report, and settle()
    // gives it time to run.
    time.advance(Async::Duration(200));
    settle(20);
    SUCCEED();
}

} // namespace
