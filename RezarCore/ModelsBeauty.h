#pragma once
// Face retouch and makeup settings of a colour look: the 32 beauty features, their
// levels and switches, the makeup colours and styles, the look chosen per face, and the
// built-in beauty styles and makeup looks.
//
// Levels are fractions 0…1 (0 = off). Consumers test `isActive()` before running beauty
// processing and apply the levels of `effective()`, which folds the intensity, the
// switched-off features and the makeup switch into the levels. Values outside 0…1 and
// non-finite values are kept as stored; only `scaled()` and `effective()` limit them.

#include "RezarCore/ModelsCoding.h"

#include <QSet>

#include <algorithm>
#include <optional>

struct BeautySettings;

// Shape of the drawn lashes.
class BeautyLashStyle {
public:
    // `long_` is stored as "long" (the case name is a C++ keyword).
    enum Value { natural, long_, volume, catEye };
    static constexpr std::array rawValues{"natural", "long", "volume", "catEye"};
    REZAR_RAW_ENUM(BeautyLashStyle)

    QString title() const;
    QString detail() const;
};

// Finish of the lipstick.
class BeautyLipFinish {
public:
    enum Value { satin, matte, ombre };
    static constexpr std::array rawValues{"satin", "matte", "ombre"};
    REZAR_RAW_ENUM(BeautyLipFinish)

    QString title() const;
    QString detail() const;
};

// One beauty slider. Its raw value is the name of its level field in BeautySettings and
// the text `BeautySettings::disabledFeatures` holds when it is switched off.
class BeautyFeature {
public:
    enum Value {
        smoothing, blemish, brightening, eyeBrightening, eyeEnlargement, darkCircles, eyeshadow,
        eyeliner, eyebrow, lipstick, blush, teethWhitening, contour, slimFace, toneBalance,
        jawSlimming, noseSlimming, chinLength, lipFullness, nasolabial, shineRemoval, skinRosy,
        eyeTilt, doubleEyelid, mascara, lipGloss, highlighter, noseShadow, cheekbone,
        foreheadHeight, mouthWidth, irisColor
    };
    static constexpr std::array rawValues{
        "smoothing", "blemish", "brightening", "eyeBrightening", "eyeEnlargement", "darkCircles",
        "eyeshadow", "eyeliner", "eyebrow", "lipstick", "blush", "teethWhitening", "contour",
        "slimFace", "toneBalance", "jawSlimming", "noseSlimming", "chinLength", "lipFullness",
        "nasolabial", "shineRemoval", "skinRosy", "eyeTilt", "doubleEyelid", "mascara", "lipGloss",
        "highlighter", "noseShadow", "cheekbone", "foreheadHeight", "mouthWidth", "irisColor"};
    REZAR_RAW_ENUM(BeautyFeature)

    // The five slider groups of the preset studio.
    class Group {
    public:
        enum Value { skin, eyes, lips, makeup, shape };
        static constexpr std::array rawValues{"skin", "eyes", "lips", "makeup", "shape"};
        REZAR_RAW_ENUM(Group)

        QString title() const;
        QString shortTitle() const;
        // The members in slider order (not the features' declaration order).
        QList<BeautyFeature> features() const;
    };

    QString title() const;
    Group group() const;
    // The level field of this feature in BeautySettings.
    double BeautySettings::*keyPath() const;
    bool isGeometry() const; // reshapes the face
    bool isMakeup() const;   // drawn makeup; off when the makeup switch is off
    bool isSkinWide() const; // acts on the whole skin area
};

struct BeautyStyle;

struct BeautySettings {
    bool enabled = false;
    double intensity = 1;
    bool makeupEnabled = true;
    QSet<QString> disabledFeatures; // raw values of switched-off features
    double smoothing = 0;
    double blemish = 0;
    double brightening = 0;
    double eyeBrightening = 0;
    double eyeEnlargement = 0;
    double eyeliner = 0;
    double darkCircles = 0;
    double eyeshadow = 0;
    QString eyeshadowColor = QStringLiteral("9C6B84");
    double eyebrow = 0;
    double lipstick = 0;
    QString lipColor = QStringLiteral("B83E5A");
    double blush = 0;
    QString blushColor = QStringLiteral("DF8291");
    double teethWhitening = 0;
    double contour = 0;
    double slimFace = 0;
    double jawSlimming = 0;
    double noseSlimming = 0;
    double chinLength = 0;
    double lipFullness = 0;
    double toneBalance = 0;
    double nasolabial = 0;
    double shineRemoval = 0;
    double skinRosy = 0;
    double eyeTilt = 0;
    double doubleEyelid = 0;
    double mascara = 0;
    QString eyebrowColor = QStringLiteral("4A3328");
    BeautyLashStyle lashStyle = BeautyLashStyle::natural;
    double irisColor = 0;
    QString irisTint = QStringLiteral("6B4A2F");
    double lipGloss = 0;
    BeautyLipFinish lipFinish = BeautyLipFinish::satin;
    double highlighter = 0;
    double noseShadow = 0;
    double cheekbone = 0;
    double foreheadHeight = 0;
    double mouthWidth = 0;
    // Entry i names the BeautyMakeupLook chosen for face i; "" for none.
    QStringList faceLooks;

    // The 32 levels in BeautyFeature::allCases() order.
    QList<double> levels() const;
    double level(BeautyFeature feature) const { return this->*feature.keyPath(); }
    void setLevel(BeautyFeature feature, double value) { this->*feature.keyPath() = value; }

    bool isEnabled(BeautyFeature feature) const;
    void setEnabled(BeautyFeature feature, bool enabled);

    // The look of one face, or no value for an empty entry or an index outside the list.
    std::optional<QString> look(qsizetype face) const;
    // Records (or, without a name, clears) the look of face 0…31; other indices are
    // ignored. Empty entries at the end of the list are dropped.
    void setLook(const std::optional<QString> &name, qsizetype face);

    // Every level multiplied by `factor` and limited to 0…1 (a level that is not finite
    // gives 0); a factor that is not finite returns the settings unchanged.
    BeautySettings scaled(double factor) const;
    // The levels as they are applied: intensity folded in, switched-off features and (with
    // makeup off) makeup features at 0, intensity 1.
    BeautySettings effective() const;
    // Whether there is anything to apply.
    bool isActive() const;
    // A copy with `enabled` on; settings without any positive level become `natural()`
    // (keeping the makeup switch and the switched-off features).
    BeautySettings activated() const;

    // Built-in settings and styles, made anew at each call.
    static BeautySettings natural();
    static BeautySettings glow();
    static BeautySettings korean();
    static BeautySettings party();
    static QList<BeautyStyle> styles();

    friend bool operator==(const BeautySettings &, const BeautySettings &) = default;

    static constexpr JsonReading jsonReading = JsonReading::tolerant;
    static void jsonFields(auto &self, auto &v)
    {
        v("enabled", self.enabled)("intensity", self.intensity)("makeupEnabled", self.makeupEnabled)
         ("disabledFeatures", self.disabledFeatures)("smoothing", self.smoothing)("blemish", self.blemish)
         ("brightening", self.brightening)("eyeBrightening", self.eyeBrightening)
         ("eyeEnlargement", self.eyeEnlargement)("eyeliner", self.eyeliner)("darkCircles", self.darkCircles)
         ("eyeshadow", self.eyeshadow)("eyeshadowColor", self.eyeshadowColor)("eyebrow", self.eyebrow)
         ("lipstick", self.lipstick)("lipColor", self.lipColor)("blush", self.blush)
         ("blushColor", self.blushColor)("teethWhitening", self.teethWhitening)("contour", self.contour)
         ("slimFace", self.slimFace)("jawSlimming", self.jawSlimming)("noseSlimming", self.noseSlimming)
         ("chinLength", self.chinLength)("lipFullness", self.lipFullness)("toneBalance", self.toneBalance)
         ("nasolabial", self.nasolabial)("shineRemoval", self.shineRemoval)("skinRosy", self.skinRosy)
         ("eyeTilt", self.eyeTilt)("doubleEyelid", self.doubleEyelid)("mascara", self.mascara)
         ("eyebrowColor", self.eyebrowColor)("lashStyle", self.lashStyle)("irisColor", self.irisColor)
         ("irisTint", self.irisTint)("lipGloss", self.lipGloss)("lipFinish", self.lipFinish)
         ("highlighter", self.highlighter)("noseShadow", self.noseShadow)("cheekbone", self.cheekbone)
         ("foreheadHeight", self.foreheadHeight)("mouthWidth", self.mouthWidth)("faceLooks", self.faceLooks);
    }
};

// A named, complete set of beauty settings offered as one button. Not stored.
struct BeautyStyle {
    QString name;
    QString detail;
    BeautySettings settings;

    QString id() const { return name; }
    friend bool operator==(const BeautyStyle &, const BeautyStyle &) = default;
};

// A named set of makeup values, applied to every face or chosen for one face by its name
// (BeautySettings::faceLooks). Not stored.
struct BeautyMakeupLook {
    QString name;
    QString detail;
    double eyeshadow = 0;
    QString eyeshadowColor = QStringLiteral("9C6B84");
    double eyeliner = 0;
    double mascara = 0;
    BeautyLashStyle lashStyle = BeautyLashStyle::natural;
    double doubleEyelid = 0;
    double eyebrow = 0;
    QString eyebrowColor = QStringLiteral("4A3328");
    double lipstick = 0;
    QString lipColor = QStringLiteral("B83E5A");
    BeautyLipFinish lipFinish = BeautyLipFinish::satin;
    double lipGloss = 0;
    double blush = 0;
    QString blushColor = QStringLiteral("DF8291");
    double highlighter = 0;
    double contour = 0;
    double noseShadow = 0;

    BeautyMakeupLook() = default;
    // A look without makeup: every value at its default.
    BeautyMakeupLook(QString name, QString detail) : name(std::move(name)), detail(std::move(detail)) {}

    QString id() const { return name; }

    // The six built-in looks, made anew at each call.
    static QList<BeautyMakeupLook> looks();

    // `settings` wearing this look on every face: the look's values copied in, the makeup
    // features switched on, the per-face looks cleared.
    BeautySettings applied(const BeautySettings &settings) const;
    // Whether `settings` already wear exactly this look (exact comparison).
    bool matches(const BeautySettings &settings) const;

    friend bool operator==(const BeautyMakeupLook &, const BeautyMakeupLook &) = default;
};
