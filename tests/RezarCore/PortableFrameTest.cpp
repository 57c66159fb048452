#include "RezarCore/PortableFrame.h"

#include "RezarCore/ModelsCore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stands in for the imaging toolkit's header check: PNG and JPEG signatures only.
bool signatureCheck(const QByteArray &bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xff\xd8\xff");
}

const QByteArray pngBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("\0\x01\x02\xff rest of the file", 21);
const QByteArray jpegBytes = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray("\0\x10JFIF\0 bytes", 13);

class PortableFrameFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root() const { return dir.filePath(QStringLiteral("root")); }
    QString assets() const { return root() + QStringLiteral("/Assets"); }
    QString path(const QString &name) const { return dir.filePath(name); }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }
    FrameTemplate imported(const QString &file) const { return PortableFrame::importFrame(file, root(), signatureCheck); }

    // The message of the CoreError that `run` throws ("" when it throws none).
    template<class F>
    static QString coreMessage(F &&run)
    {
        try {
            run();
        } catch (const CoreError &e) {
            return e.errorDescription();
        }
        return {};
    }

    // A template that uses every field, its overlay and an image layer stored in Assets.
    FrameTemplate everyField()
    {
        FrameTemplate t(QStringLiteral("Cưới \"A/B\""), Paper::custom, true, 101.5, 152.25, QStringLiteral("112233"),
                        QStringLiteral("abcdef"), QStringLiteral("chú thích"),
                        {PhotoSlot(0.1, 0.2, 0.3, 0.4), PhotoSlot(0.5, 0.5, 0.25, 0.125)});
        t.enabled = false;
        write(assets() + QStringLiteral("/overlay.png"), pngBytes);
        write(assets() + QStringLiteral("/layer.jpg"), jpegBytes);
        t.overlayPath = assets() + QStringLiteral("/overlay.png");
        t.sourceImagePath = assets() + QStringLiteral("/design.png");
        FrameCanvas canvas;
        canvas.background = QStringLiteral("FAFAFA");
        FrameLayer text(FrameLayerKind::text, 0.1, 0.8, 0.8, 0.1);
        text.text = QStringLiteral("{{ten_su_kien}}");
        text.bold = true;
        text.rotation = 12.5;
        FrameLayer image(FrameLayerKind::image, 0, 0, 1, 1);
        image.imagePath = assets() + QStringLiteral("/layer.jpg");
        image.opacity = 0.5;
        canvas.layers = {FrameLayer(FrameLayerKind::photo, 0.1, 0.1, 0.4, 0.3), text, image,
                         FrameLayer(FrameLayerKind::qr, 0.7, 0.05, 0.2, 0.2)};
        t.canvas = canvas;
        return t;
    }
};

TEST_F(PortableFrameFiles, RoundTripKeepsEveryFieldAndTheOverlayBytes)
{
    const FrameTemplate original = everyField();
    const QString file = path(QStringLiteral("out.tazuframe"));
    PortableFrame::exportFrame(original, root(), file);

    const QByteArray text = read(file);
    EXPECT_FALSE(text.contains('\n'));   // compact
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("frame"), QStringLiteral("overlay")}));
    EXPECT_FALSE(object[QStringLiteral("frame")].toObject().contains(QStringLiteral("overlayPath")));
    EXPECT_FALSE(object[QStringLiteral("frame")].toObject().contains(QStringLiteral("sourceImagePath")));
    EXPECT_EQ(QByteArray::fromBase64(object[QStringLiteral("overlay")].toString().toLatin1()), pngBytes);

    const FrameTemplate back = imported(file);
    EXPECT_NE(back.id, original.id);
    EXPECT_FALSE(back.sourceImagePath);
    ASSERT_TRUE(back.overlayPath);
    EXPECT_EQ(*back.overlayPath, assets() + QLatin1Char('/') + back.id.toString(QUuid::WithoutBraces).toUpper()
                                     + QStringLiteral(".png"));
    EXPECT_EQ(read(*back.overlayPath), pngBytes);
    FrameTemplate expected = original;
    expected.id = back.id;
    expected.overlayPath = back.overlayPath;
    expected.sourceImagePath.reset();
    EXPECT_EQ(back, expected);   // name, enabled, sizes, colours, slots, every layer
}

TEST_F(PortableFrameFiles, WithoutOverlayNoKeyIsWrittenAndNothingReachesAssets)
{
    FrameTemplate plain(QStringLiteral("Trơn"), Paper::strip, false, {}, {}, QStringLiteral("F3EDE2"),
                        QStringLiteral("292C28"), QString(), {PhotoSlot(0.1, 0.1, 0.8, 0.2)});
    const QString file = path(QStringLiteral("plain.tazuframe"));
    for (const std::optional<QString> &overlay : {std::optional<QString>(), std::optional<QString>(QString())}) {
        plain.overlayPath = overlay;
        PortableFrame::exportFrame(plain, root(), file);
        EXPECT_FALSE(QJsonDocument::fromJson(read(file)).object().contains(QStringLiteral("overlay")));
        const FrameTemplate back = imported(file);
        EXPECT_FALSE(back.overlayPath);
        EXPECT_FALSE(QFileInfo::exists(assets()));
    }
}

TEST_F(PortableFrameFiles, TwoImportsGiveTwoTemplatesWithTheirOwnOverlayFiles)
{
    const QString file = path(QStringLiteral("twice.tazuframe"));
    PortableFrame::exportFrame(everyField(), root(), file);
    const FrameTemplate a = imported(file);
    const FrameTemplate b = imported(file);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(*a.overlayPath, *b.overlayPath);
    EXPECT_EQ(read(*a.overlayPath), pngBytes);
    EXPECT_EQ(read(*b.overlayPath), pngBytes);
}

TEST_F(PortableFrameFiles, JpegOverlayIsStoredUnchangedUnderPngName)
{
    FrameTemplate t = everyField();
    write(assets() + QStringLiteral("/photo.jpg"), jpegBytes);
    t.overlayPath = assets() + QStringLiteral("/photo.jpg");
    const QString file = path(QStringLiteral("jpeg.tazuframe"));
    PortableFrame::exportFrame(t, root(), file);
    const FrameTemplate back = imported(file);
    EXPECT_TRUE(back.overlayPath->endsWith(QStringLiteral(".png")));
    EXPECT_EQ(read(*back.overlayPath), jpegBytes);
}

TEST_F(PortableFrameFiles, FileSizeLimitIsExactAndALargerFileIsNotRead)
{
    const QByteArray json = PortableFrame{FrameTemplate(QStringLiteral("x"), Paper::postcard, false, {}, {},
                                                        QStringLiteral("FFFFFF"), QStringLiteral("000000"), {},
                                                        {PhotoSlot(0, 0, 1, 1)}),
                                          std::nullopt}
                                .encode();
    QByteArray exact = json;
    exact.append(QByteArray(PortableFrame::largestFileBytes - json.size(), ' '));   // JSON allows trailing blanks
    ASSERT_EQ(exact.size(), 31'457'280);
    write(path(QStringLiteral("exact.tazuframe")), exact);
    EXPECT_EQ(imported(path(QStringLiteral("exact.tazuframe"))).name, QStringLiteral("x"));

    // One byte more, and the content is no JSON at all: refused on its size alone.
    const QString larger = path(QStringLiteral("larger.tazuframe"));
    write(larger, {});
    ASSERT_EQ(::truncate(QFile::encodeName(larger).constData(), PortableFrame::largestFileBytes + 1), 0);
    EXPECT_EQ(coreMessage([&] { imported(larger); }), QStringLiteral("File khung lớn hơn 30 MB."));
}

TEST_F(PortableFrameFiles, SlotCountsAndClamping)
{
    auto withSlots = [&](int count) {
        QList<PhotoSlot> slots;
        for (int i = 0; i < count; ++i)
            slots.append(PhotoSlot(0.1, 0.1, 0.2, 0.2));
        FrameTemplate t;
        t.slots = slots;
        const QString file = path(QStringLiteral("slots-%1.tazuframe").arg(count));
        write(file, PortableFrame{t, std::nullopt}.encode());
        return file;
    };
    const QString invalid = QStringLiteral("Bố cục khung không hợp lệ.");
    EXPECT_EQ(coreMessage([&] { imported(withSlots(0)); }), invalid);
    EXPECT_EQ(coreMessage([&] { imported(withSlots(13)); }), invalid);
    EXPECT_EQ(imported(withSlots(12)).slots.size(), 12);
    EXPECT_EQ(imported(withSlots(1)).slots.size(), 1);

    FrameTemplate wide;
    wide.slots = {PhotoSlot(-0.5, 0.9, 2, 0.3)};
    write(path(QStringLiteral("wide.tazuframe")), PortableFrame{wide, std::nullopt}.encode());
    const PhotoSlot slot = imported(path(QStringLiteral("wide.tazuframe"))).slots.first();
    EXPECT_EQ(slot.x, 0);
    EXPECT_EQ(slot.width, 1);
    EXPECT_DOUBLE_EQ(slot.y, 0.7);
    EXPECT_EQ(slot.height, 0.3);
}

TEST_F(PortableFrameFiles, PrintSizeMustBeDrawableAndWithinTheLargestPaper)
{
    struct Case {
        std::optional<double> widthMm, heightMm;
        bool accepted;
    };
    const Case table[] = {
        {600, 600, true},      // 7086 × 7086 px
        {601, 600, false},     // 7098 × 7086 px
        {0.05, 100, false},    // 0 px wide
        {100, 20000, false},   // a long strip beyond the area
        {{}, {}, true},        // unset sizes: 1200 × 1800
        {0, -5, true},         // zero and negative sizes: 1200 × 1800 too
        {20, 700, true},       // beyond the paper fields' 30–600 mm, as a design imported from pixels may be
        {363640564, 363640564, false},   // sides beyond int
        {363640564, 100, false},
        {1e308, 1e308, false},           // sides beyond qint64
        {1e308, 100, false},
    };
    for (const Case &c : table) {
        FrameTemplate t;
        t.paper = Paper::custom;
        t.customWidthMm = c.widthMm;
        t.customHeightMm = c.heightMm;
        t.slots = {PhotoSlot(0, 0, 1, 1)};
        const QString file = path(QStringLiteral("size.tazuframe"));
        write(file, PortableFrame{t, std::nullopt}.encode());
        const QString message = coreMessage([&] { imported(file); });
        EXPECT_EQ(message.isEmpty(), c.accepted) << c.widthMm.value_or(-1) << " × " << c.heightMm.value_or(-1);
        if (!c.accepted) {
            EXPECT_EQ(message, QStringLiteral("Bố cục khung không hợp lệ."));
        }
    }
}

TEST_F(PortableFrameFiles, ImageLayersKeepOnlyPathsOfFilesDirectlyInAssets)
{
    write(assets() + QStringLiteral("/kept.png"), pngBytes);
    write(assets() + QStringLiteral("/sub/nested.png"), pngBytes);
    write(path(QStringLiteral("elsewhere/other-event.jpg")), jpegBytes);
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("elsewhere/other-event.jpg"))).constData(),
                        QFile::encodeName(assets() + QStringLiteral("/link.jpg")).constData()),
              0);
    QDir().mkpath(assets() + QStringLiteral("/folder.png"));
    struct Case {
        QString imagePath;
        bool kept;
    };
    const Case table[] = {
        {assets() + QStringLiteral("/kept.png"), true},
        {root() + QStringLiteral("/Assets/../Assets/kept.png"), true},
        {assets() + QStringLiteral("/sub/nested.png"), false},
        {path(QStringLiteral("elsewhere/other-event.jpg")), false},
        {assets() + QStringLiteral("/../../elsewhere/other-event.jpg"), false},
        {assets() + QStringLiteral("/link.jpg"), false},
        {assets() + QStringLiteral("/folder.png"), false},
        {assets() + QStringLiteral("/missing.png"), false},
        {QStringLiteral("kept.png"), false},
    };
    FrameTemplate t;
    t.slots = {PhotoSlot(0, 0, 1, 1)};
    t.canvas = FrameCanvas{};
    for (const Case &c : table) {
        FrameLayer layer(FrameLayerKind::image, 0, 0, 1, 1);
        layer.imagePath = c.imagePath;
        t.canvas->layers.append(layer);
    }
    FrameLayer text(FrameLayerKind::text, 0, 0, 1, 1);
    text.imagePath = path(QStringLiteral("elsewhere/other-event.jpg"));   // not drawn: left alone
    t.canvas->layers.append(text);
    write(path(QStringLiteral("layers.tazuframe")), PortableFrame{t, std::nullopt}.encode());

    const FrameTemplate back = imported(path(QStringLiteral("layers.tazuframe")));
    ASSERT_EQ(back.canvas->layers.size(), std::size(table) + 1);
    for (std::size_t i = 0; i < std::size(table); ++i)
        EXPECT_EQ(back.canvas->layers[qsizetype(i)].imagePath, table[i].kept ? table[i].imagePath : QString())
            << table[i].imagePath.toStdString();
    EXPECT_EQ(back.canvas->layers.last().imagePath, text.imagePath);
}

// A relative path names a file below the storage root, wherever the booth was started: it
// is kept as that absolute path, and never found through the working folder.
TEST_F(PortableFrameFiles, RelativePathsAreTakenFromTheStorageRootNotTheWorkingFolder)
{
    write(assets() + QStringLiteral("/kept.png"), pngBytes);
    write(path(QStringLiteral("elsewhere/Assets/theirs.png")), pngBytes);
    const QString started = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(started); });
    struct Case {
        QString workingFolder, imagePath, kept;
    };
    const Case table[] = {
        {root(), QStringLiteral("Assets/kept.png"), assets() + QStringLiteral("/kept.png")},
        {path(QStringLiteral("elsewhere")), QStringLiteral("Assets/kept.png"), assets() + QStringLiteral("/kept.png")},
        {path(QStringLiteral("elsewhere")), QStringLiteral("Assets/theirs.png"), QString()},
        {assets(), QStringLiteral("kept.png"), QString()},
        {root(), QStringLiteral("Assets/../Assets/kept.png"), root() + QStringLiteral("/Assets/../Assets/kept.png")},
    };
    FrameTemplate t;
    t.slots = {PhotoSlot(0, 0, 1, 1)};
    for (const Case &c : table) {
        ASSERT_TRUE(QDir::setCurrent(c.workingFolder));
        FrameLayer layer(FrameLayerKind::image, 0, 0, 1, 1);
        layer.imagePath = c.imagePath;
        t.canvas = FrameCanvas{{layer}};
        write(path(QStringLiteral("relative.tazuframe")), PortableFrame{t, std::nullopt}.encode());
        EXPECT_EQ(imported(path(QStringLiteral("relative.tazuframe"))).canvas->layers.first().imagePath, c.kept)
            << c.imagePath.toStdString() << " from " << c.workingFolder.toStdString();
    }

    // The export reads a relative overlay from the storage root too.
    ASSERT_TRUE(QDir::setCurrent(path(QStringLiteral("elsewhere"))));
    t.canvas.reset();
    t.overlayPath = QStringLiteral("Assets/kept.png");
    PortableFrame::exportFrame(t, root(), path(QStringLiteral("out.tazuframe")));
    EXPECT_EQ(PortableFrame::decode(read(path(QStringLiteral("out.tazuframe")))).overlay, pngBytes);
}

TEST_F(PortableFrameFiles, ExportReadsTheOverlayOnlyFromAssets)
{
    FrameTemplate t = everyField();
    write(path(QStringLiteral("private/secret.png")), pngBytes);
    const QString target = path(QStringLiteral("never.tazuframe"));
    for (const QString &overlay : {path(QStringLiteral("private/secret.png")), assets() + QStringLiteral("/missing.png"),
                                   assets() + QStringLiteral("/../../private/secret.png")}) {
        t.overlayPath = overlay;
        const QString message = coreMessage([&] { PortableFrame::exportFrame(t, root(), target); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Không đọc được tệp \"") + QDir::toNativeSeparators(overlay)))
            << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST_F(PortableFrameFiles, OverlayThatIsNoPictureIsRefusedBeforeAnythingIsWritten)
{
    FrameTemplate t;
    t.slots = {PhotoSlot(0, 0, 1, 1)};
    write(path(QStringLiteral("text.tazuframe")), PortableFrame{t, QByteArray("just text")}.encode());
    EXPECT_EQ(coreMessage([&] { imported(path(QStringLiteral("text.tazuframe"))); }),
              QStringLiteral("Overlay không hợp lệ."));
    EXPECT_FALSE(QFileInfo::exists(assets()));
}

TEST_F(PortableFrameFiles, FifoAndFolderAreRefusedAtOnce)
{
    const QString fifo = path(QStringLiteral("pipe.tazuframe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // No writer ever opens the FIFO: a blocking open would wait for ever.
    auto refused = std::async(std::launch::async, [&] { return coreMessage([&] { imported(fifo); }); });
    ASSERT_EQ(refused.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(refused.get().startsWith(QStringLiteral("Không đọc được tệp")));
    EXPECT_TRUE(coreMessage([&] { imported(dir.path()); }).startsWith(QStringLiteral("Không đọc được tệp")));
    EXPECT_TRUE(coreMessage([&] { imported(path(QStringLiteral("missing"))); }).startsWith(QStringLiteral("Không đọc được tệp")));
}

TEST_F(PortableFrameFiles, FileWrittenElsewhereImports)
{
    // Another writer: keys in its own order, escaped slashes, upper-case ids, unknown keys,
    // an explicit null overlay, template keys left out.
    const QByteArray text = R"({"version":2,"overlay":null,"frame":{"slots":[{"height":0.5,"width":0.5,)"
                            R"("y":0.25,"x":0.25,"id":"0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D"}],)"
                            R"("name":"Khung A\/B","id":"3F2A9C1B-0000-4000-8000-000000000001","paper":"strip",)"
                            R"("caption":"http:\/\/x","extra":{"a":[1,2]}}})";
    write(path(QStringLiteral("foreign.tazuframe")), text);
    const FrameTemplate back = imported(path(QStringLiteral("foreign.tazuframe")));
    EXPECT_EQ(back.name, QStringLiteral("Khung A/B"));
    EXPECT_EQ(back.caption, QStringLiteral("http://x"));
    EXPECT_EQ(back.paper, Paper::strip);
    EXPECT_EQ(back.ink, QStringLiteral("292C28"));   // a missing key takes its default
    ASSERT_EQ(back.slots.size(), 1);
    EXPECT_EQ(back.slots.first().id, QUuid(QStringLiteral("{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}")));
    EXPECT_FALSE(back.overlayPath);
}

TEST(PortableFrame, DecoderRefusesWhatIsNotAFrameFile)
{
    const QByteArray frame = R"("frame":{"slots":[]})";
    const QByteArray table[] = {
        "not json",
        "[]",
        "{}",                                      // "frame" missing
        R"({"frame":null})",
        R"({"frame":[1]})",
        R"({"frame":{"name":5}})",                 // a present value of the wrong type
        "{" + frame + R"(,"overlay":5})",
        "{" + frame + R"(,"overlay":"QUJD\nREVG"})",   // a line break
        "{" + frame + R"(,"overlay":"QUJDRA"})",       // no padding
        "{" + frame + R"(,"overlay":"QU=DRA=="})",     // padding inside
        "{" + frame + R"(,"overlay":"QUJD-A=="})",     // another alphabet
    };
    for (const QByteArray &text : table)
        EXPECT_THROW(PortableFrame::decode(text), DecodingError) << text.toStdString();
    EXPECT_EQ(PortableFrame::decode("{" + frame + R"(,"overlay":"QUJDRA=="})").overlay, QByteArray("ABCD"));
    EXPECT_EQ(PortableFrame::decode("{" + frame + R"(,"overlay":""})").overlay, QByteArray());
}

TEST(PortableFrame, ProposedNameUsesTheFirstEightCharactersOfTheId)
{
    FrameTemplate t;
    t.id = QUuid(QStringLiteral("{3f2a9c1b-1234-4abc-8def-0123456789ab}"));
    EXPECT_EQ(PortableFrame::proposedFileName(t), QStringLiteral("khung-3F2A9C1B.tazuframe"));
}

} // namespace
