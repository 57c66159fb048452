// The inspector of the layered frame editor's selected layer.
#include "Studio/FrameCanvasEditorModel.h"
#include "Studio/FrameCanvasEditorParts.h"
#include "Studio/FrameCanvasEditorView.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "Imaging/ImagingColor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>

#include <cmath>

namespace {

QFont smallMedium() { return StudioFont::system(11, QFont::Medium); }
QFont monospaced(qreal points)
{
    QFont f(Imaging::monospacedFontFamily());
    f.setPointSizeF(points);
    return f;
}

// A number with 0 to 2 fraction digits in the user's locale (12.5, 0.6, 98).
QString localNumber(double value)
{
    const QLocale locale;
    // Rounding to hundredths comes first, then the text always gets two digits: 12.5 gives "12.50"
    // and 98 gives "98.00", in the locale's own notation. The lines below trim that back.
    QString text = locale.toString(std::round(value * 100) / 100, 'f', 2);
    const QString point = locale.decimalPoint();
    // Zeros are cut only behind a decimal point. The point itself stops the loop, so 100 goes
    // "100.00", "100.", "100" and keeps the zeros of its whole part.
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

// The 22 × 22 swatch of a colour row: the colour of the text, transparent when empty.
class Swatch : public QWidget {
public:
    // Takes a function that reads the text rather than a colour. The swatch stores no colour of
    // its own, so a plain update() is enough to show a new value.
    explicit Swatch(std::function<QString()> text) : m_text(std::move(text)) { setFixedSize(22, 22); }
    QColor colour() const
    {
        const QString t = m_text();
        return t.isEmpty() ? QColor(Qt::transparent) : colorFromHex(t);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::line(), 1));
        p.setBrush(colour());
        // The half-pixel inset puts the 1-pixel outline on whole pixels. Drawn on the bare rect,
        // the antialiased line would be blurred and partly cut off at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }

private:
    std::function<QString()> m_text;
};

// The multi-line text of a text layer, 1 to 4 lines high, written on every keystroke.
class TextBox : public StudioBoundTextEditor {
public:
    TextBox(Binding<QString> binding, const StudioRefresh &refresh) : StudioBoundTextEditor(std::move(binding), refresh)
    {
        setPlaceholderText(QStringLiteral("Nội dung"));
        setFont(StudioFont::system(13));
        // Tab moves on to the next control instead of typing a tab character into the layer's
        // text.
        setTabChangesFocus(true);
        connect(this, &QPlainTextEdit::textChanged, this, [this] { fitHeight(); });
        // The connection only reacts to later edits, so the height for the starting text is set
        // here.
        fitHeight();
    }

private:
    void fitHeight()
    {
        // An empty document still counts as one line, so the box never collapses; longer text
        // scrolls inside it. With a line spacing of 16, three lines give 16 × 3 + 14 = 62 pixels,
        // and six lines are held at four, 78 pixels.
        const int lines = std::clamp(int(document()->lineCount()), 1, 4);
        setFixedHeight(int(fontMetrics().lineSpacing() * lines + 14));
    }
};

} // namespace

// Builds only the fixed frame: an outlined panel with a scroll area inside. The controls for the
// selected layer are made by rebuild(), which sync() calls when needed, so the frame stays the
// same from one selection to the next.
FrameCanvasEditorInspector::FrameCanvasEditorInspector(FrameCanvasEditorModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    auto *panel = new FrameCanvasEditorParts::Panel(true, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    auto *inner = new QVBoxLayout(panel);
    // One pixel on each side keeps the scroll area from covering the panel's outline.
    inner->setContentsMargins(1, 1, 1, 1);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FrameCanvasEditorParts::paintOnPanel(m_scroll);
    FrameCanvasEditorParts::paintOnPanel(m_scroll->viewport());
    inner->addWidget(m_scroll);
    connect(&m_model, &FrameCanvasEditorModel::changed, this, &FrameCanvasEditorInspector::sync);
    // The signal reports later changes only; this first call picks up a layer that is already
    // selected, or hides the inspector when there is none.
    sync();
}

// Lists the item numbers in use, in ascending order. It asks isHidden(), not isVisible(), so a row
// counts even while the inspector itself is not on screen, and only a row hidden on purpose, such
// as the small-code warning (item 16), drops out.
QList<int> FrameCanvasEditorInspector::shownItems() const
{
    QList<int> shown;
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (!it.value()->isHidden())
            shown.append(it.key());
    std::sort(shown.begin(), shown.end());
    return shown;
}

// Gives null for a number that the current layer has no row for.
QWidget *FrameCanvasEditorInspector::item(int number) const { return m_items.value(number); }

// Decides between rebuilding the controls and only refreshing their values. The key holds just
// what determines which rows exist: the layer's id, its kind and whether it has a picture. Typing
// text or dragging a slider leaves the key alone, so the control in use survives with its focus
// and cursor. Choosing a first picture flips the last part and brings in item 28.
void FrameCanvasEditorInspector::sync()
{
    const std::optional<FrameLayer> layer = m_model.selected();
    std::optional<Key> key;
    if (layer)
        key = Key{layer->id, int(layer->kind.value()), !layer->imagePath.isEmpty()};
    setVisible(key.has_value());
    if (key != m_key) {
        // The key is stored first because rebuild() reads m_key, both to see whether there is a
        // layer and to decide on item 28.
        m_key = key;
        rebuild();
    }
    // Needed after a rebuild too: the slider values, percent fields and millimetre readout are
    // created empty and get their first text here.
    refresh();
}

// Runs the small update functions that rebuild() collected for those parts that do not follow the
// model by themselves.
void FrameCanvasEditorInspector::refresh()
{
    for (const auto &r : m_refreshers)
        r();
}

// Throws away the old rows and makes new ones for the selected layer. The local helpers each build
// one sort of row, add() numbers and places it, and m_refreshers gathers what must be updated
// later. With no layer selected it stops after clearing, leaving the scroll area empty.
void FrameCanvasEditorInspector::rebuild()
{
    ++m_rebuilds;
    // Both lists point into the old widgets, so they are emptied before those widgets go; a
    // refresher left behind would write to a deleted label.
    m_refreshers.clear();
    m_items.clear();
    // takeWidget() hands ownership back to the caller, so the old content has to be deleted here.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();   // after the event that changed it, which may be one of its controls
    }
    m_content = nullptr;
    if (!m_key)
        return;
    const std::optional<FrameLayer> selected = m_model.selected();
    if (!selected)
        return;
    // The handlers below carry this copy by value, since they run long after this function has
    // returned.
    const FrameLayer layer = *selected;
    const auto kind = layer.kind.value();
    using KindValue = FrameLayerKind::Value;
    // A handler that captures this reference refers to the model itself, not to the local name, so
    // it remains valid after the return. The model must outlive the inspector.
    FrameCanvasEditorModel &model = m_model;
    const StudioRefresh refresh{&m_model, &FrameCanvasEditorModel::changed};

    m_content = new QWidget;
    m_content->setAutoFillBackground(true);
    QPalette panel = m_content->palette();
    panel.setColor(QPalette::Window, Theme::panel());
    m_content->setPalette(panel);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    // Registers a row under its number, names it "inspector.N" and appends it to the column. The
    // order of the calls is therefore the order on screen, while the number is only an identity: a
    // kind that lacks some rows leaves gaps instead of renumbering the rest.
    auto add = [&](int number, QWidget *w) {
        w->setObjectName(QStringLiteral("inspector.%1").arg(number));
        m_items.insert(number, w);
        column->addWidget(w);
        return w;
    };
    auto heading = [](const QString &text) {
        return StudioText::label(text, StudioFont::tracked(10, QFont::Bold, 1.4), Theme::muted(), false);
    };
    auto caption = [](const QString &text) { return StudioText::label(text, StudioFont::system(11), Theme::muted()); };
    // The button sits in a row with a stretch behind it, so it keeps its natural width instead of
    // filling the column.
    auto button = [&](const QString &text, const QString &tooltip, std::function<void()> action) {
        auto *b = new StyledButton(SecondaryStyle{}, text);
        if (!tooltip.isEmpty())
            b->setToolTip(tooltip);
        connect(b, &QAbstractButton::clicked, this, std::move(action));
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(b);
        h->addStretch();
        return row;
    };
    // Bounds are in the unit the layer stores, while scale and format affect only the readout. A
    // font size stored as 0.05 with scale 100 and "%.1f%%" reads "5.0%"; the slider itself still
    // moves between 0.01 and 0.25.
    auto slider = [&](const QString &title, double FrameLayer::*field, double lower, double upper, const char *format,
                      double scale) {
        auto *row = new QWidget;
        auto *v = new QVBoxLayout(row);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto *line = new QHBoxLayout;
        line->addWidget(StudioText::label(title, smallMedium(), Theme::ink(), false));
        line->addStretch();
        auto *value = StudioText::label(QString(), monospaced(11), Theme::muted(), false);
        value->setObjectName(QStringLiteral("value"));
        line->addWidget(value);
        v->addLayout(line);
        const Binding<double> binding = model.binding(layer, field);
        auto *s = new StudioSlider(title, binding, refresh, lower, upper);
        // Value changes go through the binding during the drag; this separately tells the model
        // that the drag has ended.
        connect(s, &StudioSlider::released, this, [&model] { model.sliderReleased(); });
        v->addWidget(s);
        const QString fmt = QString::fromUtf8(format);
        // Keeps the format as a QString by value, because the char pointer is only a parameter of
        // the helper. The label is set only when its text differs, which spares needless layout
        // work while other values change.
        m_refreshers.append([value, binding, fmt, scale] {
            const QString text = QString::asprintf(fmt.toUtf8().constData(), binding.get() * scale);
            if (value->text() != text)
                value->setText(text);
        });
        return row;
    };
    // One text field and one swatch over the same binding. The swatch reads the stored text rather
    // than the field's contents, so it shows what the layer really holds.
    auto hex = [&](const QString &title, QString FrameLayer::*field) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(StudioText::label(title, smallMedium(), Theme::ink(), false));
        h->addStretch();
        const Binding<QString> binding = model.binding(layer, field);
        auto *edit = new StudioBoundTextField(binding, refresh);
        edit->setFont(monospaced(12));
        edit->setPlaceholderText(QStringLiteral("RRGGBB"));
        edit->setFixedWidth(86);
        edit->setAccessibleName(title);
        h->addWidget(edit);
        auto *swatch = new Swatch(binding.get);
        swatch->setObjectName(QStringLiteral("swatch"));
        h->addWidget(swatch);
        // The swatch cannot notice a change by itself; repainting makes it read the text again.
        m_refreshers.append([swatch] { swatch->update(); });
        return row;
    };
    // A number entry in percent; Return or leaving the field commits once.
    auto number = [&](const QString &title, std::function<double()> read, std::function<bool(double)> commit) {
        // Unlike the bound fields, this one keeps what is typed to itself until editing ends, so a
        // half-typed number such as "1" on the way to "12.5" never moves the layer. read supplies
        // the shown percent, and commit returns false to refuse a value.
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(3);
        v->addWidget(StudioText::label(title, smallMedium(), Theme::muted(), false));
        auto *line = new QHBoxLayout;
        auto *edit = new QLineEdit;
        StudioTextFieldStyle::apply(edit);
        edit->setFont(monospaced(12));
        edit->setAccessibleName(title + QStringLiteral(" %"));
        line->addWidget(edit, 1);
        line->addWidget(StudioText::label(QStringLiteral("%"), StudioFont::system(11), Theme::muted(), false));
        v->addLayout(line);
        // Identical text is left alone, as setText() would move the cursor to the end. setText()
        // also clears the modified flag, so text put here by the program is not taken for an
        // entry.
        auto show = [edit, read] {
            const QString text = localNumber(read());
            if (edit->text() != text)
                edit->setText(text);
        };
        // editingFinished comes once for Return and once more only for a focus loss after a
        // new edit, so nothing is committed twice.
        connect(edit, &QLineEdit::editingFinished, this, [edit, commit, show] {
            if (!edit->isModified())
                return;
            // Cleared before the commit: if the commit makes the model report a change, the
            // refresher below then sees an unmodified field and may show the stored value, even
            // while the field keeps the focus.
            edit->setModified(false);
            bool ok = false;
            // Reads with the same locale that localNumber() writes with, so a shown "12,5" is
            // accepted back where the comma is the decimal point. An empty field fails to parse
            // and falls back to the stored value.
            const double value = QLocale().toDouble(edit->text().trimmed(), &ok);
            if (!ok || !commit(value))
                show();   // not a number, or refused: the stored value again
        });
        m_refreshers.append([edit, show] {
            // The one case left alone is a focused field with an unfinished entry, which a change
            // elsewhere must not wipe out. A focused but untouched field still follows the model.
            if (!edit->hasFocus() || !edit->isModified())
                show();
        });
        return std::pair{box, edit};
    };
    auto pair = [](QWidget *a, QWidget *b) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        h->addWidget(a, 1);
        h->addWidget(b, 1);
        return row;
    };
    auto warning = [](const QString &text) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        h->addWidget(StudioText::symbol(QStringLiteral("exclamationmark.triangle.fill"), 11, Theme::action()), 0, Qt::AlignTop);
        auto *label = StudioText::label(text, StudioFont::system(11), Theme::action());
        // The name lets a caller find the label inside the row and change its text later, as item
        // 16 does.
        label->setObjectName(QStringLiteral("text"));
        h->addWidget(label, 1);
        return row;
    };

    // Indexed by the kind's enum value, so the order must match FrameLayerKind::Value, and a new
    // kind needs an entry here or the lookup runs past the end.
    static const char *const titles[] = {"Ô ảnh", "Chữ", "Ảnh rời", "Khối màu", "Mã QR"};
    // The bytes are decoded before the upper-casing, so accented letters are converted as well.
    add(1, heading(QString::fromUtf8(titles[kind]).toUpper()));
    if (kind == KindValue::text) {
        add(2, new TextBox(model.binding(layer, &FrameLayer::text), refresh));
        add(3, pair(new StudioBoundCheckBox(QStringLiteral("Đậm"), model.binding(layer, &FrameLayer::bold), refresh),
                    new StudioBoundCheckBox(QStringLiteral("Nghiêng"), model.binding(layer, &FrameLayer::italic), refresh)));
        QList<StudioSegment> segments;
        for (const auto a : {FrameTextAlignment::leading, FrameTextAlignment::center, FrameTextAlignment::trailing})
            segments.append(StudioSegment::of(FrameTextAlignment(a).rawValue(), FrameTextAlignment(a).title()));
        const Binding<FrameTextAlignment> align = model.binding(layer, &FrameLayer::alignment);
        // This picker gets no binding, so both directions are wired by hand: selectionChanged
        // writes to the layer, and the refresher below puts the layer's value back into the
        // picker.
        auto *picker = new StudioSegmentedPicker(QStringLiteral("Canh"), segments, align.get().rawValue());
        picker->setCompact(true);
        picker->setEqualWidths(true);
        connect(picker, &StudioSegmentedPicker::selectionChanged, this, [align](const QVariant &v) {
            // The picker deals in raw strings; one that matches no alignment is ignored and the
            // layer keeps its value.
            if (const auto a = FrameTextAlignment::fromRawValue(v.toString()))
                align.set(*a);
        });
        m_refreshers.append([picker, align] { picker->setSelection(align.get().rawValue()); });
        auto *alignRow = new QWidget;
        auto *h = new QHBoxLayout(alignRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(StudioText::label(QStringLiteral("Canh"), smallMedium(), Theme::ink(), false));
        h->addWidget(picker, 1);
        add(4, alignRow);
        add(5, slider(QStringLiteral("Cỡ chữ"), &FrameLayer::fontSize, 0.01, 0.25, "%.1f%%", 100));
        add(6, slider(QStringLiteral("Giãn chữ"), &FrameLayer::tracking, 0, 200, "%.0f", 1));
        add(7, hex(QStringLiteral("Màu chữ"), &FrameLayer::color));
        add(8, hex(QStringLiteral("Màu viền"), &FrameLayer::strokeColor));
        add(9, slider(QStringLiteral("Độ dày viền"), &FrameLayer::strokeWidth, 0, 0.012, "%.2f%%", 100));
        // The range ends at 1.2 percent, hence two decimals: 0.006 reads "0.60%", and small steps
        // would vanish in a coarser format.
        add(10, slider(QStringLiteral("Đổ bóng"), &FrameLayer::shadowOpacity, 0, 1, "%.0f%%", 100));
    }
    if (kind == KindValue::rectangle)
        add(11, hex(QStringLiteral("Màu khối"), &FrameLayer::fillColor));
    if (kind == KindValue::qr) {
        add(12, caption(QStringLiteral("Mã dẫn tới link ảnh của chính lượt chụp đó, nên mỗi tấm in ra một mã khác nhau. "
                                       "Ở đây chỉ hiện mã mẫu để canh chỗ và cỡ.")));
        // Edits the same fillColor field as the rectangle's colour row, here as the backing of the
        // code.
        add(13, hex(QStringLiteral("Nền mã"), &FrameLayer::fillColor));
        add(14, caption(QStringLiteral("Để trống ô màu là bỏ nền. Khi đó phải tự đặt mã lên vùng sáng, mã sẫm trên nền "
                                       "sẫm thì điện thoại không bắt được.")));
        add(15, button(QStringLiteral("Làm vuông trên giấy"), QString(), [&model, layer] { model.squareOnPaper(layer); }));
        // Made with empty text and always added; its refresher fills and shows it. Resizing the
        // code can thus turn the warning on and off without a rebuild, which would destroy the
        // control being dragged.
        QWidget *small = add(16, warning(QString()));
        auto *smallText = small->findChild<QLabel *>(QStringLiteral("text"));
        m_refreshers.append([&model, layer, small, smallText] {
            const std::optional<double> mm = model.qrSizeMillimetres(layer);
            // An unknown size counts as no warning. At 14.9 mm the row appears with the figure in
            // it, at exactly 15 mm it is hidden.
            const bool show = mm && *mm < 15.0;
            if (show)
                smallText->setText(QString::asprintf(
                    "Mã chỉ %.1f mm — dưới 15 mm thì nhiều điện thoại không quét được. Kéo to thêm.", *mm));
            small->setHidden(!show);
        });
        // The hint is looked up while building, so this row is either made with its final text or
        // not made at all.
        if (!model.inputs().qrHint.isEmpty())
            add(17, warning(model.inputs().qrHint));
    }
    if (kind == KindValue::image)
        add(18, button(QStringLiteral("Chọn ảnh…"), QString(), [&model, layer] { model.pickImage(layer); }));
    // Text layers have no corner rounding; the other kinds share this row. The top value, 0.5,
    // reads "50%".
    if (kind != KindValue::text)
        add(19, slider(QStringLiteral("Bo góc"), &FrameLayer::cornerRadius, 0, 0.5, "%.0f%%", 100));
    add(20, slider(QStringLiteral("Xoay"), &FrameLayer::rotation, -180, 180, "%.0f°", 1));
    add(21, slider(QStringLiteral("Độ mờ"), &FrameLayer::opacity, 0, 1, "%.0f%%", 100));
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    // A plain QWidget paints nothing by itself; filling its background with the Window colour is
    // what makes the line visible.
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, Theme::line());
    rule->setPalette(pal);
    add(22, rule);
    add(23, heading(QStringLiteral("VỊ TRÍ & CỠ")));
    // The two functions are a pair: the first supplies the percent to show, the second stores an
    // entry and its result decides whether the old value returns to the field. Y, width and height
    // work alike.
    auto [xBox, xEdit] = number(QStringLiteral("X"), [&model, layer] { return model.percent(layer, &FrameLayer::x); },
                                [&model, layer](double v) { return model.commitPercent(layer, &FrameLayer::x, v); });
    auto [yBox, yEdit] = number(QStringLiteral("Y"), [&model, layer] { return model.percent(layer, &FrameLayer::y); },
                                [&model, layer](double v) { return model.commitPercent(layer, &FrameLayer::y, v); });
    add(24, pair(xBox, yBox));
    // The flag chooses the side: true is the width, false the height.
    auto [wBox, wEdit] = number(QStringLiteral("Rộng"), [&model, layer] { return model.sizePercent(layer, true); },
                                [&model, layer](double v) { return model.commitSizePercent(layer, true, v); });
    auto [hBox, hEdit] = number(QStringLiteral("Cao"), [&model, layer] { return model.sizePercent(layer, false); },
                                [&model, layer](double v) { return model.commitSizePercent(layer, false, v); });
    add(25, pair(wBox, hBox));
    auto *keep = new StudioBoundCheckBox(QStringLiteral("Giữ tỉ lệ khi đổi cỡ"),
                                         Binding<bool>{[&model] { return model.keepAspect(); },
                                                       [&model](const bool &on) { model.setKeepAspect(on); }},
                                         refresh);
    keep->setToolTip(QStringLiteral("Áp dụng cho cả gõ số ở đây lẫn kéo tay cầm ở góc trên canvas"));
    add(26, keep);
    if (kind == KindValue::photo)
        add(27, button(QStringLiteral("Bắt vào vùng trống gần nhất"),
                       QStringLiteral("Tìm lỗ trống gần nhất trong ảnh nền rồi đặt ô ảnh vừa khít lỗ đó"),
                       [&model, layer] { model.fitIntoNearestOpening(layer); }));
    // This condition is why hasPicture is part of the key: when a picture is added or removed, the
    // key changes and the row comes or goes with the rebuild.
    if (kind == KindValue::image && m_key->hasPicture)
        add(28, button(QStringLiteral("Đúng tỉ lệ ảnh"), QStringLiteral("Giữ chiều rộng, tính lại chiều cao theo tỉ lệ gốc của ảnh"),
                       [&model, layer] { model.refitImage(layer); }));
    // The row exists only if the size on paper is known while building. Its text follows later
    // changes and becomes empty if the size is no longer known.
    if (model.millimetres(layer)) {
        auto *readout = StudioText::label(QString(), monospaced(10), Theme::muted());
        add(29, readout);
        m_refreshers.append([&model, layer, readout] {
            const QString text = model.millimetres(layer).value_or(QString());
            if (readout->text() != text)
                readout->setText(text);
        });
    }
    add(30, caption(QStringLiteral("Vị trí tính theo phần trăm tờ giấy, nên đổi khổ in thì bố cục giữ nguyên tỉ lệ.")));
    // Takes up the spare height, so a short set of rows stays at the top instead of spreading out.
    column->addStretch();
    // Comes last, as a scroll area wants the widget's layout in place before it is set. The scroll
    // area owns the content from here until the next rebuild takes it back.
    m_scroll->setWidget(m_content);
}
