#pragma once
// Layered frame designs: an ordered stack of photo, text, image, colour-block and QR
// layers over a background colour, with the geometry the designer edits them by.

#include "RezarCore/ModelsCoding.h"

#include <QUuid>

#include <optional>

struct PhotoSlot;

class FrameLayerKind {
public:
    enum Value { photo, text, image, rectangle, qr };
    static constexpr std::array rawValues{"photo", "text", "image", "rectangle", "qr"};
    REZAR_RAW_ENUM(FrameLayerKind)

    QString title() const;
    QString symbol() const;
};

class FrameTextAlignment {
public:
    enum Value { leading, center, trailing };
    static constexpr std::array rawValues{"leading", "center", "trailing"};
    REZAR_RAW_ENUM(FrameTextAlignment)

    QString title() const;
};

// One layer. Positions and sizes are fractions of the print (x and width of its width,
// y and height of its height), origin top left; colours are six hex digits.
struct FrameLayer {
    QUuid id = QUuid::createUuid();
    FrameLayerKind kind;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    QString text;
    double fontSize = 0.05;        // fraction of the print height
    QString fontName;              // empty: the system font
    bool bold = false;
    bool italic = false;
    FrameTextAlignment alignment = FrameTextAlignment::center;
    QString color = QStringLiteral("292C28");
    QString strokeColor;
    double strokeWidth = 0;        // fraction of the print height
    double shadowOpacity = 0;
    double tracking = 0;           // thousandths of the font size
    QString imagePath;
    QString fillColor = QStringLiteral("FFFFFF");
    double cornerRadius = 0;       // relative to the layer's size
    double rotation = 0;           // degrees, clockwise
    double opacity = 1;
    bool hidden = false;
    bool locked = false;

    FrameLayer() = default;
    explicit FrameLayer(DecodingBlank) : id() {}
    FrameLayer(FrameLayerKind kind, double x, double y, double width, double height)
        : kind(kind), x(x), y(y), width(width), height(height)
    {
    }

    // A copy with every limited field brought into range; some of the layer always stays
    // on the print.
    FrameLayer normalized() const;

    // Designer edits; each returns a normalised layer unless said otherwise.
    FrameLayer moved(double dx, double dy, double snap) const;
    FrameLayer resized(double dw, double dh, double snap) const;
    // Unchanged (not normalised) when the factor would make the layer vanish or flip.
    FrameLayer resizedKeepingAspect(double dw, double dh) const;
    // Unchanged (not normalised) unless ratio and paperAspect are positive and finite.
    FrameLayer fittedToArt(double ratio, double paperAspect) const;

    friend bool operator==(const FrameLayer &, const FrameLayer &) = default;

    static constexpr JsonReading jsonReading = JsonReading::strict;
    static void jsonFields(auto &self, auto &v)
    {
        v("id", self.id)("kind", self.kind)("x", self.x)("y", self.y)("width", self.width)
         ("height", self.height)("text", self.text)("fontSize", self.fontSize)("fontName", self.fontName)
         ("bold", self.bold)("italic", self.italic)("alignment", self.alignment)("color", self.color)
         ("strokeColor", self.strokeColor)("strokeWidth", self.strokeWidth)
         ("shadowOpacity", self.shadowOpacity)("tracking", self.tracking)("imagePath", self.imagePath)
         ("fillColor", self.fillColor)("cornerRadius", self.cornerRadius)("rotation", self.rotation)
         ("opacity", self.opacity)("hidden", self.hidden)("locked", self.locked);
    }
};

// A transparent photo window found in frame artwork, as fractions of the print.
struct FrameOpening {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double centreX() const { return x + width * 0.5; }
    double centreY() const { return y + height * 0.5; }
    // Distance between the opening's centre and the layer's centre.
    double gap(const FrameLayer &layer) const;
    // The layer with the opening's rectangle, normalised.
    FrameLayer applied(const FrameLayer &layer) const;

    friend bool operator==(const FrameOpening &, const FrameOpening &) = default;
};

struct FrameCanvas {
    QList<FrameLayer> layers;      // bottom first
    QString background = QStringLiteral("FFFFFF");

    bool isEmpty() const { return layers.isEmpty(); }
    bool hasQRLayer() const;

    // Shows or hides the QR layers, or adds one when there is none and `on` is set.
    // Returns the id of the QR layer concerned.
    std::optional<QUuid> setQRPrinting(bool on, double paperAspect, double width);

    // The visible layers, normalised, bottom first: what the print is composed from.
    QList<FrameLayer> renderable() const;
    // The photo windows of the print: the photo layers of renderable().
    QList<FrameLayer> photoSlots() const;

    // Restacks one layer; a `from` outside the list does nothing, `to` is limited.
    void move(qsizetype from, qsizetype to);

    // Gives photo layers the rectangles of the nearest free openings; returns how many
    // layers received one.
    int fitPhotos(const QList<FrameOpening> &openings);

    // A canvas that reproduces a classic frame: its slots as photo layers and, when the
    // caption is not empty, the caption on top.
    static FrameCanvas from(const QList<PhotoSlot> &slots, const QString &background,
                            const QString &caption, const QString &ink);

    friend bool operator==(const FrameCanvas &, const FrameCanvas &) = default;

    static constexpr JsonReading jsonReading = JsonReading::strict;
    static void jsonFields(auto &self, auto &v) { v("layers", self.layers)("background", self.background); }
};
