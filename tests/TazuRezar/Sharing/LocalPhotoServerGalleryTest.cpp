// What the Wi-Fi gallery offers of a session, the pages' texts and the event logo.

#include "SharingTestSupport.h"

#include <QBuffer>
#include <QImageReader>

using namespace SharingTest;

namespace {

// Some tests build a gallery directly with LocalPhotoServer::Gallery::make and compare names,
// captions and HTML; others publish records through a RunningServer and fetch over HTTP, which is
// how the logo cache and the choice between two records are seen. The fixture gives each test a
// fresh temporary directory with a session folder in it. Files have to be written before make or
// update is called, because missing files are left out of the gallery.
class LocalGallery : public ::testing::Test {
protected:
    // The session is a subfolder of the temporary directory, so tests can also put files next to
    // it that count as outside the session.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        session = dir.path() + QStringLiteral("/session");
        QDir().mkpath(session);
    }
    // The content is a byte pattern and no real picture; the galleries here still list such files,
    // going by their extension.
    QString file(const QString &name, qint64 size = 20) { return writeFile(session + u'/' + name, pattern(size)); }

    // Joins name and caption as name=title, so one list comparison checks both and their order.
    static QStringList names(const LocalPhotoServer::Gallery &g)
    {
        QStringList list;
        for (const auto &a : g.assets)
            list.append(a.name + u'=' + a.title);
        return list;
    }

    QTemporaryDir dir;
    QString session;
};

} // namespace

TEST_F(LocalGallery, PhotoSessionNamesAndCaptions)
{
    SessionRecord record = sessionRecord(session);
    record.output = file(QStringLiteral("print.jpg"));
    record.originals = {file(QStringLiteral("a.jpg")), file(QStringLiteral("b.jpg"))};
    const auto gallery = LocalPhotoServer::Gallery::make(record, QStringLiteral("Tiệc"), std::nullopt);
    ASSERT_TRUE(gallery);
    // The file number and the caption number differ by one: the print takes anh-1, so the first
    // original is anh-2 with the caption "Ảnh 1".
    EXPECT_EQ(names(*gallery), (QStringList{QStringLiteral("anh-1.jpg=Ảnh có khung"), QStringLiteral("anh-2.jpg=Ảnh 1"),
                                            QStringLiteral("anh-3.jpg=Ảnh 2")}));
    EXPECT_EQ(gallery->assets[0].type(), u"image/jpeg");
}

TEST_F(LocalGallery, VideoSessionPageAndTypes)
{
    SessionRecord record = sessionRecord(session, CaptureMode::video);
    record.output = file(QStringLiteral("movie.mov"));
    record.gif = file(QStringLiteral("loop.GIF"));
    // A video among the unframed photos is allowed: it keeps its place and its "Ảnh 2" caption,
    // and gets its type from the extension.
    record.unframedPhotos = QStringList{file(QStringLiteral("x.PNG")), file(QStringLiteral("y.mp4"))};
    const auto gallery = LocalPhotoServer::Gallery::make(record, QStringLiteral("Tiệc"), std::nullopt);
    ASSERT_TRUE(gallery);
    // The GIF comes last although it was set before the photos, and upper-case extensions come out
    // in lower case: loop.GIF becomes anh-4.gif.
    EXPECT_EQ(names(*gallery), (QStringList{QStringLiteral("anh-1.mov=Ảnh động / video"), QStringLiteral("anh-2.png=Ảnh 1"),
                                            QStringLiteral("anh-3.mp4=Ảnh 2"), QStringLiteral("anh-4.gif=Ảnh động GIF")}));
    QStringList types;
    for (const auto &a : gallery->assets)
        types.append(a.type());
    EXPECT_EQ(types, (QStringList{QStringLiteral("video/quicktime"), QStringLiteral("image/png"),
                                  QStringLiteral("video/mp4"), QStringLiteral("image/gif")}));
    const QString html = QString::fromUtf8(gallery->html());
    const QString link = QStringLiteral("/s/") + token + QStringLiteral("/anh-1.mov");
    // A video is played and opened through its plain link, while the main button of a picture
    // leads to its /save page.
    EXPECT_TRUE(html.contains(QStringLiteral("<video src=\"") + link + QStringLiteral("\" controls playsinline preload=\"metadata\"></video>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a class=\"primary\" href=\"") + link + QStringLiteral("\">Mở video</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a class=\"primary\" href=\"/s/") + token
                              + QStringLiteral("/anh-2.png/save\">Lưu vào Ảnh</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a class=\"secondary\" href=\"") + link
                              + QStringLiteral("?download=1\" download>Tải tệp</a>")));
}

TEST_F(LocalGallery, WhatIsLeftOutAndWhichNumbersAreTaken)
{
    const QString outside = writeFile(dir.path() + QStringLiteral("/outside.jpg"), pattern(10));
    // The link lies inside the session folder but its target does not, so a check of the path text
    // alone would let it in.
    QFile::link(outside, session + QStringLiteral("/link.jpg"));
    SessionRecord record = sessionRecord(session);
    record.output = file(QStringLiteral("out.jpg"));
    // An empty list of unframed photos hides the originals.
    record.originals = {file(QStringLiteral("orig.jpg"))};
    // Set but empty differs from unset: when the field is unset, as in the first test, the
    // originals are listed.
    record.unframedPhotos = QStringList{};
    auto gallery = LocalPhotoServer::Gallery::make(record, QStringLiteral("T"), std::nullopt);
    ASSERT_TRUE(gallery);
    // The caption of the print changes as well: "Ảnh của bạn" when unframedPhotos is set, "Ảnh có
    // khung" when it is not.
    EXPECT_EQ(names(*gallery), (QStringList{QStringLiteral("anh-1.jpg=Ảnh của bạn")}));

    // Outside the folder (also through a link) and repeats take no number; a wrong
    // extension and an empty file do.
    record.unframedPhotos = QStringList{outside, session + QStringLiteral("/link.jpg"), file(QStringLiteral("p.heic")),
                                        file(QStringLiteral("empty.jpg"), 0), record.output,
                                        session + QStringLiteral("/./sub/../out.jpg"), file(QStringLiteral("ok.jpeg"))};
    gallery = LocalPhotoServer::Gallery::make(record, QStringLiteral("T"), std::nullopt);
    ASSERT_TRUE(gallery);
    // The file number counts candidates and the caption counts places in the list. out.jpg takes
    // 1, p.heic 2 and empty.jpg 3, so ok.jpeg is anh-4; it is the seventh entry of unframedPhotos,
    // hence "Ảnh 7". The folder sub does not exist, so the repeat of out.jpg has to be found by
    // cleaning the path.
    EXPECT_EQ(names(*gallery), (QStringList{QStringLiteral("anh-1.jpg=Ảnh của bạn"), QStringLiteral("anh-4.jpeg=Ảnh 7")}));
}

TEST_F(LocalGallery, OnlyTheFirstEightyCandidates)
{
    SessionRecord record = sessionRecord(session);
    record.output = file(QStringLiteral("out.mov"));
    QStringList photos;
    // Three bytes are enough: the files must not be empty, or they would be left out.
    for (int i = 0; i < 100; ++i)
        photos.append(file(QStringLiteral("p%1.jpg").arg(i), 3));
    record.originals = photos;
    const auto gallery = LocalPhotoServer::Gallery::make(record, QStringLiteral("T"), std::nullopt);
    ASSERT_TRUE(gallery);
    // The movie and 100 photos make 101 candidates. The movie is number 1 and p0 number 2, so the
    // last one kept, anh-80.jpg, is p78.
    EXPECT_EQ(gallery->assets.size(), 80);
    EXPECT_EQ(gallery->assets.back().name, u"anh-80.jpg");
}

TEST_F(LocalGallery, NoGalleryWithoutTokenOrFiles)
{
    SessionRecord record = sessionRecord(session);
    record.output = file(QStringLiteral("out.jpg"));
    // The token must match in form exactly: one cut to 63 characters, one with a character added,
    // one in upper case and an empty one each give no gallery.
    for (const QString &bad : {token.left(63), token + u'a', token.toUpper(), QString()}) {
        record.localShareToken = bad;
        EXPECT_FALSE(LocalPhotoServer::Gallery::make(record, QStringLiteral("T"), std::nullopt)) << bad.toStdString();
    }
    // No token at all is a separate case from the empty string above.
    record.localShareToken.reset();
    EXPECT_FALSE(LocalPhotoServer::Gallery::make(record, QStringLiteral("T"), std::nullopt));
    // The good token is put back so that the missing file is the one reason left for having no
    // gallery.
    record.localShareToken = token;
    record.output = session + QStringLiteral("/missing.jpg");
    EXPECT_FALSE(LocalPhotoServer::Gallery::make(record, QStringLiteral("T"), std::nullopt));
}

TEST_F(LocalGallery, PagesEscapeTheTitleAndCarryTheFixedTexts)
{
    SessionRecord record = sessionRecord(session);
    record.output = file(QStringLiteral("print.jpg"));
    // The title holds the five characters with a meaning in HTML. The logo is passed as bytes, and
    // the page links to it without decoding them, so three letters will do.
    const auto gallery = LocalPhotoServer::Gallery::make(record, QStringLiteral("Tom & <Jerry> \"'"), QByteArray("png"));
    ASSERT_TRUE(gallery);
    const QString html = QString::fromUtf8(gallery->html());
    // The ampersands that the escapes bring in must not be escaped a second time, or guests would
    // read &lt; in the title.
    const QString escapedTitle = QStringLiteral("Tom &amp; &lt;Jerry&gt; &quot;&#39;");
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>") + escapedTitle + QStringLiteral(" · Ảnh của bạn</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Khoảnh khắc của bạn</h1><p>") + escapedTitle + QStringLiteral("</p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<img class=\"event-logo\" src=\"/s/") + token
                              + QStringLiteral("/event-logo.png\" alt=\"Logo sự kiện\">")));
    EXPECT_FALSE(html.contains(QStringLiteral("<Jerry>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("<footer>Ảnh được gửi trực tiếp từ booth qua Wi-Fi.<br>Giữ kết nối Wi-Fi "
                                             "đến khi lưu xong.</footer></body></html>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));

    // The save page is made for one asset of the same gallery; its picture link and its alt text
    // come from that asset's name and caption.
    const QString save = QString::fromUtf8(gallery->savePage(gallery->assets[0]));
    EXPECT_TRUE(save.contains(QStringLiteral("<h1>Lưu ảnh vào điện thoại</h1>")));
    EXPECT_TRUE(save.contains(QStringLiteral("<nav><a class=\"secondary\" href=\"/s/") + token
                              + QStringLiteral("\">‹ Quay lại bộ ảnh</a></nav>\n<aside>")));
    EXPECT_TRUE(save.contains(QStringLiteral("<img class=\"save-image\" src=\"/s/") + token
                              + QStringLiteral("/anh-1.jpg\" alt=\"Ảnh có khung — nhấn giữ để lưu\" loading=\"eager\">")));
    EXPECT_TRUE(save.contains(QStringLiteral("<a class=\"text-link\" href=\"/s/") + token
                              + QStringLiteral("/anh-1.jpg\">Mở ảnh gốc</a> rồi nhấn giữ ảnh.</p>")));
}

TEST_F(LocalGallery, LogoIsConvertedOnceUntilTheFileChanges)
{
    SessionRecord record = sessionRecord(session);
    record.output = file(QStringLiteral("print.jpg"));
    const QString logo = dir.path() + QStringLiteral("/logo.png");
    // The sides are 4:1 and larger than the thumbnail, so the size of the reply shows the scaling.
    QImage wide(1200, 300, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(logo));
    RunningServer running;
    running.update({record}, QStringLiteral("T"), logo);
    const QByteArray path = "/s/" + token.toUtf8() + "/event-logo.png";
    Exchange reply = get(running.port, path);
    ASSERT_EQ(reply.status(), 200);
    EXPECT_EQ(reply.field("Content-Type"), "image/png");
    EXPECT_EQ(reply.field("Content-Disposition"), "inline; filename=\"event-logo.png\"");
    // The longer side is brought to 600: 1200 x 300 is halved to 600 x 150.
    EXPECT_EQ(QImage::fromData(reply.body()).size(), QSize(600, 150));

    // Another picture under the same modification time is not looked at again…
    const QDateTime stamp = QFileInfo(logo).lastModified();
    // The time stamp is taken before this picture overwrites the file. The new shape is very
    // different, so the size of the reply tells which picture was converted.
    QImage tall(100, 900, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    ASSERT_TRUE(tall.save(logo));
    {
        // Setting the time needs an open file, and ReadWrite keeps its content where WriteOnly
        // would empty it. The block closes the file before the server looks at it.
        QFile f(logo);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    running.update({record}, QStringLiteral("T"), logo);
    // Still the size of the first picture, so the earlier PNG was used again.
    EXPECT_EQ(QImage::fromData(get(running.port, path).body()).size(), QSize(600, 150));
    // …a touched one is.
    {
        QFile f(logo);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp.addSecs(10), QFileDevice::FileModificationTime));
    }
    running.update({record}, QStringLiteral("T"), logo);
    // 100 x 900 is scaled to a height of 600, and 100 * 600 / 900 = 66.7 is cut to 66.
    EXPECT_EQ(QImage::fromData(get(running.port, path).body()).size(), QSize(66, 600));
    // No logo path: the pages lose the logo and its route answers 404.
    running.update({record}, QStringLiteral("T"), QString());
    // The route and the link in the page have to go together, or the page would show a broken
    // picture.
    EXPECT_EQ(get(running.port, path).status(), 404);
    EXPECT_FALSE(get(running.port, "/s/" + token.toUtf8()).body().contains("event-logo.png"));
}

TEST_F(LocalGallery, LogoOrientationAndUnreadableFiles)
{
    // A JPEG whose EXIF orientation turns it: the PNG comes out upright.
    QImage landscape(400, 200, QImage::Format_RGB32);
    landscape.fill(Qt::green);
    QByteArray jpeg;
    {
        // The block ends the buffer before its bytes are cut up below.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        landscape.save(&buffer, "JPEG");
    }
    // APP1 segment with an EXIF block holding orientation 6 (turn 90° clockwise).
    const QByteArray exif = QByteArray::fromHex("FFE100224578696600004D4D002A00000008000101120003000000010006000000000000");
    // The EXIF segment goes in right after the first two bytes, the JPEG start marker, where
    // readers look for it.
    const QString rotated = writeFile(dir.path() + QStringLiteral("/rotated.jpg"), jpeg.left(2) + exif + jpeg.mid(2));
    const auto png = LocalPhotoServer::logoThumbnailPNG(rotated);
    ASSERT_TRUE(png);
    // The turn swaps 400 x 200 to 200 x 400. The longer side is under 600, and the picture is not
    // enlarged.
    EXPECT_EQ(QImage::fromData(*png).size(), QSize(200, 400));
    // A file that is no picture and a missing file both give no PNG instead of an empty one.
    EXPECT_FALSE(LocalPhotoServer::logoThumbnailPNG(writeFile(dir.path() + QStringLiteral("/bad.png"), "not a png")));
    EXPECT_FALSE(LocalPhotoServer::logoThumbnailPNG(dir.path() + QStringLiteral("/missing.png")));
}

TEST_F(LocalGallery, TheLaterRecordWithATokenWins)
{
    // Both records carry the same token, so they compete for one address; the sizes 11 and 22 tell
    // which one was served.
    SessionRecord first = sessionRecord(session);
    first.output = file(QStringLiteral("first.jpg"), 11);
    const QString second = dir.path() + QStringLiteral("/second");
    SessionRecord other = sessionRecord(second);
    other.output = writeFile(second + QStringLiteral("/x.jpg"), pattern(22));
    RunningServer running;
    // The order of this list decides: the last record wins.
    running.update({first, other});
    EXPECT_EQ(get(running.port, "/s/" + token.toUtf8() + "/anh-1.jpg").body().size(), 22);
}
