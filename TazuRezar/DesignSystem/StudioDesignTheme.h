#pragma once
// The palette of the whole application, the fixed state shades of the filled Studio
// buttons, the one reduced-motion switch and the system font at a fixed size.

#include <QColor>
#include <QFont>

// Twelve named colours, fixed sRGB values that do not follow the system appearance.
// Each is made on first use (thread-safe static) and is the same value on every access.
namespace Theme {
const QColor &background(); // "FFF3EC" page background, hover fill of unfilled buttons
const QColor &panel();      // white: cards, unfilled buttons, enabled text fields
const QColor &ink();        // "49352F" primary text
const QColor &muted();      // "78645B" secondary text, disabled text
const QColor &accent();     // "B64C2F" accent of screens, guest touch button
const QColor &action();     // "B64C2F" filled Studio buttons, focus, slider tint
const QColor &danger();     // "B83B35" destructive buttons, error text
const QColor &line();       // "E9DAD2" hairlines, borders, pressed fill, picker track
const QColor &green();      // "37765C" positive states, keyboard done key
const QColor &forest();     // "5A3D32" second stop of the dark brand gradients
const QColor &sidebar();    // "35251F" dark sidebar, first stop of the dark gradients
const QColor &peach();      // "FFBE46" highlight on dark backgrounds

// `color` with its alpha multiplied by `opacity`.
QColor withOpacity(const QColor &color, qreal opacity);
} // namespace Theme

// The four state shades of the filled Studio buttons (not palette members).
namespace ThemeShade {
const QColor &filledHover();      // "B84930"
const QColor &filledPressed();    // "A93F29"
const QColor &destructiveHover(); // "AA342E"
const QColor &destructivePressed(); // "9B302B"
} // namespace ThemeShade

// Reduced motion, read from one place. On when, in this order of precedence:
//   - the application property "tazuReduceMotion" is set (true or false wins outright;
//     tests and the settings screen set it with qApp->setProperty);
//   - the environment variable TAZU_REDUCE_MOTION is "1" or "true";
//   - the environment variable QT_ANIMATION_DURATION_FACTOR is "0".
// Read on every state change, so switching it takes effect on the next hover or press.
namespace StudioMotion {
bool reduceMotion();
inline constexpr const char *reduceMotionProperty = "tazuReduceMotion";
// Duration of the hover feedback of the Studio buttons.
inline constexpr int hoverDurationMs = 120;
} // namespace StudioMotion

// The system font (the platform's default sans serif, Noto Sans or DejaVu Sans on Debian,
// both with the Vietnamese letters) at a fixed size in points (one point = one logical
// pixel) and an explicit weight. Medium and semibold fall to the nearest face installed.
namespace StudioFont {
QFont system(qreal points, QFont::Weight weight = QFont::Normal);
// The same font with letter spacing ("tracking") in points.
QFont tracked(qreal points, QFont::Weight weight, qreal tracking);
// The serif design (Noto Serif, then DejaVu Serif), with the Vietnamese letters.
QFont serif(qreal points, QFont::Weight weight = QFont::Normal);
// The rounded design (Comfortaa, from fonts-comfortaa), for the large countdown digits;
// falls back to the system font where it is missing.
QFont rounded(qreal points, QFont::Weight weight = QFont::Normal);
} // namespace StudioFont
