#include "RezarCore/ModelsBeauty.h"

#include <cmath>

namespace {

enum Flag : unsigned { none = 0, geometry = 1, makeup = 2, skinWide = 4 };

struct FeatureRow {
    const char *title;
    BeautyFeature::Group::Value group;
    unsigned flags;
    double BeautySettings::*field;
};

using G = BeautyFeature::Group;
using S = BeautySettings;

// In BeautyFeature's declaration order.
const std::array<FeatureRow, 32> featureRows{{
    {"Mịn da", G::skin, skinWide, &S::smoothing},
    {"Giảm khuyết điểm", G::skin, skinWide, &S::blemish},
    {"Sáng da", G::skin, skinWide, &S::brightening},
    {"Sáng mắt", G::eyes, none, &S::eyeBrightening},
    {"To mắt", G::eyes, geometry, &S::eyeEnlargement},
    {"Khử quầng thâm", G::eyes, none, &S::darkCircles},
    {"Phấn mắt", G::eyes, makeup, &S::eyeshadow},
    {"Kẻ mắt", G::eyes, makeup, &S::eyeliner},
    {"Chân mày", G::eyes, makeup, &S::eyebrow},
    {"Son môi", G::lips, makeup, &S::lipstick},
    {"Má hồng", G::makeup, makeup, &S::blush},
    {"Trắng răng", G::lips, none, &S::teethWhitening},
    {"Tạo khối", G::makeup, makeup, &S::contour},
    {"Thon gọn mặt", G::shape, geometry, &S::slimFace},
    {"Cân tông da", G::skin, skinWide, &S::toneBalance},
    {"Gọn hàm", G::shape, geometry, &S::jawSlimming},
    {"Gọn mũi", G::shape, geometry, &S::noseSlimming},
    {"Dài cằm", G::shape, geometry, &S::chinLength},
    {"Đầy môi", G::lips, geometry, &S::lipFullness},
    {"Mờ nếp nhăn", G::skin, none, &S::nasolabial},
    {"Khử bóng dầu", G::skin, skinWide, &S::shineRemoval},
    {"Da hồng hào", G::skin, skinWide, &S::skinRosy},
    {"Nhấc đuôi mắt", G::eyes, geometry, &S::eyeTilt},
    {"Nếp mí", G::eyes, makeup, &S::doubleEyelid},
    {"Mi đậm", G::eyes, makeup, &S::mascara},
    {"Bóng môi", G::lips, makeup, &S::lipGloss},
    {"Nhũ bắt sáng", G::makeup, makeup, &S::highlighter},
    {"Tạo khối mũi", G::makeup, makeup, &S::noseShadow},
    {"Gọn gò má", G::shape, geometry, &S::cheekbone},
    {"Trán cao", G::shape, geometry, &S::foreheadHeight},
    {"Gọn miệng", G::shape, geometry, &S::mouthWidth},
    {"Màu tròng mắt", G::eyes, makeup, &S::irisColor},
}};

const FeatureRow &row(BeautyFeature f)
{
    return featureRows[std::size_t(f.value())];
}

bool isPositive(double v)
{
    return std::isfinite(v) && v > 0;
}

bool anyPositive(const QList<double> &levels)
{
    return std::any_of(levels.cbegin(), levels.cend(), isPositive);
}

// Levels of a built-in setting, by feature; every other level stays 0.
struct LevelValue {
    BeautyFeature::Value feature;
    double level;
};

BeautySettings builtIn(std::initializer_list<LevelValue> levels)
{
    BeautySettings s;
    s.enabled = true;
    for (const LevelValue &l : levels)
        s.setLevel(l.feature, l.level);
    return s;
}

using F = BeautyFeature;

} // namespace

// ---------------------------------------------------------------------------------------

QString BeautyLashStyle::title() const
{
    switch (value()) {
    case natural: return QStringLiteral("Tự nhiên");
    case long_: return QStringLiteral("Cong dài");
    case volume: return QStringLiteral("Dày");
    case catEye: return QStringLiteral("Đuôi dài");
    }
    return {};
}

QString BeautyLashStyle::detail() const
{
    switch (value()) {
    case natural: return QStringLiteral("Dải mi vừa phải, bám sát bờ mi");
    case long_: return QStringLiteral("Mảnh hơn, vươn ra ngoài đuôi mắt");
    case volume: return QStringLiteral("Dày đậm như mi giả nguyên dải");
    case catEye: return QStringLiteral("Hất cao ở đuôi mắt, kiểu mắt mèo");
    }
    return {};
}

QString BeautyLipFinish::title() const
{
    switch (value()) {
    case satin: return QStringLiteral("Mịn nhẹ");
    case matte: return QStringLiteral("Mờ");
    case ombre: return QStringLiteral("Ombre");
    }
    return {};
}

QString BeautyLipFinish::detail() const
{
    switch (value()) {
    case satin: return QStringLiteral("Giữ độ bóng tự nhiên của môi");
    case matte: return QStringLiteral("Nén vệt sáng, màu phẳng như son mờ");
    case ombre: return QStringLiteral("Đậm giữa môi, nhạt dần ra viền");
    }
    return {};
}

QString BeautyFeature::title() const { return QString::fromUtf8(row(*this).title); }
BeautyFeature::Group BeautyFeature::group() const { return row(*this).group; }
double BeautySettings::*BeautyFeature::keyPath() const { return row(*this).field; }
bool BeautyFeature::isGeometry() const { return row(*this).flags & geometry; }
bool BeautyFeature::isMakeup() const { return row(*this).flags & makeup; }
bool BeautyFeature::isSkinWide() const { return row(*this).flags & skinWide; }

QString BeautyFeature::Group::title() const
{
    switch (value()) {
    case skin: return QStringLiteral("Da");
    case eyes: return QStringLiteral("Mắt");
    case lips: return QStringLiteral("Môi & răng");
    case makeup: return QStringLiteral("Má & khối");
    case shape: return QStringLiteral("Dáng mặt");
    }
    return {};
}

QString BeautyFeature::Group::shortTitle() const
{
    switch (value()) {
    case skin: return QStringLiteral("Da");
    case eyes: return QStringLiteral("Mắt");
    case lips: return QStringLiteral("Môi");
    case makeup: return QStringLiteral("Khối");
    case shape: return QStringLiteral("Dáng");
    }
    return {};
}

QList<BeautyFeature> BeautyFeature::Group::features() const
{
    switch (value()) {
    case skin:
        return {F::smoothing, F::blemish, F::nasolabial, F::shineRemoval, F::brightening, F::toneBalance,
                F::skinRosy};
    case eyes:
        return {F::eyeEnlargement, F::eyeTilt, F::eyeBrightening, F::darkCircles, F::irisColor,
                F::doubleEyelid, F::mascara, F::eyeliner, F::eyeshadow, F::eyebrow};
    case lips:
        return {F::lipstick, F::lipGloss, F::lipFullness, F::teethWhitening};
    case makeup:
        return {F::blush, F::highlighter, F::contour, F::noseShadow};
    case shape:
        return {F::slimFace, F::cheekbone, F::jawSlimming, F::noseSlimming, F::chinLength,
                F::foreheadHeight, F::mouthWidth};
    }
    return {};
}

// ---------------------------------------------------------------------------------------

QList<double> BeautySettings::levels() const
{
    QList<double> values;
    values.reserve(qsizetype(featureRows.size()));
    for (const FeatureRow &r : featureRows)
        values.append(this->*r.field);
    return values;
}

bool BeautySettings::isEnabled(BeautyFeature feature) const
{
    return !disabledFeatures.contains(feature.rawValue());
}

void BeautySettings::setEnabled(BeautyFeature feature, bool on)
{
    if (on)
        disabledFeatures.remove(feature.rawValue());
    else
        disabledFeatures.insert(feature.rawValue());
}

std::optional<QString> BeautySettings::look(qsizetype face) const
{
    if (face < 0 || face >= faceLooks.size() || faceLooks[face].isEmpty())
        return std::nullopt;
    return faceLooks[face];
}

void BeautySettings::setLook(const std::optional<QString> &name, qsizetype face)
{
    if (face < 0 || face > 31)
        return;
    while (faceLooks.size() <= face)
        faceLooks.append(QString());
    faceLooks[face] = name.value_or(QString());
    while (!faceLooks.isEmpty() && faceLooks.last().isEmpty())
        faceLooks.removeLast();
}

BeautySettings BeautySettings::scaled(double factor) const
{
    BeautySettings copy = *this;
    if (!std::isfinite(factor))
        return copy;
    for (const FeatureRow &r : featureRows) {
        const double level = this->*r.field;
        double result = 0;
        if (std::isfinite(level) && factor >= 0) {
            const double p = factor * level;
            result = (p > 0) ? std::min(p, 1.0) : 0.0; // also NaN → 0
        }
        copy.*r.field = result;
    }
    return copy;
}

BeautySettings BeautySettings::effective() const
{
    const double f = std::isfinite(intensity) ? std::clamp(intensity, 0.0, 1.0) : 0.0;
    BeautySettings r = scaled(f);
    for (BeautyFeature feature : BeautyFeature::allCases()) {
        if (!isEnabled(feature) || (feature.isMakeup() && !makeupEnabled))
            r.setLevel(feature, 0);
    }
    r.intensity = 1;
    return r;
}

bool BeautySettings::isActive() const
{
    if (!enabled)
        return false;
    if (anyPositive(effective().levels()))
        return true;
    return makeupEnabled
        && std::any_of(faceLooks.cbegin(), faceLooks.cend(), [](const QString &l) { return !l.isEmpty(); });
}

BeautySettings BeautySettings::activated() const
{
    BeautySettings r = *this;
    if (!anyPositive(levels())) {
        r = natural();
        r.makeupEnabled = makeupEnabled;
        r.disabledFeatures = disabledFeatures;
    }
    r.enabled = true;
    return r;
}

BeautySettings BeautySettings::natural()
{
    return builtIn({{F::smoothing, 0.45}, {F::blemish, 0.5}, {F::brightening, 0.26},
                    {F::eyeBrightening, 0.2}, {F::darkCircles, 0.24}, {F::eyebrow, 0.12},
                    {F::lipstick, 0.22}, {F::blush, 0.14}, {F::teethWhitening, 0.2},
                    {F::toneBalance, 0.22}, {F::nasolabial, 0.28}, {F::shineRemoval, 0.3},
                    {F::skinRosy, 0.1}, {F::mascara, 0.12}, {F::lipGloss, 0.12}, {F::highlighter, 0.1}});
}

BeautySettings BeautySettings::glow()
{
    BeautySettings s = builtIn(
        {{F::smoothing, 0.58}, {F::blemish, 0.6}, {F::brightening, 0.36}, {F::eyeBrightening, 0.3},
         {F::darkCircles, 0.3}, {F::eyeshadow, 0.18}, {F::eyebrow, 0.2}, {F::lipstick, 0.35},
         {F::blush, 0.2}, {F::teethWhitening, 0.3}, {F::slimFace, 0.08}, {F::noseSlimming, 0.1},
         {F::lipFullness, 0.12}, {F::toneBalance, 0.26}, {F::nasolabial, 0.34}, {F::shineRemoval, 0.34},
         {F::skinRosy, 0.16}, {F::eyeTilt, 0.06}, {F::doubleEyelid, 0.1}, {F::mascara, 0.2},
         {F::lipGloss, 0.24}, {F::highlighter, 0.18}, {F::noseShadow, 0.08}, {F::cheekbone, 0.06}});
    s.eyeshadowColor = QStringLiteral("B07C8E");
    s.lipColor = QStringLiteral("E26D85");
    s.blushColor = QStringLiteral("E49B7C");
    return s;
}

BeautySettings BeautySettings::korean()
{
    BeautySettings s = builtIn(
        {{F::smoothing, 0.72}, {F::blemish, 0.75}, {F::brightening, 0.48}, {F::eyeBrightening, 0.28},
         {F::eyeEnlargement, 0.12}, {F::eyeliner, 0.12}, {F::darkCircles, 0.36}, {F::eyeshadow, 0.14},
         {F::eyebrow, 0.3}, {F::lipstick, 0.3}, {F::blush, 0.16}, {F::teethWhitening, 0.28},
         {F::slimFace, 0.18}, {F::jawSlimming, 0.12}, {F::noseSlimming, 0.16}, {F::chinLength, 0.08},
         {F::lipFullness, 0.1}, {F::toneBalance, 0.3}, {F::nasolabial, 0.4}, {F::shineRemoval, 0.42},
         {F::skinRosy, 0.18}, {F::eyeTilt, 0.1}, {F::doubleEyelid, 0.2}, {F::mascara, 0.18},
         {F::lipGloss, 0.34}, {F::highlighter, 0.26}, {F::noseShadow, 0.1}, {F::cheekbone, 0.1},
         {F::foreheadHeight, 0.06}});
    s.eyeshadowColor = QStringLiteral("C08E93");
    s.lipColor = QStringLiteral("D4636B");
    s.blushColor = QStringLiteral("E8A0A0");
    s.lipFinish = BeautyLipFinish::ombre;
    return s;
}

BeautySettings BeautySettings::party()
{
    BeautySettings s = builtIn(
        {{F::smoothing, 0.66}, {F::blemish, 0.65}, {F::brightening, 0.38}, {F::eyeBrightening, 0.38},
         {F::eyeliner, 0.3}, {F::darkCircles, 0.34}, {F::eyeshadow, 0.34}, {F::eyebrow, 0.28},
         {F::lipstick, 0.52}, {F::blush, 0.24}, {F::teethWhitening, 0.4}, {F::slimFace, 0.12},
         {F::jawSlimming, 0.08}, {F::noseSlimming, 0.12}, {F::lipFullness, 0.16}, {F::toneBalance, 0.26},
         {F::nasolabial, 0.36}, {F::shineRemoval, 0.38}, {F::skinRosy, 0.14}, {F::eyeTilt, 0.12},
         {F::doubleEyelid, 0.16}, {F::mascara, 0.34}, {F::lipGloss, 0.08}, {F::highlighter, 0.22},
         {F::noseShadow, 0.18}, {F::cheekbone, 0.08}});
    s.eyeshadowColor = QStringLiteral("7E5470");
    s.lipColor = QStringLiteral("C33849");
    s.lipFinish = BeautyLipFinish::matte;
    return s;
}

QList<BeautyStyle> BeautySettings::styles()
{
    return {
        {QStringLiteral("Tự nhiên"), QStringLiteral("Giữ nét thật, chỉ mịn nhẹ"), natural()},
        {QStringLiteral("Xinh tươi"), QStringLiteral("Da sáng, son má rõ hơn"), glow()},
        {QStringLiteral("Hàn Quốc"), QStringLiteral("Da căng bóng, môi má nhạt"), korean()},
        {QStringLiteral("Dự tiệc"), QStringLiteral("Makeup đậm cho ảnh in buổi tối"), party()},
    };
}

// ---------------------------------------------------------------------------------------

namespace {

struct LookRow {
    const char *name;
    const char *detail;
    double eyeshadow;
    const char *eyeshadowColor;
    double eyeliner, mascara;
    BeautyLashStyle::Value lashStyle;
    double doubleEyelid, eyebrow;
    const char *eyebrowColor;
    double lipstick;
    const char *lipColor;
    BeautyLipFinish::Value lipFinish;
    double lipGloss, blush;
    const char *blushColor;
    double highlighter, contour, noseShadow;
};

using L = BeautyLashStyle;
using P = BeautyLipFinish;

const std::array<LookRow, 6> lookRows{{
    {"Mộc", "Không trang điểm, chỉ giữ phần làm da", 0, "9C6B84", 0, 0, L::natural, 0, 0, "4A3328", 0,
     "B83E5A", P::satin, 0, 0, "DF8291", 0, 0, 0},
    {"Hàng ngày", "Son hồng nhạt, má nhẹ, mày mềm", 0.12, "B07C8E", 0.1, 0.18, L::natural, 0.1, 0.18,
     "4A3328", 0.26, "C9566B", P::satin, 0.12, 0.16, "DF8291", 0.12, 0, 0.08},
    {"Trong veo", "Môi ombre, nhũ căng bóng kiểu Hàn", 0.14, "C08E93", 0.08, 0.14, L::long_, 0.18, 0.26,
     "5A4132", 0.3, "D4636B", P::ombre, 0.34, 0.18, "E8A0A0", 0.26, 0, 0.06},
    {"Đào sương", "Má đào, son cam ấm, da ướt nhẹ", 0.2, "C98A74", 0.1, 0.2, L::long_, 0.12, 0.2, "6B4A33",
     0.34, "DC715F", P::satin, 0.26, 0.26, "E49B7C", 0.22, 0.1, 0.1},
    {"Tiệc tối", "Mắt khói, son đỏ mờ, khối rõ", 0.36, "7E5470", 0.32, 0.34, L::volume, 0.16, 0.3, "3C2A22",
     0.52, "C33849", P::matte, 0.05, 0.24, "DF8291", 0.2, 0.22, 0.18},
    {"Cổ điển", "Son đỏ mờ, kẻ mi và mày sắc", 0.1, "8A6552", 0.26, 0.3, L::catEye, 0.1, 0.32, "33241D",
     0.58, "B5202F", P::matte, 0, 0.14, "C67A83", 0.14, 0.16, 0.12},
}};

// The 17 values a look carries, as (look field, settings field) pairs.
template<class Fn>
void forEachLookField(Fn &&fn)
{
    fn(&BeautyMakeupLook::eyeshadow, &BeautySettings::eyeshadow);
    fn(&BeautyMakeupLook::eyeshadowColor, &BeautySettings::eyeshadowColor);
    fn(&BeautyMakeupLook::eyeliner, &BeautySettings::eyeliner);
    fn(&BeautyMakeupLook::mascara, &BeautySettings::mascara);
    fn(&BeautyMakeupLook::lashStyle, &BeautySettings::lashStyle);
    fn(&BeautyMakeupLook::doubleEyelid, &BeautySettings::doubleEyelid);
    fn(&BeautyMakeupLook::eyebrow, &BeautySettings::eyebrow);
    fn(&BeautyMakeupLook::eyebrowColor, &BeautySettings::eyebrowColor);
    fn(&BeautyMakeupLook::lipstick, &BeautySettings::lipstick);
    fn(&BeautyMakeupLook::lipColor, &BeautySettings::lipColor);
    fn(&BeautyMakeupLook::lipFinish, &BeautySettings::lipFinish);
    fn(&BeautyMakeupLook::lipGloss, &BeautySettings::lipGloss);
    fn(&BeautyMakeupLook::blush, &BeautySettings::blush);
    fn(&BeautyMakeupLook::blushColor, &BeautySettings::blushColor);
    fn(&BeautyMakeupLook::highlighter, &BeautySettings::highlighter);
    fn(&BeautyMakeupLook::contour, &BeautySettings::contour);
    fn(&BeautyMakeupLook::noseShadow, &BeautySettings::noseShadow);
}

} // namespace

QList<BeautyMakeupLook> BeautyMakeupLook::looks()
{
    QList<BeautyMakeupLook> list;
    list.reserve(qsizetype(lookRows.size()));
    for (const LookRow &r : lookRows) {
        BeautyMakeupLook look(QString::fromUtf8(r.name), QString::fromUtf8(r.detail));
        look.eyeshadow = r.eyeshadow;
        look.eyeshadowColor = QString::fromUtf8(r.eyeshadowColor);
        look.eyeliner = r.eyeliner;
        look.mascara = r.mascara;
        look.lashStyle = r.lashStyle;
        look.doubleEyelid = r.doubleEyelid;
        look.eyebrow = r.eyebrow;
        look.eyebrowColor = QString::fromUtf8(r.eyebrowColor);
        look.lipstick = r.lipstick;
        look.lipColor = QString::fromUtf8(r.lipColor);
        look.lipFinish = r.lipFinish;
        look.lipGloss = r.lipGloss;
        look.blush = r.blush;
        look.blushColor = QString::fromUtf8(r.blushColor);
        look.highlighter = r.highlighter;
        look.contour = r.contour;
        look.noseShadow = r.noseShadow;
        list.append(look);
    }
    return list;
}

BeautySettings BeautyMakeupLook::applied(const BeautySettings &settings) const
{
    BeautySettings r = settings;
    forEachLookField([&](auto lookField, auto settingsField) { r.*settingsField = this->*lookField; });
    for (BeautyFeature feature : BeautyFeature::allCases()) {
        if (feature.isMakeup())
            r.disabledFeatures.remove(feature.rawValue());
    }
    r.faceLooks.clear();
    return r;
}

bool BeautyMakeupLook::matches(const BeautySettings &settings) const
{
    return applied(settings) == settings;
}
