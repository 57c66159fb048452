#include "DesignSystem/StudioFittedText.h"

#include "DesignSystem/StudioDesignSurfaces.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

qreal FittedText::width() const
{
    qreal w = 0;
    for (qreal lineWidth : widths) w = std::max(w, lineWidth);
    return w;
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


// ---------------------------------------------------------------------------------------
// StudioFittedLabel

StudioFittedLabel::StudioFittedLabel(const QString &text, const QFont &font, const QColor &color, TextFit fit,
                                     QWidget *parent)
    : QLabel(text, parent)
    , m_fit(fit)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setForegroundRole(QPalette::WindowText);
    StudioText::setColor(this, color);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

FittedText StudioFittedLabel::fittedAt(QSizeF box, bool growHeight) const
{
    TextFit fit = m_fit;
    fit.growHeight = growHeight;
    return fitText(text(), font(), box, fit);
}

FittedText StudioFittedLabel::fitted() const { return fittedAt(QSizeF(contentsRect().size()), false); }

int StudioFittedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    if (text().isEmpty())
        return m.top() + m.bottom();
    const FittedText shown = fittedAt(QSizeF(std::max(1, width - m.left() - m.right()), 0), true);
    return int(std::ceil(shown.height() - 0.01)) + m.top() + m.bottom();
}

QSize StudioFittedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // The whole text on lines as long as it asks for; the layout narrows it as it must.
    const QFontMetricsF metrics(font());
    qreal natural = 0;
    for (const QString &line : text().split(u'\n'))
        natural = std::max(natural, metrics.horizontalAdvance(line));
    const int width = int(std::ceil(natural)) + m.left() + m.right() + 1;
    return {width, heightForWidth(width)};
}

QSize StudioFittedLabel::minimumSizeHint() const
{
    // A few characters and the ellipsis: never wider than that however long the text.
    const QMargins m = contentsMargins();
    const int few = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(QStringLiteral("MMM…")))) + m.left() + m.right();
    const int width = std::min(few, sizeHint().width());
    return {width, heightForWidth(width)};
}

bool StudioFittedLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (fitted().elided)
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void StudioFittedLabel::paintEvent(QPaintEvent *event)
{
    const FittedText shown = fitted();
    // A selectable text shown whole at its own size is drawn by the label itself, so that a
    // selection shows; its word wrap breaks the same lines.
    if (!shown.elided && shown.scale == 1 && (textInteractionFlags() & Qt::TextSelectableByMouse)) {
        QLabel::paintEvent(event);
        return;
    }
    if (shown.lines.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(contentsRect());
    // The lines sit at the top of the box (a layout may give more height than they need),
    // or in its middle when the label is aligned so.
    const qreal top = alignment() & Qt::AlignVCenter ? box.center().y() - shown.height() / 2 : box.top();
    drawFittedText(painter, shown, QRectF(box.left(), top, box.width(), shown.height()), alignment() & Qt::AlignHorizontal_Mask,
                   palette().color(foregroundRole()));
}
