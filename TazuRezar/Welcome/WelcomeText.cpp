#include "Welcome/WelcomeText.h"

#include "DesignSystem/StudioDesignTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

qreal FittedText::width() const
{
    qreal w = 0;
    for (qreal lineWidth : widths) w = std::max(w, lineWidth);
    return w;
}

QFont welcomeFont(qreal points, bool bold, QFont::Weight boldWeight)
{
    QFont font = StudioFont::system(points, bold ? boldWeight : QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

namespace {

struct Wrapped {
    QStringList lines;
    QList<qreal> widths;
    QList<int> starts;
    int consumed = 0;       // characters of the text placed on the lines
    bool overflowed = false; // a line is wider than the box (a word that cannot be broken)
};

// Wraps the text at word boundaries (or anywhere, when `anywhere`) into at most `maxLines`.
Wrapped wrap(const QString &text, const QFont &font, qreal width, int maxLines, bool anywhere)
{
    Wrapped result;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(anywhere ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (result.lines.size() == maxLines) {
            result.consumed = line.textStart();
            break;
        }
        QString part = text.mid(line.textStart(), line.textLength());
        while (part.endsWith(QChar::LineSeparator)) part.chop(1);
        result.lines << part;
        result.starts << line.textStart();
        result.widths << line.naturalTextWidth();
        if (line.naturalTextWidth() > width + 0.01) result.overflowed = true;
        result.consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return result;
}

}   // namespace

FittedText fitText(const QString &source, const QFont &font, QSizeF box, const TextFit &fit)
{
    // Line breaks of the text stay line breaks of the layout.
    QString text = source;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar::LineFeed, QChar::LineSeparator);
    text.replace(QChar::CarriageReturn, QChar::LineSeparator);
    FittedText out;
    const int maxLines = std::max(1, fit.maxLines);
    const int fullSize = std::max(1, font.pixelSize() > 0 ? font.pixelSize() : int(std::lround(font.pointSizeF())));
    const int smallest = std::max(1, int(std::ceil(fullSize * std::clamp(fit.minScale, 0.01, 1.0) - 1e-9)));
    const qreal width = std::max<qreal>(1, box.width());

    auto metrics = [&](const QFont &f) {
        QFontMetricsF fm(f);
        out.lineHeight = fm.lineSpacing() + fit.lineSpacing;
        out.ascent = fm.ascent();
    };

    for (int size = fullSize; size >= smallest; --size) {
        QFont f = font;
        f.setPixelSize(size);
        const Wrapped w = wrap(text, f, width, maxLines, false);
        metrics(f);
        const bool allPlaced = w.consumed >= text.size();
        const bool fitsHeight = fit.growHeight || out.lineHeight * w.lines.size() <= box.height() + 0.01;
        if (allPlaced && !w.overflowed && fitsHeight) {
            out.font = f;
            out.lines = w.lines;
            out.widths = w.widths;
            out.scale = qreal(size) / fullSize;
            return out;
        }
    }

    // Nothing fits at the smallest size: keep the lines that fit and cut the last one short.
    QFont f = font;
    f.setPixelSize(smallest);
    metrics(f);
    int lines = maxLines;
    if (!fit.growHeight && out.lineHeight > 0)
        lines = std::clamp(int(std::floor((box.height() + 0.01) / out.lineHeight)), 1, maxLines);
    Wrapped w = wrap(text, f, width, lines, true);
    QFontMetricsF fm(f);
    if (!w.lines.isEmpty()) {
        // The rest of the text from the start of the last line, elided into the width.
        QString rest = text.mid(w.starts.last());
        rest.replace(QChar::LineSeparator, QChar::Space);
        const QString elided = fm.elidedText(rest, Qt::ElideRight, width);
        w.lines.last() = elided;
        w.widths.last() = fm.horizontalAdvance(elided);
    }
    out.font = f;
    out.lines = w.lines;
    out.widths = w.widths;
    out.scale = qreal(smallest) / fullSize;
    out.elided = true;
    return out;
}

void drawFittedText(QPainter &painter, const FittedText &text, const QRectF &box, Qt::Alignment horizontal,
                    const QColor &color)
{
    if (text.lines.isEmpty()) return;
    painter.save();
    painter.setFont(text.font);
    painter.setPen(color);
    qreal top = box.center().y() - text.height() / 2;
    for (int i = 0; i < text.lines.size(); ++i) {
        const qreal w = text.widths.value(i);
        qreal x = box.left();
        if (horizontal & Qt::AlignHCenter) x = box.center().x() - w / 2;
        else if (horizontal & Qt::AlignRight) x = box.right() - w;
        painter.drawText(QPointF(x, top + text.ascent), text.lines[i]);
        top += text.lineHeight;
    }
    painter.restore();
}

