/*
 * Checks the masks that confine each beauty effect to its part of a face. Most tests build a
 * synthetic face, ask the engine for a mask and probe single pixels, maxima or minima of the float
 * weights; one runs the analysis on a real photo and also saves the masks as pictures to look at.
 * Face points are fractions of the picture with y pointing up, while mask rows count down, so each
 * lookup turns y round. The later tests go below the region masks, to the search for the used
 * rectangle, the split across threads and the canvas the shapes are drawn on.
 */
#include "Beauty/Beauty.h"
#include "Beauty/BeautyMaskCanvas.h"
#include "SyntheticFace.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

using BeautyEngine::Region;

namespace {

double maxOf(const cv::Mat &m)
{
    double lo = 0, hi = 0;
    cv::minMaxLoc(m, &lo, &hi);
    return hi;
}
double minOf(const cv::Mat &m)
{
    double lo = 0, hi = 0;
    cv::minMaxLoc(m, &lo, &hi);
    return lo;
}

QImage maskOver(const QImage &photo, const cv::Mat &mask)
{
    // RGB32 makes each scan line an array of QRgb, which the cast below depends on. If the
    // conversion shares the photo's data, scanLine detaches the copy first, so the caller's photo
    // is not painted over.
    QImage out = photo.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const float m = mask.at<float>(y, x);
            const QRgb p = row[x];
            row[x] = qRgb(int(qRed(p) * (1 - m) + 255 * m), int(qGreen(p) * (1 - m * 0.7)), int(qBlue(p) * (1 - m * 0.7)));
        }
    }
    return out;
}

} // namespace

TEST(BeautyMasks, WorkingSizesAndBlurRadii)
{
    // The longer side is capped, at 1600 for the lips and at 3200 for the finer eyeliner, and a
    // picture below the cap keeps its size instead of being enlarged.
    EXPECT_EQ(BeautyEngine::maskWorkingSize(Region::lips, {4000, 3000}), QSize(1600, 1200));
    EXPECT_EQ(BeautyEngine::maskWorkingSize(Region::eyeliner, {4000, 3000}), QSize(3200, 2400));
    EXPECT_EQ(BeautyEngine::maskWorkingSize(Region::lips, {1200, 900}), QSize(1200, 900));
    EXPECT_EQ(BeautyEngine::maskWorkingSize(Region::iris, {1200, 900}), QSize(1200, 900));
    BeautyFace f;
    f.bounds = QRectF(0.1, 0.1, 0.25, 0.25);
    // The box is 0.25 · 2000 = 500 pixels wide, so the skin's radius of 50 is a tenth of it and
    // the lips' 2.5 is half a percent.
    EXPECT_DOUBLE_EQ(BeautyEngine::maskBlurRadius(Region::skin, f, {2000, 2000}), 50);
    EXPECT_DOUBLE_EQ(BeautyEngine::maskBlurRadius(Region::lips, f, {2000, 2000}), 2.5);
    f.bounds.setWidth(0.05);
    EXPECT_DOUBLE_EQ(BeautyEngine::maskBlurRadius(Region::eyeliner, f, {2000, 2000}), 0.35);
    // Protection masks: the longer side capped at 1600 becomes the width; huge bitmaps shrink.
    EXPECT_EQ(BeautyEngine::protectionWorkingSize({1200, 1800}), QSize(1600, 2400));
    // 1600 · 2000 / 3000 is 1066.67, so the height is cut off, not rounded.
    EXPECT_EQ(BeautyEngine::protectionWorkingSize({3000, 2000}), QSize(1600, 1066));
    // With a width of 1600 this 1 : 5000 picture would be 8,000,000 rows high, which is why a
    // second limit on the longer side is needed.
    const QSize tall = BeautyEngine::protectionWorkingSize({1, 5000});
    EXPECT_LE(std::max(tall.width(), tall.height()), 3200);
}

TEST(BeautyMasks, EveryRegionCoversItsFeatureAndStaysInTheFace)
{
    const QSize size(600, 600);
    const BeautyFace face = synthetic::face(size, 0.5, 0.5, 0.4, 1);
    const cv::Mat skin = BeautyEngine::mask(face, Region::skin, size, BeautyLashStyle::natural);
    // Turns a y-up fraction into a row: y = 0.25 reads row 0.75 · 600 = 450. The point needs y
    // above 0 and x below 1, or the index leaves the mask.
    auto at = [&](const cv::Mat &m, QPointF p) { return m.at<float>(int((1 - p.y()) * size.height()), int(p.x() * size.width())); };
    EXPECT_GT(at(skin, face.bounds.center()), 0.9f);
    EXPECT_LT(at(skin, QPointF(0.02, 0.02)), 0.01f);
    // Starts at 1 because the skin was checked above and is exempt from the empty strip demanded
    // at the end of the loop.
    for (int r = 1; r < BeautyEngine::regionCount; ++r) {
        const cv::Mat m = BeautyEngine::mask(face, Region(r), size, BeautyLashStyle::catEye);
        ASSERT_EQ(m.size(), cv::Size(600, 600)) << r;
        EXPECT_GT(maxOf(m), 0.2) << BeautyEngine::regionName(Region(r)).toStdString();
        EXPECT_GE(minOf(m), 0.0);
        EXPECT_LE(maxOf(m), 1.0001);
        // Everything but the skin stays inside what was drawn: nothing far outside the face.
        EXPECT_LT(maxOf(m(cv::Rect(0, 0, 600, 40))), 0.001) << r;
    }
    // The probe sits 0.12 face widths beside the middle of the lips: 0.12 · 0.4 = 0.048 of the
    // picture, about 29 pixels. The middle itself would fall into the open mouth.
    EXPECT_GT(at(BeautyEngine::mask(face, Region::lips, size, {}), BeautyEngine::center(face.outerLips) + QPointF(0.12 * 0.4, 0)),
              0.3f);
    // The open mouth is cut out of the lips.
    EXPECT_LT(at(BeautyEngine::mask(face, Region::lips, size, {}), BeautyEngine::center(face.innerLips)), 0.05f);
}

// Which eye a face calls left must not matter to masks that are placed by the eyes. The bound of
// 1e-5 leaves room for float rounding but for no visible change.
TEST(BeautyMasks, SwappedEyesGiveTheSameMasks)
{
    const QSize size(400, 400);
    BeautyFace face = synthetic::face(size);
    BeautyFace swapped = face;
    std::swap(swapped.leftEye, swapped.rightEye);
    for (Region r : {Region::eyelid, Region::underEye, Region::contourShade, Region::highlight}) {
        cv::Mat diff;
        cv::absdiff(BeautyEngine::mask(face, r, size, {}), BeautyEngine::mask(swapped, r, size, {}), diff);
        EXPECT_LT(maxOf(diff), 1e-5) << BeautyEngine::regionName(r).toStdString();
    }
}

TEST(BeautyMasks, TeethOnlyInAnOpenMouthAndContourShadeBelowTheEyes)
{
    const QSize size(400, 400);
    BeautyFace closed = synthetic::face(size);
    // The outer lips cover 0.625 · 0.5 = 0.3125 and the opening 0.0625 · 0.5 = 0.03125. All
    // coordinates are sums of powers of two, so the ratio is 10 % without rounding error and shows
    // that the limit itself still counts as closed.
    closed.outerLips = {{0.25, 0.25}, {0.875, 0.25}, {0.875, 0.75}, {0.25, 0.75}};
    closed.innerLips = {{0.5, 0.25}, {0.5625, 0.25}, {0.5625, 0.75}, {0.5, 0.75}}; // exactly 10 %
    EXPECT_EQ(maxOf(BeautyEngine::mask(closed, Region::teeth, size, {})), 0);
    BeautyFace open = closed;
    // Moving one side by 0.0001 makes the opening 0.0313, or 10.016 % of the lips, just enough for
    // teeth to appear.
    open.innerLips = {{0.5, 0.25}, {0.5626, 0.25}, {0.5626, 0.75}, {0.5, 0.75}};
    EXPECT_GT(maxOf(BeautyEngine::mask(open, Region::teeth, size, {})), 0);

    const BeautyFace face = synthetic::face(size);
    const cv::Mat shade = BeautyEngine::mask(face, Region::contourShade, size, {});
    const int eyeRow = int((1 - BeautyEngine::center(face.leftEye).y()) * size.height());
    // The strip ends two rows short of the eye's row, which leaves room for the fraction that
    // int() cut off. Above that the shade must be exactly 0, not merely faint.
    EXPECT_EQ(maxOf(shade(cv::Rect(0, 0, 400, eyeRow - 1))), 0);
    EXPECT_GT(maxOf(shade), 0.2);
}

TEST(BeautyMasks, GeometryHelpers)
{
    EXPECT_LT(BeautyEngine::area({{0, 0}, {0, 1}, {1, 0}}), 0); // clockwise
    // Two points enclose nothing, and an empty list has no mean: both must give zero rather than
    // fail.
    EXPECT_EQ(BeautyEngine::area({{0, 0}, {1, 1}}), 0);
    EXPECT_EQ(BeautyEngine::center({}), QPointF(0, 0));
    BeautyFace noContour = synthetic::face({300, 300});
    noContour.contour.clear();
    EXPECT_TRUE(BeautyEngine::outline(noContour, {300, 300}).isEmpty());
    EXPECT_EQ(maxOf(BeautyEngine::mask(noContour, Region::skin, {300, 300}, {})), 0);
    // The outline's arc passes 0.52 box heights above the eye midpoint (its sixth point).
    const BeautyFace face = synthetic::face({300, 300});
    const auto out = BeautyEngine::outline(face, {300, 300});
    // The arc's 11 points follow the contour's 17, so index 22 is the arc's middle. The assertion
    // has to stop the test on a shorter list because that index is read below.
    ASSERT_EQ(out.size(), 17 + 11);
    const QPointF mid = (BeautyEngine::center(face.leftEye) + BeautyEngine::center(face.rightEye)) / 2;
    EXPECT_NEAR(out[17 + 5].y(), mid.y() + 0.52 * face.bounds.height(), 1e-9);
}

// The punchout and the mouth protection are 1 where nothing is protected and fall towards 0 over a
// feature; with no faces, or with a closed mouth, they stay 1 throughout. The portrait coverage
// runs the other way and is high on the person.
TEST(BeautyMasks, ProtectionMasks)
{
    const QSize size(500, 400);
    EXPECT_GT(minOf(BeautyEngine::featurePunchout({}, size)), 0.999);
    const BeautyFace closedFace = synthetic::face(size, 0.5, 0.5, 0.4, 0);
    EXPECT_GT(minOf(BeautyEngine::mouthInteriorProtection({closedFace}, size)), 0.999);
    const BeautyFace openFace = synthetic::face(size, 0.5, 0.5, 0.4, 1);
    // The open mouth comes second in the list, so its cut must survive next to a face that adds
    // none.
    EXPECT_LT(minOf(BeautyEngine::mouthInteriorProtection({closedFace, openFace}, size)), 0.5);
    const cv::Mat punch = BeautyEngine::featurePunchout({openFace}, size);
    const QPointF eye = BeautyEngine::center(openFace.leftEye);
    EXPECT_LT(punch.at<float>(int((1 - eye.y()) * 400), int(eye.x() * 500)), 0.2f);
    const cv::Mat coverage = BeautyEngine::portraitCoverage(openFace, size);
    EXPECT_GT(coverage.at<float>(200, 250), 0.9f);      // the face
    EXPECT_GT(coverage.at<float>(395, 250), 0.5f);      // the neck below it
    EXPECT_LT(coverage.at<float>(20, 10), 0.01f);       // not the corner above
    // A rectangle of the picture gives the same values as the whole mask there.
    const cv::Rect roi(150, 100, 200, 200);
    cv::Mat diff;
    cv::absdiff(BeautyEngine::portraitCoverage(openFace, size, roi), coverage(roi), diff);
    EXPECT_LT(maxOf(diff), 0.02);
}

// Here the face comes from the analysis of a real photo instead of from known geometry, so the
// test asks merely that each region has some weight. How well the masks fit is left to the eye, in
// the saved pictures.
TEST(BeautyMasks, RegionMasksOverTheFixture)
{
    const QImage photo(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png"));
    ASSERT_FALSE(photo.isNull());
    const auto analysis = BeautyEngine::analyze(photo, true);
    ASSERT_EQ(analysis.faces.size(), 1);
    const BeautyFace &face = analysis.faces[0];
    for (int r = 0; r < BeautyEngine::regionCount; ++r) {
        const cv::Mat m = BeautyEngine::mask(face, Region(r), photo.size(), BeautyLashStyle::catEye);
        EXPECT_GT(maxOf(m), 0.1) << r;
        Screenshot::saveImage(maskOver(photo, m), QStringLiteral("Beauty/mask-") + BeautyEngine::regionName(Region(r)));
    }
    Screenshot::saveImage(maskOver(photo, BeautyEngine::featurePunchout({face}, photo.size())),
                          QStringLiteral("Beauty/mask-featurePunchout"));
    Screenshot::saveImage(maskOver(photo, BeautyEngine::portraitCoverage(face, photo.size())),
                          QStringLiteral("Beauty/mask-portraitCoverage"));
}

TEST(BeautyMasks, AboveZeroFindsTheRectangleOfTheWeights)
{
    struct Case {
        const char *name;
        std::vector<cv::Point> points; // set to the weight
        float weight;
        cv::Rect expected;
    };
    // The expected sizes count both end pixels: the points of "spread" span columns 4 to 33 and
    // rows 3 to 19, which gives 30 × 17. A weight of 1e-6 is still nothing, while 2e-6 counts.
    const std::vector<Case> cases{
        {"nothing", {}, 1, {}},
        {"at the threshold", {{3, 4}}, 1e-6f, {}},
        {"just above it", {{3, 4}}, 2e-6f, {3, 4, 1, 1}},
        {"corners", {{0, 0}, {36, 20}}, 0.5f, {0, 0, 37, 21}},
        {"one row", {{5, 7}, {30, 7}}, 1, {5, 7, 26, 1}},
        {"one column", {{9, 2}, {9, 18}}, 1, {9, 2, 1, 17}},
        {"spread", {{20, 3}, {4, 10}, {33, 12}, {12, 19}}, 0.01f, {4, 3, 30, 17}},
    };
    for (const Case &c : cases) {
        cv::Mat m = cv::Mat::zeros(21, 37, CV_32FC1);
        m.at<float>(10, 10) = -1; // below 0 counts as nothing
        for (const cv::Point &p : c.points)
            m.at<float>(p) = c.weight;
        EXPECT_EQ(BeautyEngine::detail::aboveZero(m), c.expected) << c.name;
        // A view into a larger picture gives the same rectangle.
        cv::Mat larger = cv::Mat::zeros(25, 45, CV_32FC1);
        // Rows of the view lie 45 floats apart, not 37, so a search that runs on through memory
        // would read the border. The result counts from the view's own corner, hence the unchanged
        // expectation.
        m.copyTo(larger(cv::Rect(3, 2, 37, 21)));
        EXPECT_EQ(BeautyEngine::detail::aboveZero(larger(cv::Rect(3, 2, 37, 21))), c.expected) << c.name;
    }
    EXPECT_EQ(BeautyEngine::detail::aboveZero(cv::Mat(0, 0, CV_32FC1)), cv::Rect());
}

TEST(BeautyMasks, RegionMasksDoNotDependOnHowTheWorkIsSplit)
{
    // Made on one thread and across OpenCV's workers, every region's mask is the same to the
    // bit, at the picture's own scale and reduced.
    for (const QSize size : {QSize(960, 540), QSize(2400, 1600)}) {
        const BeautyFace face = synthetic::face(size, 0.4, 0.5, 0.3, 1);
        const cv::Rect roi = BeautyEngine::faceRegion(face, size, BeautyEngine::Quality::live);
        // The thread count holds for the whole process, so it is remembered here and put back
        // before anything is asserted; a failure then cannot leave later tests on one thread.
        const int threads = cv::getNumThreads();
        for (int r = 0; r < BeautyEngine::regionCount; ++r) {
            cv::setNumThreads(1);
            const auto alone = BeautyEngine::detail::regionMask(face, Region(r), size, BeautyLashStyle::volume, roi);
            cv::setNumThreads(threads);
            const auto split = BeautyEngine::detail::regionMask(face, Region(r), size, BeautyLashStyle::volume, roi);
            // The rectangles are compared first because cv::norm needs two matrices of equal size,
            // and an empty pair would prove nothing.
            ASSERT_EQ(alone.rect, split.rect) << r;
            ASSERT_FALSE(alone.rect.empty()) << r;
            EXPECT_EQ(cv::norm(alone.data, split.data, cv::NORM_INF), 0) << BeautyEngine::regionName(Region(r)).toStdString();
        }
    }
}

TEST(BeautyMasks, ACanvasMadeOnlyAroundItsShapesDrawsTheSamePixels)
{
    // White shapes seen through a clip, a turned black cut and strokes crossing them: drawn on
    // the whole area and on the bitmap around the shapes only, the masks are the same to the bit
    // (also where the blur reaches beyond the shapes, and the area is cut within the region).
    using BeautyEngine::detail::MaskCanvas;
    const QSize size(960, 540);
    const cv::Rect roi(200, 60, 420, 400);
    QPainterPath clip;
    clip.addEllipse(QPointF(400, 280), 150, 190);
    QPainterPath white;
    // Corners off the pixel grid, such as (400.5, 300.25), give partly covered edge pixels, where
    // a bitmap placed a fraction of a pixel off would show.
    white.addPolygon(QPolygonF{{250, 90}, {550, 90}, {550, 470}, {400.5, 300.25}, {250, 470}});
    white.closeSubpath();
    QPainterPath line;
    line.addPolygon(QPolygonF{{300.3, 240}, {400, 228.7}, {512, 250}});
    QPainterPath cut;
    cut.addRect(QRectF(-120, 0, 240, 90));
    auto draw = [&](MaskCanvas &canvas) {
        QPainter &p = canvas.painter();
        // Intersecting, unlike replacing, keeps a clip that the painter may already have.
        p.setClipPath(clip, Qt::IntersectClip);
        p.fillPath(white, Qt::white);
        p.strokePath(line, QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The shift and the turn are for the cut alone; without the restore the last stroke would
        // be turned as well. The black shapes must follow the white ones, or they would be painted
        // over.
        p.save();
        p.translate(400, 262);
        p.rotate(7);
        p.fillPath(cut, Qt::black);
        p.restore();
        p.strokePath(line, QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    };
    for (const double blur : {0.6, 4.0, 20.0}) {
        MaskCanvas whole(size, size, roi, blur, false);
        draw(whole);
        // Every shape lies inside the clip's box: x 250 … 550, y 90 … 470 (y up).
        const QRectF shapes(250 - 2, size.height() - 470 - 2, 300 + 4, 380 + 4);
        // In rows counted from the top the box runs from 540 − 470 = 70 to 450. The 2 pixels added
        // on each side make it 248 … 552 by 68 … 452, which leaves room for smoothed edges.
        MaskCanvas around(size, size, roi, blur, false, BeautyEngine::detail::MaskShapes{shapes, shapes});
        draw(around);
        ASSERT_EQ(whole.part(), around.part()) << blur;
        ASSERT_FALSE(whole.part().empty());
        const cv::Rect part = whole.part();
        EXPECT_EQ(cv::norm(whole.hardOver(part), around.hardOver(part), cv::NORM_INF), 0) << blur;
        EXPECT_EQ(cv::norm(whole.softOver(part), around.softOver(part), cv::NORM_INF), 0) << blur;
    }
    // Without shapes nothing is made.
    MaskCanvas none(size, size, roi, 4, false, BeautyEngine::detail::MaskShapes{});
    EXPECT_TRUE(none.part().empty());
}
