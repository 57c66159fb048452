// The staged beauty pipeline: per face, skin first, then light and shading, eyes, brows,
// teeth, lips and cheeks, each stage blended back through a soft mask; then the reshape.
// Every stage works on the face's region only.

#include "Beauty/Beauty.h"
#include "Beauty/BeautyGeometry.h"
#include "Beauty/BeautyLinear.h"
#include "Beauty/BeautyMaskCanvas.h"
#include "Beauty/SkinRetouch.h"
#include "Imaging/Imaging.h"

#include <QHash>

#include <functional>

#include <opencv2/imgproc.hpp>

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
    // Live: the outline (which rises a little above the box) and its skin blur, and the reshape's
    // reach. Stills also take the neck and upper chest of the portrait coverage and the retouch
    // model's crop.
    const bool still = quality == Quality::still;
    const double side = still ? 0.9 * fw : 0.45 * fw;
    const double left = face.bounds.x() * w - side, right = face.bounds.right() * w + side;
    const double top = (1 - face.bounds.bottom()) * h - (still ? 0.8 * fh : 0.5 * fh);
    const double below = still ? 1.7 * fh + 0.35 * fw : 0.45 * fh;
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

    uchar *const outBits = out.bits(); // detached once, here, before any worker writes
    const qsizetype outStride = out.bytesPerLine();
    const bool outPremultiplied = out.format() == QImage::Format_ARGB32_Premultiplied;

    // Set when no face's retouch can have reached another face's region yet.
    bool untouched = true;
    auto processFace = [&](qsizetype i) {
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
            return;
        const double fw = std::max(face.bounds.width() * size.width(), 8.0);
        const cv::Mat source = L::toLinear(input, roi); // measurements are taken on the input
        // The running picture starts as the input wherever no other face has been retouched.
        cv::Mat R = untouched || i == 0 ? source.clone() : L::toLinear(out, roi);
        const cv::Rect whole(0, 0, roi.width, roi.height);
        // Masks are kept over the part of the region where they can be above 0 (Part.rect, in
        // region coordinates); stages compute and blend only there.
        using Part = detail::MaskPart;
        auto product = [](const Part &a, const Part &b) {
            const cv::Rect r = a.rect & b.rect;
            if (r.empty())
                return Part{};
            return Part{r, L::multiplied(a.data(r - a.rect.tl()), b.data(r - b.rect.tl()))};
        };
        auto over = [](const Part &a, cv::Rect r) {
            if ((a.rect & r) == r)
                return a.data(r - a.rect.tl()); // within the part: a view, read only
            cv::Mat out = cv::Mat::zeros(r.height, r.width, CV_32FC1);
            const cv::Rect i = a.rect & r;
            if (!i.empty())
                a.data(i - a.rect.tl()).copyTo(out(i - r.tl()));
            return out;
        };
        // Skin masks.
        const bool needSkin = S.smoothing > 0 || S.blemish > 0 || S.brightening > 0 || S.toneBalance > 0
                              || S.shineRemoval > 0 || S.skinRosy > 0;
        const bool still = quality == Quality::still;
        const auto sample = skinTone(source, face, size, roi);

        // Every mask of this face is measured on the input alone, so they are all made at once,
        // across the imaging context's workers: the skin outline, the region masks the stages
        // will ask for, the gate and (stills) the portrait coverage, and the protection masks
        // over the skin (live: the outline's rectangle, found first by drawing it alone).
        std::array<std::optional<Part>, regionCount> drawn;
        std::vector<Region> wanted;
        {
            auto want = [&](double level, std::initializer_list<Region> list) {
                if (levelOf(level) > 0)
                    wanted.insert(wanted.end(), list);
            };
            want(S.nasolabial, {Region::nasolabial});
            want(S.darkCircles, {Region::underEye});
            want(S.contour, {Region::contourShade, Region::contourLight});
            want(S.noseShadow, {Region::noseShadow});
            want(S.highlighter, {Region::highlight});
            want(S.eyeshadow, {Region::eyelid});
            want(S.doubleEyelid, {Region::eyelidCrease});
            want(S.eyeliner, {Region::eyeliner});
            want(S.mascara, {Region::lashes});
            want(S.eyebrow, {Region::brows});
            want(S.eyeBrightening, {Region::eyes});
            want(S.irisColor, {Region::iris});
            if (face.mouthOpen())
                want(S.teethWhitening, {Region::teeth});
            want(S.lipstick, {Region::lips, Region::lipCore});
            want(S.lipGloss, {Region::lipCore});
            want(S.blush, {Region::cheeks});
            std::sort(wanted.begin(), wanted.end());
            wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        }
        Part skinOutline;
        std::optional<Part> gate;
        cv::Mat coverage, punchout, protection;
        // The skin mask s covers the whole region on stills, the outline live (where the gate is):
        // live, the outline is drawn here for its rectangle, and its mask made with the others.
        std::optional<detail::DrawnRegion> outlineDrawn;
        if (!still)
            outlineDrawn.emplace(face, Region::skin, size, S.lashStyle, roi);
        const cv::Rect skinRect = still ? whole : outlineDrawn->part();
        const bool wantSkin = needSkin && sample;
        // The masks over the whole skin go first, so that the workers are never left waiting on a
        // large one started last.
        std::vector<std::function<void()>> tasks;
        tasks.push_back([&] {
            skinOutline = outlineDrawn ? outlineDrawn->mask() : detail::regionMask(face, Region::skin, size, S.lashStyle, roi);
        });
        if (sample && !skinRect.empty())
            tasks.push_back([&] { gate = Part{skinRect, realtimeSkinGate(source(skinRect), *sample, fw)}; });
        if (still && wantSkin)
            tasks.push_back([&] { coverage = portraitCoverage(face, size, roi); });
        if (wantSkin && !skinRect.empty()) {
            const cv::Rect inPicture = skinRect + roi.tl();
            tasks.push_back([&, inPicture] { punchout = featurePunchout(faces, size, inPicture); });
            if (needProtection)
                tasks.push_back([&, inPicture] { protection = mouthInteriorProtection(faces, size, inPicture); });
        }
        const Region large[] = {Region::cheeks, Region::contourShade, Region::contourLight, Region::highlight};
        for (const Region r : large)
            if (std::find(wanted.begin(), wanted.end(), r) != wanted.end())
                tasks.push_back([&, r] { drawn[std::size_t(r)] = detail::regionMask(face, r, size, S.lashStyle, roi); });
        for (const Region r : wanted)
            if (std::find(std::begin(large), std::end(large), r) == std::end(large))
                tasks.push_back([&, r] { drawn[std::size_t(r)] = detail::regionMask(face, r, size, S.lashStyle, roi); });
        Imaging::context().parallelFor(int(tasks.size()), [&](int t) { tasks[std::size_t(t)](); });

        std::array<std::optional<Part>, regionCount> regions;
        auto region = [&](Region r) -> const Part & {
            auto &slot = regions[std::size_t(r)];
            if (!slot) {
                Part m = r == Region::skin ? skinOutline
                         : drawn[std::size_t(r)] ? *drawn[std::size_t(r)]
                                                 : detail::regionMask(face, r, size, S.lashStyle, roi);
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
                        m = product(m, *gate);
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
        // Where a mask is above 0. The two skin masks serve three stages each: measured once.
        Part punched, protectedSkin; // set below
        std::optional<cv::Rect> punchedExtent, protectedExtent;
        auto measure = [](const Part &m) {
            if (m.rect.empty())
                return cv::Rect();
            const cv::Rect b = detail::aboveZero(m.data);
            return b.empty() ? cv::Rect() : b + m.rect.tl();
        };
        auto extent = [&](const Part &m) {
            std::optional<cv::Rect> *known = &m == &punched ? &punchedExtent : &m == &protectedSkin ? &protectedExtent : nullptr;
            if (!known)
                return measure(m);
            if (!*known)
                *known = measure(m);
            return **known;
        };
        auto grown = [&](cv::Rect b, double margin) {
            const int g = int(std::min(std::ceil(margin), 1e6));
            return cv::Rect(b.x - g, b.y - g, b.width + 2 * g, b.height + 2 * g) & whole;
        };
        // modify(part of R, its rectangle, the rectangle within it where the mask is above 0)
        // gives the stage's picture over that inner rectangle, which is blended back through the
        // mask. The part holds the margin the stage reads around what it changes.
        auto blendInto = [&](cv::Mat &target, const Part &m, double k, double margin, const auto &modify) {
            if (!(k > 0))
                return;
            const cv::Rect b = extent(m);
            if (b.empty())
                return;
            const cv::Rect part = grown(b, margin);
            const cv::Mat modified = modify(target(part), part, b - part.tl());
            cv::Mat into = target(b);
            L::blendOnto(modified, into, m.data(b - m.rect.tl()), k);
        };
        auto run = [&](const char *label, const Part &m, double k, double margin, const auto &modify) {
            blendInto(R, m, k, margin, modify);
            emit(label);
        };
        // A mask times a weight computed only over the mask's part.
        auto within = [&](const Part &m, const auto &weight) {
            if (m.rect.empty())
                return Part{};
            return Part{m.rect, L::multiplied(m.data, weight(m.rect))};
        };
        auto plain = [](auto f) { return [f](const cv::Mat &part, cv::Rect, cv::Rect inner) { return f(part)(inner); }; };

        Part s; // black
        if (needSkin && gate) {
            if (still) {
                s = product(Part{whole, coverage}, *gate);
                if (const auto person = personMask(input))
                    s = product(s, Part{whole, (*person)(roi)});
            } else {
                s = region(Region::skin); // already gated
            }
        }
        punched = s;
        protectedSkin = s;
        if (needSkin && gate && !s.rect.empty()) {
            punched = product(s, Part{s.rect, punchout});
            if (needProtection)
                protectedSkin = product(s, Part{s.rect, protection});
        }

        double lv = levelOf(S.blemish);
        if (lv > 0)
            // The blurs read the margin; the lift, pixel by pixel, is found only where it is blended.
            run("01-blemish", punched, 1, 3 * std::max(0.016 * fw, 3.5), [&](const cv::Mat &p, cv::Rect, cv::Rect in) {
                return kernels::blemishRemoval(p(in), blur(p, std::max(0.004 * fw, 1.2))(in), blur(p, std::max(0.016 * fw, 3.5))(in), lv);
            });
        lv = levelOf(S.nasolabial);
        if (lv > 0)
            run("01b-nasolabial", region(Region::nasolabial), 1, 3 * std::max(0.03 * fw, 6.0), [&](const cv::Mat &p, cv::Rect, cv::Rect in) {
                return kernels::wrinkleSoftening(p(in), blur(p, std::max(0.008 * fw, 1.8))(in), blur(p, std::max(0.03 * fw, 6.0))(in), lv);
            });
        lv = levelOf(S.smoothing);
        if (lv > 0) {
            // Stills take the whole region: the retouch model's crop must lie inside it.
            const double margin = quality == Quality::still
                                      ? 1e6
                                      : 3 * std::max(0.005 * fw, 1.0) + 2 * std::max(0.022 * fw, 3.0) + 2 * std::max(0.01 * fw, 2.0);
            run("02-smoothing", punched, 1, margin, [&](const cv::Mat &p, cv::Rect part, cv::Rect in) {
                const cv::Mat e = evenTone(p, lv, fw);
                cv::Mat t = e;
                if (quality == Quality::still) {
                    if (auto retouched = SkinRetouch::retouch(e, part + roi.tl(), size, face, lv))
                        t = *retouched;
                }
                return softenSkinTexture(t, lv, fw)(in);
            });
        }
        lv = levelOf(S.shineRemoval);
        if (lv > 0)
            run("02b-shine", punched, 1, 3 * std::max(0.085 * fw, 6.0), [&](const cv::Mat &p, cv::Rect, cv::Rect in) {
                return kernels::shineControl(p(in), blur(p, std::max(0.085 * fw, 6.0))(in), lv);
            });
        lv = levelOf(S.brightening);
        if (lv > 0)
            run("03-skin-light", protectedSkin, 1, 0, plain([&](const cv::Mat &p) { return brightenSkin(p, lv); }));
        lv = levelOf(S.toneBalance);
        if (lv > 0)
            run("03b-tone-balance", protectedSkin, 1, 3 * std::max(0.35 * fw, 12.0), [&](const cv::Mat &p, cv::Rect part, cv::Rect in) {
                return balanceSkinTone(p, over(protectedSkin, part), lv, fw)(in);
            });
        lv = levelOf(S.skinRosy);
        if (lv > 0) {
            const L::ColorMatrix rosy{{{float(1 + 0.06 * lv), 0, 0}, {0, float(1 - 0.012 * lv), 0}, {0, 0, float(1 - 0.032 * lv)}},
                                      {0, 0, 0}};
            run("03c-rosy", protectedSkin, 1, 0,
                plain([&](const cv::Mat &p) { return L::applyMatrices(p, rosy, L::colorControls(1, 1 + 0.1 * lv)); }));
        }
        auto matrices = [&](L::ColorMatrix a, L::ColorMatrix b) {
            return plain([a, b](const cv::Mat &p) { return L::applyMatrices(p, a, b); });
        };
        auto matrix = [&](L::ColorMatrix a) { return plain([a](const cv::Mat &p) { return L::applyMatrix(p, a); }); };
        lv = levelOf(S.darkCircles);
        if (lv > 0)
            run("04-under-eye", region(Region::underEye), 0.8 * lv, 0, matrices(L::exposure(0.45), L::colorControls(1, 0.8)));
        lv = levelOf(S.contour);
        if (lv > 0) {
            blendInto(R, region(Region::contourShade), 0.55 * lv, 0, matrix(L::exposure(-0.5)));
            run("05-contour", region(Region::contourLight), 0.28 * lv, 0, matrix(L::exposure(0.3)));
        }
        lv = levelOf(S.noseShadow);
        if (lv > 0)
            run("05b-nose-shadow", region(Region::noseShadow), 0.55 * lv, 0, matrix(L::exposure(-0.45)));
        lv = levelOf(S.highlighter);
        if (lv > 0)
            run("05c-highlighter", region(Region::highlight), 0.55 * lv, 0, matrices(L::exposure(0.42), L::colorControls(1, 0.94)));
        lv = levelOf(S.eyeshadow);
        if (lv > 0) {
            const cv::Vec3f c = L::hexColor(S.eyeshadowColor);
            run("06-eyeshadow", region(Region::eyelid), 0.7 * lv, 0,
                plain([&](const cv::Mat &p) { return L::applyMatrix(L::colored(p, c), L::exposure(-0.22)); }));
        }
        lv = levelOf(S.doubleEyelid);
        if (lv > 0)
            run("06b-eyelid-crease", region(Region::eyelidCrease), 0.65 * lv, 0,
                matrices(L::exposure(-0.6), L::colorControls(1, 0.9)));
        lv = levelOf(S.eyeliner);
        if (lv > 0)
            run("07-eyeliner", region(Region::eyeliner), 0.8 * lv, 0,
                plain([](const cv::Mat &p) { return L::multiplyColor(p, cv::Vec3f(0.12f, 0.085f, 0.075f)); }));
        lv = levelOf(S.mascara);
        if (lv > 0)
            run("07b-mascara", region(Region::lashes), 0.85 * lv, 0,
                plain([](const cv::Mat &p) { return L::multiplyColor(p, cv::Vec3f(0.07f, 0.055f, 0.05f)); }));
        lv = levelOf(S.eyebrow);
        if (lv > 0) {
            const cv::Vec3f c = L::hexColor(S.eyebrowColor);
            run("08-brows", region(Region::brows), 0.6 * lv, 0, plain([&](const cv::Mat &p) {
                return L::colored(L::applyMatrices(p, L::exposure(-0.55), L::colorControls(1.12, 0.85)), c);
            }));
        }
        lv = levelOf(S.eyeBrightening);
        if (lv > 0) {
            const Part m = within(region(Region::eyes), [&](cv::Rect b) {
                return firstChannel(L::toneCurve(L::grey601(R(b)), {{0, 0}, {0.28f, 0.04f}, {0.44f, 0.62f}, {0.58f, 1}, {1, 1}}));
            });
            run("09-eye-light", m, 0.85 * lv, 0, matrices(L::exposure(0.42), L::colorControls(1, 0.8)));
        }
        lv = levelOf(S.irisColor);
        if (lv > 0) {
            const cv::Vec3f c = L::hexColor(S.irisTint);
            const Part m = within(region(Region::iris), [&](cv::Rect b) { return kernels::irisWeight(source(b)); });
            run("09b-iris", m, 0.85 * lv, 0, plain([&](const cv::Mat &p) { return L::colored(p, c); }));
        }
        lv = levelOf(S.teethWhitening);
        if (lv > 0 && face.mouthOpen()) {
            const Part m = within(region(Region::teeth), [&](cv::Rect b) { return oralContentMask(source(b), true); });
            run("10-teeth", m, 1, 0, plain([&](const cv::Mat &p) { return kernels::naturalTeeth(p, lv); }));
        }
        std::optional<Part> lipsMask, lipCoreMask;
        auto lipContent = [&](Region r) {
            return within(region(r), [&](cv::Rect b) { return oralContentMask(source(b), false); });
        };
        lv = levelOf(S.lipstick);
        if (lv > 0) {
            const cv::Vec3f lip = L::hexColor(S.lipColor);
            lipsMask = lipContent(Region::lips);
            auto colour = plain([&](const cv::Mat &p) { return L::colored(p, lip); });
            switch (S.lipFinish.value()) {
            case BeautyLipFinish::satin:
                run("11-lipstick", *lipsMask, 0.85 * lv, 0, colour);
                break;
            case BeautyLipFinish::matte:
                run("11-lipstick", *lipsMask, 0.92 * lv, 0, plain([&](const cv::Mat &p) {
                    const cv::Mat c = L::toneCurve(L::colored(p, lip), {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.49f}, {0.75f, 0.67f}, {1, 0.82f}});
                    return L::applyMatrix(c, L::colorControls(0.94, 1));
                }));
                break;
            case BeautyLipFinish::ombre:
                blendInto(R, *lipsMask, 0.38 * lv, 0, colour);
                lipCoreMask = lipContent(Region::lipCore);
                run("11-lipstick", *lipCoreMask, 0.75 * lv, 0, colour);
                break;
            }
        }
        lv = levelOf(S.lipGloss);
        if (lv > 0) {
            if (!lipCoreMask)
                lipCoreMask = lipContent(Region::lipCore);
            const Part m = within(*lipCoreMask, [&](cv::Rect b) {
                return firstChannel(L::toneCurve(L::grey601(R(b)), {{0, 0}, {0.3f, 0.04f}, {0.5f, 0.32f}, {0.72f, 0.86f}, {1, 1}}));
            });
            run("11b-lip-gloss", m, 0.9 * lv, 0, matrices(L::exposure(0.85), L::colorControls(1.05, 0.92)));
        }
        lv = levelOf(S.blush);
        if (lv > 0) {
            const cv::Vec3f c = L::hexColor(S.blushColor);
            run("12-blush", region(Region::cheeks), 0.5 * lv, 0, plain([&](const cv::Mat &p) { return L::colored(p, c); }));
        }

        L::storeLinear(R, outBits, outStride, outPremultiplied, roi);
    };
    // Faces whose regions do not overlap cannot see each other's changes: without a trace they
    // are retouched at once. Otherwise one after the other, in detection order.
    bool apart = !trace && faces.size() > 1;
    for (qsizetype i = 0; apart && i < faces.size(); ++i)
        for (qsizetype j = i + 1; apart && j < faces.size(); ++j)
            apart = (faceRegion(faces[i], size, quality) & faceRegion(faces[j], size, quality)).area() == 0;
    if (apart) {
        Imaging::context().parallelFor(int(faces.size()), [&](int i) { processFace(i); });
    } else {
        untouched = false; // face i sees the faces before it
        for (qsizetype i = 0; i < faces.size(); ++i)
            processFace(i);
    }

    if (BeautyGeometry::hasShapeLevels(W)) {
        auto reshape = [&](qsizetype i) {
            const cv::Rect roi = faceRegion(faces[i], size, Quality::live);
            if (roi.width < 2 || roi.height < 2)
                return;
            cv::Mat R = L::toLinear(out, roi);
            if (const auto changed = BeautyGeometry::apply(R, roi, size, faces[i], W))
                L::storeLinear(R(*changed), outBits, outStride, outPremultiplied, *changed + roi.tl());
        };
        // As above: faces whose reshape regions do not overlap are reshaped at once.
        bool reshapeApart = faces.size() > 1;
        for (qsizetype i = 0; reshapeApart && i < faces.size(); ++i)
            for (qsizetype j = i + 1; reshapeApart && j < faces.size(); ++j)
                reshapeApart = (faceRegion(faces[i], size, Quality::live) & faceRegion(faces[j], size, Quality::live)).area() == 0;
        if (reshapeApart) {
            Imaging::context().parallelFor(int(faces.size()), [&](int i) { reshape(i); });
        } else {
            for (qsizetype i = 0; i < faces.size(); ++i)
                reshape(i);
        }
        if (trace)
            trace(QStringLiteral("13-reshape"), out.copy());
    }
    return out;
}

} // namespace BeautyEngine
