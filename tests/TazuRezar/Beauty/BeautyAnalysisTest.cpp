#include "Beauty/Beauty.h"
#include "Beauty/BeautyFaceModel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <atomic>

namespace {

// A detector that reports a fixed list and counts its calls.
class FakeDetector : public BeautyEngine::FaceDetector {
public:
    std::optional<QList<BeautyEngine::Observation>> result;
    std::atomic<int> calls{0};
    QSize lastSize;

    std::optional<QList<BeautyEngine::Observation>> detect(const QImage &image) override
    {
        ++calls;
        lastSize = image.size();
        return result;
    }
};

// An acceptable observation: box `widthFraction` wide, with every region filled.
BeautyEngine::Observation goodFace(double widthFraction = 0.2, float confidence = 0.9f,
                                   std::optional<double> yaw = std::nullopt)
{
    BeautyEngine::Observation o;
    o.box = QRectF(0.1, 0.2, widthFraction, widthFraction);
    o.confidence = confidence;
    o.yaw = yaw;
    o.hasLandmarks = true;
    const int counts[10] = {17, 6, 6, 5, 5, 8, 4, 8, 12, 8};
    for (int r = 0; r < 10; ++r)
        for (int i = 0; i < counts[r]; ++i)
            o.regions[std::size_t(r)].append(QPointF(0.5 + 0.01 * i, 0.5));
    return o;
}

struct DetectorScope {
    std::shared_ptr<FakeDetector> fake = std::make_shared<FakeDetector>();
    DetectorScope()
    {
        BeautyEngine::clearCache();
        BeautyEngine::setDetectorForTesting(fake);
    }
    ~DetectorScope() { BeautyEngine::setDetectorForTesting(nullptr); }
};

QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::gray);
    return img;
}

} // namespace

TEST(BeautyAnalysis, AcceptanceTestsOfEachObservation)
{
    struct Case {
        const char *name;
        BeautyEngine::Observation observation;
        int imageWidth;
        bool accepted;
    };
    auto without = [](int region, int keep) {
        auto o = goodFace();
        o.regions[std::size_t(region)] = o.regions[std::size_t(region)].mid(0, keep);
        return o;
    };
    auto noLandmarks = goodFace();
    noLandmarks.hasLandmarks = false;
    const std::vector<Case> cases{
        {"confidence exactly 0.6 as a float", goodFace(0.2, 0.6f), 1000, true},
        {"confidence just below 0.6", goodFace(0.2, std::nextafter(0.6f, 0.0f)), 1000, false},
        {"yaw 0.95 rejected", goodFace(0.2, 0.9f, 0.95), 1000, false},
        {"yaw -0.95 rejected", goodFace(0.2, 0.9f, -0.95), 1000, false},
        {"yaw 0.94 passes", goodFace(0.2, 0.9f, 0.94), 1000, true},
        {"44 px on the full picture", goodFace(0.011), 4000, false},
        {"45 px on the full picture", goodFace(0.01125), 4000, true},
        {"no landmarks", noLandmarks, 1000, false},
        {"left eye of 2 points", without(1, 2), 1000, false},
        {"right eye of 2 points", without(2, 2), 1000, false},
        {"outer lips of 5 points", without(8, 5), 1000, false},
        {"contour of 7 points", without(0, 7), 1000, false},
        {"contour of 8, lips of 6, eyes of 3", [] {
             auto o = goodFace();
             o.regions[0] = o.regions[0].mid(0, 8);
             o.regions[8] = o.regions[8].mid(0, 6);
             o.regions[1] = o.regions[1].mid(0, 3);
             o.regions[2] = o.regions[2].mid(0, 3);
             return o;
         }(), 1000, true},
    };
    for (const Case &c : cases) {
        DetectorScope scope;
        scope.fake->result = QList<BeautyEngine::Observation>{c.observation};
        const auto analysis = BeautyEngine::analyze(blank(c.imageWidth, 3000), false);
        EXPECT_EQ(analysis.faces.size(), c.accepted ? 1 : 0) << c.name;
        EXPECT_EQ(analysis.detected, 1) << c.name;
        EXPECT_FALSE(analysis.failed) << c.name;
    }
}

TEST(BeautyAnalysis, PointsMapIntoPictureFractionsAndYawSetsReshapeStrength)
{
    DetectorScope scope;
    auto o = goodFace(0.2, 0.9f, 0.6);
    o.regions[1][0] = QPointF(0.25, 0.5);
    scope.fake->result = QList<BeautyEngine::Observation>{o, goodFace()};
    const auto a = BeautyEngine::analyze(blank(1000, 800), false);
    ASSERT_EQ(a.faces.size(), 2);
    EXPECT_DOUBLE_EQ(a.faces[0].leftEye[0].x(), 0.1 + 0.25 * 0.2);
    EXPECT_DOUBLE_EQ(a.faces[0].leftEye[0].y(), 0.2 + 0.5 * 0.2);
    EXPECT_NEAR(a.faces[0].reshapeStrength, 0.5, 1e-12);
    EXPECT_EQ(a.faces[1].reshapeStrength, 1);
    EXPECT_EQ(a.summary(), QStringLiteral("Nhận diện 2 khuôn mặt • Sẵn sàng làm đẹp"));
}

TEST(BeautyAnalysis, ThirteenFacesKeepTwelveWithTheSkippedCount)
{
    DetectorScope scope;
    scope.fake->result = QList<BeautyEngine::Observation>(13, goodFace());
    const auto a = BeautyEngine::analyze(blank(1000, 1000), false);
    EXPECT_EQ(a.faces.size(), 12);
    EXPECT_EQ(a.detected, 13);
    EXPECT_EQ(a.summary(), QStringLiteral("Nhận diện 12 khuôn mặt • Bỏ qua 1 mặt nhỏ hoặc nghiêng nhiều"));
}

TEST(BeautyAnalysis, SummariesOfFailureAndNoFace)
{
    BeautyAnalysis failed;
    failed.failed = true;
    EXPECT_EQ(failed.summary(), QStringLiteral("Chưa phân tích được khuôn mặt. Thử đổi ảnh; phần làm đẹp sẽ được bỏ qua."));
    EXPECT_EQ(BeautyAnalysis().summary(),
              QStringLiteral("Chưa thấy khuôn mặt đủ rõ. Bấm 'Đổi ảnh…' rồi chọn ảnh chân dung thật để xem trước makeup."));
}

TEST(BeautyAnalysis, CacheAnswersByPictureIdentityWithinItsLimits)
{
    DetectorScope scope;
    scope.fake->result = QList<BeautyEngine::Observation>{goodFace()};
    const QImage img = blank(400, 300);
    BeautyEngine::analyze(img, true);
    BeautyEngine::analyze(img, true);
    EXPECT_EQ(scope.fake->calls, 1);
    // The same picture decoded again is another key.
    BeautyEngine::analyze(img.copy(), true);
    EXPECT_EQ(scope.fake->calls, 2);
    // Without caching the detector runs every time and nothing is stored.
    BeautyEngine::clearCache();
    BeautyEngine::analyze(img, false);
    BeautyEngine::analyze(img, false);
    EXPECT_EQ(scope.fake->calls, 4);
    EXPECT_EQ(BeautyEngine::cacheUsage().entries, 0);
    // At most 8 entries.
    std::vector<QImage> keep;
    for (int i = 0; i < 10; ++i) {
        keep.push_back(blank(64, 64));
        BeautyEngine::analyze(keep.back(), true);
    }
    EXPECT_EQ(BeautyEngine::cacheUsage().entries, 8);
    // At most 96 MiB of source pictures: three 40 MB pictures keep two.
    BeautyEngine::clearCache();
    keep.clear();
    for (int i = 0; i < 3; ++i) {
        keep.push_back(blank(5000, 2000));
        BeautyEngine::analyze(keep.back(), true);
    }
    EXPECT_EQ(BeautyEngine::cacheUsage().entries, 2);
    EXPECT_LE(BeautyEngine::cacheUsage().bytes, 100663296);
}

TEST(BeautyAnalysis, FailuresAreNotCachedAndReportFailed)
{
    DetectorScope scope;
    scope.fake->result = std::nullopt;
    const QImage img = blank(200, 200);
    const auto a = BeautyEngine::analyze(img, true);
    EXPECT_TRUE(a.failed);
    EXPECT_EQ(a.detected, 0);
    BeautyEngine::analyze(img, true);
    EXPECT_EQ(scope.fake->calls, 2);
}

TEST(BeautyAnalysis, DetectionSeesAtMost2000Pixels)
{
    DetectorScope scope;
    scope.fake->result = QList<BeautyEngine::Observation>{};
    struct Case {
        QSize in, seen;
    };
    for (const Case &c : {Case{{1600, 1200}, {1600, 1200}}, Case{{4000, 3000}, {2000, 1500}}, Case{{5000, 1}, {2000, 1}}}) {
        BeautyEngine::analyze(blank(c.in.width(), c.in.height()), false);
        EXPECT_EQ(scope.fake->lastSize, c.seen);
    }
    const QImage small = blank(1600, 1200);
    EXPECT_EQ(BeautyEngine::resized(small, 2000).cacheKey(), small.cacheKey());
}

TEST(BeautyAnalysis, MouthOpenAtMoreThanATenth)
{
    BeautyFace f;
    f.outerLips = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    f.innerLips = {{0, 0}, {0.1, 0}, {0.1, 1}, {0, 1}}; // exactly 10 %
    EXPECT_FALSE(f.mouthOpen());
    f.innerLips = {{0, 0}, {0.1001, 0}, {0.1001, 1}, {0, 1}};
    EXPECT_TRUE(f.mouthOpen());
    f.innerLips = {{0, 0}, {1, 1}};
    EXPECT_FALSE(f.mouthOpen());
}

TEST(BeautyAnalysis, ConfidenceMappingAndSmallestFaces)
{
    // Weak windows just above the detector's own threshold are not confident faces.
    EXPECT_EQ(BeautyEngine::confidenceFromScore(0.3), 0.6f);
    EXPECT_GT(BeautyEngine::confidenceFromScore(1.3), 0.8f);
    EXPECT_LT(BeautyEngine::confidenceFromScore(0.2), 0.6f);
    EXPECT_LT(BeautyEngine::confidenceFromScore(0), 0.6f);
    EXPECT_EQ(BeautyEngine::confidenceFromScore(std::nan("")), 0.0f);
    // Stills: faces of 40 pixels of the detection copy (at most 2000 pixels), and never under
    // the 45 pixels the acceptance tests ask; live frames of 960 pixels are scanned at
    // 960 / 1.3, so a 105-pixel face is still found.
    EXPECT_EQ(BeautyEngine::smallestFaceWidth({1600, 1200}, false), 45);
    EXPECT_EQ(BeautyEngine::smallestFaceWidth({4000, 3000}, false), 80);
    EXPECT_EQ(BeautyEngine::smallestFaceWidth({6000, 4000}, false), 120);
    EXPECT_EQ(BeautyEngine::smallestFaceWidth({960, 540}, true), 104);
}

TEST(BeautyAnalysis, YawRecoveredFromAProjectedHead)
{
    const std::vector<cv::Point3d> head{
        {0, 0, 0}, {0, 330, 65}, {-225, -170, 135}, {225, -170, 135}, {-150, 150, 125}, {150, 150, 125}};
    const QSize size(1280, 720);
    const cv::Matx33d camera(1280, 0, 640, 0, 1280, 360, 0, 0, 1);
    for (double yaw : {-0.5, 0.0, 0.5}) {
        const cv::Vec3d rvec(0, yaw, 0), tvec(0, 0, 3000);
        std::vector<cv::Point2d> projected;
        cv::projectPoints(head, rvec, tvec, camera, cv::noArray(), projected);
        std::vector<cv::Point2d> points(68, cv::Point2d(640, 360));
        const int indices[] = {30, 8, 36, 45, 48, 54};
        for (int i = 0; i < 6; ++i)
            points[std::size_t(indices[i])] = projected[std::size_t(i)];
        const auto estimate = BeautyEngine::estimateYaw(points, size);
        ASSERT_TRUE(estimate.has_value());
        EXPECT_NEAR(*estimate, yaw, 0.02);
    }
}

TEST(BeautyAnalysis, AstronautHasOneFrontalFace)
{
    const QImage img(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png"));
    ASSERT_FALSE(img.isNull());
    BeautyEngine::setDetectorForTesting(nullptr);
    BeautyEngine::clearCache();
    const auto a = BeautyEngine::analyze(img, true);
    ASSERT_FALSE(a.failed) << "the face model did not load";
    ASSERT_EQ(a.faces.size(), 1);
    const BeautyFace &f = a.faces[0];
    EXPECT_EQ(f.contour.size(), 17);
    EXPECT_EQ(f.leftEye.size(), 6);
    EXPECT_EQ(f.rightEye.size(), 6);
    EXPECT_EQ(f.leftBrow.size(), 5);
    EXPECT_EQ(f.nose.size(), 8);
    EXPECT_EQ(f.noseCrest.size(), 4);
    EXPECT_EQ(f.medianLine.size(), 8);
    EXPECT_EQ(f.outerLips.size(), 12);
    EXPECT_EQ(f.innerLips.size(), 8);
    EXPECT_GT(f.reshapeStrength, 0.5); // a small yaw
    // The box is about square in pixels and holds the eyes.
    EXPECT_NEAR(f.bounds.width() * img.width(), f.bounds.height() * img.height(), 2);
    EXPECT_TRUE(f.bounds.contains(BeautyEngine::center(f.leftEye)));
    EXPECT_TRUE(f.bounds.contains(BeautyEngine::center(f.rightEye)));
    // The left eye is on the left of the picture; y grows upward: eyes above the mouth.
    EXPECT_LT(BeautyEngine::center(f.leftEye).x(), BeautyEngine::center(f.rightEye).x());
    EXPECT_GT(BeautyEngine::center(f.leftEye).y(), BeautyEngine::center(f.outerLips).y());
    EXPECT_FALSE(BeautyEngine::faceModel::variant().isEmpty());
}

TEST(BeautyAnalysis, ModelThatCannotLoadFails)
{
    EXPECT_EQ(BeautyEngine::faceModel::load(QStringLiteral("/nonexistent/model.dat")), nullptr);
}

namespace {

const QImage &fixturePhoto()
{
    static const QImage photo =
        QImage(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png")).convertToFormat(QImage::Format_RGB32);
    return photo;
}

// Draws the fixture so that its face box is `width` pixels wide with its centre at `centre`.
void drawFixtureFace(QPainter &p, double width, QPointF centre)
{
    const QImage &photo = fixturePhoto();
    BeautyEngine::setDetectorForTesting(nullptr);
    const auto a = BeautyEngine::analyze(photo, true);
    if (a.faces.isEmpty())
        return;
    const QRectF b = a.faces[0].bounds;
    const QRectF box(b.x() * photo.width(), (1 - b.bottom()) * photo.height(), b.width() * photo.width(),
                     b.height() * photo.height());
    const double s = width / box.width();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF origin = centre - box.center() * s;
    p.drawImage(QRectF(origin, QSizeF(photo.width() * s, photo.height() * s)), photo);
}

// The fixture drawn so that its face box is `width` pixels wide, on a plain picture of `size`,
// centred across and at `centreHeight` of the height.
QImage fixtureWithFace(QSize size, double width, double centreHeight = 0.5)
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(QColor(90, 100, 110));
    QPainter p(&out);
    drawFixtureFace(p, width, QPointF(size.width() / 2.0, size.height() * centreHeight));
    return out;
}

int liveFaces(const QImage &frame)
{
    BeautyEngine::LiveFaceFinder finder;
    BeautyEngine::faceModel::get(true);
    finder.analyze(frame);
    finder.waitForDetection();
    return int(finder.analyze(frame).faces.size());
}

} // namespace

TEST(BeautyAnalysis, SmallestFacesFoundByTheLiveAndStillPaths)
{
    // Live frames of 960 pixels: the 105-pixel face of the benchmark is found, a 60-pixel one not.
    EXPECT_EQ(liveFaces(fixtureWithFace({960, 540}, 110)), 1);
    EXPECT_EQ(liveFaces(fixtureWithFace({960, 540}, 60)), 0);
    // Stills are scanned on a copy of at most 2000 pixels and on enlargements of it, down to
    // faces of 40 pixels of the copy (120 of a 6000-pixel still); the acceptance tests still
    // drop faces under 45 pixels of the still itself.
    BeautyEngine::setDetectorForTesting(nullptr);
    struct Case {
        QSize size;
        double face;
        qsizetype found;
    };
    for (const Case &c : {Case{{1600, 1200}, 90, 1}, Case{{1600, 1200}, 60, 1}, Case{{1600, 1200}, 48, 1},
                          Case{{1600, 1200}, 25, 0}, Case{{6000, 4000}, 150, 1}, Case{{6000, 4000}, 60, 0}}) {
        const BeautyAnalysis a = BeautyEngine::analyze(fixtureWithFace(c.size, c.face), false);
        EXPECT_EQ(a.faces.size(), c.found) << c.size.width() << "x" << c.size.height() << ", face " << c.face;
        for (const BeautyFace &f : a.faces)
            EXPECT_NEAR(f.bounds.width() * c.size.width(), c.face, c.face * 0.25);
    }
}

TEST(BeautyAnalysis, OneDrawnFaceIsOneFace)
{
    // The still of the beauty benchmark: the fixture's face 12 % of the width, on a plain
    // background; the rest of the fixture's picture (suit, flag, shoulders) holds no face,
    // though the detector reports a weak window on the suit for some of these placements.
    BeautyEngine::setDetectorForTesting(nullptr);
    for (const QSize size : {QSize(1600, 1067), QSize(1600, 1200), QSize(2000, 1333), QSize(6000, 4000)}) {
        for (const double centre : {0.42, 0.5}) {
            const BeautyAnalysis a =
                BeautyEngine::analyze(fixtureWithFace(size, size.width() * 0.12, centre), false);
            ASSERT_EQ(a.faces.size(), 1) << size.width() << "x" << size.height() << " at " << centre;
            EXPECT_NEAR(a.faces[0].bounds.width(), 0.12, 0.012);
            EXPECT_NEAR(a.faces[0].bounds.center().y(), 1 - centre, 0.05);
        }
    }
}

TEST(BeautyAnalysis, SplitDetectionFindsWhatTheWholeDetectorFinds)
{
    // Faces of several sizes, so that several pyramid levels find one: the levels scanned on
    // the workers, each as soon as it is made, give the boxes and scores of one whole scan.
    const auto model = BeautyEngine::faceModel::get(true);
    ASSERT_NE(model, nullptr);
    const QImage photo = QImage(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png")).convertToFormat(QImage::Format_RGB32);
    QImage picture(1400, 900, QImage::Format_RGB32);
    picture.fill(QColor(90, 100, 110));
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(20, 40, 380, 380), photo);
        p.drawImage(QRectF(480, 80, 700, 700), photo);
        p.drawImage(QRectF(1180, 600, 200, 200), photo);
    }
    const cv::Mat grey = BeautyEngine::faceModel::grey(picture);
    auto sorted = [](std::vector<FaceHotBox> boxes) {
        std::sort(boxes.begin(), boxes.end(), [](const FaceHotBox &a, const FaceHotBox &b) { return a.left < b.left; });
        return boxes;
    };
    auto same = [&](const std::vector<FaceHotBox> &split, const std::vector<FaceHotBox> &whole) {
        ASSERT_EQ(split.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(split[i].left, whole[i].left);
            EXPECT_EQ(split[i].top, whole[i].top);
            EXPECT_EQ(split[i].right, whole[i].right);
            EXPECT_EQ(split[i].bottom, whole[i].bottom);
            EXPECT_DOUBLE_EQ(split[i].score, whole[i].score);
        }
    };
    const auto whole = sorted(BeautyEngine::faceModel::detect(*model, grey, false));
    ASSERT_EQ(whole.size(), 3u);
    for (int round = 0; round < 3; ++round)
        same(sorted(BeautyEngine::faceModel::detect(*model, grey, true)), whole);

    // Faces under the window, found on enlarged copies: scanned in bands of rows on the
    // workers, they give the boxes and scores of the whole enlarged copies. Faces well above
    // the window keep their boxes (one near it may be found better at an enlargement).
    {
        QPainter p(&picture);
        drawFixtureFace(p, 44, QPointF(250, 600));
        drawFixtureFace(p, 52, QPointF(330, 830));
    }
    const cv::Mat withSmall = BeautyEngine::faceModel::grey(picture);
    const auto large = sorted(BeautyEngine::faceModel::detect(*model, withSmall, false));
    const auto all = sorted(BeautyEngine::faceModel::detect(*model, withSmall, false, 40));
    EXPECT_GE(all.size(), large.size() + 2);
    for (const FaceHotBox &b : large)
        if (b.right - b.left >= 100)
            EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const FaceHotBox &a) {
                return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
            }));
    auto found = [&](QPointF centre, double width) {
        return std::any_of(all.begin(), all.end(), [&](const FaceHotBox &a) {
            return std::abs((a.left + a.right) / 2.0 - centre.x()) < width / 2 && a.right - a.left < 2 * width;
        });
    };
    EXPECT_TRUE(found(QPointF(250, 600), 44));
    EXPECT_TRUE(found(QPointF(330, 830), 52));
    for (int round = 0; round < 2; ++round)
        same(sorted(BeautyEngine::faceModel::detect(*model, withSmall, true, 40)), all);
}

