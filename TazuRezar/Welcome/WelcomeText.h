#pragma once
// Text fitting of the welcome screens: a text is wrapped within its line limit, shrunk
// step by step down to its minimum scale, and only then cut short with an ellipsis, so
// nothing ever leaves its box. Texts are laid out in design points with hinting off and the
// painter is scaled afterwards, so a layout wraps, shrinks and elides the same way at
// every output size. Text is always plain: nothing is read as markup.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

struct FittedText {
    QFont font;            // the face at the size that fits
    QStringList lines;     // the lines to draw, the last one elided when the text was cut
    QList<qreal> widths;   // natural width of each line
    qreal lineHeight = 0;  // baseline to baseline
    qreal ascent = 0;
    qreal scale = 1;       // the chosen size over the requested one
    bool elided = false;

    qreal height() const { return lineHeight * lines.size(); }
    qreal width() const;
};

struct TextFit {
    int maxLines = 1;
    qreal minScale = 1;        // the smallest size tried, as a fraction of the font's size
    bool growHeight = false;   // the box's height does not limit the text (it grows instead)
    qreal lineSpacing = 0;     // added to the font's line spacing
};

// The font as the welcome screens lay it out: design points, hinting off.
QFont welcomeFont(qreal points, bool bold, QFont::Weight boldWeight = QFont::DemiBold);

// Lays `text` out within `box` (width, and height unless growHeight).
FittedText fitText(const QString &text, const QFont &font, QSizeF box, const TextFit &fit);

// Draws fitted lines in `box`: each line aligned by `horizontal` (Qt::AlignLeft, Qt::AlignHCenter,
// Qt::AlignRight), the block centred vertically.
void drawFittedText(QPainter &painter, const FittedText &text, const QRectF &box, Qt::Alignment horizontal,
                    const QColor &color);
