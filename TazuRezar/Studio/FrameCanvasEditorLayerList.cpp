// The layer list of the layered frame editor, and the editor's small shared widgets.
#include "Studio/FrameCanvasEditorModel.h"
#include "Studio/FrameCanvasEditorParts.h"
#include "Studio/FrameCanvasEditorView.h"

#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace FrameCanvasEditorParts {

Panel::Panel(bool outlined, QWidget *parent) : QWidget(parent), m_outlined(outlined) {}

// Fills the rounded panel and, if asked, outlines it. The half-pixel inset keeps the 1-pixel line
// sharp and inside the widget.
void Panel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(m_outlined ? QPen(Theme::line(), 1) : Qt::NoPen);
    p.setBrush(Theme::panel());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// Sets both background roles, so the panel colour appears whichever of the two the widget fills
// itself with. Scroll areas need the call for their viewport as well, because that is a widget of
// its own.
void paintOnPanel(QWidget *widget)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, Theme::panel());
    pal.setColor(QPalette::Base, Theme::panel());
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

SymbolButton::SymbolButton(const QString &symbol, qreal points, const QColor &color, const QString &tooltip,
                           QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_points(points), m_color(color)
{
    setToolTip(tooltip);
    // The button has no text, so the tooltip doubles as its name for screen readers.
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, but a click does not take the focus, so a field being edited elsewhere
    // keeps it.
    setFocusPolicy(Qt::TabFocus);
}

void SymbolButton::setSymbol(const QString &symbol, const QColor &color)
{
    // Rows call this at each model change, mostly with the same values; returning early saves the
    // repaint.
    if (symbol == m_symbol && color == m_color)
        return;
    m_symbol = symbol;
    m_color = color;
    update();
}

QSize SymbolButton::sizeHint() const
{
    // A square around the symbol with 6 pixels to spare in all: a symbol size of 14.2 rounds up to
    // 15 and gives a side of 21.
    const int side = int(std::ceil(StudioSymbols::pixelSizeForText(m_points))) + 6;
    return QSize(side, side);
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor c = m_color;
    if (!isEnabled())
        c.setAlphaF(c.alphaF() * 0.35);
    StudioSymbols::paint(p, rect(), m_symbol, c, StudioSymbols::pixelSizeForText(m_points));
}

} // namespace FrameCanvasEditorParts

using namespace FrameCanvasEditorParts;

namespace {

// One row: a tap outside its buttons selects the layer.
class LayerRow : public QWidget {
public:
    // Creates the controls once with provisional symbols and an empty title; show() fills in the
    // layer's real state. The row must therefore be shown through show(canvas, at, selected)
    // before its buttons are used, since they act on the index set there.
    LayerRow(FrameCanvasEditorModel &model, QUuid id) : m_model(model), m_id(id)
    {
        setAutoFillBackground(false);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 7, 10, 7);
        row->setSpacing(7);
        eye = new SymbolButton(QStringLiteral("eye"), 11, Theme::ink(), QString());
        lock = new SymbolButton(QStringLiteral("lock.open"), 11, Theme::muted(), QString());
        kind = StudioText::symbol(QStringLiteral("photo"), 11, Theme::muted());
        title = StudioText::label(QString(), StudioFont::system(12), Theme::ink(), false);
        title->setMinimumWidth(10);
        // The title's own width is ignored, so a long name is cut off at the row's edge instead of
        // pushing the buttons out of view. The stretch factor below gives it the space that is
        // left.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        up = new SymbolButton(QStringLiteral("chevron.up"), 9, Theme::ink(), QStringLiteral("Lên một lớp"));
        down = new SymbolButton(QStringLiteral("chevron.down"), 9, Theme::ink(), QStringLiteral("Xuống một lớp"));
        copy = new SymbolButton(QStringLiteral("plus.square.on.square"), 10, Theme::ink(), QStringLiteral("Nhân bản"));
        QColor red(0xFF, 0x3B, 0x30);
        red.setAlphaF(0.75);
        remove = new SymbolButton(QStringLiteral("trash"), 10, red, QStringLiteral("Xoá lớp"));
        row->addWidget(eye);
        row->addWidget(lock);
        row->addWidget(kind);
        row->addWidget(title, 1);
        row->addSpacing(2);
        for (QWidget *w : {static_cast<QWidget *>(up), static_cast<QWidget *>(down), static_cast<QWidget *>(copy),
                           static_cast<QWidget *>(remove)})
            row->addWidget(w);
        // Looks the layer up at the moment of the click, so the handlers work on its current state
        // and not on a copy from when the row was made. An index out of range gives a default
        // layer rather than an invalid access.
        auto layer = [this] { return m_model.shown().layers.value(index); };
        QObject::connect(eye, &QAbstractButton::clicked, this, [this, layer] { m_model.toggle(layer(), &FrameLayer::hidden); });
        QObject::connect(lock, &QAbstractButton::clicked, this, [this, layer] { m_model.toggle(layer(), &FrameLayer::locked); });
        QObject::connect(up, &QAbstractButton::clicked, this, [this] { m_model.moveUp(index); });
        QObject::connect(down, &QAbstractButton::clicked, this, [this] { m_model.moveDown(index); });
        QObject::connect(copy, &QAbstractButton::clicked, this, [this, layer] { m_model.duplicate(layer()); });
        QObject::connect(remove, &QAbstractButton::clicked, this, [this, layer] { m_model.remove(layer()); });
    }

    // Brings the row up to date without recreating it. at is the layer's position in the canvas,
    // not the row's position in the list, and must be a valid index. The name hides
    // QWidget::show() for a LayerRow.
    void show(const FrameCanvas &canvas, qsizetype at, bool selected)
    {
        index = at;
        const FrameLayer &l = canvas.layers[at];
        eye->setSymbol(l.hidden ? QStringLiteral("eye.slash") : QStringLiteral("eye"), l.hidden ? Theme::muted() : Theme::ink());
        eye->setToolTip(l.hidden ? QStringLiteral("Hiện lớp") : QStringLiteral("Ẩn lớp"));
        lock->setSymbol(l.locked ? QStringLiteral("lock.fill") : QStringLiteral("lock.open"),
                        l.locked ? Theme::accent() : Theme::muted());
        lock->setToolTip(l.locked ? QStringLiteral("Mở khoá") : QStringLiteral("Khoá lớp"));
        kind->setText(StudioSymbols::glyph(l.kind.symbol()));
        QString text = FrameCanvasEditorModel::label(canvas, l);
        // A text layer's label may span lines; joined with spaces it stays on the row's single
        // line.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (title->text() != text)
            title->setText(text);
        setAccessibleName(text);
        // Up means a higher index. With three layers, index 2 cannot go up, index 0 cannot go
        // down, and index 1 can do both.
        up->setEnabled(at + 1 < canvas.layers.size());
        down->setEnabled(at > 0);
        // Only the highlight is painted by the row itself, so it repaints only when the selection
        // changes; the child widgets look after their own updates.
        if (m_selected != selected) {
            m_selected = selected;
            update();
        }
    }

    // The position in canvas.layers, renewed by show(). The stacking buttons pass it on directly
    // and the others use it to find their layer.
    qsizetype index = 0;
    SymbolButton *eye, *lock, *up, *down, *copy, *remove;
    QLabel *kind, *title;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Selects by id, which stays right even if the layers have been restacked since the row
        // was made.
        if (event->button() == Qt::LeftButton)
            m_model.select(m_id);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!m_selected)
            return;
        QPainter p(this);
        p.fillRect(rect(), Theme::withOpacity(Theme::accent(), 0.10));
    }

private:
    FrameCanvasEditorModel &m_model;
    QUuid m_id;
    bool m_selected = false;
};

// A line one pixel high, visible only through its filled background. The list uses full strength
// under the header and 0.4 between rows.
QWidget *divider(qreal opacity)
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, Theme::withOpacity(Theme::line(), opacity));
    line->setPalette(pal);
    return line;
}

} // namespace

FrameCanvasEditorLayerList::FrameCanvasEditorLayerList(FrameCanvasEditorModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    auto *panel = new Panel(true, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 9, 12, 9);
    header->addWidget(StudioText::label(QStringLiteral("LỚP"), StudioFont::tracked(10, QFont::Bold, 1.4), Theme::muted(), false));
    header->addStretch();
    m_count = StudioText::label(QStringLiteral("0"), StudioFont::system(11), Theme::muted(), false);
    header->addWidget(m_count);
    column->addLayout(header);
    column->addWidget(divider(1));

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list grows with the panel only between these two heights; more rows than fit in 300
    // pixels are scrolled.
    m_scroll->setMinimumHeight(120);
    m_scroll->setMaximumHeight(300);
    paintOnPanel(m_scroll);
    paintOnPanel(m_scroll->viewport());
    auto *rows = new QWidget;
    paintOnPanel(rows);
    m_column = new QVBoxLayout(rows);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // This stretch holds the rows at the top and must remain the column's last entry: rebuild()
    // inserts before it and leaves it in place when clearing.
    m_column->addStretch();
    m_scroll->setWidget(rows);
    column->addWidget(m_scroll);

    m_empty = StudioText::label(QStringLiteral("Chưa có lớp nào. Dùng thanh công cụ bên trái để thêm."),
                                StudioFont::system(11), Theme::muted());
    m_empty->setContentsMargins(12, 12, 12, 12);
    column->addWidget(m_empty);

    connect(&m_model, &FrameCanvasEditorModel::changed, this, &FrameCanvasEditorLayerList::sync);
    // Fills the list for the canvas as it is now; the signal covers only what changes afterwards.
    sync();
}

// Replaces the rows by new ones in the order of ids, topmost layer first. It leaves them without
// titles or states, so sync() has to call show() on each one afterwards.
void FrameCanvasEditorLayerList::rebuild(const QList<QUuid> &ids)
{
    ++m_rebuilds;
    // The rows go after the event that changed them: it may be a click on one of their
    // buttons (delete, duplicate, restack).
    while (m_column->count() > 1) {
        QLayoutItem *item = m_column->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // The layout item is only the layout's wrapper and can go at once; deleting it does not
        // delete the widget, which waits for deleteLater().
        delete item;
    }
    m_rows.clear();
    int at = 0;
    for (const QUuid &id : ids) {
        auto *row = new LayerRow(m_model, id);
        // Counting rows and dividers together keeps the insertions ahead of the stretch: three
        // layers fill positions 0 to 5 and the stretch ends up at 6.
        m_column->insertWidget(at++, row);
        m_column->insertWidget(at++, divider(0.4));
        // Dividers are left out, so the position in m_rows equals the position in ids, which
        // sync() relies on.
        m_rows.append(row);
    }
    m_ids = ids;
}

// Follows the model in two steps: new rows only if the set or order of layers has changed, then
// fresh contents for the rows. Hiding, locking or renaming a layer thus keeps the widgets, along
// with the scroll position.
void FrameCanvasEditorLayerList::sync()
{
    const FrameCanvas canvas = m_model.shown();
    QList<QUuid> ids;
    // The canvas keeps its topmost layer last, while the list shows it first, so the ids are
    // gathered from the end.
    for (qsizetype i = canvas.layers.size() - 1; i >= 0; --i)
        ids.append(canvas.layers[i].id);
    // The comparison includes the order, so restacking two layers rebuilds the list just as adding
    // or deleting one does.
    if (ids != m_ids)
        rebuild(ids);
    const std::optional<QUuid> selected = m_model.selectedID();
    for (qsizetype r = 0; r < m_rows.size(); ++r) {
        // Turns the row number back into a canvas index: with three layers, row 0 is index 2 and
        // row 2 is index 0. The rows match the layers one to one here, because a difference would
        // have caused the rebuild above.
        const qsizetype index = canvas.layers.size() - 1 - r;
        // The cast is valid because rebuild() puts nothing but LayerRow objects into m_rows. With
        // no selection the last argument is false for each row, which clears an old highlight.
        static_cast<LayerRow *>(m_rows[r])->show(canvas, index, selected && *selected == canvas.layers[index].id);
    }
    m_count->setText(QString::number(canvas.layers.size()));
    m_empty->setVisible(canvas.layers.isEmpty());
}
