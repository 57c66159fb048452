#include "Printing/PrintCanvas.h"

#include "support/ScreenshotImage.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A test picture whose corners tell its turn: red top half, blue bottom half, a green
// block at the top left.
QImage marker(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w, h / 2, Qt::red);
    p.fillRect(0, h / 2, w, h - h / 2, Qt::blue);
    p.fillRect(0, 0, w / 4, h / 4, Qt::green);
    return image;
}

PrintCanvas canvas(const QImage &image, QSizeF page, std::optional<QRectF> printable = std::nullopt, double inset = 0,
                   QPointF offset = {}, bool autoRotate = true, bool scaleToFit = true, bool fillPaper = false,
                   double factor = 100, int copies = 1)
{
    return PrintCanvas(image, page, printable, inset, offset, autoRotate, scaleToFit, fillPaper, factor, copies);
}

bool near(QRgb a, QColor b)
{
    const QColor c(a);
    return std::abs(c.red() - b.red()) < 40 && std::abs(c.green() - b.green()) < 40 && std::abs(c.blue() - b.blue()) < 40;
}

// Page pixels at 72 dpi: one pixel per point, y from the top.
QColor at(const QImage &page, int x, int y)
{
    return QColor(page.pixel(x, y));
}

TEST(PrintCanvas, PrintableRectIsClippedToThePageOrTheWholePage)
{
    EXPECT_EQ(canvas(marker(4, 6), {100, 200}, QRectF(-10, 10, 50, 500)).printableRect(), QRectF(0, 10, 40, 190));
    EXPECT_EQ(canvas(marker(4, 6), {100, 200}, QRectF(5, 5, 0, 10)).printableRect(), QRectF(0, 0, 100, 200));
    EXPECT_EQ(canvas(marker(4, 6), {100, 200}).printableRect(), QRectF(0, 0, 100, 200));
}

TEST(PrintCanvas, CopyCells)
{
    struct Case {
        int copies;
        QRectF area;
        QList<QRectF> cells;
    };
    const Case cases[] = {
        {1, {0, 0, 100, 200}, {{0, 0, 100, 200}}},
        {3, {0, 0, 100, 200}, {{0, 0, 100, 200}}},
        {0, {0, 0, 100, 200}, {{0, 0, 100, 200}}},
        // Portrait area: stacked (bottom first in page coordinates); landscape and square: side by side.
        {2, {0, 0, 100, 200}, {{0, 0, 100, 100}, {0, 100, 100, 100}}},
        {2, {0, 0, 200, 100}, {{0, 0, 100, 100}, {100, 0, 100, 100}}},
        {2, {10, 10, 100, 100}, {{10, 10, 50, 100}, {60, 10, 50, 100}}},
        {4, {0, 0, 100, 200}, {{0, 0, 50, 100}, {50, 0, 50, 100}, {0, 100, 50, 100}, {50, 100, 50, 100}}},
    };
    for (const Case &c : cases) {
        PrintCanvas page = canvas(marker(4, 6), {300, 300});
        page.copiesPerPage = c.copies;
        EXPECT_EQ(page.copyRects(c.area), c.cells) << c.copies;
    }
}

TEST(PrintCanvas, FitsFillsAndScales)
{
    const QImage image = marker(200, 100); // landscape 2:1
    // Fit into a 100 × 100 page without turning: 100 × 50, centred, white above and below.
    QImage fit = canvas(image, {100, 100}, std::nullopt, 0, {}, false).render(72);
    EXPECT_TRUE(near(fit.pixel(50, 10), Qt::white));
    EXPECT_TRUE(near(fit.pixel(50, 30), Qt::red));
    EXPECT_TRUE(near(fit.pixel(50, 70), Qt::blue));
    EXPECT_TRUE(near(fit.pixel(50, 90), Qt::white));
    // Fill: 200 × 100 centred, cropped at the sides; no white left.
    QImage fill = canvas(image, {100, 100}, std::nullopt, 0, {}, false, true, true).render(72);
    EXPECT_TRUE(near(fill.pixel(50, 2), Qt::red));
    EXPECT_TRUE(near(fill.pixel(50, 97), Qt::blue));
    EXPECT_TRUE(near(fill.pixel(2, 2), Qt::red)); // the green block lies outside the page
    // 50 % of the fitting size: 50 × 25 in the middle.
    QImage half = canvas(image, {100, 100}, std::nullopt, 0, {}, false, false, false, 50).render(72);
    EXPECT_TRUE(near(half.pixel(50, 40), Qt::red));
    EXPECT_TRUE(near(half.pixel(50, 60), Qt::blue));
    EXPECT_TRUE(near(half.pixel(20, 50), Qt::white));
    EXPECT_TRUE(near(half.pixel(50, 35), Qt::white));
    // 100 % equals fitting.
    EXPECT_EQ(canvas(image, {100, 100}, std::nullopt, 0, {}, false, false, false, 100).render(72), fit);
    // 0 or less: 1 % of the fitting size, one point at most.
    QImage tiny = canvas(image, {100, 100}, std::nullopt, 0, {}, false, false, false, -20).render(72);
    int coloured = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            coloured += !near(tiny.pixel(x, y), Qt::white);
    EXPECT_LE(coloured, 4);
    // 150 % overflows and is clipped to its cell: the left cell of two never paints the right one.
    PrintCanvas big = canvas(marker(100, 100), {200, 100}, std::nullopt, 0, {}, false, false, false, 150, 2);
    QImage two = big.render(72);
    EXPECT_TRUE(near(two.pixel(99, 20), Qt::red));
    EXPECT_TRUE(near(two.pixel(100, 20), Qt::red));
    EXPECT_TRUE(near(two.pixel(101, 5), Qt::green)); // the right copy's own corner block starts at its cell edge
}

TEST(PrintCanvas, TurnsALandscapeImageClockwiseIntoAPortraitCell)
{
    const QImage image = marker(200, 100); // green block at its top left
    QImage turned = canvas(image, {100, 200}).render(72);
    // A quarter turn clockwise: the image's top (red) goes right, its top left corner to the top right.
    EXPECT_TRUE(near(turned.pixel(75, 100), Qt::red));
    EXPECT_TRUE(near(turned.pixel(25, 100), Qt::blue));
    EXPECT_TRUE(near(turned.pixel(95, 5), Qt::green));
    // Without autoRotate it is fitted unturned, smaller: 100 × 50 in the middle.
    QImage upright = canvas(image, {100, 200}, std::nullopt, 0, {}, false).render(72);
    EXPECT_TRUE(near(upright.pixel(50, 20), Qt::white));
    EXPECT_TRUE(near(upright.pixel(50, 90), Qt::red));
    EXPECT_TRUE(near(upright.pixel(5, 77), Qt::green));
    // A square image in a square cell is never turned.
    QImage square = canvas(marker(100, 100), {100, 100}).render(72);
    EXPECT_TRUE(near(square.pixel(5, 5), Qt::green));
}

TEST(PrintCanvas, InsetAndOffsetMoveThePrintArea)
{
    const QImage image = marker(100, 100);
    // Inset 10: the image fills (10, 10)–(90, 90).
    QImage inset = canvas(image, {100, 100}, std::nullopt, 10, {}, true, true, true).render(72);
    EXPECT_TRUE(near(inset.pixel(5, 50), Qt::white));
    EXPECT_TRUE(near(inset.pixel(12, 12), Qt::green));
    EXPECT_TRUE(near(inset.pixel(95, 50), Qt::white));
    // Negative inset enlarges beyond the printable rectangle.
    QImage outset = canvas(image, {100, 100}, QRectF(20, 20, 60, 60), -10, {}, true, true, true).render(72);
    EXPECT_TRUE(near(outset.pixel(12, 12), Qt::green));
    EXPECT_TRUE(near(outset.pixel(8, 50), Qt::white));
    // Offset (2, −3): 2 points right, 3 points down.
    QImage moved = canvas(image, {100, 100}, QRectF(20, 20, 60, 60), 0, {2, -3}, true, true, true).render(72);
    EXPECT_TRUE(near(moved.pixel(21, 25), Qt::white));
    EXPECT_TRUE(near(moved.pixel(23, 24), Qt::green));
    EXPECT_TRUE(near(moved.pixel(23, 22), Qt::white));
}

TEST(PrintCanvas, NUpPlacesEveryCopy)
{
    const QImage image = marker(100, 150);
    PrintCanvas four = canvas(image, {200, 300}, std::nullopt, 0, {}, true, true, true, 100, 4);
    const QImage page = four.render(72);
    for (const QPoint corner : {QPoint(2, 2), QPoint(102, 2), QPoint(2, 152), QPoint(102, 152)})
        EXPECT_TRUE(near(page.pixel(corner), Qt::green)) << corner.x() << "," << corner.y();
    Screenshot::saveImage(page, QStringLiteral("Printing/canvas-four-up"));
    PrintCanvas two = canvas(image, {200, 300}, std::nullopt, 0, {}, true, true, false, 100, 2);
    const QImage stacked = two.render(72);
    // Two landscape cells of 200 × 150, the portrait image turned in each.
    EXPECT_TRUE(near(stacked.pixel(150, 75), Qt::red));
    EXPECT_TRUE(near(stacked.pixel(150, 225), Qt::red));
    Screenshot::saveImage(stacked, QStringLiteral("Printing/canvas-two-up"));
}

TEST(PrintCanvas, EmptyImagePrintsAWhitePage)
{
    const QImage page = canvas(QImage(), {50, 80}).render(72);
    for (int y = 0; y < page.height(); y += 7)
        for (int x = 0; x < page.width(); x += 7)
            ASSERT_TRUE(near(page.pixel(x, y), Qt::white));
}

TEST(PrintCanvas, PdfHasOnePageOfThePageSize)
{
    const QByteArray pdf = canvas(marker(120, 180), {297.6, 460.8}).pdf();
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 297.6000 460.8000")) << pdf.left(2000).toStdString();
    // Whole sizes keep the numbers Qt wrote.
    EXPECT_TRUE(canvas(marker(12, 18), {288, 432}).pdf().contains("/MediaBox [0 0 288.0000 432.0000"));
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
}

} // namespace
