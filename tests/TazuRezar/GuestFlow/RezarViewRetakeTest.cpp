// Retake of one shot, the technician import and the video and guestbook recording road.

#include "GuestFlow/RezarDoneLinks.h"
#include "RezarTestSupport.h"
#include "support/TestMedia.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageWriter>

using Step = RezarViewModel::Step;

namespace {

// A file that can't be opened gives an empty result, so comparing with the digest of a file that
// was readable earlier also notices when the file has gone.
QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Starts each test from a finished four-shot capture waiting on the edit step. The second shot is
// the one retaken, and its file and image are kept here for comparison with what the retake leaves
// behind.
class RezarViewRetake : public RezarTest::Bench {
protected:
    void SetUp() override
    {
        Bench::SetUp();
        // With review on, the run ends on the edit step, from which the retakes below are started.
        edit([](EventSettings &s) { s.review = true; });
        model->session().setFrame(store->enabledFrames().first());
        model->beginCapture();
        ASSERT_TRUE(runUntil([&] { return model->step() == Step::edit; }));
        ASSERT_EQ(model->session().photos().size(), 4);
        // File names count from 1 and the photo list from 0: original(2), photos()[1] and
        // retakeShot(1) all mean the same shot.
        before = digest(original(2));
        firstBefore = digest(original(1));
        oldImage = model->session().photos()[1];
    }
    QString original(int n) const
    {
        // The number is padded to two digits, so 2 gives original-02.jpg and 18 gives
        // original-18.jpg.
        return fileIn(sessionFolder(), QStringLiteral("original-%1.jpg").arg(n, 2, 10, QLatin1Char('0')));
    }
    // Qt stores dots per metre, and an inch is 0.0254 m. 300 dpi is stored as 11811, which gives
    // 299.9994, hence the rounding.
    static int dpi(const QString &path) { return qRound(QImageReader(path).read().dotsPerMeterX() * 0.0254); }
    QByteArray before;
    QByteArray firstBefore;
    QImage oldImage;
};

TEST_F(RezarViewRetake, ACameraFileReplacesTheSecondOriginal)
{
    // A colour of its own for the retake, so the new picture can be told from the one it replaces
    // by a single pixel.
    camera->shotColor = QColor(20, 90, 200);
    const QString photo2 = fileIn(sessionFolder(), QStringLiteral("photo-02.jpg"));
    const QByteArray photoBefore = digest(photo2);
    int refreshes = 0;
    QObject::connect(&model->renderer(), &PhotoRenderer::busyChanged, [&] { ++refreshes; });
    model->retakeShot(1);
    // The step and the index are set before retakeShot returns, so the capture screen knows at
    // once which shot is being replaced.
    EXPECT_EQ(model->step(), Step::capture);
    EXPECT_EQ(model->captureRun().retakingIndex(), 1);
    // Waits for both conditions, since the files below may be read only when the view is back on
    // edit and the work has ended.
    ASSERT_TRUE(runUntil([&] { return model->step() == Step::edit && !model->status().working(); }));
    EXPECT_TRUE(model->status().message().isEmpty()) << model->status().message().toStdString();
    EXPECT_NE(digest(original(2)), before);
    // The app writes its own JPEGs at 300 dpi, as the next test shows. Another resolution here
    // means that the camera's file was taken over and not encoded again.
    EXPECT_NE(dpi(original(2)), 300);                    // the camera's own file
    EXPECT_EQ(digest(original(1)), firstBefore);        // others untouched
    EXPECT_NE(digest(photo2), photoBefore);              // checkpoint written again
    EXPECT_EQ(model->session().photos()[1].pixelColor(600, 400), QColor(20, 90, 200));
    EXPECT_FALSE(model->captureRun().retakingIndex());
    EXPECT_GT(refreshes, 0);                             // previews refreshed
    // The old original is set aside under a hidden name during the retake, so the listing needs
    // QDir::Hidden. One left behind would remain in the guest's folder.
    EXPECT_EQ(QDir(sessionFolder()).entryList(QStringList{QStringLiteral(".*previous")}, QDir::Hidden | QDir::Files).size(), 0);
}

TEST_F(RezarViewRetake, WithoutACameraFileTheShotIsWrittenAsJPEG)
{
    // The camera delivers only an image and no file. The original then has to be written by the
    // app itself, recognisable by its 300 dpi.
    camera->leavesFile = false;
    camera->shotColor = QColor(20, 200, 60);
    model->retakeShot(1);
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
    EXPECT_EQ(dpi(original(2)), 300);
    // JPEG is lossy, so the green value may be a few steps away from the 200 that was shot.
    EXPECT_NEAR(QImage(original(2)).pixelColor(600, 400).green(), 200, 6);
}

TEST_F(RezarViewRetake, CancellationOrFailureRestoresTheOldOriginal)
{
    // Cancelled during the countdown.
    edit([](EventSettings &s) { s.countdown = 3; });
    model->retakeShot(1);
    // Halfway through the 3 s countdown, so no picture has been taken yet when the cancel arrives.
    time.advance(Async::Duration(1500));
    model->cancelCapture();
    EXPECT_EQ(model->step(), Step::edit);
    // cancelCapture changes the step at once, but the cancelled task still has to wind up. Only
    // after that do working and the files have their final state.
    time.settle();
    EXPECT_FALSE(model->status().working());
    EXPECT_EQ(digest(original(2)), before);
    // The cache key belongs to the image data itself. An equal key means that the session still
    // holds the old picture, and not one loaded again from disk.
    EXPECT_EQ(model->session().photos()[1].cacheKey(), oldImage.cacheKey());

    // Cancelled while the camera writes its file.
    edit([](EventSettings &s) { s.countdown = 1; });
    camera->captureMilliseconds = 500;
    model->retakeShot(1);
    // The countdown ends at 1000 ms and the camera needs 500 ms more, so 1200 ms falls inside the
    // capture, when the old original is most at risk.
    time.advance(Async::Duration(1200));
    model->cancelCapture();
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
    EXPECT_EQ(digest(original(2)), before);
    EXPECT_EQ(model->session().photos()[1].cacheKey(), oldImage.cacheKey());

    // The camera fails.
    camera->captureMilliseconds = 0;
    // The camera's own sentence has to reach the guest unchanged, and the view must go back to
    // edit with the old shot in place.
    camera->captureFailure = QStringLiteral("Máy ảnh hết thời gian chờ.");
    model->retakeShot(1);
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
    EXPECT_EQ(model->status().message(), QStringLiteral("Máy ảnh hết thời gian chờ."));
    EXPECT_EQ(model->step(), Step::edit);
    EXPECT_FALSE(model->captureRun().retakingIndex());
    EXPECT_EQ(digest(original(2)), before);
    EXPECT_EQ(QDir(sessionFolder()).entryList(QStringList{QStringLiteral(".*previous")}, QDir::Hidden | QDir::Files).size(), 0);
}

TEST_F(RezarViewRetake, RefusalsAndSimulation)
{
    // With four photos the valid indexes are 0 to 3. These two lie just outside on either side and
    // must change nothing.
    model->retakeShot(-1);
    model->retakeShot(4);
    EXPECT_EQ(model->step(), Step::edit);
    EXPECT_FALSE(model->status().working());
    camera->connectedValue = false;
    model->retakeShot(1);
    EXPECT_EQ(model->status().message(), QStringLiteral("Chưa kết nối camera. Nhờ nhân viên hỗ trợ giúp bạn nhé."));
    EXPECT_EQ(model->step(), Step::edit);

    // The camera is still disconnected. In demo mode the same call is accepted and a generated
    // picture takes its place.
    store->setDemo(true);
    model->retakeShot(1);
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
    // The demo picture is chosen by the index of the shot, so a retake of shot 1 has the size of
    // demoPhoto(1).
    EXPECT_EQ(QImage(original(2)).size(), Imaging::demoPhoto(1).size());
    EXPECT_EQ(dpi(original(2)), 300);
}

// ---- Import

class RezarViewImport : public RezarTest::Bench {
protected:
    QString picture(const QString &name, const char *format, QColor color = QColor(90, 120, 150))
    {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(color);
        const QString path = QDir(files.path()).filePath(name);
        QImageWriter writer(path, format);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so can't be
        // used in a function that returns a path.
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return path;
    }
    // Gives an empty path when the HEIC file can't be written, so each caller has to check the
    // result before using it.
    QString heic(const QString &name)
    {
        const QString path = QDir(files.path()).filePath(name);
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        return TestMedia::writeHeic(path, image) ? path : QString();
    }
    // A PNG whose header claims 12000 × 12000 pixels, with no picture data behind it.
    QString oversized()
    {
        QImage small(1, 1, QImage::Format_RGB32);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
        // PNG stores its numbers with the highest byte first. 12000 is 0x2EE0, so the four bytes
        // written are 00 00 2E E0.
        auto put = [&](int offset, quint32 v) {
            bytes[offset] = char(v >> 24);
            bytes[offset + 1] = char(v >> 16);
            bytes[offset + 2] = char(v >> 8);
            bytes[offset + 3] = char(v);
        };
        // The header chunk follows the 8-byte signature and its own 8 bytes of length and type, so
        // the width begins at offset 16 and the height at 20.
        put(16, 12000);
        put(20, 12000);
        const QString path = QDir(files.path()).filePath(QStringLiteral("huge.png"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    QString original(int n) const
    {
        return fileIn(sessionFolder(), QStringLiteral("original-%1.jpg").arg(n, 2, 10, QLatin1Char('0')));
    }
    QTemporaryDir files;
};

// Twenty files are chosen, the first eighteen are taken, and two of those can't be read: 18 - 2 =
// 16 photos. An original is numbered by its place in the choice, so the unreadable ones leave
// holes at 2 and 3 and the last one stays 18.
TEST_F(RezarViewImport, TakesTheFirstEighteenAndKeepsGaps)
{
    QStringList chosen;
    for (int i = 0; i < 20; ++i)
        chosen.append(picture(QStringLiteral("p%1.jpg").arg(i), "JPEG"));
    QFile broken(QDir(files.path()).filePath(QStringLiteral("broken.jpg")));
    broken.open(QIODevice::WriteOnly);
    broken.write("not a picture");
    broken.close();
    // List positions 1 and 2 correspond to the original files 2 and 3 that are checked for absence
    // below.
    chosen[1] = broken.fileName();
    chosen[2] = oversized();
    chooser.answer = chosen;
    model->setStep(Step::ready);
    model->importPhotos();
    // The import has already filled the session when it returns. The guest can see the edit step
    // while the saving goes on, which is why working is still set here.
    EXPECT_EQ(model->step(), Step::edit);
    EXPECT_TRUE(model->status().working());
    EXPECT_EQ(model->status().progressNote(), QStringLiteral("Đang tự động lưu ảnh…"));
    EXPECT_EQ(model->session().photos().size(), 16);
    EXPECT_TRUE(exists(original(1)));
    EXPECT_FALSE(exists(original(2)));
    EXPECT_FALSE(exists(original(3)));
    EXPECT_TRUE(exists(original(18)));
    EXPECT_FALSE(exists(original(19)));
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
    EXPECT_TRUE(model->status().progressNote().isEmpty());
    // The finished print belongs to the saving that runs after the import, so it may be looked for
    // only once working is cleared.
    EXPECT_TRUE(exists(fileIn(sessionFolder(), QStringLiteral("print.jpg"))));
}

TEST_F(RezarViewImport, OtherFormatsBecomeJPEGOriginals)
{
    QStringList chosen{picture(QStringLiteral("a.png"), "PNG"), picture(QStringLiteral("b.tiff"), "TIFF")};
    const QString heicPath = heic(QStringLiteral("c.heic"));
    if (!heicPath.isEmpty())
        chosen.append(heicPath);
    chooser.answer = chosen;
    model->importPhotos();
    ASSERT_EQ(model->session().photos().size(), chosen.size());
    // The names end in .jpg whatever was chosen, so the reader is asked for the format: a plain
    // copy of the PNG or TIFF under a new name would be noticed.
    for (int n = 1; n <= chosen.size(); ++n)
        EXPECT_EQ(QImageReader(original(n)).format(), QByteArray("jpeg")) << n;
    if (!heicPath.isEmpty()) {
        EXPECT_EQ(model->session().photos()[2].size(), QSize(320, 240));
        EXPECT_NEAR(model->session().photos()[2].pixelColor(10, 10).red(), 200, 12);
    } else {
        // A platform without the encoder fails the test instead of skipping it, so the HEIC part
        // can't go unchecked without anyone knowing.
        ADD_FAILURE() << "no HEVC encoder for the HEIC fixture";
    }
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
}

TEST_F(RezarViewImport, RefusalsAndUnreadableChoices)
{
    // The sign-in is checked before the file chooser opens, so the chooser must not have been
    // asked at all.
    store->setSignedIn(false);
    model->importPhotos();
    EXPECT_EQ(model->status().message(), QStringLiteral("Vui lòng đăng nhập để sử dụng app."));
    EXPECT_EQ(chooser.asked, 0);
    store->setSignedIn(true);

    // No answer means that the chooser was closed. The session ID has to stay, since a cancelled
    // choice must not start a new session.
    chooser.answer = std::nullopt;   // cancelled
    const QUuid session = model->session().sessionID();
    model->importPhotos();
    EXPECT_EQ(model->session().sessionID(), session);

    // Too large from the header, a HEIC cut short, a missing file, a folder: nothing read.
    const QString whole = heic(QStringLiteral("whole.heic"));
    ASSERT_FALSE(whole.isEmpty());
    const QString cut = QDir(files.path()).filePath(QStringLiteral("cut.heic"));
    {
        // The block closes both files before the import opens the copy. Otherwise part of the half
        // might still sit in the write buffer.
        QFile in(whole), out(cut);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        out.write(in.readAll().left(int(in.size() / 2)));
    }
    for (const QString &unreadable :
         {oversized(), cut, QDir(files.path()).filePath(QStringLiteral("gone.jpg")), files.path()}) {
        SCOPED_TRACE(unreadable.toStdString());
        chooser.answer = QStringList{unreadable};
        // Cleared in each round, or the sentence from the file before would satisfy the check for
        // this one.
        model->status().setMessage({});
        model->importPhotos();
        EXPECT_EQ(model->status().message(), QStringLiteral("Không đọc được ảnh đã chọn."));
        EXPECT_EQ(model->step(), Step::welcome);
    }

    model->status().setWorking(true);
    // The rounds above have already raised the counter, so it is set back to make 0 mean that this
    // call never reached the chooser.
    chooser.asked = 0;
    model->importPhotos();
    EXPECT_EQ(chooser.asked, 0);   // refused while a task runs
    model->status().setWorking(false);

    // One file: every slot shows it.
    model->session().setFrame(store->enabledFrames().first());
    // A single picture for a frame with four slots: each placement points to photo 0, so no slot
    // stays empty.
    chooser.answer = QStringList{picture(QStringLiteral("one.png"), "PNG")};
    model->importPhotos();
    ASSERT_EQ(model->session().placements().size(), 4);
    for (const Placement &p : model->session().placements())
        EXPECT_EQ(p.photo, 0);
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
}

// ---- Video and guestbook

class RezarViewRecording : public RezarTest::Bench {
protected:
    // Hidden files are listed too, so a forgotten temporary clip breaks the comparisons. QDir
    // sorts by name, which is why the expected lists below are in alphabetical order.
    QStringList folderFiles() const
    {
        return QDir(sessionFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(RezarViewRecording, AVideoEndsOnDoneWithItsThumbnail)
{
    edit([](EventSettings &s) { s.videoSeconds = 4; });
    model->session().setMode(CaptureMode::video);
    model->beginCapture();
    // Waiting for either condition lets a run that fails end the wait too. The next check then
    // prints its message.
    ASSERT_TRUE(runUntil([&] { return model->step() == Step::done || !model->status().working(); }, 200));
    EXPECT_TRUE(model->status().message().isEmpty()) << model->status().message().toStdString();
    EXPECT_EQ(camera->recordSeconds, 4);
    // A plain video never asks for the microphone; only the guestbook test below expects that
    // request to be made.
    EXPECT_EQ(camera->microphoneRequests, 0);
    EXPECT_EQ(folderFiles(), (QStringList{QStringLiteral("session.json"), QStringLiteral("video.mov")}));
    EXPECT_FALSE(model->session().outputImage().isNull());
    // A clip yields a thumbnail to show but nothing to print.
    EXPECT_TRUE(model->session().printImage().isNull());
    ASSERT_TRUE(model->session().result());
    EXPECT_EQ(model->session().result()->mode, CaptureMode::video);
    EXPECT_EQ(sharing->started, 0);
    EXPECT_FALSE(store->busy());
}

TEST_F(RezarViewRecording, AnUnreadableClipEndsOnDoneWithASentenceAndTheUploadWaiting)
{
    edit([](EventSettings &s) {
        s.cloudEnabled = true;
        s.videoSeconds = 2;
    });
    // The recording itself succeeds, but the clip can't be opened for a thumbnail. That must not
    // count as a failed session: the run still reaches done and the sharing is still carried out.
    camera->damagedClip = true;
    model->session().setMode(CaptureMode::video);
    model->beginCapture();
    ASSERT_TRUE(runUntil([&] { return sharing->finished == 1; }, 200));
    EXPECT_EQ(model->step(), Step::done);
    EXPECT_FALSE(model->status().working());
    EXPECT_TRUE(model->session().outputImage().isNull());
    EXPECT_EQ(model->status().message(),
              QStringLiteral("Không mở được video vừa quay. Tệp video vẫn được giữ trong thư mục lượt chụp."));
    // Nothing is lost: the clip and its record stay, and the upload waits for its retry.
    EXPECT_TRUE(exists(fileIn(sessionFolder(), QStringLiteral("video.mov"))));
    // The record is made even though there is no thumbnail, so the clip can still be found and
    // uploaded later.
    ASSERT_TRUE(model->session().result());
    EXPECT_FALSE(store->busy());
    // The done screen's upload chip reads "Đang chờ tải lên": no upload running for this
    // session, no album link and no Wi-Fi link.
    EXPECT_NE(store->uploadingSessionID(), std::optional<QUuid>(model->session().result()->id));
    EXPECT_FALSE(RezarDoneLinks::sessionShareLink(*model));
    EXPECT_FALSE(RezarDoneLinks::shareable(model->sharing().localShareURL(*model->session().result())));
}

TEST_F(RezarViewRecording, GuestbookAsksForTheMicrophoneAndCutsTheName)
{
    model->session().setMode(CaptureMode::guestbook);
    // 120 letters and an emoji, against a limit of 100 for the stored name. The cut falls inside
    // the letters, so exactly 100 of them remain in the record.
    model->session().setGuest(QString(120, QLatin1Char('a')) + QStringLiteral("👍"));
    camera->microphoneFailure = QStringLiteral("Cần cấp quyền micro để ghi âm lời chúc.");
    model->beginCapture();
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
    EXPECT_EQ(model->status().message(), QStringLiteral("Cần cấp quyền micro để ghi âm lời chúc."));
    // The permission is asked for before the recording. After the refusal the camera must not have
    // been started.
    EXPECT_EQ(camera->records, 0);

    camera->microphoneFailure.reset();
    model->beginCapture();
    ASSERT_TRUE(runUntil([&] { return model->step() == Step::done || !model->status().working(); }, 200));
    ASSERT_TRUE(model->session().result());
    EXPECT_EQ(model->session().result()->guestName, QString(100, QLatin1Char('a')));
    EXPECT_EQ(folderFiles(), (QStringList{QStringLiteral("guestbook.mov"), QStringLiteral("session.json")}));
}

TEST_F(RezarViewRecording, NoTemporaryClipIsLeftAfterAFailureOrACancel)
{
    model->session().setMode(CaptureMode::video);
    // The failure comes from the camera before there is a clip, so the session folder has to be
    // completely empty, without a record.
    camera->recordFailure = QStringLiteral("Camera chưa sẵn sàng quay video.");
    model->beginCapture();
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }));
    EXPECT_EQ(model->status().message(), QStringLiteral("Camera chưa sẵn sàng quay video."));
    EXPECT_TRUE(folderFiles().isEmpty());

    // The move fails: a folder stands where the clip should go.
    camera->recordFailure.reset();
    model->beginCapture();
    // Made once the run has begun, but before the clip is moved to its final name. The inner
    // folder makes video.mov a folder with contents, which a file can't replace.
    QDir(sessionFolder()).mkpath(QStringLiteral("video.mov/blocked"));
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }, 200));
    EXPECT_FALSE(model->status().message().isEmpty());
    // The hidden name is where the clip lies while it is being recorded. A failed move has to
    // remove it as well.
    EXPECT_FALSE(folderFiles().contains(QStringLiteral(".capture-source.mov")));

    // Cancelled during the recording.
    edit([](EventSettings &s) { s.videoSeconds = 8; });
    model->beginCapture();
    time.advance(Async::Duration(3000));
    // 3 s after the start the 8 s recording is under way. This makes sure that there is a
    // temporary clip for the cancel to deal with.
    ASSERT_TRUE(exists(fileIn(sessionFolder(), QStringLiteral(".capture-source.mov"))));
    model->cancelCapture();
    ASSERT_TRUE(runUntil([&] { return !model->status().working(); }, 200));
    EXPECT_FALSE(exists(fileIn(sessionFolder(), QStringLiteral(".capture-source.mov"))));
    // The finished clip was kept; no record was made.
    EXPECT_TRUE(exists(fileIn(sessionFolder(), QStringLiteral("video.mov"))));
    EXPECT_FALSE(model->session().result());
}

TEST_F(RezarViewRecording, ACancelledShareLeavesTheRecordQueuedAndBusyCleared)
{
    edit([](EventSettings &s) {
        s.cloudEnabled = true;
        // A self-hosted server, which takes clips (the cloud gallery service queues none).
        s.cloudURL = QStringLiteral("https://anh.example.test");
        s.videoSeconds = 2;
    });
    model->session().setMode(CaptureMode::video);
    model->beginCapture();
    // Stops as soon as the upload has started and not when it has finished, so the reset below
    // hits it midway.
    ASSERT_TRUE(runUntil([&] { return sharing->started == 1; }, 200));
    EXPECT_EQ(model->step(), Step::done);
    EXPECT_FALSE(model->status().working());
    // The guest's own work is over while the store is still busy with the upload, so the next
    // guest needn't wait for it.
    EXPECT_TRUE(store->busy());
    // Read before the reset, so that the record of this guest can be found in the library
    // afterwards.
    const QUuid id = model->session().sessionID();
    model->reset();   // the next guest
    time.settle();
    EXPECT_EQ(sharing->cancelled, 1);
    EXPECT_FALSE(store->busy());
    // The cancelled upload belongs to the guest who has left, so the next one must not see a
    // message about it.
    EXPECT_TRUE(model->status().message().isEmpty());
    // Stays false when the record is missing and also when its pending mark was never set, so the
    // check covers both. The mark is what keeps the clip in line for a later upload.
    bool queued = false;
    for (const SessionRecord &r : store->library().sessions)
        if (r.id == id)
            queued = r.cloudPending.value_or(false);
    EXPECT_TRUE(queued);
}

} // namespace
