#pragma once
// The hex colour parser of the data model's colour texts ("RRGGBB" without "#").

#include <QColor>
#include <QString>
#include <QStringView>

// The value read from a colour text: the text's hexadecimal digits are kept in their
// order (every other character, "#", blanks, "x", is dropped wherever it stands), the
// first six of them are read as one base-16 number; shorter runs are not expanded.
// Characters are user-perceived characters: a digit with a combining mark on it is not
// a digit.
// A text without any hexadecimal digit gives 0xF3EDE2.
quint32 hexColorValue(QStringView text);

// The opaque sRGB colour of `hexColorValue(text)`: red bits 16-23, green 8-15, blue 0-7.
// Never fails; any thread.
QColor colorFromHex(QStringView text);

// The six upper-case digits of an opaque colour, without "#" (the stored form).
QString hexFromColor(const QColor &color);

// The fallback of the parser, "F3EDE2".
inline constexpr quint32 fallbackHexColorValue = 0xF3EDE2;
