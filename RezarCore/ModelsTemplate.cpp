#include "RezarCore/ModelsTemplate.h"

#include <cmath>
#include <limits>

void PhotoSlot::clamp()
{
    width = std::isnan(width) ? 0.05 : std::min(std::max(width, 0.05), 1.0);
    height = std::isnan(height) ? 0.05 : std::min(std::max(height, 0.05), 1.0);
    x = x >= 0 ? x : 0;
    x = x < 1 - width ? x : 1 - width;
    y = y >= 0 ? y : 0;
    y = y < 1 - height ? y : 1 - height;
}

int drawablePixels(double pixels)
{
    if (!(pixels > 0))
        return 0;
    if (pixels >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(pixels);
}

FrameTemplate::FrameTemplate(QString name, Paper paper, bool isLandscape, std::optional<double> customWidthMm,
                             std::optional<double> customHeightMm, QString background, QString ink,
                             QString caption, QList<PhotoSlot> slots)
    : name(std::move(name)), paper(paper), isLandscape(isLandscape), customWidthMm(customWidthMm),
      customHeightMm(customHeightMm), background(std::move(background)), ink(std::move(ink)),
      caption(std::move(caption)), slots(std::move(slots))
{
}

QList<PhotoSlot> FrameTemplate::effectiveSlots() const
{
    if (!canvas || canvas->isEmpty())
        return slots;
    QList<PhotoSlot> result;
    for (const FrameLayer &layer : canvas->photoSlots())
        result.append(PhotoSlot(layer.x, layer.y, layer.width, layer.height));
    return result;
}

namespace {

// A present, positive size always has a pixel count: one that is not finite or lies beyond
// qint64 is the largest count there is, so that every size check refuses it rather than
// taking it for a normal print.
std::optional<qint64> pixelsAt300dpi(std::optional<double> mm)
{
    if (!mm || !(*mm > 0))
        return std::nullopt;
    const double px = std::trunc(*mm / 25.4 * 300);
    // 2^63 is the first double beyond qint64.
    if (!std::isfinite(px) || px >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    return qint64(px);
}

double mmFromPixels(qint64 px)
{
    return px * 25.4 / 300;
}

} // namespace

std::optional<qint64> FrameTemplate::customWidthPx() const { return pixelsAt300dpi(customWidthMm); }
std::optional<qint64> FrameTemplate::customHeightPx() const { return pixelsAt300dpi(customHeightMm); }

qint64 FrameTemplate::effectiveWidth() const
{
    if (paper == Paper::custom)
        return isLandscape ? customHeightPx().value_or(1800) : customWidthPx().value_or(1200);
    return isLandscape ? paper.height() : paper.width();
}

qint64 FrameTemplate::effectiveHeight() const
{
    if (paper == Paper::custom)
        return isLandscape ? customWidthPx().value_or(1200) : customHeightPx().value_or(1800);
    return isLandscape ? paper.width() : paper.height();
}

double FrameTemplate::previewSlotAspect() const
{
    const double w = effectiveWidth();
    const double h = effectiveHeight();
    if (!slots.isEmpty()) {
        const double a = slots.first().width * w;
        const double b = slots.first().height * h;
        if (a > 0 && b > 0)
            return a / b;
    }
    return w / h;
}

QString FrameTemplate::effectiveTitle() const
{
    if (paper == Paper::custom) {
        const double w = customWidthMm.value_or(mmFromPixels(effectiveWidth()));
        const double h = customHeightMm.value_or(mmFromPixels(effectiveHeight()));
        return QString::asprintf("Tùy chỉnh: %.1f × %.1f cm", w / 10, h / 10);
    }
    if (!isLandscape)
        return paper.shortTitle();
    return paper.shortTitle() + QStringLiteral(" (Khổ ngang)");
}

QString FrameTemplate::effectiveDimensionsDescription() const
{
    if (paper == Paper::custom) {
        const double w = customWidthMm.value_or(mmFromPixels(effectiveWidth()));
        const double h = customHeightMm.value_or(mmFromPixels(effectiveHeight()));
        return QString::asprintf("Tùy chỉnh tự do: %.1f × %.1f cm / %.0f × %.0f mm (%lld × %lld px @ 300 dpi)",
                                 w / 10, h / 10, w, h, static_cast<long long>(effectiveWidth()),
                                 static_cast<long long>(effectiveHeight()));
    }
    if (!isLandscape)
        return paper.dimensionsDescription();
    const SizeF mm = paper.mmSize();
    return paper.title() + QStringLiteral(" • Xoay ngang (")
           + QString::asprintf("%.0f × %.0f mm", mm.height, mm.width) + QStringLiteral(" • ")
           + QString::number(effectiveWidth()) + QStringLiteral(" × ") + QString::number(effectiveHeight())
           + QStringLiteral(" px @ 300 dpi)");
}

QList<FrameTemplate> FrameTemplate::defaults()
{
    auto rows = [](int count, auto slotAt) {
        QList<PhotoSlot> list;
        for (int i = 0; i < count; ++i)
            list.append(slotAt(i));
        return list;
    };
    // Grids are filled row by row: top-left, top-right, bottom-left, bottom-right.
    auto grid = [&](double x0, double dx, double y0, double dy, double w, double h) {
        return rows(4, [=](int i) { return PhotoSlot(x0 + (i % 2) * dx, y0 + (i / 2) * dy, w, h); });
    };

    const QList<PhotoSlot> setA = rows(3, [](int i) { return PhotoSlot(0.065, 0.025 + i * 0.277, 0.87, 0.258); });
    const QList<PhotoSlot> setB = grid(0.045, 0.477, 0.035, 0.402, 0.433, 0.38);
    const QList<PhotoSlot> setC = rows(4, [](int i) { return PhotoSlot(0.065, 0.025 + i * 0.21, 0.87, 0.19); });
    const QList<PhotoSlot> setD{PhotoSlot(0.08, 0.055, 0.84, 0.4), PhotoSlot(0.08, 0.495, 0.84, 0.4)};
    const QList<PhotoSlot> setE = rows(3, [](int i) { return PhotoSlot(0.08, 0.045 + i * 0.285, 0.84, 0.255); });
    const QList<PhotoSlot> setF = grid(0.05, 0.47, 0.035, 0.4, 0.43, 0.375);
    const QList<PhotoSlot> setG{PhotoSlot(0.05, 0.04, 0.9, 0.8)};
    const QList<PhotoSlot> setH = grid(0.05, 0.47, 0.05, 0.47, 0.43, 0.43);
    const QList<PhotoSlot> setI{PhotoSlot(0.05, 0.08, 0.42, 0.84), PhotoSlot(0.53, 0.08, 0.42, 0.84)};
    const QList<PhotoSlot> setJ{PhotoSlot(0.05, 0.04, 0.9, 0.82)};
    const QList<PhotoSlot> setK{PhotoSlot(0.07, 0.06, 0.86, 0.41), PhotoSlot(0.07, 0.51, 0.86, 0.41)};
    const QList<PhotoSlot> setL{PhotoSlot(0.045, 0.035, 0.91, 0.79)};

    auto make = [](const char *name, Paper paper, bool landscape, const char *background, const char *ink,
                   const char *caption, const QList<PhotoSlot> &slots) {
        return FrameTemplate(QString::fromUtf8(name), paper, landscape, std::nullopt, std::nullopt,
                             QString::fromLatin1(background), QString::fromLatin1(ink), QString::fromUtf8(caption),
                             slots);
    };
    return {
        make("The Classic", Paper::strip, false, "F3EDE2", "292C28", "a moment to keep.", setA),
        make("Korean 4-Cut", Paper::strip, false, "ECEBE4", "222421", "LIFE 4 CUTS • 2026", setC),
        make("After Hours", Paper::strip, false, "242923", "E9EBCB", "GOOD TIMES, GREAT PEOPLE", setA),
        make("Together", Paper::postcard, false, "EDD6CF", "292C28", "better together • 2026", setB),
        make("Polaroid Duo", Paper::postcard, false, "F8F7F2", "2B2D2F", "DOUBLE TROUBLE • 2026", setD),
        make("Triple Postcard", Paper::postcard, false, "F4F2E8", "292C28", "TRIPLE STORY • TAZU REZAR", setE),
        make("Editorial", Paper::postcard, false, "F4F2E8", "292C28", "THE PEOPLE. THE PARTY. THE MEMORIES.", setL),
        make("Landscape Postcard", Paper::postcard, true, "F8F7F2", "292C28", "PANORAMA MEMORIES • 2026", setI),
        make("Instagram Square", Paper::square10x10, false, "FFFFFF", "1A1A1A", "SQUARE STORIES • 2026", setH),
        make("Grand 13×18 (5R)", Paper::photo13x18, false, "F3EDE2", "292C28", "TAZU REZAR • EPSON 13x18 CM", setF),
        make("Studio 13×18 (5R)", Paper::photo13x18, false, "242923", "E9EBCB", "PORTRAIT GALLERY • 2026", setG),
        make("Gala VIP 15×20 (6R)", Paper::photo15x20, false, "1E231D", "EAEED6", "GALA DINNER • LUXURY PORTRAIT", setJ),
        make("Mini Wallet 6×9", Paper::miniWallet, false, "F5F4EE", "222421", "POCKET MEMORIES", setK),
    };
}
