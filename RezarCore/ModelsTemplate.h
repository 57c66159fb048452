#pragma once
// Print layouts: photo windows and frame templates with their derived sizes and texts,
// and the built-in templates every new event starts with.

#include "RezarCore/FrameCanvas.h"
#include "RezarCore/ModelsPaper.h"

// One photo window of a print, as fractions of the print (origin top left).
struct PhotoSlot {
    QUuid id = QUuid::createUuid();
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    PhotoSlot() = default;
    explicit PhotoSlot(DecodingBlank) : id() {}
    PhotoSlot(double x, double y, double width, double height) : x(x), y(y), width(width), height(height) {}

    // Brings the slot inside the print: sizes 0.05 … 1, edges within the print.
    void clamp();

    friend bool operator==(const PhotoSlot &, const PhotoSlot &) = default;

    static constexpr JsonReading jsonReading = JsonReading::strict;
    static void jsonFields(auto &self, auto &v)
    {
        v("id", self.id)("x", self.x)("y", self.y)("width", self.width)("height", self.height);
    }
};

// A pixel count (of a print, perhaps scaled) as the int that drawing surfaces take,
// truncated: a count beyond int's range becomes int's largest, a size no surface is made
// at; one that is not a number, or below zero, becomes 0.
int drawablePixels(double pixels);

struct FrameTemplate {
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("Khung ảnh");
    Paper paper = Paper::postcard;
    bool isLandscape = false;
    std::optional<double> customWidthMm;   // unturned width when paper is custom
    std::optional<double> customHeightMm;
    QString background = QStringLiteral("F3EDE2");
    QString ink = QStringLiteral("292C28");
    QString caption = QStringLiteral("a moment to keep.");
    std::optional<QString> overlayPath;
    std::optional<QString> sourceImagePath;
    bool enabled = true;
    QList<PhotoSlot> slots;
    std::optional<FrameCanvas> canvas;

    FrameTemplate() = default;
    explicit FrameTemplate(DecodingBlank) : id() {}
    FrameTemplate(QString name, Paper paper, bool isLandscape, std::optional<double> customWidthMm,
                  std::optional<double> customHeightMm, QString background, QString ink, QString caption,
                  QList<PhotoSlot> slots);

    // The photo windows that are filled: the canvas's visible photo layers when the canvas
    // has layers (with fresh ids on every call; pair them by position), else `slots`.
    QList<PhotoSlot> effectiveSlots() const;

    // The custom size at 300 dpi: none when the millimetre value is absent, not a number,
    // zero or negative; a count too large for qint64 (or infinite) is qint64's largest.
    std::optional<qint64> customWidthPx() const;
    std::optional<qint64> customHeightPx() const;
    // The print's size in pixels at 300 dpi; every print of the template has this size.
    // Only an unset custom size falls back (to 1200 × 1800): a huge one stays huge, for the
    // size checks to refuse. Drawing code takes it through drawablePixels().
    qint64 effectiveWidth() const;
    qint64 effectiveHeight() const;
    // Width over height of the first classic photo window on the print.
    double previewSlotAspect() const;
    QString effectiveTitle() const;
    QString effectiveDimensionsDescription() const;

    // The thirteen built-in templates, built anew (with new ids) on every call.
    static QList<FrameTemplate> defaults();

    friend bool operator==(const FrameTemplate &, const FrameTemplate &) = default;

    static constexpr JsonReading jsonReading = JsonReading::tolerant;
    static void jsonFields(auto &self, auto &v)
    {
        v("id", self.id)("name", self.name)("paper", self.paper)("isLandscape", self.isLandscape)
         ("customWidthMm", self.customWidthMm)("customHeightMm", self.customHeightMm)
         ("background", self.background)("ink", self.ink)("caption", self.caption)
         ("overlayPath", self.overlayPath)("sourceImagePath", self.sourceImagePath)
         ("enabled", self.enabled)("slots", self.slots)("canvas", self.canvas);
    }
};
