/*
 * Checks SonyUSB by letting it run a fake gphoto2 as a real child process. A test writes files
 * named after the gphoto2 action to script what each call prints, delivers or fails with, then
 * awaits the command and reads back the recorded arguments, environment and process ids. Calls are
 * numbered from 1 in the order the processes start, so the call count also proves that a refused
 * or dropped command started nothing. Several tests end by looking for leftover files, since each
 * command works in a private folder that must go on success and failure alike.
 */
#include "Camera/SonyUSB.h"
#include "CameraTestSupport.h"

#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <csignal>

using namespace CameraTest;

namespace {

const SonyDevice camera{QStringLiteral("Sony Alpha-A7 III (PC Control)"), QStringLiteral("usb:020,007"), {}};

// Signal 0 delivers nothing and just asks whether the process exists. A zombie still exists, so a
// true result for a direct child means it was also reaped. The check for a positive pid matters
// because kill reads 0 and negative numbers as process groups.
bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0;
}

// Gone or a zombie (a helper orphaned to an init that does not reap it).
bool processEnded(qint64 pid)
{
    if (processGone(pid))
        return true;
    // The process can vanish between the signal check and this open, so a file that does not open
    // counts as ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state letter follows the command name, which stands in parentheses and may itself hold
    // blanks or parentheses, hence the search from the end. In "812 (sh) Z 1" the last ")" is at 7
    // and the letter at 9.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

// Names come back in QDir's default name order, which the comparisons with fixed lists rely on. A
// missing folder gives an empty list, just like an empty one.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace

TEST(SonyUSB, HostileCameraTextsReachGphoto2ByteForByteWithTheCLocaleAndNoInput)
{
    FakeGphoto2 fake;
    SonyUSB usb(FakeGphoto2::program());
    // Taken in pairs of model and port: entries 0 and 1 form the first device, 2 and 3 the second.
    // They hold text that a shell would expand or split and text that looks like an option.
    const QStringList hostile{
        QStringLiteral("Sony \"A7\" $(touch /tmp/pwned) `id`; rm -rf ~ 'x'"),
        QStringLiteral("--port=usb:001,001\nSecond line"),
        QStringLiteral("-v"),
        QStringLiteral("${@:2} \\\" ; exit 0"),
    };
    for (qsizetype i = 0; i < hostile.size(); i += 2) {
        const SonyDevice device{hostile[i], hostile[i + 1], {}};
        resultOf(usb.properties(device));
    }
    ASSERT_EQ(fake.callCount(), 2);
    for (int call = 1; call <= 2; ++call) {
        const QList<QByteArray> argv = fake.argv(call);
        // Call 2 reads entries 2 and 3, so "-v" must arrive as the value after --camera. Comparing
        // the whole list also catches an argument that was split, dropped or added.
        const QList<QByteArray> expected{"--camera", hostile[(call - 1) * 2].toUtf8(), "--port",
                                         hostile[(call - 1) * 2 + 1].toUtf8(), "--list-all-config"};
        EXPECT_EQ(argv, expected);
        const QByteArray env = fake.env(call);
        // The C locale keeps gphoto2's output untranslated, so parsing does not depend on the
        // machine's language. With /dev/null as input, a command that asks a question meets end of
        // file instead of waiting for an answer.
        EXPECT_TRUE(env.contains("LANG=C\n")) << env.constData();
        EXPECT_TRUE(env.contains("LC_ALL=C\n")) << env.constData();
        EXPECT_TRUE(env.contains("stdin=/dev/null\n")) << env.constData();
    }
    // This file would exist if a shell had evaluated the substitution inside the first model text.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/pwned")));
    // Each command's private folder is gone once it has run.
    EXPECT_EQ(leftovers(fake.tmp()), QStringList());
}

TEST(SonyUSB, ReadsPropertiesAndSetsAChoiceOnlyWhenTheCameraOffersIt)
{
    FakeGphoto2 fake;
    SonyUSB usb(FakeGphoto2::program());
    const QList<CameraProperty> properties = resultOf(usb.properties(camera));
    ASSERT_EQ(properties.size(), 4);
    EXPECT_EQ(properties[0].key, u"/main/capturesettings/f-number");
    EXPECT_EQ(properties[0].currentValue, 1);
    EXPECT_TRUE(properties[3].readOnly);

    // The second argument is an index into the property's choices. Index 3 is not offered for the
    // f-number, and the last property is read-only, so even its index 0 is refused. Both answers
    // come from the property as already read, which is why the count stays at the one call made by
    // properties.
    EXPECT_EQ(failureOf(usb.set(properties[0], 3, camera)), SonyUSB::choiceRefusedText());
    EXPECT_EQ(failureOf(usb.set(properties[3], 0, camera)), SonyUSB::choiceRefusedText());
    EXPECT_EQ(fake.callCount(), 1) << "a refused value runs no command";

    // An empty failure text means success. The refusals used no call number, so this command is
    // call 2.
    EXPECT_EQ(failureOf(usb.set(properties[0], 2, camera)), QString());
    const QList<QByteArray> expected{"--camera", camera.model.toUtf8(), "--port", camera.port.toUtf8(),
                                     "--set-config-index", "/main/capturesettings/f-number=2"};
    EXPECT_EQ(fake.argv(2), expected);
}

TEST(SonyUSB, AFailingCommandReportsTheFixedTextAndTheLast1400CharactersOfItsOutput)
{
    FakeGphoto2 fake;
    SonyUSB usb(FakeGphoto2::program());
    // The tail starts at 5000 - 1400 = 3600, exactly where the X goes. A tail one character longer
    // or shorter would start with an "e".
    QByteArray err(5000, 'e');
    err.replace(3600, 1, "X");   // the first character of the tail
    fake.write(QStringLiteral("summary.stderr"), err);
    // One outcome for each of the two commands below, used in order.
    fake.write(QStringLiteral("summary.outcomes"), "fail 1\nfail 7\n");
    const QString failure = failureOf(usb.command({QStringLiteral("--summary")}, 10));
    ASSERT_TRUE(failure.startsWith(SonyUSB::commandFailedText()));
    const QString tail = failure.mid(SonyUSB::commandFailedText().size());
    EXPECT_EQ(tail.size(), 1400);
    EXPECT_EQ(tail.front(), u'X');

    // Without standard error, the tail of the standard output.
    fake.write(QStringLiteral("summary.stderr"), "");
    // The expected text is the whole standard output file, so this holds while that file is no
    // longer than the 1400-character tail.
    EXPECT_EQ(failureOf(usb.command({QStringLiteral("--summary")}, 10)),
              SonyUSB::commandFailedText() + QString::fromUtf8(fake.read(QStringLiteral("summary.stdout"))));
}

TEST(SonyUSB, AHangingGphoto2IsTerminatedAtTheTimeOutAndKilledTwoSecondsLater)
{
    FakeGphoto2 fake;
    SonyUSB usb(FakeGphoto2::program());
    fake.write(QStringLiteral("summary.outcomes"), "hang\nhang-ignore-term\n");

    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(failureOf(usb.command({QStringLiteral("--summary")}, 0.3)).startsWith(SonyUSB::commandFailedText()));
    // The time-out is 0.3 s, so ending under 2 s shows that the command did not sit out the wait
    // before KILL.
    EXPECT_LT(timer.elapsed(), 2000) << "TERM ends a gphoto2 that listens to it";
    // Checked without waiting: the process must already be reaped when the failure reaches the
    // caller.
    EXPECT_TRUE(processGone(fake.pid(1)));

    timer.restart();
    EXPECT_TRUE(failureOf(usb.command({QStringLiteral("--summary")}, 0.3)).startsWith(SonyUSB::commandFailedText()));
    // The expected length is 0.3 s + 2 s = 2.3 s; the bound of 2.2 s leaves 100 ms for timer
    // tolerance.
    EXPECT_GE(timer.elapsed(), 2200) << "KILL follows 2 s after TERM";
    EXPECT_TRUE(processGone(fake.pid(2)));
    EXPECT_EQ(leftovers(fake.tmp()), QStringList());
}

TEST(SonyUSB, ANewGenerationDropsWaitingCommandsAndShutdownEndsTheRunningOne)
{
    FakeGphoto2 fake;
    SonyUSB usb(FakeGphoto2::program());
    fake.write(QStringLiteral("summary.outcomes"), "hang\n");
    auto running = start(usb.command({QStringLiteral("--summary")}, 60));
    // Waits for a real process before going on, so that the renewal below meets one running
    // command and one still queued behind it.
    ASSERT_TRUE(pumpUntil([&] { return fake.pid(1) > 0; }));
    auto waiting = start(usb.command({QStringLiteral("--auto-detect")}, 15));
    usb.renewCommandGeneration();

    QElapsedTimer timer;
    timer.start();
    usb.shutdown();
    ASSERT_TRUE(pumpUntil([&] { return running->done && waiting->done; }));
    // The running command has a 60 s time-out, so finishing this soon can be put down to the
    // shutdown.
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_TRUE(running->failure.startsWith(SonyUSB::commandFailedText()));
    // The two endings differ: the command that ran reports a failed command, while the one dropped
    // from the queue is cancelled without ever having a process.
    EXPECT_EQ(waiting->failure, u"cancelled");
    EXPECT_EQ(fake.callCount(), 1) << "the dropped command started no process";
    EXPECT_TRUE(processGone(fake.pid(1)));
    // A drain after all of it returns.
    runToEnd(usb.drain());
}

TEST(SonyUSB, ReportsWhenGphoto2IsMissingOrCannotStart)
{
    FakeGphoto2 fake;
    const QByteArray path = qgetenv("PATH");
    // PATH now names just the fake's temporary folder, where no gphoto2 is to be found. The
    // wrapper and the lookup below must both run before PATH is restored.
    qputenv("PATH", fake.tmp().toUtf8());
    SonyUSB system;
    const bool fixedPathsPresent = SonyUSB::executable().has_value();
    const QString missing = failureOf(system.command({QStringLiteral("--auto-detect")}, 5));
    qputenv("PATH", path);
    // The lookup also knows fixed locations that PATH does not affect. On a machine with gphoto2
    // there, the command may find it, so the text is not checked.
    if (!fixedPathsPresent) {
        EXPECT_EQ(missing, SonyUSB::notInstalledText());
    }

    // A path given explicitly is not looked up, so the failure comes from starting the process and
    // has its own text.
    SonyUSB broken(fake.tmp() + QStringLiteral("/no-such-gphoto2"));
    EXPECT_TRUE(failureOf(broken.command({QStringLiteral("--auto-detect")}, 5)).startsWith(u"Không chạy được gphoto2"));
    // gphoto2 of the system is found on PATH.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/gphoto2"))) {
        EXPECT_FALSE(SonyUSB().program().isEmpty());
    }
}

TEST(SonyUSB, CaptureReturnsTheJPEGAndKeepsEveryCameraFileBesideTheOriginal)
{
    FakeGphoto2 fake;
    SonyUSB usb(FakeGphoto2::program());
    // One line for each file the fake camera delivers. The raw file comes first, so the capture
    // has to pass over it to find the JPEG.
    fake.write(QStringLiteral("capture.files"), "ARW\nJPG\n");
    QTemporaryDir session;
    const QString original = session.filePath(QStringLiteral("original-01.jpg"));

    const QImage first = resultOf(usb.capture(camera, original));
    EXPECT_EQ(first.size(), QSize(640, 480));
    // The folder is named after the original: original-01.jpg gives original-01-sony.
    EXPECT_EQ(leftovers(session.filePath(QStringLiteral("original-01-sony"))),
              (QStringList{QStringLiteral("camera-001.ARW"), QStringLiteral("camera-002.JPG")}));
    const QList<QByteArray> argv = fake.argv(1);
    ASSERT_EQ(argv.size(), 8);
    EXPECT_EQ(argv[4], "--capture-image-and-download");
    EXPECT_EQ(argv[6], "--filename");
    // gphoto2 fills in %03n with the file's number in three digits and %C with its suffix, which
    // gives camera-001.ARW and camera-002.JPG. The number keeps files of one shot apart.
    EXPECT_EQ(argv[7], (session.filePath(QStringLiteral("original-01-sony")) + QStringLiteral("/camera-%03n.%C")).toUtf8());

    // A retake downloads into a fresh folder and replaces the original with the new shot.
    QFile previous(original);
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = previous.readAll();
    previous.close();
    resultOf(usb.capture(camera, original));
    // The first shot's folder is still there, so the retake gets the suffix -2 and the earlier
    // files are not overwritten.
    EXPECT_TRUE(QFileInfo(session.filePath(QStringLiteral("original-01-sony-2/camera-002.JPG"))).isFile());
    QFile replaced(original);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_NE(replaced.readAll(), firstBytes);
    // The three entries are original-01.jpg, original-01-sony and original-01-sony-2; a temporary
    // file left from replacing the original would make a fourth.
    EXPECT_EQ(leftovers(session.path()).size(), 3) << leftovers(session.path()).join(u',').toStdString();
}

TEST(SonyUSB, CaptureFailsWithoutADecodableJPEGAndKeepsTheEarlierOriginal)
{
    // Pairs what the camera delivers with the file names the failure text must list. A broken JPEG
    // is listed like a raw file, since neither can become the photo.
    struct Case {
        QByteArray files;
        QString names;
    };
    const QList<Case> cases{
        {"ARW\n", QStringLiteral("camera-001.ARW")},
        {"BADJPG\n", QStringLiteral("camera-001.JPG")},
        {"ARW\nBADJPG\n", QStringLiteral("camera-001.ARW, camera-002.JPG")},
    };
    for (const Case &c : cases) {
        FakeGphoto2 fake;
        SonyUSB usb(FakeGphoto2::program());
        fake.write(QStringLiteral("capture.files"), c.files);
        QTemporaryDir session;
        const QString original = session.filePath(QStringLiteral("original-02.jpg"));
        QFile earlier(original);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        // Not an image on purpose: the bytes just have to survive a failed capture unchanged.
        earlier.write("earlier photo");
        earlier.close();
        EXPECT_EQ(failureOf(usb.capture(camera, original)), SonyUSB::noJPEGText(c.names.split(QStringLiteral(", "))));
        QFile kept(original);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "earlier photo");
    }
}

TEST(SonyUSB, CaptureWithoutDestinationAcceptsUpperCaseExtensionsAndLeavesNothingBehind)
{
    // Each kind is the extension of the single delivered file, so the search for the JPEG must
    // ignore case and accept both spellings.
    for (const QByteArray kind : {"JPG", "JPEG", "jpeg"}) {
        FakeGphoto2 fake;
        SonyUSB usb(FakeGphoto2::program());
        fake.write(QStringLiteral("capture.files"), kind);
        // Without a destination there is no session folder to keep files in; the image is returned
        // in memory and the temporary folder must end up empty.
        EXPECT_FALSE(resultOf(usb.capture(camera, std::nullopt)).isNull()) << kind.constData();
        EXPECT_EQ(leftovers(fake.tmp()), QStringList());
    }
}

TEST(SonyUSB, PreviewReturnsOneStillAndRemovesItsFolderAlsoOnFailure)
{
    FakeGphoto2 fake;
    SonyUSB usb(FakeGphoto2::program());
    const QImage frame = resultOf(usb.preview(camera));
    EXPECT_EQ(frame.size(), QSize(640, 424));
    const QList<QByteArray> argv = fake.argv(1);
    ASSERT_EQ(argv.size(), 8);
    EXPECT_EQ(argv[4], "--capture-preview");
    EXPECT_TRUE(argv[6].endsWith("/preview.jpg"));
    // Without this option gphoto2 asks before replacing an existing file, and its input here is
    // empty.
    EXPECT_EQ(argv[7], "--force-overwrite");
    fake.write(QStringLiteral("capture-preview.outcomes"), "fail 1\n");
    EXPECT_TRUE(failureOf(usb.preview(camera)).startsWith(SonyUSB::commandFailedText()));
    EXPECT_EQ(leftovers(fake.tmp()), QStringList());
}

TEST(SonyUSB, OutputBeyondTheLimitIsRefusedAndNeverReachesTheCaller)
{
    FakeGphoto2 fake;
    SonyUSB usb(FakeGphoto2::program());
    // 100 MB of auto-detect lines (each one a camera) and 28 MB of configuration.
    fake.write(QStringLiteral("auto-detect.stdout"), "Sony Alpha-A7 III (PC Control)   usb:020,007\n");
    // The first detection floods and the second, at the end of the test, answers normally. This
    // shows that an oversized answer does not spoil the next command.
    fake.write(QStringLiteral("auto-detect.outcomes"), "flood 100000000\nok\n");
    fake.write(QStringLiteral("list-all-config.outcomes"), "flood 28000000\n");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(failureOf(usb.detect()), SonyUSB::outputTooLargeText());
    EXPECT_EQ(failureOf(usb.properties(camera)), SonyUSB::outputTooLargeText());
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_EQ(leftovers(fake.tmp()), QStringList()) << "the flood's files are removed";
    // A sound answer after it is read as ever.
    fake.write(QStringLiteral("auto-detect.stdout"), fake.read(QStringLiteral("auto-detect.stdout")).repeated(3));
    const QList<SonyDevice> devices = resultOf(usb.detect());
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices[0].port, u"usb:020,007");
}

TEST(SonyUSB, StatusShowsValidTextOnlyAndGarbageLinesAreNoProperties)
{
    FakeGphoto2 fake;
    SonyUSB usb(FakeGphoto2::program());
    // Binary standard error: the booth's own sentence instead.
    fake.write(QStringLiteral("summary.stderr"), QByteArray("*** Error \x01\x02\xff\xfe\x1b[31m", 17));
    // One failure for the binary text and one for the valid text that follows.
    fake.write(QStringLiteral("summary.outcomes"), "fail 1\nfail 1\n");
    EXPECT_EQ(failureOf(usb.command({QStringLiteral("--summary")}, 10)),
              SonyUSB::commandFailedText() + SonyUSB::unreadableOutputText());
    // Valid text stays as gphoto2 wrote it.
    fake.write(QStringLiteral("summary.stderr"), "*** Error: Không tìm thấy máy (-105)\n");
    // Accented letters and the final newline come through unchanged, so the test for readable text
    // is not limited to ASCII.
    EXPECT_EQ(failureOf(usb.command({QStringLiteral("--summary")}, 10)),
              SonyUSB::commandFailedText() + QStringLiteral("*** Error: Không tìm thấy máy (-105)\n"));

    // Garbage among the configuration: a binary "/" line, a path with a blank, a line with an
    // escape sequence; the recorded properties around them stay.
    QByteArray config = fake.read(QStringLiteral("list-all-config.stdout"));
    // The zero byte is added as its own array because a zero inside the literal would end the
    // string there.
    config.prepend(QByteArray("/\x89PNG") + QByteArray(1, '\0') + "\x01garbage\nLabel: \x1b]0;x\x07\nChoice: 0 a\nEND\n");
    config.append("/main/evil path\nLabel: Evil\nEND\n/main/\xff\xfe\nLabel: bad\nEND\n");
    fake.write(QStringLiteral("list-all-config.stdout"), config);
    const QList<CameraProperty> properties = resultOf(usb.properties(camera));
    // Still the four recorded properties. The first one directly follows a garbage block, so
    // skipping that block must stop at its END and not swallow what comes next.
    ASSERT_EQ(properties.size(), 4);
    for (const CameraProperty &p : properties)
        EXPECT_TRUE(p.key.startsWith(u"/main/")) << p.key.toStdString();
    EXPECT_EQ(properties[0].key, u"/main/capturesettings/f-number");
}

TEST(SonyUSB, AHelperThatIgnoresTermEndsWithItsCommand)
{
    FakeGphoto2 fake;
    SonyUSB usb(FakeGphoto2::program());
    // The fake starts a process of its own that ignores TERM, so ending gphoto2 alone would leave
    // it running.
    fake.write(QStringLiteral("summary.outcomes"), "hang-with-grandchild\n");
    EXPECT_TRUE(failureOf(usb.command({QStringLiteral("--summary")}, 0.5)).startsWith(SonyUSB::commandFailedText()));
    const qint64 helper = fake.read(QStringLiteral("grandchild.pid")).trimmed().toLongLong();
    // A missing or empty pid file converts to 0, which must not be taken for a process.
    ASSERT_GT(helper, 0);
    QElapsedTimer timer;
    timer.start();
    // The helper is not a child of this test, which therefore cannot wait for it directly. It may
    // end a little after the command or remain as a zombie, so it is polled for up to 3 s.
    while (!processEnded(helper) && timer.elapsed() < 3000)
        QThread::msleep(20);
    EXPECT_TRUE(processEnded(helper)) << "the helper outlived its command";
}

TEST(SonyUSB, ALinkAmongTheDownloadsIsNeverTheGuestsPhoto)
{
    // A picture outside the download folder that a hostile gphoto2 links to.
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.filePath(QStringLiteral("secret.jpg"));
    // At 320 x 200 it differs from the camera's 640 x 480, so the size alone tells which picture
    // was returned.
    QImage foreign(320, 200, QImage::Format_RGB32);
    foreign.fill(Qt::red);
    ASSERT_TRUE(foreign.save(secret, "JPEG"));

    {
        // Only the link: no JPEG of the camera's own.
        FakeGphoto2 fake;
        SonyUSB usb(FakeGphoto2::program());
        fake.write(QStringLiteral("capture.files"), "LINK " + secret.toUtf8() + "\n");
        QTemporaryDir session;
        const QString original = session.filePath(QStringLiteral("original-03.jpg"));
        // The list of names is empty: the link is not even counted as a downloaded file, unlike a
        // broken JPEG, which is named.
        EXPECT_EQ(failureOf(usb.capture(camera, original)), SonyUSB::noJPEGText({}));
        EXPECT_FALSE(QFileInfo::exists(original));
    }
    {
        // The link first in name order, the camera's JPEG after it: the JPEG is the photo.
        FakeGphoto2 fake;
        SonyUSB usb(FakeGphoto2::program());
        fake.write(QStringLiteral("capture.files"), "LINK " + secret.toUtf8() + "\nJPG\n");
        QTemporaryDir session;
        const QString original = session.filePath(QStringLiteral("original-04.jpg"));
        const QImage photo = resultOf(usb.capture(camera, original));
        EXPECT_EQ(photo.size(), QSize(640, 480));
        // The original must be a regular file with the camera's picture, not a link that was moved
        // or copied into its place.
        EXPECT_FALSE(QFileInfo(original).isSymLink());
        EXPECT_EQ(QImage(original).size(), QSize(640, 480));
    }
    {
        // Live view the same.
        FakeGphoto2 fake;
        SonyUSB usb(FakeGphoto2::program());
        // Puts a link where the preview file is expected. The picture behind it decodes well, so
        // the refusal rests on its being a link.
        fake.write(QStringLiteral("preview.link"), secret.toUtf8());
        EXPECT_EQ(failureOf(usb.preview(camera)), SonyUSB::noPreviewText());
    }
}
