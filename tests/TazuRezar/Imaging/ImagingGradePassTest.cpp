// The grade's pixel pass: the exact bytes it gives for a table of presets and picture
// formats (fingerprints of the output taken from the straightforward one-pixel-at-a-time
// pass), the fused left–right mirror against a separate flip, and wide rows against the
// same pixels graded one column at a time.

#include "ImagingTestSupport.h"

#include "Imaging/ImagingGradeRows.h"
#include "Imaging/ImagingHotPath.h"
#include "RezarCore/ModelsColorPreset.h"

#include <QCryptographicHash>

#include <opencv2/core.hpp>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

using namespace imagingtest;

namespace {

// Null when the file can't be read, since converting a null picture gives a null picture. RGB32
// keeps four bytes to a pixel, the layout `fingerprint` reads.
QImage astronaut()
{
    return QImage(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png")).convertToFormat(QImage::Format_RGB32);
}

// Colours over the whole range, alpha from 0 to 255 across the rows, in a width that is no
// multiple of any vector width.
QImage ramps(QImage::Format format)
{
    // Drawn with straight alpha first, so the premultiplied variant holds the same colours after
    // Qt has multiplied and rounded them.
    QImage image(67, 45, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Rows 0 and 1 are forced to fully transparent and fully opaque. From row 2 on, the step
        // of 37 gives partial values, each different: row 2 has 74, row 7 has 259 % 256 = 3.
        const int alpha = y == 0 ? 0 : y == 1 ? 255 : (y * 37) % 256;
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgba((x * 29 + y * 3) % 256, (x * 7 + y * 11) % 256, (x * 53 + y * 5) % 256, alpha);
    }
    // In the premultiplied format row 0 turns into all-zero pixels, while plain ARGB32 keeps
    // colours under alpha 0. The two formats therefore put different input before the grade.
    return image.convertToFormat(format);
}

// Takes pictures of four bytes per pixel; a narrower format would be read past its rows' ends. The
// hash includes the unused byte of RGB32, which QImage's own == skips, so a pass that stores
// another value there changes the fingerprint.
QString fingerprint(const QImage &image)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Format and size go in first, so equal bytes under another format or another width and height
    // give a different result.
    hash.addData(QByteArray::number(int(image.format())));
    hash.addData(QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()));
    // Row by row, width times four bytes each, so padding at the end of a scan line can't leak
    // into the hash.
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4));
    // 16 hex digits are the first 8 of SHA-1's 20 bytes, enough to tell the table's entries apart
    // while keeping it readable.
    return QString::fromLatin1(hash.result().toHex().left(16));
}

// `set` changes just the fields the look is about; all others keep the values of the preset made
// in `presetFor`.
struct Look {
    const char *name;
    std::function<void(ColorPreset &)> set;
};

// The position in this table is the column in `expected`, so a look added, removed or moved needs
// the same change there. The looks with a vignette are the ones at 1, 3 and 5; in `expected` just
// these columns differ between the astronaut with its own bounds and with the wider ones.
const std::vector<Look> &looks()
{
    // Built once, on the first call, and shared by reference afterwards.
    static const std::vector<Look> table{
        {"neutral", [](ColorPreset &) {}},
        {"warm vignette",
         [](ColorPreset &p) {
             p.exposure = 0.3;
             p.contrast = 1.1;
             p.saturation = 1.15;
             p.warmth = 5600;
             p.vignette = 0.4;
         }},
        {"tones and tint",
         [](ColorPreset &p) {
             p.exposure = -0.7;
             p.contrast = 1.4;
             p.saturation = 0.3;
             p.warmth = 8000;
             p.tint = 20;
             p.shadows = 0.5;
             p.highlights = 0.6;
         }},
        {"soft instant",
         [](ColorPreset &p) {
             // The one look here with softness. The tests that grade single columns leave it out,
             // because a column has no neighbours to the left and right to smooth with.
             p.softness = 0.6;
             p.vignette = 0.8;
             p.effect = QStringLiteral("CIPhotoEffectInstant");
         }},
        {"noir", [](ColorPreset &p) { p.effect = QStringLiteral("CIPhotoEffectNoir"); }},
        {"fade and shadows",
         [](ColorPreset &p) {
             p.effect = QStringLiteral("CIPhotoEffectFade");
             p.shadows = 0.3;
             p.vignette = 1.5;
         }},
        {"overdriven",
         [](ColorPreset &p) {
             p.exposure = 3;
             p.contrast = 2.5;
             p.saturation = 2;
             p.tint = -40;
         }},
    };
    return table;
}

// Starts from a fresh preset on each call, so settings of one look can't carry over into the next.
ColorPreset presetFor(const Look &look)
{
    ColorPreset preset(QStringLiteral("t"), QStringLiteral("none"));
    look.set(preset);
    return preset;
}

struct Picture {
    const char *name;
    QImage image;
    // The rectangle the vignette is laid out on, in the picture's pixels. Empty stands for the
    // whole picture.
    QRectF bounds;
};

// The order is the row order of `expected`. The RGB888 entry has the same fingerprints as the
// RGB32 one, which shows that the grade hands back 32-bit pixels for it.
std::vector<Picture> pictures()
{
    // The entries share these pixels until one is written to, so listing the picture twice costs
    // no second copy.
    const QImage a = astronaut();
    return {
        {"astronaut", a, {}},
        {"astronaut, wider bounds", a, QRectF(-40, 10, a.width() + 100, a.height())},
        {"astronaut RGB888", a.convertToFormat(QImage::Format_RGB888), {}},
        {"ramps ARGB32", ramps(QImage::Format_ARGB32), {}},
        {"ramps premultiplied", ramps(QImage::Format_ARGB32_Premultiplied), {}},
    };
}

// Fingerprints of the output, picture by picture (rows) and look by look (columns), as
// graded without and with the mirror.
const char *const expected[5][7][2] = {
    {{"006487fc62edf156", "99ded22a1d6eae9c"}, {"a3570b18ea1ecd4b", "204133045010ef67"}, {"1ace50031fdddfb0", "3ea3843d222f6146"}, {"41e46b7c3166e74a", "72c6b6087705ebf6"}, {"05fa36878f01ddd9", "72c5343fb3d9dd14"}, {"9e0ff430cd0e4faa", "3f622fd359d6f2e3"}, {"ecc7f556df95ab01", "3acc7f332e00906f"}},
    {{"006487fc62edf156", "99ded22a1d6eae9c"}, {"ae6b9c2b447814f5", "349e7d284e732be7"}, {"1ace50031fdddfb0", "3ea3843d222f6146"}, {"a9204d068a9316d5", "9a3255906aa5006a"}, {"05fa36878f01ddd9", "72c5343fb3d9dd14"}, {"0878669813701c1b", "03bc1a6451b04ed6"}, {"ecc7f556df95ab01", "3acc7f332e00906f"}},
    {{"006487fc62edf156", "99ded22a1d6eae9c"}, {"a3570b18ea1ecd4b", "204133045010ef67"}, {"1ace50031fdddfb0", "3ea3843d222f6146"}, {"41e46b7c3166e74a", "72c6b6087705ebf6"}, {"05fa36878f01ddd9", "72c5343fb3d9dd14"}, {"9e0ff430cd0e4faa", "3f622fd359d6f2e3"}, {"ecc7f556df95ab01", "3acc7f332e00906f"}},
    {{"7cb18fb37bf95e49", "649e79a7df67dbf3"}, {"93e2243623e9e7a6", "8716db8dc4f1eb31"}, {"97e6edb1eafb399b", "466de4b4ab121074"}, {"ff8588ba1ccbf2c2", "b821f176866105cd"}, {"3eeef1f68e0b242c", "9c17c318772e9f37"}, {"84b40b8c25bde940", "a22039d32a5ae5b5"}, {"d31a42776e96d0c4", "0de017cc178cf511"}},
    {{"a9352aeb2642515c", "b024fa08b1e8b50f"}, {"ef86936c5c48e7ac", "ea2fc8157a1b06cd"}, {"6581f918688a76f5", "474b1c4654fab286"}, {"a91db10405055978", "0bcd9d4cb525887c"}, {"37b8c44aa8159ecc", "250690700b192c50"}, {"3acffc94b7f103ec", "6e48c05f114d1d18"}, {"ecc2b3e58a8c6415", "dc6c7a8ca88a8031"}},
};

// A smooth picture (slow gradients), a grainy one (every pixel drawn at random around a
// gradient) and a table of pixels: every channel value against others, bright, dark and
// saturated, with every alpha class (none, partial, full) in the premultiplied copy. Made
// the same way on every run; widths are no multiple of any vector width.
QImage smooth()
{
    QImage image(301, 61, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Integer steps: red climbs from 40 to 40 + 300 * 200 / 301 = 239 across the row, blue
        // falls from 220 to 41, and green rises by 3 a row up to 210. Neighbouring pixels differ
        // by at most one step in red and blue.
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(40 + x * 200 / 301, 30 + y * 3, 220 - x * 180 / 301);
    }
    return image;
}

QImage grainy()
{
    QImage image(299, 63, QImage::Format_RGB32);
    // A fixed seed, and unsigned arithmetic that wraps by definition, make the number sequence the
    // same on each run.
    std::uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // The top eight bits are taken because the low bits of such a generator repeat after very
        // few steps; the lowest one merely alternates.
        return int(state >> 24);
    };
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Red and green get noise from -64 to 63 around a ramp, so the clamp is needed at both
            // ends: base 10 with noise -64 would be -54 and becomes 0. Blue is pure noise from 0
            // to 255.
            const int base = x * 255 / 299;
            row[x] = qRgb(std::clamp(base + next() / 2 - 64, 0, 255), std::clamp(255 - base + next() / 2 - 64, 0, 255),
                          next());
        }
    }
    return image;
}

// Each column is one value v from 0 to 255 and each row combines it differently. The first six
// rows are opaque, the last three carry alpha.
QImage pixelTable(QImage::Format format)
{
    QImage image(256, 9, QImage::Format_ARGB32);
    for (int v = 0; v < 256; ++v) {
        // For v = 85, w is 170: row 3 is (85, 170, 595 % 256 = 83), and row 6 is (85, 170, 42)
        // with alpha 170. Row 7 has alpha 0 there, as 85 + 2 = 87 would; for v = 86 or 88 it is
        // 128.
        const int w = 255 - v;
        const QRgb rows[9] = {qRgb(v, v, v),         qRgb(v, 0, 0),           qRgb(0, v, 255),
                              qRgb(v, w, (v * 7) % 256), qRgb(255, v, w),     qRgb(v, 255, 255),
                              qRgba(v, w, v / 2, 255 - v), qRgba(w, v, 200, v % 3 == 0 ? 0 : 128),
                              qRgba(v, v, w, v)};
        for (int y = 0; y < 9; ++y)
            reinterpret_cast<QRgb *>(image.scanLine(y))[v] = rows[y];
    }
    // As in `ramps`, the premultiplied copy comes from the straight pixels, so both hold the same
    // table.
    return image.convertToFormat(format);
}

// The order is the row order of `presetExpected`. Bounds stay empty, so the vignette spans each
// picture.
std::vector<Picture> presetPictures()
{
    return {
        {"astronaut", astronaut(), {}},
        {"smooth", smooth(), {}},
        {"grainy", grainy(), {}},
        {"pixel table", pixelTable(QImage::Format_ARGB32), {}},
        {"pixel table premultiplied", pixelTable(QImage::Format_ARGB32_Premultiplied), {}},
    };
}

// Fingerprints of every built-in preset (columns, in the order of ColorPreset::defaults())
// on those pictures (rows), graded without and with the mirror.
const char *const presetExpected[5][8][2] = {
    {{"006487fc62edf156", "99ded22a1d6eae9c"}, {"8db5b88208cd44b0", "f55555a02854f34c"}, {"fd8eb6d750059f6b", "97cbc4c475084b4c"}, {"135e2f54f55c324d", "4fa714d9ead85655"}, {"96773e7e2449deb3", "133bd5ee3f161931"}, {"05fa36878f01ddd9", "72c5343fb3d9dd14"}, {"6381e8ed5f5630e4", "6f525b34c507f975"}, {"73175bc2dd1ec6c2", "b4c38304beb6447a"}},
    {{"7c0d262e4128cbe3", "90c1a2ac8410b4a1"}, {"e5d7219fee433c55", "a865f9deb5cc9322"}, {"74e93096614872c4", "0c29a5c6183303db"}, {"bd005e764c26d954", "d25a71191c92e98e"}, {"1f06832d4bee24af", "a7fe3122ee232893"}, {"336119a5e2850a1e", "3e25e71664e08e0d"}, {"f48ff556a26f466d", "52a966222cf47a4c"}, {"832d73ca39c3b43e", "d761fbbee19e7e27"}},
    {{"e4d52ff466a92a1d", "d4754e7f63f3be4f"}, {"45a29ea3ffa5b492", "af44621375c4b0f4"}, {"ef6437235a3d1ef2", "19ace0ec7fbb1b28"}, {"912e56f8c93c5756", "aa079227f44a424c"}, {"d723476dea32cec7", "04e72df437393a48"}, {"8ccd8e35ec327bbb", "40cd7367250b5649"}, {"1c0f6473b2d69f80", "a0a7161551fcb986"}, {"03a4e10b33a40a94", "d4f7d00fd72f8b01"}},
    {{"0c18e49eed9038ec", "86e53ce1a21c0392"}, {"dff886a2f66d2513", "4a398db6d53aa84e"}, {"24e58d60eff4661e", "304588e62f6b1af8"}, {"5cc7618acb180061", "c65f13dddf2426f6"}, {"f44d5fe700c114f4", "d967d7a1c4770c29"}, {"98d6c3141d394e28", "04fb5f38df98ef50"}, {"5d288cb65ba1fa4b", "5b8969da266abd4f"}, {"616e8d666a80b696", "dd661b8b22cd5e40"}},
    {{"c19880e427b285d8", "f4de6a91af90ddc8"}, {"38b73906cfc385bb", "d41aeb70fef5c791"}, {"68afb212c416afce", "11a39f7cc860936c"}, {"f3d911ac11516657", "46754acd89595245"}, {"3919d9c8e174359f", "4d3d4effda94e544"}, {"046cb18293109dbc", "2a2379ca557921e0"}, {"9be6b7b336d5ad1e", "a978ae3e522a390b"}, {"214b1f97629e4616", "0ed7bca3e7273aeb"}},
};

} // namespace

// Grades each picture three ways: plain, flipped beforehand, and mirrored inside the pass. The
// tables are indexed by position, so `pictures` and `looks` must keep to their 5 rows and 7
// columns.
TEST(ImagingGradePass, GivesTheKnownBytesForEveryLookAndFormat)
{
    const auto all = pictures();
    QStringList table;
    for (std::size_t p = 0; p < all.size(); ++p) {
        QStringList row;
        for (std::size_t l = 0; l < looks().size(); ++l) {
            const ColorPreset preset = presetFor(looks()[l]);
            const QString plain = fingerprint(Imaging::colorGrade(all[p].image, preset, all[p].bounds));
            // The bounds are not flipped along with the picture. The wider ones have their centre
            // at -40 + (width + 100) / 2, 10 pixels right of the middle, so a fused mirror that
            // placed the vignette by source column instead of output column would fail here.
            const QString flipped = fingerprint(Imaging::colorGrade(all[p].image.mirrored(true, false), preset, all[p].bounds));
            const QString fused = fingerprint(Imaging::colorGrade(all[p].image, preset, all[p].bounds, true));
            // Collected in the form of the C++ initialiser, ready to replace the rows of
            // `expected` when the output is meant to change.
            row.append(QStringLiteral("{\"%1\", \"%2\"}").arg(plain, flipped));
            EXPECT_EQ(plain, QString::fromLatin1(expected[p][l][0])) << all[p].name << ", " << looks()[l].name;
            EXPECT_EQ(flipped, QString::fromLatin1(expected[p][l][1])) << all[p].name << ", " << looks()[l].name << ", mirrored";
            EXPECT_EQ(fused, flipped) << all[p].name << ", " << looks()[l].name << ", mirrored in the pass";
        }
        table.append(QStringLiteral("    {") + row.join(QStringLiteral(", ")) + QStringLiteral("},"));
    }
    // Prints what was computed just when something differed, so a passing run stays quiet.
    if (HasFailure())
        std::printf("%s\n", qPrintable(table.join(QLatin1Char('\n'))));
}

// Pins the presets users can pick, on pictures chosen to reach different paths. On the astronaut,
// presets 0 and 5 have the same fingerprints as the looks "neutral" and "noir".
TEST(ImagingGradePass, EveryBuiltInPresetGivesTheKnownBytes)
{
    const auto all = presetPictures();
    const QList<ColorPreset> presets = ColorPreset::defaults();
    // Stops here on another count, since the loop below would otherwise index past the 8 columns
    // or leave some unchecked.
    ASSERT_EQ(presets.size(), 8);
    QStringList table;
    for (std::size_t p = 0; p < all.size(); ++p) {
        QStringList row;
        for (qsizetype l = 0; l < presets.size(); ++l) {
            const QString plain = fingerprint(Imaging::colorGrade(all[p].image, presets[l], all[p].bounds));
            // The mirrored result is held against the table alone; that it equals a separate flip
            // is tested above with the looks.
            const QString mirrored = fingerprint(Imaging::colorGrade(all[p].image, presets[l], all[p].bounds, true));
            row.append(QStringLiteral("{\"%1\", \"%2\"}").arg(plain, mirrored));
            EXPECT_EQ(plain, QString::fromLatin1(presetExpected[p][l][0])) << all[p].name << ", " << qPrintable(presets[l].name);
            EXPECT_EQ(mirrored, QString::fromLatin1(presetExpected[p][l][1]))
                << all[p].name << ", " << qPrintable(presets[l].name) << ", mirrored";
        }
        table.append(QStringLiteral("    {") + row.join(QStringLiteral(", ")) + QStringLiteral("},"));
    }
    if (HasFailure())
        std::printf("%s\n", qPrintable(table.join(QLatin1Char('\n'))));
}

// Runs the same grade with each set of kernels and compares whole pictures. The vector width must
// not show in the result, or the same photo would look different from one processor to the next.
TEST(ImagingGradePass, EveryCopyOfTheRowPassGivesTheSameBytes)
{
    // The processor's module (eight lanes with gathers on x86-64-v3), the baseline module and
    // the library's own copy (four lanes), on every look and built-in preset.
    auto entry = reinterpret_cast<const GradeHotKernels *(*)()>(Imaging::hotPath::entry("tazu_grade_hot_kernels"));
    ASSERT_NE(entry, nullptr) << "no hot-path module";
    // RTLD_LOCAL keeps this module's symbols out of the global lookup. Both modules export the
    // same entry name, and `dlsym` with this handle finds the baseline's own.
    void *baseline = dlopen(TAZU_BINARY_DIR "/modules/tazu_face_hot_baseline.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(baseline, nullptr);
    auto baselineEntry = reinterpret_cast<const GradeHotKernels *(*)()>(dlsym(baseline, "tazu_grade_hot_kernels"));
    ASSERT_NE(baselineEntry, nullptr);
    const std::vector<std::pair<const char *, const GradeHotKernels *>> copies{
        {"loaded module", entry()}, {"baseline module", baselineEntry()}, {"built in", tazu_grade_builtin_kernels()}};
    std::vector<ColorPreset> presets;
    for (const Look &look : looks())
        presets.push_back(presetFor(look));
    for (const ColorPreset &preset : ColorPreset::defaults())
        presets.push_back(preset);
    // Joins both picture sets, so alpha, wide bounds, grain and flat gradients all meet each
    // preset.
    auto all = presetPictures();
    for (Picture &picture : pictures())
        all.push_back(picture);
    for (const Picture &picture : all) {
        // The matrix below needs four bytes per pixel. Straight ARGB32 stays as it is, other
        // formats with alpha become premultiplied, and those without, such as RGB888, become
        // RGB32.
        const QImage source = picture.image.convertToFormat(
            picture.image.hasAlphaChannel() ? picture.image.format() == QImage::Format_ARGB32 ? QImage::Format_ARGB32
                                                                                               : QImage::Format_ARGB32_Premultiplied
                                            : QImage::Format_RGB32);
        // A bare matrix carries no pixel format, so the grade has to be told how alpha is stored.
        const bool premultiplied = source.format() == QImage::Format_ARGB32_Premultiplied;
        const QRectF bounds = picture.bounds.isEmpty() ? QRectF(0, 0, source.width(), source.height()) : picture.bounds;
        for (const ColorPreset &preset : presets) {
            QImage first;
            for (const auto &[name, copy] : copies) {
                // Grading writes in place, so each copy of the kernels gets its own fresh pixels;
                // a shared picture would be graded three times over.
                QImage graded = source.copy();
                // Wraps the picture's own memory without copying, with its stride, so the result
                // lands in `graded`.
                cv::Mat pixels(graded.height(), graded.width(), CV_8UC4, graded.bits(), size_t(graded.bytesPerLine()));
                Imaging::colorGrade(pixels, preset, bounds, premultiplied, copy);
                // The first entry, the loaded module, is the reference for the other two.
                if (first.isNull())
                    first = graded;
                else
                    EXPECT_EQ(graded, first) << picture.name << ", " << qPrintable(preset.name) << ", " << name;
            }
        }
    }
    // Must come after the last grade: `copies` holds pointers into this module, which dangle once
    // it is unloaded.
    dlclose(baseline);
}

namespace {

// The pixels of `source` graded in place in one pass, and one column at a time (a column one
// pixel wide is graded without any four-at-a-time arithmetic; the vignette sees the same
// picture when the bounds move with the column).
QImage gradedWhole(const QImage &source, const ColorPreset &preset, const QRectF &bounds, bool premultiplied)
{
    QImage whole = source.copy();
    cv::Mat all(whole.height(), whole.width(), CV_8UC4, whole.bits(), size_t(whole.bytesPerLine()));
    Imaging::colorGrade(all, preset, bounds, premultiplied);
    return whole;
}

// Serves as the reference for `gradedWhole`: one pixel per row leaves no room for vector steps or
// runs of equal pixels.
QImage gradedColumnByColumn(const QImage &source, const ColorPreset &preset, const QRectF &bounds, bool premultiplied)
{
    QImage columns = source.copy();
    for (int x = 0; x < columns.width(); ++x) {
        // Starts 4 * x bytes into the first row and keeps the full picture's stride, so each step
        // down lands in the same column.
        cv::Mat column(columns.height(), 1, CV_8UC4, columns.bits() + 4 * x, size_t(columns.bytesPerLine()));
        // With bounds starting at -40, column 5 gets bounds starting at -45. Its pixel, now at 0,
        // is still 45 from their left edge.
        Imaging::colorGrade(column, preset, bounds.translated(-x, 0), premultiplied);
    }
    return columns;
}

} // namespace

TEST(ImagingGradePass, WideRowsMatchThePixelsGradedOneColumnAtATime)
{
    // A column one pixel wide is graded without any four-at-a-time arithmetic; the
    // vignette sees the same picture when the bounds move with the column.
    for (const Picture &picture : pictures()) {
        // A part of the picture, a width of several runs of the pass plus a few pixels.
        const QRect part = picture.image.width() > 135
                               ? QRect(picture.image.width() / 3, picture.image.height() / 3, 135, 24)
                               : picture.image.rect();
        // The bounds are not shifted for the cut-out part. That does no harm, as both ways of
        // grading get the same ones.
        const QImage source = picture.image.copy(part)
                                  .convertToFormat(picture.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                                   : QImage::Format_RGB32);
        const bool premultiplied = source.hasAlphaChannel();
        const QRectF bounds = picture.bounds.isEmpty() ? QRectF(0, 0, source.width(), source.height()) : picture.bounds;
        for (const Look &look : looks()) {
            const ColorPreset preset = presetFor(look);
            if (preset.softness > 0)
                continue; // noise reduction reads the neighbours
            EXPECT_EQ(gradedWhole(source, preset, bounds, premultiplied),
                      gradedColumnByColumn(source, preset, bounds, premultiplied))
                << picture.name << ", " << look.name;
        }
    }
}

namespace {

// Patches of one colour from 3 to 40 pixels wide, as a camera picture of a smooth scene
// mostly is: many blocks of one colour (the same colour often again further on), blocks
// across the vignette's centre and blocks that mix two patches; opaque, or with a straight
// alpha that changes from patch to patch.
QImage patches(QImage::Format format)
{
    QImage image(263, 9, QImage::Format_ARGB32);
    std::uint32_t state = 7;
    auto next = [&](std::uint32_t range) {
        state = state * 1664525u + 1013904223u;
        // Drops the weak low bits before the remainder is taken.
        return (state >> 8) % range;
    };
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The header has no step; the inner loop moves x on by the patch's width, and its own
        // check cuts the last patch at the right edge.
        for (int x = 0; x < image.width();) {
            const int width = 3 + int(next(38));
            // One draw in three repeats the pixel to the left, which joins two patches into a run
            // that can be longer than 40. New colours get alpha from 1 to 255 for ARGB32, so no
            // patch is fully transparent.
            const QRgb colour = next(3) == 0 && x > 0 ? row[x - 1] // a colour met before
                                                      : qRgba(int(next(256)), int(next(256)), int(next(256)),
                                                              format == QImage::Format_RGB32 ? 255 : 1 + int(next(255)));
            for (int k = 0; k < width && x < image.width(); ++k, ++x)
                row[x] = colour;
        }
    }
    return image.convertToFormat(format);
}

} // namespace

TEST(ImagingGradePass, OneColourBlocksMatchThePixelsGradedOneColumnAtATime)
{
    std::vector<ColorPreset> presets;
    for (const Look &look : looks())
        if (presetFor(look).softness <= 0) // noise reduction reads the neighbours
            presets.push_back(presetFor(look));
    for (const ColorPreset &preset : ColorPreset::defaults())
        if (preset.softness <= 0)
            presets.push_back(preset);
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        const QImage source = patches(format);
        // The second rectangle puts the centre at x = -90 + 100 = 10 and y = 3 + 6 = 9, near the
        // left edge and just below the last row, so the vignette is lopsided across the picture.
        for (const QRectF &bounds : {QRectF(0, 0, source.width(), source.height()), QRectF(-90, 3, 200, 12)}) {
            for (const ColorPreset &preset : presets) {
                // `false` holds for both formats: the alpha of these patches is straight, or 255
                // throughout.
                EXPECT_EQ(gradedWhole(source, preset, bounds, false), gradedColumnByColumn(source, preset, bounds, false))
                    << format << ", " << qPrintable(preset.name) << ", " << bounds.x();
                // Mirrored in the pass, as the flipped picture graded.
                EXPECT_EQ(Imaging::colorGrade(source, preset, bounds, true),
                          Imaging::colorGrade(source.mirrored(true, false), preset, bounds))
                    << format << ", " << qPrintable(preset.name) << ", " << bounds.x() << ", mirrored";
            }
        }
    }
}

// The grade must work on its own pixels and still carry over resolution and text, with the mirror
// and without.
TEST(ImagingGradePass, KeepsTheCallersPictureAndItsMetadata)
{
    QImage image = astronaut();
    // 11811 dots per metre is 300 dpi (11811 * 0.0254 = 300), a value that a newly made picture
    // would not have by itself.
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    image.setText(QStringLiteral("Description"), QStringLiteral("ảnh"));
    // A deep copy on purpose: a plain assignment would share the pixels, and a write into the
    // shared buffer would then change both and go unnoticed.
    const QImage before = image.copy();
    ColorPreset preset(QStringLiteral("t"), QStringLiteral("none"));
    // Any setting that changes pixels will do; with a neutral preset an overwritten source could
    // look untouched.
    preset.exposure = 0.5;
    for (bool mirror : {false, true}) {
        const QImage graded = Imaging::colorGrade(image, preset, {}, mirror);
        EXPECT_EQ(image, before);
        // Checked one by one because QImage's == compares the picture itself, not its resolution
        // or texts.
        EXPECT_EQ(graded.dotsPerMeterX(), 11811);
        EXPECT_EQ(graded.dotsPerMeterY(), 11811);
        EXPECT_EQ(graded.text(QStringLiteral("Description")), QStringLiteral("ảnh"));
        EXPECT_EQ(graded.format(), QImage::Format_RGB32);
    }
}
