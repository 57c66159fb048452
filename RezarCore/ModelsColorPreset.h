#pragma once
// Colour presets: a named look given to every photo of an event and to the live camera
// preview (exposure, contrast, saturation, white balance, tone, vignette, softening, an
// optional named photo effect) with optional beauty settings.

#include "RezarCore/ModelsBeauty.h"

#include <QUuid>

struct ColorPreset {
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("Tự nhiên");
    double exposure = 0;     // stops; neutral 0
    double contrast = 1;     // factor; neutral 1
    double saturation = 1;   // factor; 0 gives grey
    double warmth = 6500;    // target colour temperature in kelvin; neutral 6500
    double tint = 0;         // green–magenta; neutral 0
    double shadows = 0;      // above 0 lifts the shadows
    double highlights = 1;   // below 1 tones the highlights down
    double vignette = 0;     // only values above 0 act
    double softness = 0;     // only values above 0 act
    QString effect = QStringLiteral("none"); // a photo-effect filter name, or "none"
    std::optional<BeautySettings> beauty;

    ColorPreset() = default;
    explicit ColorPreset(DecodingBlank) : id() {}
    // A fresh id, the given name and effect, neutral adjustments and no beauty settings.
    ColorPreset(QString name, QString effect) : name(std::move(name)), effect(std::move(effect)) {}

    // The beauty settings editors bind to: `beauty` when present, else the defaults.
    BeautySettings beautySettings() const { return beauty.value_or(BeautySettings()); }
    // Stores `settings` into `beauty`, which is present from then on.
    void setBeautySettings(const BeautySettings &settings) { beauty = settings; }

    // Whether any colour adjustment or the effect changes a photo.
    bool changesColor() const;
    // Whether the live preview needs filtering at all (colour, or active beauty settings).
    bool changesLivePreview() const;

    // The eight built-in presets, each with a fresh id at every call.
    static QList<ColorPreset> defaults();

    friend bool operator==(const ColorPreset &, const ColorPreset &) = default;

    static constexpr JsonReading jsonReading = JsonReading::strict;
    static void jsonFields(auto &self, auto &v)
    {
        v("id", self.id)("name", self.name)("exposure", self.exposure)("contrast", self.contrast)
         ("saturation", self.saturation)("warmth", self.warmth)("tint", self.tint)("shadows", self.shadows)
         ("highlights", self.highlights)("vignette", self.vignette)("softness", self.softness)
         ("effect", self.effect)("beauty", self.beauty);
    }
};
