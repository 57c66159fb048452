// Fonts and text of prints and fixed pictures.

#include "Imaging/ImagingColor.h"
#include "Imaging/ImagingPictures.h"
#include "Imaging/ImagingPrivate.h"

#include <QColorSpace>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace Imaging {

namespace {

// Chooses fonts, creates drawing surfaces and lays out text for prints. Plain text goes through
// drawTextBox, which relies on the 72-dpi surfaces of makeSurface so that a font size given in
// points comes out in pixels. Text layers take another path: drawArtText sizes the font,
// layoutFont converts size and spacing to the screen's resolution, layOut breaks the lines, and
// outline turns the glyphs into a path for shadow and stroke. Family names, the screen resolution
// and the spacing factor are worked out at first use and kept for the process, so the font
// database must be usable by then.
QString firstInstalled(std::initializer_list<const char *> families)
{
    const QStringList installed = QFontDatabase::families();
    for (const char *family : families) {
        const QString name = QString::fromLatin1(family);
        if (installed.contains(name))
            return name;
    }
    // With no candidate installed the first name is returned anyway, which leaves Qt's font
    // matching to substitute something; the result is never empty.
    return QString::fromLatin1(*families.begin());
}

} // namespace

QString systemFontFamily()
{
    static const QString family = firstInstalled({"Noto Sans", "DejaVu Sans", "Liberation Sans"});
    return family;
}

QString monospacedFontFamily()
{
    static const QString family = firstInstalled({"Noto Sans Mono", "DejaVu Sans Mono", "Noto Mono"});
    return family;
}

namespace detail {

QImage makeSurface(int width, int height)
{
    // Callers may pass computed sizes unchecked, but must test for a null image before painting on
    // it.
    if (width <= 0 || height <= 0)
        return {};
    QImage surface(width, height, QImage::Format_ARGB32_Premultiplied);
    if (surface.isNull())
        return {};
    surface.fill(Qt::transparent);
    surface.setDotsPerMeterX(2835); // 72 dpi: a point is a pixel
    surface.setDotsPerMeterY(2835);
    surface.setColorSpace(QColorSpace::SRgb);
    return surface;
}

void prepare(QPainter &painter)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
}

QFont systemFont(double pixels, QFont::Weight weight)
{
    QFont font(systemFontFamily());
    // Points are used as pixels here, which holds on a 72-dpi device. The lower bound keeps a zero
    // or negative size from reaching Qt, which accepts only sizes above 0.
    font.setPointSizeF(std::max(pixels, 0.1));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont monospacedFont(double pixels, QFont::Weight weight)
{
    QFont font(monospacedFontFamily());
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(std::max(pixels, 0.1));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void drawTextBox(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                 const QColor &color, int flags, bool elide)
{
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    if (!elide && (flags & Qt::TextWordWrap)) {
        // Wrapped as the platform draws text into a rectangle: a word that does not fit
        // goes to the next line (a word longer than the line is broken), and only the
        // lines that fit the rectangle's height are drawn, never a line cut through (the
        // first line is drawn in any case, within the rectangle).
        QString shown = text;
        // QTextLayout does not break at a newline character, so each one becomes a Unicode line
        // separator, which forces a new line.
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        // The painter's device is passed so that line widths and heights are measured at the
        // resolution the text is drawn at.
        QTextLayout layout(shown, font, painter.device());
        QTextOption option(Qt::Alignment(flags) & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int fitting = 0;
        double y = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(rect.width());
            line.setPosition(QPointF(0, y));
            // For a height of 50 and lines of 20, the second line ends at 40 and is kept, the
            // third would end at 60 and stops the loop with `fitting` at 2. The small tolerance
            // keeps rounding from dropping a line that fits exactly.
            if (fitting > 0 && y + line.height() > rect.height() + 1e-6)
                break;
            y += line.height();
            ++fitting;
        }
        layout.endLayout();
        // Intersecting keeps a clip the caller has set; the restore at the end undoes it.
        painter.setClipRect(rect, Qt::IntersectClip);
        // The layout may hold one line more than `fitting`, the one that was created and found too
        // low, so the count and not the layout bounds the loop.
        for (int i = 0; i < fitting; ++i)
            layout.lineAt(i).draw(&painter, rect.topLeft());
    } else {
        QString shown = text;
        if (elide)
            shown = QFontMetricsF(font, painter.device()).elidedText(text, Qt::ElideRight, rect.width());
        painter.drawText(rect, flags | Qt::AlignTop, shown);
    }
    painter.restore();
}

QImage loadPicture(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Null can also mean "not yet": under a PicturesLater on the GUI thread a large picture is
    // still being decoded.
    return PictureSource::shared().picture(path, largestArtworkPixels);
}

} // namespace detail

// ---------------------------------------------------------------------------------------
// Text layers.

namespace {

// The layout sits behind a pointer because QTextLayout cannot be copied, while this result is
// returned by value. `height` is the sum of the line heights.
struct LaidOut {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
};

// Qt scales absolute letter spacing by the whole part of the layout device's resolution
// over the screen's, which drops it on the 72-dpi print surface. Text layers are therefore
// laid out at the screen's resolution, where that factor is 1, with the font sized to give
// the pixels it has on the print; the factor is still measured and divided out.
double screenDpi()
{
    // 72 points are one inch, so the pixel size Qt resolves for this probe is the resolution
    // itself.
    static const double dpi = [] {
        QFont probe(systemFontFamily());
        probe.setPointSizeF(72);
        const int pixels = QFontInfo(probe).pixelSize();
        return pixels > 0 ? double(pixels) : 96.0;
    }();
    return dpi;
}

// The font of a text layer at `pixels` pixels, each glyph advance grown by `spacing` pixels.
QFont layoutFont(QFont font, double pixels, double spacing)
{
    // At 96 dpi, 40 pixels become 30 points, which Qt resolves to 40 pixels again. This replaces
    // whatever size the font came with.
    font.setPointSizeF(pixels * 72.0 / screenDpi());
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    if (spacing == 0)
        return font;
    static const double factor = [] {
        QFont probe(systemFontFamily());
        probe.setPointSizeF(100.0 * 72.0 / screenDpi());
        auto width = [&](double letterSpacing) {
            QFont f = probe;
            f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
            QTextLayout layout(QStringLiteral("II"), f);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(1e6);
            layout.endLayout();
            return line.naturalTextWidth();
        };
        // Both letters are widened by 100, so an unscaled spacing adds 200 and gives a factor of
        // 1. If Qt halved the spacing, the factor would be 0.5 and a wanted 4 would be set as 8. A
        // factor near 0 is replaced by 1, as it is divided by below.
        const double measured = (width(100) - width(0)) / 200;
        return measured > 0.01 ? measured : 1.0;
    }();
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing / factor);
    return font;
}

// Unlike drawTextBox, this keeps all lines however tall they get, and it is given no device, so
// the font resolves at the resolution screenDpi measured.
LaidOut layOut(const QString &text, const QFont &font, Qt::Alignment alignment, double width)
{
    LaidOut result;
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    result.layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    result.layout->setTextOption(option);
    // Keeps the shaped glyphs after endLayout, since the layout is read again for the outline and
    // for drawing.
    result.layout->setCacheEnabled(true);
    result.layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = result.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    result.layout->endLayout();
    result.height = y;
    return result;
}

// Glyph paths start at their own origin; adding the run's position and `at` puts them exactly
// where drawing the layout at `at` puts the text.
QPainterPath outline(const QTextLayout &layout, QPointF at)
{
    QPainterPath path;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
            path.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i] + at));
    }
    return path;
}

} // namespace

void drawArtText(QPainter &painter, const FrameLayer &layer, const QRectF &rect, double pageHeight,
                 const QString &eventName)
{
    QString text = layer.text;
    text.replace(QStringLiteral("{{ten_su_kien}}"), eventName);
    if (text.isEmpty())
        return;
    // Font size is a fraction of the page height: 0.05 on a page 2000 high gives 100.
    const double size = std::max(pageHeight * layer.fontSize, 4.0);
    QFont font = detail::systemFont(size, layer.bold ? QFont::Bold : QFont::Normal);
    // A font that is not installed leaves the system font chosen above in place.
    if (!layer.fontName.isEmpty() && QFontDatabase::families().contains(layer.fontName)) {
        font = QFont(layer.fontName);
        font.setPointSizeF(size);
        font.setHintingPreference(QFont::PreferNoHinting);
    }
    if (layer.italic)
        font.setItalic(true);
    // Tracking counts thousandths of the font size: 50 at size 100 adds 5 pixels to each glyph.
    font = layoutFont(font, size, size * layer.tracking / 1000);
    const Qt::Alignment alignment = layer.alignment == FrameTextAlignment::leading    ? Qt::AlignLeft
                                    : layer.alignment == FrameTextAlignment::trailing ? Qt::AlignRight
                                                                                      : Qt::AlignHCenter;
    const LaidOut laid = layOut(text, font, alignment, std::max(rect.width(), 1.0));
    // Centred vertically on the rectangle; text taller than it runs over equally above and below,
    // as nothing is clipped here.
    const QPointF at(rect.left(), rect.center().y() - laid.height / 2);
    const QColor fill = colorFromHex(layer.color);
    const bool stroked = layer.strokeWidth > 0 && !layer.strokeColor.isEmpty();
    const double strokeWidth = pageHeight * layer.strokeWidth;
    QPainterPath glyphs;
    if (stroked || layer.shadowOpacity > 0)
        glyphs = outline(*laid.layout, at);

    painter.save();
    if (layer.shadowOpacity > 0) {
        // Black, blurred by 0.12 × size, 0.06 × size below the text on the page. Like the
        // platform's shadows, it is made in device pixels: neither its blur nor its offset
        // turns with the layer, so a turned layer still casts its shadow straight down.
        const double blur = 0.12 * size;
        const QTransform world = painter.worldTransform();
        QPainterPath shape = glyphs;
        if (stroked) {
            QPainterPathStroker stroker;
            stroker.setWidth(strokeWidth);
            // The shadow must also cover the stroke, which reaches half its width beyond the
            // glyphs.
            shape = shape.united(stroker.createStroke(glyphs));
        }
        // The offset is applied after the mapping; before it, the offset would turn with the
        // layer.
        const QPainterPath device = world.map(shape).translated(0, 0.06 * size);
        // Room for the blur to fade out: at size 100 the blur is 12, sigma 6 and the margin 26, a
        // little over four sigmas.
        const int margin = int(std::ceil(blur * 2)) + 2;
        // Cutting the box to the device bounds the shadow image's memory, and a shadow wholly off
        // the page is skipped.
        const QRect box = device.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin)
                              .intersected(QRect(QPoint(0, 0), painter.device() ? QSize(painter.device()->width(),
                                                                                          painter.device()->height())
                                                                                    : QSize()));
        if (!box.isEmpty()) {
            QImage shadow(box.size(), QImage::Format_ARGB32_Premultiplied);
            shadow.fill(Qt::transparent);
            {
                QPainter sp(&shadow);
                detail::prepare(sp);
                sp.translate(-box.topLeft());
                sp.fillPath(device, QColor(0, 0, 0));
            }
            // The matrix wraps the image's own pixels without copying, so the blur below writes
            // straight into `shadow`, which must outlive it.
            cv::Mat m(shadow.height(), shadow.width(), CV_8UC4, shadow.bits(), size_t(shadow.bytesPerLine()));
            const double sigma = std::max(blur / 2, 0.1);
            cv::GaussianBlur(m, m, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
            painter.save();
            // The box is already in device pixels, so the layer's transform must not be applied a
            // second time.
            painter.resetTransform();
            painter.setOpacity(painter.opacity() * std::clamp(layer.shadowOpacity, 0.0, 1.0));
            painter.drawImage(box.topLeft(), shadow);
            painter.restore();
        }
    }
    // QTextLayout draws with the painter's pen, so this sets the fill colour of the letters.
    painter.setPen(fill);
    laid.layout->draw(&painter, at);
    if (stroked) {
        QPen pen(colorFromHex(layer.strokeColor), strokeWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        // Drawn last and centred on the outline, so the inner half of the stroke covers the edge
        // of the fill.
        painter.strokePath(glyphs, pen);
    }
    painter.restore();
}

} // namespace Imaging
