#pragma once
// The one page every print job prints: white, the size of the driver's page, with the print
// image laid into the page's printable area once, twice or four times, fitted, filled or
// scaled by a percentage, turned a quarter when its orientation differs from its cell's, and
// moved by the event's inset and offsets.
//
// Page coordinates are points with the origin at the bottom left and y growing upwards (as
// a PDF page); paint() maps them onto a painter whose units are points from the top left.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QPainter;

class PrintCanvas {
public:
    PrintCanvas(QImage image, QSizeF size, std::optional<QRectF> printableRect, double inset, QPointF offset,
                bool autoRotate, bool scaleToFit, bool fillPaper, double scaleFactor, int copiesPerPage);

    const QImage &image() const { return m_image; }
    QSizeF size() const { return m_size; }
    QRectF printableRect() const { return m_printableRect; }
    double inset() const { return m_inset; }
    QPointF offset() const { return m_offset; }

    // The five layout values; a print panel changes them while it is open.
    bool autoRotate = true;
    bool scaleToFit = true;
    bool fillPaper = true;
    double scaleFactor = 100;
    int copiesPerPage = 1;

    // The copy cells of an area (page coordinates): 2 × 2, two halves, or the area itself.
    QList<QRectF> copyRects(const QRectF &area) const;
    // The print area: the printable rectangle inset on every side, then moved by the offset.
    QRectF printArea() const;

    // Draws the page onto `painter`, whose units are points from the top left of the page.
    void paint(QPainter &painter) const;
    // The page as an image of `dotsPerInch` (for previews and tests).
    QImage render(double dotsPerInch) const;
    // The page as a one-page PDF of the page's size.
    QByteArray pdf() const;

private:
    void drawCopy(QPainter &painter, const QRectF &cell) const;

    QImage m_image;
    QSizeF m_size;
    QRectF m_printableRect;
    double m_inset = 0;
    QPointF m_offset;
};
