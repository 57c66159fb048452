// The staged beauty pipeline: per face, skin first, then light and shading, eyes, brows,
// teeth, lips and cheeks, each stage blended back through a soft mask; then the reshape.
// Every stage works on the face's region only.

#include "Beauty/Beauty.h"
#include "Beauty/BeautyGeometry.h"
#include "Beauty/BeautyLinear.h"
#include "Beauty/SkinRetouch.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace BeautyEngine {

namespace L = linear;

namespace {

double levelOf(double v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

cv::Mat times(const cv::Mat &a, const cv::Mat &b)
{
    return a.mul(b);
}

// The first channel of a grey picture (all three channels equal) as a weight.
cv::Mat firstChannel(const cv::Mat &grey3)
{
    cv::Mat out;
    cv::extractChannel(grey3, out, 0);
    return out;
}

} // namespace

cv::Rect faceRegion(const BeautyFace &face, QSize size, Quality quality)
{
    const double w = size.width(), h = size.height();
    const double fw = face.bounds.width() * w, fh = face.bounds.height() * h;
    const double left = face.bounds.x() * w - 0.9 * fw, right = face.bounds.right() * w + 0.9 * fw;
    const double top = (1 - face.bounds.bottom()) * h - 0.8 * fh;
    const double below = quality == Quality::still ? 1.7 * fh + 0.35 * fw : 0.6 * fh;
    const double bottom = (1 - face.bounds.y()) * h + below;
    const cv::Rect r(int(std::floor(left)), int(std::floor(top)), int(std::ceil(right - std::floor(left))),
                     int(std::ceil(bottom - std::floor(top))));
    return r & cv::Rect(0, 0, size.width(), size.height());
}

QImage apply(const QImage &image, const BeautySettings &settings, const QList<BeautyFace> &faces, Quality quality,
             const Trace &trace)
{
    if (!settings.isActive() || faces.isEmpty() || image.isNull())
        return image;
    const BeautySettings W = settings.effective();
    const QSize size = image.size();
    const QImage input = L::working(image);
    QImage out = input.copy();
    if (out.isNull())
        return image;

    // Rank of each face from the left.
    std::vector<int> order(std::size_t(faces.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return faces[a].bounds.center().x() < faces[b].bounds.center().x(); });
    std::vector<int> rank(order.size());
    for (std::size_t r = 0; r < order.size(); ++r)
        rank[std::size_t(order[r])] = int(r);

    const bool needProtection = W.brightening > 0 || W.toneBalance > 0 || W.skinRosy > 0;
    const QList<BeautyMakeupLook> looks = BeautyMakeupLook::looks();

    for (qsizetype i = 0; i < faces.size(); ++i) {
        const BeautyFace &face = faces[i];
        BeautySettings S = W;
        if (const auto name = settings.look(rank[std::size_t(i)])) {
            for (const BeautyMakeupLook &look : looks) {
                if (look.name == *name) {
                    S = look.applied(settings).effective();
                    break;
                }
            }
        }
        const cv::Rect roi = faceRegion(face, size, quality);
        if (roi.width < 2 || roi.height < 2)
            continue;
        const double fw = std::max(face.bounds.width() * size.width(), 8.0);
        const cv::Mat source = L::toLinear(input, roi); // measurements are taken on the input
        cv::Mat R = L::toLinear(out, roi);
        const auto sample = skinTone(source, face, size, roi);
        std::optional<cv::Mat> gate;
        if (sample)
            gate = realtimeSkinGate(source, *sample, fw);

        std::array<std::optional<cv::Mat>, regionCount> regions;
        auto region = [&](Region r) -> const cv::Mat & {
            auto &slot = regions[std::size_t(r)];
            if (!slot) {
                cv::Mat m = mask(face, r, size, S.lashStyle, roi);
                switch (r) {
                case Region::skin:
                case Region::cheeks:
                case Region::eyelid:
                case Region::contourShade:
                case Region::contourLight:
                case Region::nasolabial:
                case Region::highlight:
                case Region::noseShadow:
                    if (gate)
                        m = times(m, *gate);
                    break;
                default:
                    break;
                }
                slot = m;
            }
            return *slot;
        };
        auto emit = [&](const char *label) {
            if (!trace)
                return;
            L::storeLinear(R, out, roi);
            trace(QString::fromLatin1(label), out.copy());
        };
        auto blendStage = [&](const cv::Mat &modified, const cv::Mat &m, double k, const char *label) {
            R = L::blend(modified, R, m, k);
            emit(label);
        };

        // Skin masks.
        const bool needSkin = S.smoothing > 0 || S.blemish > 0 || S.brightening > 0 || S.toneBalance > 0
                              || S.shineRemoval > 0 || S.skinRosy > 0;
        cv::Mat s = cv::Mat::zeros(roi.height, roi.width, CV_32FC1);
        if (needSkin && gate) {
            if (quality == Quality::still) {
                s = times(portraitCoverage(face, size, roi), *gate);
                if (const auto person = personMask(input))
                    s = times(s, (*person)(roi));
            } else {
                s = region(Region::skin); // already gated
            }
        }
        cv::Mat punched = s;
        cv::Mat protectedSkin = s;
        if (needSkin && gate) {
            punched = times(s, featurePunchout(faces, size, roi));
            if (needProtection)
                protectedSkin = times(s, mouthInteriorProtection(faces, size, roi));
        }

        double lv = levelOf(S.blemish);
        if (lv > 0)
            blendStage(kernels::blemishRemoval(R, blur(R, std::max(0.004 * fw, 1.2)), blur(R, std::max(0.016 * fw, 3.5)), lv),
                       punched, 1, "01-blemish");
        lv = levelOf(S.nasolabial);
        if (lv > 0)
            blendStage(kernels::wrinkleSoftening(R, blur(R, std::max(0.008 * fw, 1.8)), blur(R, std::max(0.03 * fw, 6.0)), lv),
                       region(Region::nasolabial), 1, "01b-nasolabial");
        lv = levelOf(S.smoothing);
        if (lv > 0) {
            const cv::Mat e = evenTone(R, lv, fw);
            cv::Mat t = e;
            if (quality == Quality::still) {
                if (auto retouched = SkinRetouch::retouch(e, roi, size, face, lv))
                    t = *retouched;
            }
            blendStage(softenSkinTexture(t, lv, fw), punched, 1, "02-smoothing");
        }
        lv = levelOf(S.shineRemoval);
        if (lv > 0)
            blendStage(kernels::shineControl(R, blur(R, std::max(0.085 * fw, 6.0)), lv), punched, 1, "02b-shine");
        lv = levelOf(S.brightening);
        if (lv > 0)
            blendStage(brightenSkin(R, lv), protectedSkin, 1, "03-skin-light");
        lv = levelOf(S.toneBalance);
        if (lv > 0)
            blendStage(balanceSkinTone(R, protectedSkin, lv, fw), protectedSkin, 1, "03b-tone-balance");
        lv = levelOf(S.skinRosy);
        if (lv > 0) {
            L::ColorMatrix rosy{{{float(1 + 0.06 * lv), 0, 0}, {0, float(1 - 0.012 * lv), 0}, {0, 0, float(1 - 0.032 * lv)}},
                                {0, 0, 0}};
            blendStage(L::applyMatrices(R, rosy, L::colorControls(1, 1 + 0.1 * lv)), protectedSkin, 1, "03c-rosy");
        }
        lv = levelOf(S.darkCircles);
        if (lv > 0)
            blendStage(L::applyMatrices(R, L::exposure(0.45), L::colorControls(1, 0.8)), region(Region::underEye), 0.8 * lv,
                       "04-under-eye");
        lv = levelOf(S.contour);
        if (lv > 0) {
            R = L::blend(L::applyMatrix(R, L::exposure(-0.5)), R, region(Region::contourShade), 0.55 * lv);
            blendStage(L::applyMatrix(R, L::exposure(0.3)), region(Region::contourLight), 0.28 * lv, "05-contour");
        }
        lv = levelOf(S.noseShadow);
        if (lv > 0)
            blendStage(L::applyMatrix(R, L::exposure(-0.45)), region(Region::noseShadow), 0.55 * lv, "05b-nose-shadow");
        lv = levelOf(S.highlighter);
        if (lv > 0)
            blendStage(L::applyMatrices(R, L::exposure(0.42), L::colorControls(1, 0.94)), region(Region::highlight),
                       0.55 * lv, "05c-highlighter");
        lv = levelOf(S.eyeshadow);
        if (lv > 0)
            blendStage(L::applyMatrix(L::colored(R, L::hexColor(S.eyeshadowColor)), L::exposure(-0.22)),
                       region(Region::eyelid), 0.7 * lv, "06-eyeshadow");
        lv = levelOf(S.doubleEyelid);
        if (lv > 0)
            blendStage(L::applyMatrices(R, L::exposure(-0.6), L::colorControls(1, 0.9)), region(Region::eyelidCrease),
                       0.65 * lv, "06b-eyelid-crease");
        lv = levelOf(S.eyeliner);
        if (lv > 0)
            blendStage(L::multiplyColor(R, cv::Vec3f(0.12f, 0.085f, 0.075f)), region(Region::eyeliner), 0.8 * lv,
                       "07-eyeliner");
        lv = levelOf(S.mascara);
        if (lv > 0)
            blendStage(L::multiplyColor(R, cv::Vec3f(0.07f, 0.055f, 0.05f)), region(Region::lashes), 0.85 * lv,
                       "07b-mascara");
        lv = levelOf(S.eyebrow);
        if (lv > 0)
            blendStage(L::colored(L::applyMatrices(R, L::exposure(-0.55), L::colorControls(1.12, 0.85)),
                                  L::hexColor(S.eyebrowColor)),
                       region(Region::brows), 0.6 * lv, "08-brows");
        lv = levelOf(S.eyeBrightening);
        if (lv > 0) {
            const cv::Mat sclera = firstChannel(
                L::toneCurve(L::grey601(R), {{0, 0}, {0.28f, 0.04f}, {0.44f, 0.62f}, {0.58f, 1}, {1, 1}}));
            blendStage(L::applyMatrices(R, L::exposure(0.42), L::colorControls(1, 0.8)), times(region(Region::eyes), sclera),
                       0.85 * lv, "09-eye-light");
        }
        lv = levelOf(S.irisColor);
        if (lv > 0)
            blendStage(L::colored(R, L::hexColor(S.irisTint)), times(region(Region::iris), kernels::irisWeight(source)),
                       0.85 * lv, "09b-iris");
        lv = levelOf(S.teethWhitening);
        if (lv > 0 && face.mouthOpen())
            blendStage(kernels::naturalTeeth(R, lv), times(region(Region::teeth), oralContentMask(source, true)), 1,
                       "10-teeth");
        std::optional<cv::Mat> lipContent;
        auto content = [&]() -> const cv::Mat & {
            if (!lipContent)
                lipContent = oralContentMask(source, false);
            return *lipContent;
        };
        lv = levelOf(S.lipstick);
        if (lv > 0) {
            const cv::Vec3f lip = L::hexColor(S.lipColor);
            const cv::Mat lips = times(region(Region::lips), content());
            const cv::Mat c = L::colored(R, lip);
            switch (S.lipFinish.value()) {
            case BeautyLipFinish::satin:
                blendStage(c, lips, 0.85 * lv, "11-lipstick");
                break;
            case BeautyLipFinish::matte: {
                cv::Mat m = L::toneCurve(c, {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.49f}, {0.75f, 0.67f}, {1, 0.82f}});
                m = L::applyMatrix(m, L::colorControls(0.94, 1));
                blendStage(m, lips, 0.92 * lv, "11-lipstick");
                break;
            }
            case BeautyLipFinish::ombre: {
                R = L::blend(c, R, lips, 0.38 * lv);
                blendStage(L::colored(R, lip), times(region(Region::lipCore), content()), 0.75 * lv, "11-lipstick");
                break;
            }
            }
        }
        lv = levelOf(S.lipGloss);
        if (lv > 0) {
            const cv::Mat weight =
                firstChannel(L::toneCurve(L::grey601(R), {{0, 0}, {0.3f, 0.04f}, {0.5f, 0.32f}, {0.72f, 0.86f}, {1, 1}}));
            blendStage(L::applyMatrices(R, L::exposure(0.85), L::colorControls(1.05, 0.92)),
                       times(times(region(Region::lipCore), weight), content()), 0.9 * lv, "11b-lip-gloss");
        }
        lv = levelOf(S.blush);
        if (lv > 0)
            blendStage(L::colored(R, L::hexColor(S.blushColor)), region(Region::cheeks), 0.5 * lv, "12-blush");

        L::storeLinear(R, out, roi);
    }

    if (BeautyGeometry::hasShapeLevels(W)) {
        for (const BeautyFace &face : faces) {
            const cv::Rect roi = faceRegion(face, size, Quality::live);
            if (roi.width < 2 || roi.height < 2)
                continue;
            cv::Mat R = L::toLinear(out, roi);
            if (BeautyGeometry::apply(R, roi, size, face, W))
                L::storeLinear(R, out, roi);
        }
        if (trace)
            trace(QStringLiteral("13-reshape"), out.copy());
    }
    return out;
}

} // namespace BeautyEngine
