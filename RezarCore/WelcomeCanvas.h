#pragma once
// The event's own designed welcome screen: a canvas of a chosen design size with a
// dimming veil over the background picture and up to 40 positioned elements (logo, texts,
// mode chips, start and album buttons). Stored as `EventSettings::welcomeCanvas`.
//
// Geometry is in fractions of the canvas, origin top left; font sizes are points of the
// design canvas; colours are six hex digits without "#". Any layout can be brought into a
// valid state with `normalized()`, which never fails.

#include "RezarCore/ModelsCoding.h"

#include <QUuid>

class WelcomeElementKind {
public:
    enum Value { logo, eventName, title, subtitle, modes, startButton, hint, albumButton, text };
    static constexpr std::array rawValues{"logo", "eventName", "title", "subtitle", "modes",
                                          "startButton", "hint", "albumButton", "text"};
    REZAR_RAW_ENUM(WelcomeElementKind)

    // The label the editor shows for the kind. (Named so because `title` is a case.)
    QString displayTitle() const;
};

class WelcomeTextAlignment {
public:
    enum Value { left, center, right };
    static constexpr std::array rawValues{"left", "center", "right"};
    REZAR_RAW_ENUM(WelcomeTextAlignment)
};

struct WelcomeCanvasElement {
    QUuid id = QUuid::createUuid();
    WelcomeElementKind kind;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double fontSize = 22;
    bool bold = false;
    QString color = QStringLiteral("FFFFFF");
    QString fill;  // start button fill; empty: the event's accent colour
    QString text;  // empty: the kind's default text
    WelcomeTextAlignment alignment = WelcomeTextAlignment::center;
    double opacity = 1;
    bool hidden = false;
    bool locked = false;

    WelcomeCanvasElement() = default;
    explicit WelcomeCanvasElement(DecodingBlank) : id() {}
    // A new element (new id) with the given geometry; nothing is clamped.
    WelcomeCanvasElement(WelcomeElementKind kind, double x, double y, double width, double height,
                         double fontSize = 22, bool bold = false)
        : kind(kind), x(x), y(y), width(width), height(height), fontSize(fontSize), bold(bold)
    {
    }

    // A copy with every field within its range (non-finite numbers take their defaults).
    WelcomeCanvasElement normalized() const;
    // Moved by (dx, dy) fractions of the canvas; with `snap`, a centre within 0.012 of the
    // canvas centre line snaps onto it; the result is normalised.
    WelcomeCanvasElement moved(double dx, double dy, bool snap) const;

    // `text` without surrounding "#" and spaces, in upper case, when that is six hex
    // digits; otherwise `fallback`.
    static QString hex(const QString &text, const QString &fallback);

    friend bool operator==(const WelcomeCanvasElement &, const WelcomeCanvasElement &) = default;

    static constexpr JsonReading jsonReading = JsonReading::strict;
    static void jsonFields(auto &self, auto &v)
    {
        v("id", self.id)("kind", self.kind)("x", self.x)("y", self.y)("width", self.width)
         ("height", self.height)("fontSize", self.fontSize)("bold", self.bold)("color", self.color)
         ("fill", self.fill)("text", self.text)("alignment", self.alignment)("opacity", self.opacity)
         ("hidden", self.hidden)("locked", self.locked);
    }
};

struct WelcomeCanvasLayout {
    static constexpr qsizetype maximumElements = 40;

    double width = 1200;   // design size in points
    double height = 800;
    double dimming = 0.54; // opacity of the black veil over the background
    QList<WelcomeCanvasElement> elements; // drawing order: first drawn first

    WelcomeCanvasLayout() = default;
    explicit WelcomeCanvasLayout(QList<WelcomeCanvasElement> elements) : elements(std::move(elements)) {}

    // A copy with at most 40 elements, unique ids, exactly one visible start button and
    // every value within its range.
    WelcomeCanvasLayout normalized() const;

    // The layout every new design starts from (new ids at each call).
    static WelcomeCanvasLayout standard(bool showModes);

    friend bool operator==(const WelcomeCanvasLayout &, const WelcomeCanvasLayout &) = default;

    static constexpr JsonReading jsonReading = JsonReading::strict;
    static void jsonFields(auto &self, auto &v)
    {
        v("width", self.width)("height", self.height)("dimming", self.dimming)("elements", self.elements);
    }
};
