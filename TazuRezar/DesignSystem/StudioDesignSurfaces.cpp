/*
 * Draws a rounded panel and a capsule badge by hand, and assembles headings, rows, columns,
 * dividers and labels from stock Qt widgets. The panel's look is split over two widgets: the card
 * fills itself, and a sibling layer beneath it paints what falls outside, both from the same
 * rounded outline. The badge measures and paints with one set of constants and one font, so its
 * size hints match what is drawn. Stock labels get their colour through the WindowText role of
 * their palette.
 */
#include "DesignSystem/StudioDesignSurfaces.h"

#include "DesignSystem/StudioDesignSymbols.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioFittedText.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

// ---------------------------------------------------------------------------------------
// Card

namespace {
// Blur and offset go both to the reach of the layer and to the shadow painted in it. The two uses
// have to agree, or the shadow would be cut off at the layer's edge.
constexpr qreal cardShadowBlur = 12;
constexpr QPointF cardShadowOffset(0, 4);
} // namespace

// The layout makes the card the parent of `content`, so the content is deleted with it. A null
// `content` gives an empty card, and content() then returns null.
Card::Card(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    // Under the card: its shadow, and the outer half of its border, which lies outside the
    // card's rectangle (the card itself draws the inner half over its fill).
    m_shadow = new OutsetLayer(this, OutsetLayer::Placement::below,
                               StudioPaint::shadowReach(cardShadowBlur, cardShadowOffset),
                               [](QPainter &p, const QRectF &r) {
                                   const QPainterPath outline = StudioPaint::continuousRect(r, radius);
                                   StudioPaint::paintRoundedShadow(p, r, radius, Theme::withOpacity(Theme::ink(), 0.025),
                                                                   cardShadowBlur, cardShadowOffset);
                                   p.setBrush(Qt::NoBrush);
                                   // The layer's size is worked out from the shadow alone. The
                                   // outer half point of this border therefore needs a shadow
                                   // reach of at least that much on each side.
                                   p.setPen(QPen(Theme::line(), borderWidth));
                                   p.drawPath(outline);
                               });
}

// The fill has to come before the stroke, otherwise it would cover the inner half of the border.
// The outer half is clipped at the widget's edge here and shows from the layer below.
void Card::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = StudioPaint::continuousRect(rect(), radius);
    p.fillPath(outline, Theme::panel());
    // The 1-point border is centred on the outline: half inside the card, half outside.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::line(), borderWidth));
    p.drawPath(outline);
}

// ---------------------------------------------------------------------------------------
// Pill

namespace {
constexpr qreal pillDot = 6, pillSpacing = 7, pillPadH = 11, pillPadV = 8;
QFont pillFont() { return StudioFont::system(12, QFont::Medium); }
} // namespace

Pill::Pill(const QString &text, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    // As wide as dot and text at most; narrower, the text truncates.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The text is painted, not held by a child label, so assistive tools learn it from the
    // accessible name; setText keeps the two in step.
    setAccessibleName(text);
}

// The width hint depends on the text, so the layout is told to ask again. A new colour needs just
// a repaint.
void Pill::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void Pill::setColor(const QColor &color)
{
    m_color = color;
    update();
}

// Rounded up, so that a fraction of a point does not cut the text: an advance of 40.3 gives 11 + 6
// + 7 + 40.3 + 11 = 75.3, hence 76.
QSize Pill::sizeHint() const
{
    const QFontMetricsF fm(pillFont());
    const qreal w = pillPadH + pillDot + pillSpacing + fm.horizontalAdvance(m_text) + pillPadH;
    const qreal h = pillPadV + std::max(pillDot, fm.height()) + pillPadV;
    return {int(std::ceil(w)), int(std::ceil(h))};
}

// The narrowest pill keeps the dot, the gap and both paddings, 11 * 2 + 6 + 7 = 35, which leaves
// no room for text.
QSize Pill::minimumSizeHint() const
{
    return {int(pillPadH * 2 + pillDot + pillSpacing), sizeHint().height()};
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(StudioPaint::capsule(r), Theme::withOpacity(m_color, 0.08));
    const qreal cy = r.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(pillPadH, cy - pillDot / 2, pillDot, pillDot));
    const QFont f = pillFont();
    const QFontMetricsF fm(f);
    const qreal x = pillPadH + pillDot + pillSpacing;
    // Text starts at 24 and stops 11 before the right edge, so a width of 76 leaves 41. Below a
    // width of 35 the difference turns negative and is held at 0.
    const qreal room = std::max<qreal>(0, r.width() - x - pillPadH);
    p.setFont(f);
    p.setPen(m_color);
    // drawText takes the baseline at a point, hence the top of the centred line plus the ascent.
    // The extra half point keeps text that just fits from being elided through rounding.
    p.drawText(QPointF(x, cy - fm.height() / 2 + fm.ascent()), fm.elidedText(m_text, Qt::ElideRight, room + 0.5));
}

// ---------------------------------------------------------------------------------------
// SectionHeading

SectionHeading::SectionHeading(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    // The subtitle may carry a user's text (the event name): it wraps to two lines and is
    // then cut short, never wider than the page.
    , m_subtitle(new StudioFittedLabel(QString(), StudioFont::system(14, QFont::Normal), Theme::muted(), TextFit{2, 1}, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_title->setFont(StudioFont::tracked(28, QFont::Bold, -0.8));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, Theme::ink());
    m_title->setPalette(titlePalette);
    layout->addWidget(m_title);
    QSizePolicy subtitlePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A new QSizePolicy has this flag off; without it the layout would not ask the subtitle for
    // the height its wrapped lines need.
    subtitlePolicy.setHeightForWidth(true);
    m_subtitle->setSizePolicy(subtitlePolicy);
    layout->addWidget(m_subtitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Going through the setter also hides an empty subtitle from the start.
    setSubtitle(subtitle);
}

QString SectionHeading::title() const { return m_title->text(); }
QString SectionHeading::subtitle() const { return m_subtitle->text(); }

void SectionHeading::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    // A hidden widget takes no part in the layout, so an empty subtitle costs neither a line nor
    // the 7-point gap.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

// ---------------------------------------------------------------------------------------
// StudioText

QVBoxLayout *StudioLayout::column(QWidget *widget, int spacing)
{
    // Constructing the layout with `widget` installs it there, so the widget must not have a
    // layout yet.
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout *StudioLayout::row(QWidget *widget, int spacing)
{
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QFrame *StudioLayout::divider(QWidget *parent, qreal opacity)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // Without this the frame would not paint its Window colour and the parent's background would
    // show through.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::withOpacity(Theme::line(), opacity));
    line->setPalette(palette);
    return line;
}

QLabel *StudioText::label(const QString &text, const QFont &font, const QColor &color, bool wrap, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    // Set explicitly because a label otherwise inherits the role of its parent, which inside a
    // button is ButtonText; setColor writes WindowText.
    label->setForegroundRole(QPalette::WindowText);
    setColor(label, color);
    return label;
}

QLabel *StudioText::symbol(const QString &name, qreal points, const QColor &color, QWidget *parent)
{
    return label(StudioSymbols::glyph(name), StudioSymbols::font(StudioSymbols::pixelSizeForText(points)), color, false, parent);
}

// Setting the colour without a group changes the active, inactive and disabled groups alike, so a
// disabled label is not greyed. It shows on labels that draw with the WindowText role, as those
// from label() do.
void StudioText::setColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Apply it once, to the text as typed: "A & B" becomes "A && B", and a second pass would double
// the marks again.
QString StudioText::actionText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// setText installs the shortcut it finds, so clearing has to come after it. A later direct call to
// the button's setText would bring the shortcut back.
void StudioText::setButtonText(QAbstractButton *button, const QString &text)
{
    button->setText(text);
    // QAbstractButton takes the letter after a single "&" as an Alt shortcut.
    button->setShortcut(QKeySequence());
}
