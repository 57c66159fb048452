/*
 * Shows a card with a small scale drawing of a sheet holding two strips, its dashed cut lines, and
 * text on how to cut it. The sheet and the sizing are the only inputs: both setters store theirs
 * and call refresh, which updates the texts and resizes the drawing. Geometry is worked out afresh
 * from StripPairLayout wherever it is needed, so no cached copy can go stale. verticalCuts and
 * horizontalCuts give the drawn lines as numbers and must follow the same scale and threshold as
 * the painting.
 */
#include "PrintingViews/StripCuttingPreview.h"

#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
// Width of the drawing in pixels. The height follows from the sheet's proportions, and the cut
// positions are scaled from this same width.
constexpr double drawingWidth = 120;
}

// The scaled sheet itself. It keeps no geometry but reads the card's sheet and sizing on each
// paint, so the card has to call fit after a change.
class StripCuttingPreview::Drawing : public QWidget {
public:
    explicit Drawing(StripCuttingPreview *card) : QWidget(card), m_card(card) {}

    void fit()
    {
        const Paper sheet = m_card->m_sheet;
        // Keeps the sheet's proportions: a 10 × 15 sheet becomes 120 × 180 pixels. The height is
        // rounded to whole pixels here, while drawingSize returns it unrounded.
        setFixedSize(int(drawingWidth), int(std::lround(drawingWidth * sheet.height() / sheet.width())));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const StripPairLayout layout(m_card->m_sheet, m_card->m_sizing);
        const double W = layout.sheet.width(), H = layout.sheet.height();
        // One factor serves both axes, since fit gave the widget the sheet's proportions.
        const double scale = width() / W;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        const QColor fills[] = {Theme::withOpacity(Theme::accent(), 0.22), Theme::withOpacity(Theme::green(), 0.22)};
        p.setFont(StudioFont::system(10, QFont::Bold));
        for (int i = 0; i < 2; ++i) {
            const QRectF &s = layout.strips[i];
            const QRectF r(s.x() * scale, s.y() * scale, s.width() * scale, s.height() * scale);
            p.fillRect(r, fills[i]);
            p.setPen(Theme::ink());
            p.drawText(r, Qt::AlignCenter, QStringLiteral("DẢI ") + QString::number(i + 1));
        }
        QPainterPath cuts;
        for (const double x : layout.cutPositions()) {
            cuts.moveTo(x * scale, 0);
            cuts.lineTo(x * scale, height());
        }
        // End margins of half a sheet unit or less get no cut line. horizontalCuts applies the
        // same limit, and the two must agree.
        if (layout.endMargin() > 0.5) {
            for (const double y : {layout.endMargin(), H - layout.endMargin()}) {
                cuts.moveTo(0, y * scale);
                cuts.lineTo(width(), y * scale);
            }
        }
        QPen dashed(Theme::withOpacity(Theme::ink(), 0.6), 1);
        // Dash lengths count in pen widths, so with this pen they are 3 pixels on and 3 off.
        dashed.setDashPattern({3, 3});
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawPath(cuts);
        p.setPen(QPen(Theme::line(), 1));
        // The half-pixel inset centres the one-pixel outline on the edge pixels, so it is not
        // clipped by the widget's border.
        p.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
    }

private:
    StripCuttingPreview *m_card;
};

StripCuttingPreview::StripCuttingPreview(Paper sheet, StripPairSizing sizing, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_sizing(sizing), m_drawing(new Drawing(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(20);
    row->addWidget(m_drawing, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    column->addStretch(1);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(4);
    auto *symbol = new QLabel(StudioSymbols::glyph(u"scissors"));
    symbol->setFont(StudioSymbols::font(StudioSymbols::pixelSizeForText(11)));
    m_title = new QLabel;
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(StudioFont::system(11, QFont::Bold));
    for (QLabel *label : {symbol, m_title}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Theme::ink());
        label->setPalette(palette);
    }
    heading->addWidget(symbol);
    heading->addWidget(m_title);
    heading->addStretch();
    column->addLayout(heading);

    m_description = new QLabel;
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    m_description->setFont(StudioFont::system(10));
    m_hint = new QLabel(QStringLiteral("Bật in tràn lề và để Thu lề = 0 để ảnh chạy hết chiều dài tờ."));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    m_hint->setFont(StudioFont::system(10));
    for (auto [label, colour] : {std::pair{m_description, Theme::muted()}, std::pair{m_hint, Theme::green()}}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    column->addWidget(m_description);
    column->addWidget(m_hint);
    column->addStretch(1);
    row->addLayout(column, 1);
    row->addStretch(0);
    // Needs the labels and the drawing to exist, so it closes the constructor.
    refresh();
}

void StripCuttingPreview::setSheet(Paper sheet)
{
    m_sheet = sheet;
    refresh();
}

void StripCuttingPreview::setSizing(StripPairSizing sizing)
{
    m_sizing = sizing;
    refresh();
}

// Brings everything that depends on the sheet or sizing up to date. fit also schedules the
// drawing's repaint, needed when only the sizing changed and its size stays the same.
void StripCuttingPreview::refresh()
{
    const StripPairLayout layout(m_sheet, m_sizing);
    m_title->setText(QStringLiteral("Sơ đồ cắt · ") + m_sheet.shortTitle());
    m_description->setText(layout.cuttingDescription());
    m_hint->setVisible(showsFullLengthHint());
    m_drawing->fit();
    update();
}

// Cut positions in pixels from the drawing's left edge: a cut at half the sheet's width gives 60.
QList<double> StripCuttingPreview::verticalCuts() const
{
    const double scale = drawingWidth / m_sheet.width();
    QList<double> cuts;
    for (const double x : StripPairLayout(m_sheet, m_sizing).cutPositions())
        cuts.append(x * scale);
    return cuts;
}

QList<double> StripCuttingPreview::horizontalCuts() const
{
    const StripPairLayout layout(m_sheet, m_sizing);
    if (layout.endMargin() <= 0.5)
        return {};
    const double scale = drawingWidth / m_sheet.width();
    // The second cut mirrors the first from the bottom edge. A sheet 100 wide and 150 high with a
    // margin of 5 has scale 1.2, giving 6 and 174.
    return {layout.endMargin() * scale, (m_sheet.height() - layout.endMargin()) * scale};
}

QSizeF StripCuttingPreview::drawingSize() const
{
    return {drawingWidth, drawingWidth * m_sheet.height() / m_sheet.width()};
}

// The hint belongs to one combination only, this sheet with the fillHeight sizing; any other pair
// hides it.
bool StripCuttingPreview::showsFullLengthHint() const
{
    return m_sheet == Paper::photo13x18 && m_sizing == StripPairSizing::fillHeight;
}

// Paints the rounded background alone. Child widgets are painted after their parent, so the
// drawing and labels appear on top.
void StripCuttingPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(card, Theme::background());
}
