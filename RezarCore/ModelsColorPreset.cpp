#include "RezarCore/ModelsColorPreset.h"

bool ColorPreset::changesColor() const
{
    return exposure != 0 || contrast != 1 || saturation != 1 || warmth != 6500 || tint != 0
        || shadows != 0 || highlights != 1 || vignette > 0 || softness > 0
        || effect != QLatin1StringView("none");
}

bool ColorPreset::changesLivePreview() const
{
    return changesColor() || beautySettings().isActive();
}

QList<ColorPreset> ColorPreset::defaults()
{
    struct Row {
        const char *name;
        double exposure, contrast, saturation, warmth, shadows, highlights, vignette, softness;
        const char *effect;
    };
    static constexpr std::array<Row, 8> rows{{
        {"Tự nhiên", 0, 1, 1, 6500, 0, 1, 0, 0, "none"},
        {"Soft Studio", 0.2, 0.95, 0.88, 6500, 0, 1, 0, 0.35, "none"},
        {"Golden Hour", 0, 1, 0.9, 7800, 0, 1, 0, 0, "none"},
        {"Vintage Warm", 0, 1.06, 0.86, 7300, 0.12, 1, 0.38, 0, "none"},
        {"Cool Modern", 0, 1.08, 0.94, 5500, 0, 0.92, 0, 0, "none"},
        {"Đen trắng", 0, 1, 1, 6500, 0, 1, 0, 0, "CIPhotoEffectNoir"},
        {"Mono Contrast", 0, 1.32, 1, 6500, 0.1, 1, 0, 0, "CIPhotoEffectNoir"},
        {"Film", 0, 1, 1, 6500, 0, 1, 0, 0, "CIPhotoEffectInstant"},
    }};
    QList<ColorPreset> presets;
    presets.reserve(qsizetype(rows.size()));
    for (const Row &r : rows) {
        ColorPreset p(QString::fromUtf8(r.name), QString::fromUtf8(r.effect));
        p.exposure = r.exposure;
        p.contrast = r.contrast;
        p.saturation = r.saturation;
        p.warmth = r.warmth;
        p.shadows = r.shadows;
        p.highlights = r.highlights;
        p.vignette = r.vignette;
        p.softness = r.softness;
        presets.append(p);
    }
    return presets;
}
