#pragma once
// Text fitted into a box: wrapped within its line limit, shrunk step by step down to its
// minimum scale, and only then cut short with an ellipsis, so nothing ever leaves its box.
// A word too long for a line is broken only when the text is cut. Text is always plain:
// nothing is read as markup. The label below draws a user's text (an event name) this way
// within whatever width its column gives it.

#include <QColor>
#include <QFont>
#include <QLabel>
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

// Lays `text` out within `box` (width, and height unless growHeight).
FittedText fitText(const QString &text, const QFont &font, QSizeF box, const TextFit &fit);

// Draws fitted lines in `box`: each line aligned by `horizontal` (Qt::AlignLeft, Qt::AlignHCenter,
// Qt::AlignRight), the block centred vertically.
void drawFittedText(QPainter &painter, const FittedText &text, const QRectF &box, Qt::Alignment horizontal,
                    const QColor &color);

// A plain-text label whose text is fitted into the width its layout gives it: at most
// `maxLines` lines, shrinking to `minScale` of its font before the last line is cut short.
// It asks for its text's width but takes any width down to a few characters, and its
// height follows its width; the whole text stays its accessible name and, when cut, its
// tooltip. Colour: the palette's WindowText, as for every label of the kit. A selectable
// label shows its selection while its text is shown whole.
class StudioFittedLabel : public QLabel {
    Q_OBJECT
public:
    StudioFittedLabel(const QString &text, const QFont &font, const QColor &color, TextFit fit,
                      QWidget *parent = nullptr);

    TextFit fit() const { return m_fit; }
    // The text as it is drawn at the label's present size.
    FittedText fitted() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    FittedText fittedAt(QSizeF box, bool growHeight) const;

    TextFit m_fit;
};
