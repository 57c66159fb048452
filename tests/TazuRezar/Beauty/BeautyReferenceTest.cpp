// The retouched fixture stays what it was when the references in data/ were made (before the kernels were vectorised): faster
// kernels and reduced-resolution steps may move a pixel by a step or two, never more.
//
// TAZU_WRITE_BEAUTY_REFERENCES=1 writes the references afresh (after a deliberate change of
// the look).

#include "Beauty/Beauty.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <cmath>

using BeautyEngine::Quality;

namespace {

QString referencePath(const QString &name)
{
    return QStringLiteral(TAZU_BEAUTY_REFERENCES "/") + name + QStringLiteral(".png");
}

BeautySettings everything()
{
    BeautySettings s;
    s.enabled = true;
    s.makeupEnabled = true;
    for (BeautyFeature f : BeautyFeature::allCases())
        s.setLevel(f, 1);
    s.lipFinish = BeautyLipFinish::ombre;
    return s;
}

struct Case {
    const char *name;
    int side;        // the fixture scaled to this many pixels square
    Quality quality;
    bool natural;
};

} // namespace

TEST(BeautyReference, RetouchedFixtureMatchesItsReference)
{
    const QImage photo = QImage(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(photo.isNull());
    const bool write = qEnvironmentVariableIntValue("TAZU_WRITE_BEAUTY_REFERENCES") == 1;
    for (const Case &c : {Case{"live-512-all", 512, Quality::live, false}, Case{"still-512-all", 512, Quality::still, false},
                          Case{"live-900-all", 900, Quality::live, false}, Case{"still-900-natural", 900, Quality::still, true}}) {
        SCOPED_TRACE(c.name);
        const QImage pic = photo.scaled(c.side, c.side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const BeautyAnalysis analysis = BeautyEngine::analyze(pic, false);
        ASSERT_EQ(analysis.faces.size(), 1);
        const QImage out = BeautyEngine::apply(pic, c.natural ? BeautySettings::natural() : everything(), analysis.faces,
                                               c.quality);
        // Outside the face's region nothing changes (tested apart): the reference holds that part.
        const cv::Rect r = BeautyEngine::faceRegion(analysis.faces[0], pic.size(), c.quality);
        const QImage crop = out.copy(r.x, r.y, r.width, r.height);
        if (write) {
            QDir().mkpath(QFileInfo(referencePath(QString::fromLatin1(c.name))).path());
            ASSERT_TRUE(crop.save(referencePath(QString::fromLatin1(c.name))));
            continue;
        }
        const QImage ref = QImage(referencePath(QString::fromLatin1(c.name))).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(ref.size(), crop.size());
        int worst = 0, changed = 0;
        double sum = 0;
        for (int y = 0; y < ref.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(ref.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(crop.constScanLine(y));
            for (int x = 0; x < ref.width(); ++x) {
                const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                        std::abs(qBlue(a[x]) - qBlue(b[x]))});
                worst = std::max(worst, d);
                changed += d > 1;
                sum += d;
            }
        }
        const double pixels = double(ref.width()) * ref.height();
        EXPECT_LE(worst, 4);
        EXPECT_LT(changed / pixels, 0.01);
        EXPECT_LT(sum / pixels, 0.25);
    }
}
