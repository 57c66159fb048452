#pragma once
// The one icon table: every symbol the screens name (the platform symbol names, such as
// "camera.fill" or "delete.left.fill") and the Material Icons glyph drawn in its place,
// from the font of Debian's fonts-material-design-icons-iconfont.

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace StudioSymbols {

struct Entry {
    const char *symbol;   // the symbol name the screens use
    const char *material; // the Material Icons glyph name
    char32_t codepoint;   // the glyph's code point in the Material Icons font
};

// Every entry, in the table's order.
const QList<Entry> &table();

// The entry of a symbol name; nullptr when the table does not know it.
const Entry *find(QStringView symbol);

// The text that draws the symbol in `font()`: its glyph, or the "questionmark" glyph for
// an unknown name (reported once per name as a warning).
QString glyph(QStringView symbol);

// The Material Icons font at a pixel size. The font is taken from fontconfig, or loaded
// from the Debian package's file when fontconfig does not list it.
QFont font(qreal pixelSize);

// Pixel size of the glyph that goes with text of `textPoints`: the platform symbols are
// drawn a little larger than the text beside them.
qreal pixelSizeForText(qreal textPoints);

// Draws the symbol centred in `rect`.
void paint(QPainter &painter, const QRectF &rect, QStringView symbol, const QColor &color, qreal pixelSize);

// Draws the symbol as a resizable image scaled to fit `rect`: the glyph's own outline,
// aspect kept, as large as fits, centred.
void paintFitted(QPainter &painter, const QRectF &rect, QStringView symbol, const QColor &color);

} // namespace StudioSymbols
