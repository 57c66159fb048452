#include "RezarCore/FrameCanvas.h"
#include "RezarCore/ModelsTemplate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

FrameLayer layerAt(double x, double y, double w, double h, FrameLayerKind kind = FrameLayerKind::photo)
{
    return FrameLayer(kind, x, y, w, h);
}

TEST(FrameLayer, JsonHasExactlyTheTwentyFourKeysAndRoundTrips)
{
    const FrameLayer layer(FrameLayerKind::text, 0.2, 0.2, 0.6, 0.08);
    const QJsonObject object = toJsonValue(layer).toObject();
    const QStringList expected{
        QStringLiteral("id"), QStringLiteral("kind"), QStringLiteral("x"), QStringLiteral("y"),
        QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("text"), QStringLiteral("fontSize"),
        QStringLiteral("fontName"), QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("alignment"),
        QStringLiteral("color"), QStringLiteral("strokeColor"), QStringLiteral("strokeWidth"),
        QStringLiteral("shadowOpacity"), QStringLiteral("tracking"), QStringLiteral("imagePath"),
        QStringLiteral("fillColor"), QStringLiteral("cornerRadius"), QStringLiteral("rotation"),
        QStringLiteral("opacity"), QStringLiteral("hidden"), QStringLiteral("locked")};
    QStringList keys = object.keys();
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    EXPECT_EQ(keys, sortedExpected);
    EXPECT_EQ(object.value(QStringLiteral("kind")).toString(), QStringLiteral("text"));
    EXPECT_EQ(object.value(QStringLiteral("alignment")).toString(), QStringLiteral("center"));
    EXPECT_EQ(object.value(QStringLiteral("color")).toString(), QStringLiteral("292C28"));
    EXPECT_EQ(fromJsonValue<FrameLayer>(object), layer);
}

TEST(FrameLayer, StrictReading)
{
    const FrameLayer layer(FrameLayerKind::qr, 0.1, 0.1, 0.2, 0.2);
    QJsonObject noLocked = toJsonValue(layer).toObject();
    noLocked.remove(QStringLiteral("locked"));
    EXPECT_THROW(fromJsonValue<FrameLayer>(noLocked), DecodingError);

    QJsonObject canvas{{QStringLiteral("layers"), QJsonArray{noLocked}}, {QStringLiteral("background"), QStringLiteral("FFFFFF")}};
    EXPECT_THROW(fromJsonValue<FrameCanvas>(canvas), DecodingError);
    EXPECT_THROW(fromJsonValue<FrameCanvas>(QJsonObject{{QStringLiteral("layers"), QJsonArray()}}), DecodingError);

    QJsonObject badKind = toJsonValue(layer).toObject();
    badKind.insert(QStringLiteral("kind"), QStringLiteral("circle"));
    EXPECT_THROW(fromJsonValue<FrameLayer>(badKind), DecodingError);
    QJsonObject badAlign = toJsonValue(layer).toObject();
    badAlign.insert(QStringLiteral("alignment"), QStringLiteral("Center"));
    EXPECT_THROW(fromJsonValue<FrameLayer>(badAlign), DecodingError);

    // Out-of-range values are stored as read.
    QJsonObject wild = toJsonValue(layer).toObject();
    wild.insert(QStringLiteral("width"), 7.5);
    EXPECT_EQ(fromJsonValue<FrameLayer>(wild).width, 7.5);
}

struct NormCase {
    const char *name;
    FrameLayer in;
    double x, y, width, height;
};

class Normalisation : public ::testing::TestWithParam<NormCase> {};

TEST_P(Normalisation, Geometry)
{
    const NormCase c = GetParam();
    const FrameLayer n = c.in.normalized();
    EXPECT_DOUBLE_EQ(n.x, c.x) << c.name;
    EXPECT_DOUBLE_EQ(n.y, c.y) << c.name;
    EXPECT_DOUBLE_EQ(n.width, c.width) << c.name;
    EXPECT_DOUBLE_EQ(n.height, c.height) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, Normalisation, ::testing::Values(
    NormCase{"limits", layerAt(-3, 0.99, 5, -1), -1.98, 0.98, 2, 0.01},
    NormCase{"nan width keeps x", layerAt(0.9, 0.1, nan, 0.2), 0.9, 0.1, 0.3, 0.2},
    NormCase{"infinite x", layerAt(inf, 0.1, 0.2, 0.2), 0, 0.1, 0.2, 0.2},
    NormCase{"negative infinite y", layerAt(0.1, -inf, 0.2, inf), 0.1, 0, 0.2, 0.2},
    NormCase{"nan height", layerAt(0.1, 0.1, 0.2, nan), 0.1, 0.1, 0.2, 0.2},
    NormCase{"in range unchanged", layerAt(0.25, 0.5, 0.3, 0.4), 0.25, 0.5, 0.3, 0.4}));

TEST(FrameLayer, NormalisesEveryLimitedField)
{
    struct Field {
        double FrameLayer::*member;
        double in;
        double out;
    };
    const Field table[] = {
        {&FrameLayer::rotation, 725, 5}, {&FrameLayer::rotation, -725, -5}, {&FrameLayer::rotation, 370, 10},
        {&FrameLayer::rotation, -30, -30}, {&FrameLayer::rotation, 360, 0}, {&FrameLayer::rotation, nan, 0},
        {&FrameLayer::rotation, inf, 0}, {&FrameLayer::opacity, 1.5, 1}, {&FrameLayer::opacity, -1, 0},
        {&FrameLayer::opacity, nan, 1}, {&FrameLayer::fontSize, 0, 0.005}, {&FrameLayer::fontSize, 9, 0.6},
        {&FrameLayer::fontSize, -inf, 0.05}, {&FrameLayer::strokeWidth, 0.5, 0.02}, {&FrameLayer::strokeWidth, nan, 0},
        {&FrameLayer::shadowOpacity, 2, 1}, {&FrameLayer::shadowOpacity, inf, 0}, {&FrameLayer::cornerRadius, 0.9, 0.5},
        {&FrameLayer::cornerRadius, -0.1, 0}, {&FrameLayer::cornerRadius, nan, 0}, {&FrameLayer::tracking, 500, 500},
        {&FrameLayer::tracking, -inf, -inf},
    };
    for (const Field &f : table) {
        FrameLayer layer = layerAt(0.1, 0.1, 0.2, 0.2, FrameLayerKind::text);
        layer.*f.member = f.in;
        EXPECT_EQ(layer.normalized().*f.member, f.out) << "in " << f.in;
    }
}

TEST(FrameCanvas, QrPrintingAddsOneSquareLayerOnce)
{
    FrameCanvas canvas;
    canvas.layers = {layerAt(0.1, 0.1, 0.5, 0.5)};
    const auto id = canvas.setQRPrinting(true, 1.5, 0.22);
    ASSERT_TRUE(id.has_value());
    ASSERT_EQ(canvas.layers.size(), 2);
    const FrameLayer &qr = canvas.layers.last();
    EXPECT_EQ(qr.id, *id);
    EXPECT_EQ(qr.kind, FrameLayerKind::qr);
    EXPECT_DOUBLE_EQ(qr.x, 0.72);
    EXPECT_DOUBLE_EQ(qr.y, 0.04);
    EXPECT_DOUBLE_EQ(qr.width, 0.22);
    EXPECT_DOUBLE_EQ(qr.height, 0.33);
    EXPECT_DOUBLE_EQ(qr.cornerRadius, 0.06);
    EXPECT_EQ(qr.fillColor, QStringLiteral("FFFFFF"));
    EXPECT_TRUE(canvas.hasQRLayer());
    EXPECT_EQ(canvas.setQRPrinting(true, 1.5, 0.22), id);
    EXPECT_EQ(canvas.layers.size(), 2);

    FrameCanvas wide;
    wide.setQRPrinting(true, 0.67, 2);
    EXPECT_DOUBLE_EQ(wide.layers[0].width, 0.8);
    EXPECT_DOUBLE_EQ(wide.layers[0].x, 0.14);
    FrameCanvas odd;
    odd.setQRPrinting(true, nan, nan);
    EXPECT_DOUBLE_EQ(odd.layers[0].width, 0.22);
    EXPECT_DOUBLE_EQ(odd.layers[0].height, 0.22);
}

TEST(FrameCanvas, QrPrintingOffHidesAndOnShowsAgain)
{
    FrameCanvas canvas;
    FrameLayer a = layerAt(0.1, 0.1, 0.2, 0.2, FrameLayerKind::qr);
    FrameLayer b = layerAt(0.5, 0.5, 0.2, 0.2, FrameLayerKind::qr);
    b.opacity = 0;
    canvas.layers = {layerAt(0, 0, 1, 1, FrameLayerKind::rectangle), a, b};
    EXPECT_TRUE(canvas.hasQRLayer());
    EXPECT_EQ(canvas.setQRPrinting(false, 1, 0.2), a.id);
    EXPECT_TRUE(canvas.layers[1].hidden && canvas.layers[2].hidden);
    EXPECT_FALSE(canvas.hasQRLayer());
    EXPECT_EQ(canvas.setQRPrinting(true, 1, 0.2), a.id);
    EXPECT_FALSE(canvas.layers[2].hidden);
    EXPECT_EQ(canvas.layers[2].opacity, 1);
    EXPECT_EQ(canvas.layers.size(), 3);

    FrameCanvas none;
    EXPECT_FALSE(none.setQRPrinting(false, 1, 0.2).has_value());
    EXPECT_TRUE(none.isEmpty());

    FrameCanvas invisible;
    FrameLayer zero = layerAt(0.1, 0.1, 0.2, 0.2, FrameLayerKind::qr);
    zero.opacity = 0;
    invisible.layers = {zero};
    EXPECT_FALSE(invisible.hasQRLayer());
}

TEST(FrameCanvas, MoveRestacksWithinLimits)
{
    FrameCanvas canvas;
    canvas.layers = {layerAt(0, 0, 0.1, 0.1), layerAt(0.1, 0, 0.1, 0.1), layerAt(0.2, 0, 0.1, 0.1)};
    const QList<FrameLayer> original = canvas.layers;
    canvas.move(0, 99);
    EXPECT_EQ(canvas.layers, (QList<FrameLayer>{original[1], original[2], original[0]}));
    canvas.move(3, 0);
    canvas.move(-1, 0);
    EXPECT_EQ(canvas.layers, (QList<FrameLayer>{original[1], original[2], original[0]}));
    canvas.move(2, -5);
    EXPECT_EQ(canvas.layers, original);
    canvas.move(0, 1);
    EXPECT_EQ(canvas.layers, (QList<FrameLayer>{original[1], original[0], original[2]}));
}

TEST(FrameCanvas, FromClassicSlots)
{
    const QList<PhotoSlot> slots{PhotoSlot(0.1, 0.1, 0.3, 0.3), PhotoSlot(-0.5, 0.5, 3, 0.3)};
    const FrameCanvas withSpace = FrameCanvas::from(slots, QStringLiteral("112233"), QStringLiteral(" "),
                                                    QStringLiteral("AABBCC"));
    ASSERT_EQ(withSpace.layers.size(), 3);
    EXPECT_EQ(withSpace.background, QStringLiteral("112233"));
    EXPECT_EQ(withSpace.layers[1].x, -0.5);   // taken as they are
    EXPECT_EQ(withSpace.layers[1].width, 3);
    EXPECT_NE(withSpace.layers[0].id, slots[0].id);
    const FrameLayer &caption = withSpace.layers[2];
    EXPECT_EQ(caption.kind, FrameLayerKind::text);
    EXPECT_EQ(caption.text, QStringLiteral(" "));
    EXPECT_EQ(caption.color, QStringLiteral("AABBCC"));
    EXPECT_EQ(caption.fontSize, 0.028);
    EXPECT_EQ(caption.alignment, FrameTextAlignment::center);
    EXPECT_EQ((std::array{caption.x, caption.y, caption.width, caption.height}), (std::array{0.08, 0.9, 0.84, 0.06}));
    EXPECT_EQ(FrameCanvas::from(slots, QString(), QString(), QString()).layers.size(), 2);
}

TEST(FrameCanvas, HiddenPhotoLayersAreNotWindows)
{
    FrameCanvas canvas;
    FrameLayer hidden = layerAt(0.1, 0.1, 0.3, 0.3);
    hidden.hidden = true;
    canvas.layers = {hidden, layerAt(5, 0.2, 0.3, 0.3), layerAt(0, 0, 0.2, 0.2, FrameLayerKind::text)};
    EXPECT_FALSE(canvas.isEmpty());
    ASSERT_EQ(canvas.renderable().size(), 2);
    ASSERT_EQ(canvas.photoSlots().size(), 1);
    EXPECT_EQ(canvas.photoSlots()[0].x, 0.98);   // normalised
}

TEST(FrameCanvas, EnumTitles)
{
    EXPECT_EQ(FrameLayerKind(FrameLayerKind::qr).title(), QStringLiteral("Mã QR"));
    EXPECT_EQ(FrameLayerKind(FrameLayerKind::image).symbol(), QStringLiteral("photo.on.rectangle"));
    EXPECT_EQ(FrameLayerKind::allCases().size(), 5);
    EXPECT_EQ(FrameTextAlignment(FrameTextAlignment::trailing).title(), QStringLiteral("Phải"));
    EXPECT_EQ(FrameTextAlignment::allCases().size(), 3);
}

// --- layer geometry and photo fitting ---

TEST(LayerGeometry, MovedSnapsToTheGrid)
{
    const FrameLayer l = layerAt(0.25, 0.25, 0.3, 0.3);
    EXPECT_DOUBLE_EQ(l.moved(0.1, 0, 0.25).x, 0.25);
    EXPECT_DOUBLE_EQ(l.moved(0.125, 0, 0.25).x, 0.5);
    EXPECT_DOUBLE_EQ(layerAt(0.25, 0, 1, 0.3).moved(-0.625, 0, 0.25).x, -0.5);   // -1.5 steps go to -2
    EXPECT_DOUBLE_EQ(l.moved(-0.625, 0, 0.25).x, -0.28);   // then some of the layer stays on the print
    EXPECT_DOUBLE_EQ(l.moved(-5, 0, 0).x, -0.28);
    EXPECT_DOUBLE_EQ(l.moved(0.013, 0.02, nan).x, 0.263);     // NaN switches snapping off
    EXPECT_DOUBLE_EQ(l.moved(0.013, 0, -1).x, 0.263);
    EXPECT_DOUBLE_EQ(l.moved(inf, 0, 0).x, 0);
}

TEST(LayerGeometry, Resized)
{
    const FrameLayer l = layerAt(0.1, 0.1, 0.3, 0.3);
    EXPECT_DOUBLE_EQ(l.resized(-1, 0, 0.01).width, 0.01);
    EXPECT_DOUBLE_EQ(l.resized(0.04, 0.06, 0.1).width, 0.3);
    EXPECT_DOUBLE_EQ(l.resized(0.04, 0.06, 0.1).height, 0.4);
    EXPECT_DOUBLE_EQ(l.resized(0.2, 0, 0).width, 0.5);
    EXPECT_DOUBLE_EQ(l.resized(nan, 0, 0).width, 0.3);
    EXPECT_DOUBLE_EQ(l.resized(0, 0, 0).x, 0.1);
}

TEST(LayerGeometry, ResizedKeepingAspect)
{
    const FrameLayer l = layerAt(0.1, 0.1, 0.2, 0.4);
    FrameLayer r = l.resizedKeepingAspect(0.1, 0.01);
    EXPECT_DOUBLE_EQ(r.width, 0.3);
    EXPECT_DOUBLE_EQ(r.height, 0.6);
    r = l.resizedKeepingAspect(0.1, -0.2);   // equal relative changes: the width's factor
    EXPECT_DOUBLE_EQ(r.width, 0.3);
    EXPECT_DOUBLE_EQ(r.height, 0.6);
    r = l.resizedKeepingAspect(0, 0.2);      // height's change is larger
    EXPECT_DOUBLE_EQ(r.width, 0.3);
    EXPECT_DOUBLE_EQ(r.height, 0.6);
    EXPECT_EQ(l.resizedKeepingAspect(-0.2, 0), l);   // factor 0
    EXPECT_EQ(l.resizedKeepingAspect(-0.5, 0), l);   // would flip
    FrameLayer odd = layerAt(5, 0.1, 0, 0.4);        // no width: plain growth, normalised
    r = odd.resizedKeepingAspect(0.1, 0.1);
    EXPECT_DOUBLE_EQ(r.width, 0.1);
    EXPECT_DOUBLE_EQ(r.height, 0.5);
    EXPECT_DOUBLE_EQ(r.x, 0.98);
}

TEST(LayerGeometry, FittedToArt)
{
    const FrameLayer l = layerAt(0.1, 0.1, 0.6, 0.3);
    EXPECT_DOUBLE_EQ(l.fittedToArt(2, 0.5).height, 0.15);
    EXPECT_DOUBLE_EQ(l.fittedToArt(2, 0.5).width, 0.6);
    const FrameLayer wild = layerAt(9, 9, 9, 9);
    for (double bad : {0.0, -1.0, nan, inf}) {
        EXPECT_EQ(wild.fittedToArt(bad, 0.5), wild);
        EXPECT_EQ(wild.fittedToArt(2, bad), wild);
    }
}

TEST(FrameOpening, GapAndApplied)
{
    const FrameOpening o{0, 0, 0.2, 0.2};
    EXPECT_DOUBLE_EQ(o.gap(layerAt(0.3, 0.4, 0.2, 0.2)), 0.5);
    EXPECT_DOUBLE_EQ(o.centreX(), 0.1);
    FrameLayer text = layerAt(0.5, 0.5, 0.1, 0.1, FrameLayerKind::text);
    text.text = QStringLiteral("giữ nguyên");
    const FrameLayer applied = FrameOpening{-5, 0.1, 0.3, 0.4}.applied(text);
    EXPECT_DOUBLE_EQ(applied.x, -0.28);
    EXPECT_EQ(applied.text, text.text);
    EXPECT_EQ(applied.id, text.id);
}

TEST(FitPhotos, PairsNearestFirst)
{
    FrameCanvas canvas;
    canvas.layers = {layerAt(0.375, 0.375, 0.25, 0.25), layerAt(0, 0, 0.1, 0.1, FrameLayerKind::text),
                     layerAt(0.375, 0.375, 0.25, 0.25)};
    // Two openings at exactly the same distance from both layers: the first layer gets the first.
    const QList<FrameOpening> openings{{0.125, 0.375, 0.25, 0.25}, {0.625, 0.375, 0.25, 0.25}};
    EXPECT_EQ(canvas.fitPhotos(openings), 2);
    EXPECT_DOUBLE_EQ(canvas.layers[0].x, 0.125);
    EXPECT_DOUBLE_EQ(canvas.layers[2].x, 0.625);
    EXPECT_EQ(canvas.layers[1].kind, FrameLayerKind::text);
    EXPECT_DOUBLE_EQ(canvas.layers[1].x, 0);
}

TEST(FitPhotos, MoreLayersThanOpeningsMovesOnlyTheNearest)
{
    FrameCanvas canvas;
    FrameLayer hiddenNear = layerAt(0.5, 0.5, 0.1, 0.1);
    hiddenNear.hidden = true;
    canvas.layers = {layerAt(0, 0, 0.1, 0.1), hiddenNear, layerAt(0.9, 0.9, 0.1, 0.1)};
    const QList<FrameLayer> before = canvas.layers;
    EXPECT_EQ(canvas.fitPhotos({{0.45, 0.45, 0.2, 0.2}}), 1);
    EXPECT_EQ(canvas.layers[0], before[0]);
    EXPECT_EQ(canvas.layers[2], before[2]);
    EXPECT_DOUBLE_EQ(canvas.layers[1].x, 0.45);
    EXPECT_TRUE(canvas.layers[1].hidden);

    EXPECT_EQ(canvas.fitPhotos({}), 0);
    FrameCanvas noPhotos;
    noPhotos.layers = {layerAt(0, 0, 0.1, 0.1, FrameLayerKind::text)};
    EXPECT_EQ(noPhotos.fitPhotos({{0.1, 0.1, 0.1, 0.1}}), 0);
}

} // namespace
