/*
 * Checks skin cropping and model-based retouching on a synthetic face and one-colour pictures,
 * against tiny ONNX models that a Python script generates. The loaded model is state shared by the
 * whole process, so each test that retouches first loads the model it needs, or a path that does
 * not exist, and then calls retouch(). What loading prints to standard output is captured and
 * checked as well.
 */
#include "Beauty/BeautyLinear.h"
#include "Beauty/SkinRetouch.h"
#include "SyntheticFace.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

// The tiny models of tools/make-skin-retouch-models.py, made once per run.
const QString &models()
{
    static QTemporaryDir dir;
    // Runs the script at most once and keeps the result, a failure included: the path stays empty
    // if Python does not start, needs over a minute or exits with an error.
    static const QString path = [] {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(TAZU_SOURCE_DIR "/tools/make-skin-retouch-models.py"), dir.path()});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QString();
        return dir.path();
    }();
    return path;
}

std::string loadPrinting(const std::optional<QString> &path)
{
    testing::internal::CaptureStdout();
    SkinRetouch::loadForTesting(path);
    return testing::internal::GetCapturedStdout();
}

cv::Mat flat(int w, int h, float v)
{
    // cv::Mat takes rows first, so the height comes before the width.
    return cv::Mat(h, w, CV_32FC3, cv::Scalar(v, v, v));
}

} // namespace

TEST(SkinRetouch, CropRegion)
{
    // The face box is 0.2 × 1000 = 200 px wide, and the crop is 1.7 times that: 340 px.
    const QSize size(1000, 1000);
    BeautyFace face = synthetic::face(size, 0.5, 0.5, 0.2);
    const auto r = SkinRetouch::region(face, size);
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->width, 340, 1);
    EXPECT_NEAR(r->height, 340, 1);
    face.bounds = QRectF(0.0, 0.0, 0.03, 0.03); // 1.7 × 30 px, clipped at the corner
    EXPECT_FALSE(SkinRetouch::region(face, size).has_value());
}

TEST(SkinRetouch, WithoutAModelNothingIsRetouched)
{
    const std::string printed = loadPrinting(QStringLiteral("/nonexistent/SkinRetouch.onnx"));
    EXPECT_NE(printed.find("Không tìm thấy SkinRetouch.onnx trong bundle; phần đều da sẽ dùng bộ lọc dự phòng."),
              std::string::npos);
    const QSize size(400, 400);
    const cv::Mat img = flat(400, 400, 0.3f);
    // No model gives an empty optional, not an unchanged picture, so a caller can tell the two
    // apart.
    EXPECT_FALSE(SkinRetouch::retouch(img, cv::Rect(0, 0, 400, 400), size, synthetic::face(size), 1).has_value());
}

TEST(SkinRetouch, ModelsOfTheContract)
{
    if (models().isEmpty())
        GTEST_SKIP() << "python3-onnx is not installed";
    const QSize size(400, 400);
    const BeautyFace face = synthetic::face(size, 0.5, 0.5, 0.35);
    const cv::Rect all(0, 0, 400, 400);
    const cv::Mat img = flat(400, 400, 0.2f);
    const auto names = SkinRetouch::onnxNames(models() + QStringLiteral("/lift.onnx"));
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->first, QStringList{QStringLiteral("image")});
    EXPECT_EQ(names->second, QStringList{QStringLiteral("retouched")});

    // Only the start of the message is compared, because the text after the colon depends on the
    // cause.
    EXPECT_NE(loadPrinting(models() + QStringLiteral("/misnamed.onnx")).find("Không nạp được mô hình làm đẹp da: "),
              std::string::npos);
    EXPECT_FALSE(SkinRetouch::modelLoaded());

    EXPECT_EQ(loadPrinting(models() + QStringLiteral("/identity.onnx")), "");
    ASSERT_TRUE(SkinRetouch::modelLoaded());
    auto same = SkinRetouch::retouch(img, all, size, face, 1);
    ASSERT_TRUE(same.has_value());
    cv::Mat d;
    cv::absdiff(*same, img, d);
    // The difference must be exactly zero: a model that returns its input may leave no rounding
    // error in the float picture.
    EXPECT_EQ(cv::norm(d, cv::NORM_INF), 0);
    // At strength 0 the result shares the input's pixels, so the data pointers are equal.
    EXPECT_EQ(SkinRetouch::retouch(img, all, size, face, 0)->data, img.data);

    loadPrinting(models() + QStringLiteral("/lift.onnx"));
    const auto crop = *SkinRetouch::region(face, size);
    const auto lifted = SkinRetouch::retouch(img, all, size, face, 3); // 3 acts as 1
    ASSERT_TRUE(lifted.has_value());
    const float centre = lifted->at<cv::Vec3f>(crop.y + crop.height / 2, crop.x + crop.width / 2)[0];
    // The model adds 0.1 to the encoded value, not to the linear one, so the expected gain is
    // found by encoding 0.2, adding 0.1 and decoding again.
    const float expected = BeautyEngine::linear::dec(BeautyEngine::linear::encode8(0.2f) / 255.0f + 0.1f) - 0.2f;
    EXPECT_NEAR(centre - 0.2f, expected, 0.01);
    // No correction at the crop's border, nor outside it.
    EXPECT_NEAR(lifted->at<cv::Vec3f>(crop.y, crop.x + crop.width / 2)[0], 0.2f, 0.002);
    EXPECT_EQ(lifted->at<cv::Vec3f>(2, 2)[0], 0.2f);

    loadPrinting(models() + QStringLiteral("/lift-large.onnx"));
    const auto capped = SkinRetouch::retouch(img, all, size, face, 1);
    ASSERT_TRUE(capped.has_value());
    // The correction stops at 0.20, so the centre ends near 0.4 however much more the model asks
    // for.
    EXPECT_NEAR(capped->at<cv::Vec3f>(crop.y + crop.height / 2, crop.x + crop.width / 2)[0] - 0.2f, 0.20f, 0.002);
    loadPrinting(std::nullopt);
}
