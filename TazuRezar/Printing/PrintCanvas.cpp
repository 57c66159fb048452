/*
 * Lays the print image out on one page and draws it to a screen painter, a raster image or a PDF.
 * printArea() narrows the printable rectangle, copyRects() splits it into cells, and drawCopy()
 * places one image copy in a cell, turning and scaling it. paint() runs that chain, and both
 * render() and pdf() go through it, so preview and print share one layout. The layout values are
 * read at paint time, so a change shows in the next drawing.
 */
#include "Printing/PrintCanvas.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

PrintCanvas::PrintCanvas(QImage image, QSizeF size, std::optional<QRectF> printableRect, double inset, QPointF offset,
                         bool autoRotate, bool scaleToFit, bool fillPaper, double scaleFactor, int copiesPerPage)
    : autoRotate(autoRotate), scaleToFit(scaleToFit), fillPaper(fillPaper), scaleFactor(scaleFactor),
      copiesPerPage(copiesPerPage), m_image(std::move(image)), m_size(size), m_inset(inset), m_offset(offset)
{
    // Printable and page rectangles are both in points; the part outside the page is cut off, and
    // a missing or empty rectangle means the whole page.
    const QRectF page(QPointF(0, 0), size);
    if (printableRect && printableRect->width() > 0 && printableRect->height() > 0)
        m_printableRect = printableRect->intersected(page);
    else
        m_printableRect = page;
}

QList<QRectF> PrintCanvas::copyRects(const QRectF &area) const
{
    const double x = area.x(), y = area.y(), w = area.width(), h = area.height();
    const double hw = w * 0.5, hh = h * 0.5;
    // The last column and row take what is left after the halves, so the cells add up to the area
    // exactly. As y grows upwards, the first cell is the bottom left one.
    if (copiesPerPage == 4)
        return {QRectF(x, y, hw, hh), QRectF(x + hw, y, w - hw, hh), QRectF(x, y + hh, hw, h - hh),
                QRectF(x + hw, y + hh, w - hw, h - hh)};
    if (copiesPerPage == 2) {
        // Two copies split the longer side: 432 × 288 gives two cells of 216 × 288 side by side.
        // Counts other than 2 and 4 fall through to a single cell.
        if (h <= w)
            return {QRectF(x, y, hw, h), QRectF(x + hw, y, w - hw, h)};
        return {QRectF(x, y, w, hh), QRectF(x, y + hh, w, h - hh)};
    }
    return {area};
}

QRectF PrintCanvas::printArea() const
{
    // An inset above half the width or height makes that side negative; drawCopy() then skips the
    // cells.
    return m_printableRect.adjusted(m_inset, m_inset, -m_inset, -m_inset).translated(m_offset);
}

void PrintCanvas::paint(QPainter &painter) const
{
    painter.fillRect(QRectF(QPointF(0, 0), m_size), Qt::white);
    if (m_image.width() <= 0 || m_image.height() <= 0)
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QRectF &cell : copyRects(printArea()))
        drawCopy(painter, cell);
}

void PrintCanvas::drawCopy(QPainter &painter, const QRectF &cell) const
{
    const double cw = cell.width(), ch = cell.height();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes, before the divisions below.
    if (!(cw > 0) || !(ch > 0))
        return;
    const double iw = m_image.width(), ih = m_image.height();
    // A square counts as upright on both sides of the comparison. ew and eh are the image's size
    // as seen on the page, after the turn.
    const bool turned = autoRotate && ((ch < cw) != (ih < iw));
    const double ew = turned ? ih : iw, eh = turned ? iw : ih;
    const double sx = cw / ew, sy = ch / eh;
    double s;
    // A 1200 × 1800 image in a 288 × 216 cell is turned, so sx = 288/1800 = 0.16 and sy = 216/1200
    // = 0.18. Filling takes 0.18 and draws 324 × 216, cropped by the clip; fitting takes 0.16 and
    // draws 288 × 192. A scaleFactor of 50 gives 0.08, and fillPaper plays no part there.
    if (scaleToFit)
        s = fillPaper ? std::max(sx, sy) : std::min(sx, sy);
    else
        s = std::max(scaleFactor / 100, 0.01) * std::min(sx, sy);
    const double dw = ew * s, dh = eh * s;

    // The cell on the painter: y measured from the top of the page.
    const QRectF onPage(cell.x(), m_size.height() - cell.y() - ch, cw, ch);
    // Clip and rotation belong to this cell alone; without the restore the next copy would be
    // clipped to this one's cell.
    painter.save();
    painter.setClipRect(onPage, Qt::IntersectClip);
    const QPointF centre = onPage.center();
    if (!turned) {
        painter.drawImage(QRectF(centre.x() - dw / 2, centre.y() - dh / 2, dw, dh), m_image);
    } else {
        painter.translate(centre);
        painter.rotate(90); // a quarter turn clockwise on the page
        // The axes are turned too, so the image's own width runs along dh and its height along dw.
        painter.drawImage(QRectF(-dh / 2, -dw / 2, dh, dw), m_image);
    }
    painter.restore();
}

QImage PrintCanvas::render(double dotsPerInch) const
{
    // 288 × 432 points at 300 dots per inch become 1200 × 1800 pixels; the lower bound of 1 keeps
    // the image from being empty.
    const double scale = dotsPerInch / 72.0;
    QImage page(std::max(1, int(std::lround(m_size.width() * scale))), std::max(1, int(std::lround(m_size.height() * scale))),
                QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.scale(scale, scale);
    paint(painter);
    return page;
}

QByteArray PrintCanvas::pdf() const
{
    // Qt writes whole points as the page size; driver pages are often fractional (297.6 ×
    // 460.8). The page is made the next whole size up, the drawing moved so that it sits at
    // the bottom left, and the MediaBox written back with the exact size, padded to the same
    // length so that the file's cross-reference offsets stay right.
    const QSizeF whole(std::ceil(m_size.width()), std::ceil(m_size.height()));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter and then the writer, which completes the PDF in `bytes`
        // before it is searched below.
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("TAZU REZAR"));
        writer.setPageSize(QPageSize(whole, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72); // painter units are points
        QPainter painter(&writer);
        painter.translate(0, whole.height() - m_size.height());
        paint(painter);
    }
    const QByteArray written = "/MediaBox [0 0 " + QByteArray::number(whole.width(), 'f', 6) + ' '
                               + QByteArray::number(whole.height(), 'f', 6) + ']';
    const qsizetype at = bytes.indexOf(written);
    if (at >= 0) {
        // For 297.6 × 460.8 the new entry is four characters shorter than the one for 298 × 461,
        // so four spaces go in before the bracket. If the entry isn't found, the PDF keeps the
        // whole size.
        QByteArray exact = "/MediaBox [0 0 " + QByteArray::number(m_size.width(), 'f', 4) + ' '
                           + QByteArray::number(m_size.height(), 'f', 4) + ']';
        if (exact.size() <= written.size()) {
            exact.insert(exact.size() - 1, QByteArray(written.size() - exact.size(), ' '));
            bytes.replace(at, written.size(), exact);
        }
    }
    return bytes;
}
