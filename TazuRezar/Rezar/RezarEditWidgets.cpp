/*
 * Builds the edit step's guest controls: a checkable-looking tile painted by hand, plain-text
 * labels in one colour, and a twelve-spoke spinner. The tile keeps its own selected flag and
 * accent, and its owner sets both; size and painting read the same fonts, symbol and margins, so a
 * change to one has to be made in the other. The spinner advances a phase by timer and paints each
 * spoke from it.
 */
#include "Rezar/RezarEditWidgets.h"

#include "Rezar/RezarViewPaint.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QPainter>

RezarOptionTile::RezarOptionTile(Look look, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_look(std::move(look)), m_accent(Theme::accent())
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Selection swaps the font and may add the symbol, so the size hint changes too and the layout has
// to be told as well as the painter.
void RezarOptionTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

void RezarOptionTile::setAccent(const QColor &accent)
{
    if (m_accent == accent)
        return;
    m_accent = accent;
    update();
}

// Measures only the current state, so a tile with a symbol widens when selected. With content 100
// wide, the default side padding of 26 and a shadow, the width is 100 + 52 + 2 * 6 = 164.
QSize RezarOptionTile::sizeHint() const
{
    const QFont &font = m_selected ? m_look.selectedFont : m_look.font;
    const QString symbol = m_selected ? m_look.symbol : QString();
    const qreal content = RezarPaint::rowWidth(symbol, m_look.symbolPoints, text(), font, m_look.spacing);
    const qreal line = std::max(QFontMetricsF(font).height(), symbol.isEmpty() ? 0.0
                                                                : StudioSymbols::pixelSizeForText(m_look.symbolPoints));
    const int m = shadowMargin();
    return QSize(int(std::ceil(content + m_look.padding.left() + m_look.padding.right())) + 2 * m,
                 int(std::ceil(line + m_look.padding.top() + m_look.padding.bottom())) + 2 * m);
}

void RezarOptionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int m = shadowMargin();
    const qreal half = m_look.outline / 2;
    // A pen straddles its path, so the shape is inset by half the outline to keep the stroke
    // inside the margin: an outline of 2 with a shadow gives 6 + 1 = 7 on each side.
    const QRectF tile = QRectF(rect()).adjusted(m + half, m + half, -m - half, -m - half);
    const QPainterPath shape = StudioPaint::continuousRect(tile, m_look.radius);
    if (isDown())
        p.setOpacity(0.85);
    if (m_look.shadow)
        StudioPaint::paintShadow(p, shape, QColor(0, 0, 0, int(0.06 * 255)), 6, QPointF(0, 3));
    p.fillPath(shape, m_selected ? m_accent : QColor(Qt::white));
    p.setPen(QPen(m_selected ? m_accent : Theme::line(), m_look.outline));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    const QColor ink = m_selected ? QColor(Qt::white) : Theme::ink();
    const QFont &font = m_selected ? m_look.selectedFont : m_look.font;
    if (!m_selected || m_look.symbol.isEmpty()) {
        RezarPaint::text(p, tile, text(), font, ink);
        return;
    }
    if (m_look.symbolLeading) {
        RezarPaint::symbolRow(p, tile, m_look.symbol, m_look.symbolPoints, text(), font, ink, m_look.spacing);
        return;
    }
    // Title, then the symbol.
    const qreal glyph = StudioSymbols::pixelSizeForText(m_look.symbolPoints);
    const qreal textWidth = RezarPaint::textWidth(text(), font);
    const qreal total = textWidth + m_look.spacing + glyph;
    // Title, gap and glyph are centred as one group: a title of 60, a gap of 8 and a glyph of 20
    // make 88, so around a centre of 100 the title starts at 56 and the glyph at 124.
    const qreal x = tile.center().x() - total / 2;
    RezarPaint::text(p, QRectF(x, tile.top(), textWidth + 1, tile.height()), text(), font, ink,
                     Qt::AlignLeft | Qt::AlignVCenter);
    StudioSymbols::paint(p, QRectF(x + textWidth + m_look.spacing, tile.top(), glyph, tile.height()), m_look.symbol,
                         ink, glyph);
}

namespace RezarEditWidgets {

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Keeps markup characters in the text literal; QLabel would otherwise detect rich text by
    // itself.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    return label(text, StudioFont::tracked(14, QFont::Bold, 2), Theme::muted(), parent);
}

} // namespace RezarEditWidgets

RezarSpinner::RezarSpinner(QColor color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedSize(20, 20);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(80);
    // Twelve steps of 80 ms make a turn in 960 ms. The timer runs only between the show and hide
    // events.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_spin = (m_spin + 1) % 12;
        update();
    });
}

void RezarSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(i * 30);
        // Steps since the spoke was the leading one; adding 12 keeps the remainder from going
        // negative. With phase 2, spoke 11 has age 3 and opacity 1 - 3/13, about 0.77; the oldest,
        // age 11, still shows at about 0.15.
        const int age = (m_spin - i + 12) % 12;
        p.setPen(QPen(Theme::withOpacity(m_color, 1.0 - age / 13.0), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -4), QPointF(0, -8));
        p.restore();
    }
}
