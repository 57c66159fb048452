// Joining clips made by the ffmpeg program: upright fitting, timing, sound in step, refusals.

#include "Imaging/VideoToolsMerge.h"

#include "RezarCore/ModelsCore.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Clips are made with ffmpeg in a temporary folder, joined by VideoTools::mergeNow(), and the
// result is measured from outside: ffprobe gives the length, single frames give the picture, and
// decoded samples give the loudness of each second. Flat colours and steady tones make every clip
// recognisable, so a frame or a second of sound tells which clip it came from. The tests need
// ffmpeg, with libx264, and ffprobe on the PATH. Refusals are read as the text of the CoreError
// that mergeNow() throws.
class VideoMerge : public ::testing::Test {
protected:
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    static bool run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        // False covers a program that cannot start as well as one still running after two minutes.
        if (!process.waitForFinished(120000))
            return false;
        // The output is handed over before the exit code is judged, so a caller may see partial
        // output together with false.
        if (out)
            *out = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    // A clip of `seconds` in one colour, with a tone when `tone` is above 0.
    QString clip(const QString &name, double seconds, const QString &color, int tone, QString size = QStringLiteral("320x240"))
    {
        // The lavfi inputs are generated by ffmpeg itself, so no media files are needed. Without a
        // tone there is no second input, and the clip has no sound stream at all, which is
        // different from a silent one.
        QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("color=c=%1:s=%2:r=30:d=%3").arg(color, size).arg(seconds)};
        if (tone > 0)
            args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                 << QStringLiteral("sine=f=%1:d=%2:sample_rate=44100").arg(tone).arg(seconds);
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p");
        if (tone > 0)
            args << QStringLiteral("-c:a") << QStringLiteral("aac");
        args << path(name);
        EXPECT_TRUE(run(QStringLiteral("ffmpeg"), args)) << name.toStdString();
        return path(name);
    }
    QImage frameAt(const QString &film, double seconds)
    {
        const QString png = path(QStringLiteral("probe.png"));
        // The same file name serves every probe. Removing it first means a failed grab returns a
        // null image, not the frame of an earlier call.
        QFile::remove(png);
        run(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                       QStringLiteral("-y"), QStringLiteral("-ss"), QString::number(seconds),
                                       QStringLiteral("-i"), film, QStringLiteral("-frames:v"), QStringLiteral("1"), png});
        return QImage(png);
    }
    double duration(const QString &film)
    {
        QByteArray out;
        run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("format=duration"), QStringLiteral("-of"),
                                        QStringLiteral("csv=p=0"), film},
            &out);
        // The csv form without a section name prints the bare number. If ffprobe fails, the text
        // is empty and the result is 0, which the length checks refuse.
        return out.trimmed().toDouble();
    }
    // Loudness (RMS of 16-bit mono at 8 kHz) of each whole second.
    QList<double> loudness(const QString &film)
    {
        QByteArray pcm;
        run(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                       QStringLiteral("-i"), film, QStringLiteral("-f"), QStringLiteral("s16le"),
                                       QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                                       QStringLiteral("8000"), QStringLiteral("-")},
            &pcm);
        QList<double> seconds;
        const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
        const qsizetype count = pcm.size() / 2;
        // Only full seconds count: 14.9 s of sound gives 14 values, and the rest is dropped.
        for (qsizetype start = 0; start + 8000 <= count; start += 8000) {
            double sum = 0;
            // Skips 0.1 s (800 samples) at both ends, which leaves the 6400 samples the mean is
            // divided by.
            for (qsizetype i = start + 800; i < start + 7200; ++i)   // away from the joins
                sum += double(samples[i]) * samples[i];
            seconds.append(std::sqrt(sum / 6400));
        }
        return seconds;
    }
    // Black is matched with a margin, since encoding and colour conversion can shift it by a few
    // steps.
    static bool dark(QColor c) { return c.red() < 30 && c.green() < 30 && c.blue() < 30; }
    // Runs f and returns the sentence of its CoreError, or an empty string when nothing is thrown.
    // Other exceptions pass through and fail the test.
    static QString sentence(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const CoreError &e) {
            return e.errorDescription();
        }
        return {};
    }

    QTemporaryDir dir;
};

TEST_F(VideoMerge, APortraitRecordingComesOutUprightAndCentred)
{
    TestMedia::Clip portrait;
    portrait.width = 1920;
    portrait.height = 1080;
    portrait.frames = 10;
    portrait.fps = 10;
    // The pixels are stored lying down, 1920 × 1080, and only the rotation mark makes the picture
    // 1080 × 1920.
    portrait.rotation = 90;
    portrait.draw = [](int, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(230, 230, 230));
        return image;
    };
    ASSERT_TRUE(TestMedia::writeClip(path(QStringLiteral("portrait.mp4")), portrait));
    const QString film = path(QStringLiteral("film.mp4"));
    VideoTools::mergeNow({path(QStringLiteral("portrait.mp4"))}, film);
    const QImage frame = frameAt(film, 0.2);
    ASSERT_EQ(frame.size(), QSize(1280, 720));
    // 1080 × 1920 upright fits as 405 × 720: x from 437.5 to 842.5.
    for (int x : {450, 640, 830})
        EXPECT_FALSE(dark(frame.pixelColor(x, 360))) << x;
    for (int x : {420, 860, 100, 1200})
        EXPECT_TRUE(dark(frame.pixelColor(x, 360))) << x;
    // Light pixels close to the top and bottom edges show that the picture uses the full height.
    EXPECT_FALSE(dark(frame.pixelColor(640, 5)));
    EXPECT_FALSE(dark(frame.pixelColor(640, 714)));
}

TEST_F(VideoMerge, ThreeClipsFollowEachOther)
{
    const QString film = path(QStringLiteral("film.mp4"));
    // The clips differ in size, and the middle one has no sound stream. The joins fall at 5 s and
    // 5 + 7 = 12 s.
    VideoTools::mergeNow({clip(QStringLiteral("a.mp4"), 5, QStringLiteral("red"), 440),
                          clip(QStringLiteral("b.mp4"), 7, QStringLiteral("lime"), 0, QStringLiteral("1920x1080")),
                          clip(QStringLiteral("c.mp4"), 3, QStringLiteral("blue"), 660)},
                         film);
    EXPECT_NEAR(duration(film), 15.0, 0.15);
    // Frames 0.2 s before and after each join show that the cuts come on time.
    const QImage a = frameAt(film, 4.8), b1 = frameAt(film, 5.2), b2 = frameAt(film, 11.8), c = frameAt(film, 12.2);
    EXPECT_GT(a.pixelColor(640, 360).red(), 200);
    EXPECT_GT(b1.pixelColor(640, 360).green(), 200);
    EXPECT_GT(b2.pixelColor(5, 5).green(), 200);   // 1920 × 1080 fills the frame
    EXPECT_GT(c.pixelColor(640, 360).blue(), 200);
    // 320 × 240 grows three times to 960 × 720, leaving (1280 − 960) / 2 = 160 dark columns on
    // each side; x = 5 lies in the left one.
    EXPECT_TRUE(dark(a.pixelColor(5, 360)));       // 320 × 240 is pillarboxed
    // The silent middle clip keeps the third clip's sound in step.
    const QList<double> loud = loudness(film);
    ASSERT_GE(loud.size(), 15);
    for (int s = 0; s < 5; ++s)
        EXPECT_GT(loud[s], 1000) << s;
    // If the silent clip added no sound time, the 660 Hz tone would start at second 5 and fail
    // here.
    for (int s = 5; s < 12; ++s)
        EXPECT_LT(loud[s], 50) << s;
    for (int s = 12; s < 15; ++s)
        EXPECT_GT(loud[s], 1000) << s;
}

TEST_F(VideoMerge, SoundOnlyFilesAreLeftOutAndRefusals)
{
    const QString tone = path(QStringLiteral("tone.m4a"));
    ASSERT_TRUE(run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=440:d=2"), tone}));
    const QString film = path(QStringLiteral("film.mp4"));
    EXPECT_EQ(sentence([&] { VideoTools::mergeNow({tone}, film); }), QStringLiteral("Không có video hợp lệ để ghép."));
    EXPECT_EQ(sentence([&] { VideoTools::mergeNow({}, film); }), QStringLiteral("Chọn ít nhất một video lời chúc."));
    // Neither refusal may leave an output file behind.
    EXPECT_FALSE(QFileInfo::exists(film));
    // The sound file refused on its own is skipped beside a real clip, so the film lasts only the
    // clip's 2 s.
    VideoTools::mergeNow({tone, clip(QStringLiteral("v.mp4"), 2, QStringLiteral("red"), 0)}, film);
    EXPECT_NEAR(duration(film), 2.0, 0.15);
    EXPECT_FALSE(sentence([&] { VideoTools::mergeNow({path(QStringLiteral("missing.mp4"))}, film); }).isEmpty());
    // Dot files are listed only with QDir::Hidden. No hidden working file named after the film may
    // remain, whether the merge succeeded or was refused.
    EXPECT_EQ(QDir(dir.path()).entryList(QStringList{QStringLiteral(".film*")}, QDir::Hidden | QDir::Files).size(), 0);
}

} // namespace
