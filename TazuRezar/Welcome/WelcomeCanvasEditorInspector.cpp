/*
 * Shows the side panel of the welcome editor: the properties of the selected element, or the
 * background and theme when nothing is selected. Controls write into the document, whose changed
 * signal comes back through m_refresh and makes them show the draft again. The panel is built anew
 * just when m_shape changes, that is, with another selection, a lock switched on or off, or a
 * background set or removed. Between rebuilds the same widgets stay, which keeps the focus and the
 * cursor while the user types. The element copied during a build grows old, so values that can
 * change are read through the document or a binding.
 */
#include "Welcome/WelcomeCanvasEditorInspector.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/ImagingColor.h"
#include "Store/RezarStore.h"
#include "Welcome/WelcomeCanvasEditorDocument.h"

#include <QColorDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace {

QLabel *label(const QString &text, qreal points, bool bold = false, const QColor &color = Theme::ink())
{
    return StudioText::label(text, StudioFont::system(points, bold ? QFont::Bold : QFont::Normal), color, true);
}

QLabel *note(const QString &text) { return label(text, 11, false, Theme::muted()); }

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E9DAD2;"));
    return line;
}

StyledButton *secondary(const QString &text, const QString &symbol = {})
{
    return new StyledButton(SecondaryStyle{StudioControlSize::compact, false}, ButtonLabel{text, symbol});
}

QPushButton *dangerLink(const QString &text)
{
    auto *b = new QPushButton(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(StudioFont::system(12));
    b->setStyleSheet(QStringLiteral("QPushButton { color: #B83B35; border: none; text-align: left; padding: 0; }"));
    return b;
}

// A square swatch showing a colour.
class Swatch : public QPushButton {
public:
    Swatch() { setFixedSize(28, 24); setCursor(Qt::PointingHandCursor); }
    // The colour is drawn in paintEvent, so a repaint has to be requested here.
    void setColor(const QColor &c) { m_color = c; update(); }

protected:
    // Replaces the button's whole drawing, so the swatch looks the same on all platforms, pressed
    // or not.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::line(), 1));
        p.setBrush(m_color);
        // The pen is centred on the outline. Moving the outline in by half a pixel puts the
        // one-pixel line fully inside the widget: across a width of 28 it runs from 0.5 to 27.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }

private:
    QColor m_color;
};

}   // namespace

// Gives six upper-case digits without a # sign, the form that the document's check on saving
// accepts. Transparency is dropped.
QString WelcomeCanvasEditorInspector::hexOfPicked(const QColor &color)
{
    const QColor rgb = color.toRgb();
    // Clamping keeps a channel within two hex digits. A channel of 0.5 becomes 127.5, is rounded
    // to 128 and written as 80.
    auto channel = [](qreal v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return QString::asprintf("%02X%02X%02X", channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()));
}

// The document is held by reference and must outlive the panel. The store may be null, in which
// case the buttons that choose a picture do nothing.
WelcomeCanvasEditorInspector::WelcomeCanvasEditorInspector(WelcomeCanvasEditorDocument &document, RezarStore *store, QWidget *parent)
    : QWidget(parent), m_doc(document), m_store(store), m_refresh(&document, &WelcomeCanvasEditorDocument::changed)
{
    m_chooser = [](const QColor &initial, QWidget *parent) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(initial, parent, QString());
        // A cancelled dialog returns an invalid colour, which becomes an empty result so that the
        // caller writes nothing.
        if (!c.isValid()) return std::nullopt;
        return c;
    };
    // Has to exist before rebuild(), which puts the panel into this layout.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Listening to changed is enough for selections too, because the document also emits it after
    // a selection change, including one made by undo or redo.
    connect(&m_doc, &WelcomeCanvasEditorDocument::changed, this, &WelcomeCanvasEditorInspector::rebuildIfNeeded);
    rebuild();
}

void WelcomeCanvasEditorInspector::rebuildIfNeeded()
{
    const auto element = m_doc.selected();
    // The shape names what decides which controls exist or are enabled. A locked element gives its
    // id followed by L, an unlocked one its id and U; with no selection it is bg1 with a
    // background picture and bg0 without.
    const QString shape = element ? element->id.toString() + (element->locked ? QStringLiteral("L") : QStringLiteral("U"))
                                  : QStringLiteral("bg") + (m_doc.draft().settings.backgroundPath ? QStringLiteral("1") : QStringLiteral("0"));
    // Otherwise every control shows the draft again by itself.
    if (shape != m_shape) rebuild();
}

void WelcomeCanvasEditorInspector::rebuild()
{
    const auto element = m_doc.selected();
    // Must be put together exactly as in rebuildIfNeeded(). If the two differed, the comparison
    // there would fail on each change and the panel would be rebuilt under the user's hands.
    m_shape = element ? element->id.toString() + (element->locked ? QStringLiteral("L") : QStringLiteral("U"))
                      : QStringLiteral("bg") + (m_doc.draft().settings.backgroundPath ? QStringLiteral("1") : QStringLiteral("0"));
    if (m_content) {
        // The panel goes after the event that changed it, which may be one of its own controls;
        // until then it writes nothing (a field that loses the focus as it hides commits nothing).
        for (QWidget *control : m_content->findChildren<QWidget *>()) control->blockSignals(true);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    if (element) buildElement(column);
    else buildBackground(column);
    // Takes up the spare height, so the controls stay together at the top.
    column->addStretch(1);
    // The old panel may still be in this layout, but a hidden widget takes no space there.
    layout()->addWidget(m_content);
}

// Builds a row whose swatch and text field share one binding, so a colour picked in the dialog
// also appears as text and a typed one also colours the swatch.
QWidget *WelcomeCanvasEditorInspector::colorField(const QString &text, Binding<QString> binding)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(label(text, 12));
    h->addStretch(1);
    auto *swatch = new Swatch;
    swatch->setAccessibleName(text);
    // What is typed stays while the field has the focus, also an emptied "Màu nút" that reads
    // as the theme colour.
    auto *hex = new StudioBoundTextField(binding, m_refresh, StudioBoundTextField::Style::platform);
    hex->setHoldWhileFocused(true);
    hex->setPlaceholderText(QStringLiteral("HEX"));
    hex->setFixedWidth(72);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    hex->setFont(mono);
    h->addWidget(swatch);
    h->addWidget(hex);
    // The binding is captured by value because the parameter is gone by the time of the click.
    connect(swatch, &QPushButton::clicked, this, [this, binding, swatch] {
        if (!m_chooser) return;
        // The dialog opens on the present colour, and cancelling it leaves the binding untouched.
        if (const auto picked = m_chooser(colorFromHex(binding.get()), swatch)) binding.set(hexOfPicked(*picked));
    });
    const auto show = [swatch, get = binding.get] { swatch->setColor(colorFromHex(get())); };
    // Colours the swatch for the first time; later changes of the draft, undo among them, reach it
    // through m_refresh.
    show();
    m_refresh.connect(swatch, show);
    return row;
}

void WelcomeCanvasEditorInspector::buildElement(QVBoxLayout *column)
{
    // Needs a selection, which rebuild() has checked. This copy serves for what holds as long as
    // the panel does, such as the id, the kind and the lock.
    const WelcomeCanvasElement element = *m_doc.selected();
    const bool start = element.kind == WelcomeElementKind::startButton;

    column->addWidget(label(element.kind.displayTitle(), 16, true));

    auto *flags = new QHBoxLayout;
    auto *hidden = new StudioBoundCheckBox(QStringLiteral("Ẩn"), m_doc.elementBinding(&WelcomeCanvasElement::hidden), m_refresh);
    auto *locked = new StudioBoundCheckBox(QStringLiteral("Khóa"), m_doc.elementBinding(&WelcomeCanvasElement::locked), m_refresh);
    for (auto *c : {hidden, locked}) {
        c->setFont(StudioFont::system(12));
        flags->addWidget(c);
    }
    flags->addStretch(1);
    // The start button cannot be hidden from here, since guests need it to use the booth.
    hidden->setEnabled(!start);
    column->addLayout(flags);

    // A logo and the mode selector have no text of their own, so they get a button or a note in
    // place of the text editor.
    if (element.kind == WelcomeElementKind::logo) {
        auto *choose = secondary(QStringLiteral("Chọn logo…"));
        connect(choose, &QAbstractButton::clicked, this, [this] {
            if (m_store) m_doc.importArtwork(*m_store, true);
        });
        column->addWidget(choose, 0, Qt::AlignLeft);
        column->addWidget(note(QStringLiteral("Giữ tỷ lệ và nền trong suốt của logo sự kiện.")));
    } else if (element.kind == WelcomeElementKind::modes) {
        column->addWidget(note(QStringLiteral("Các chế độ theo cấu hình của sự kiện. Chỉ hiện khi bật bộ chọn và có từ hai chế độ.")));
    } else {
        // The copied element tells the document which kind of text is meant. The text itself is
        // read from the draft each time, so it follows undo.
        auto *content = new StudioBoundTextEditor({[this, element] { return m_doc.contentText(element); },
                                                   [this, element](const QString &text) { m_doc.setContentText(element, text); }},
                                                  m_refresh);
        content->setPlaceholderText(QStringLiteral("Nội dung"));
        content->setAccessibleName(QStringLiteral("Nội dung thành phần"));
        // The height follows the font, from two to five lines plus 16 pixels. With a line spacing
        // of 15 that is 46 to 91 pixels.
        const int line = QFontMetrics(content->font()).lineSpacing();
        content->setMinimumHeight(line * 2 + 16);
        content->setMaximumHeight(line * 5 + 16);
        column->addWidget(content);
        if (element.kind == WelcomeElementKind::eventName) column->addWidget(note(QStringLiteral("Để trống để tự dùng tên sự kiện.")));
    }

    const Binding<double> fontSize = m_doc.elementBinding(&WelcomeCanvasElement::fontSize);
    // The size is stored as a double but the spin box works with whole numbers, so reading cuts
    // the fraction: 28.5 is shown as 28.
    auto *size = new StudioBoundSpinBox({[fontSize] { return int(fontSize.get()); }, [fontSize](const int &v) { fontSize.set(v); }},
                                        m_refresh, 10, 160, 2);
    size->setPrefix(QStringLiteral("Cỡ chữ: "));
    size->setFont(StudioFont::system(12));
    column->addWidget(size, 0, Qt::AlignLeft);
    auto *bold = new StudioBoundCheckBox(QStringLiteral("Chữ đậm"), m_doc.elementBinding(&WelcomeCanvasElement::bold), m_refresh);
    bold->setFont(StudioFont::system(12));
    column->addWidget(bold);
    auto *alignRow = new QHBoxLayout;
    alignRow->addWidget(label(QStringLiteral("Căn chữ"), 12));
    QList<StudioSegment> alignments;
    for (const auto &[value, title] : {std::pair{WelcomeTextAlignment::left, u"Trái"}, std::pair{WelcomeTextAlignment::center, u"Giữa"},
                                       std::pair{WelcomeTextAlignment::right, u"Phải"}})
        alignments << StudioSegment::of(WelcomeTextAlignment(value), QString::fromUtf16(title));
    auto *align = new StudioPicker(m_doc.elementBinding(&WelcomeCanvasElement::alignment), m_refresh, alignments);
    align->setFont(StudioFont::system(12));
    alignRow->addWidget(align, 1);
    column->addLayout(alignRow);

    column->addWidget(colorField(QStringLiteral("Màu chữ"), m_doc.elementBinding(&WelcomeCanvasElement::color)));
    if (start) {
        const Binding<QString> fill = m_doc.elementBinding(&WelcomeCanvasElement::fill);
        // An empty fill is shown as the accent colour, while writing goes to the fill itself.
        // Emptying the field therefore makes the button follow the theme again.
        column->addWidget(colorField(QStringLiteral("Màu nút"),
                                     {[this, fill] { return fill.get().isEmpty() ? m_doc.draft().settings.accent : fill.get(); }, fill.set}));
    }

    column->addWidget(divider());
    column->addWidget(label(QStringLiteral("VỊ TRÍ & KÍCH THƯỚC"), 10, true, Theme::muted()));

    // The position controls share one parent widget so that a lock can disable them together.
    auto *position = new QWidget;
    auto *pv = new QVBoxLayout(position);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(10);
    // One builder serves all four fields, because the pointer to member tells it which number to
    // read and write.
    auto numberField = [this](const QString &title, double WelcomeCanvasElement::*field) {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        v->addWidget(label(title, 10, false, Theme::muted()));
        auto *edit = new QLineEdit;
        edit->setFont(StudioFont::system(12));
        edit->setAccessibleName(title);
        v->addWidget(edit);
        const auto shown = [this, field] {
            const auto e = m_doc.selected();
            // Fractions are shown as percents with one decimal in the user's number format: 0.125
            // reads 12.5, or 12,5 where the comma is the decimal sign.
            return QLocale().toString(e ? (*e).*field * 100 : 0.0, 'f', 1);
        };
        // Runs on Enter and when the field loses the focus, so half-typed numbers do not reach the
        // draft.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, field, shown] {
            bool ok = false;
            // Parsed with the same locale that wrote the text; otherwise a decimal comma shown by
            // the field could not be read back.
            const double value = QLocale().toDouble(edit->text().trimmed(), &ok);
            if (ok) m_doc.setPercent(field, value);
            // Set again in both cases: a text that is no number gives way to the stored value, and
            // an accepted one is shown as it was normalised.
            edit->setText(shown());
        });
        edit->setText(shown());
        // A typed value stays until it is committed.
        m_refresh.connect(edit, [edit, shown] {
            if (!edit->hasFocus()) edit->setText(shown());
        });
        return box;
    };
    for (auto pair : {std::pair{std::pair{QStringLiteral("X %"), &WelcomeCanvasElement::x}, std::pair{QStringLiteral("Y %"), &WelcomeCanvasElement::y}},
                      std::pair{std::pair{QStringLiteral("Rộng %"), &WelcomeCanvasElement::width},
                                std::pair{QStringLiteral("Cao %"), &WelcomeCanvasElement::height}}}) {
        auto *row = new QHBoxLayout;
        row->addWidget(numberField(pair.first.first, pair.first.second));
        row->addWidget(numberField(pair.second.first, pair.second.second));
        pv->addLayout(row);
    }
    auto *aligns = new QHBoxLayout;
    aligns->setSpacing(8);
    // Each target turns the element's width into its new x, with a margin of 0.05 at the sides. A
    // width of 0.4 gives 0.05 for left, 0.5 - 0.2 = 0.3 for centre and 0.95 - 0.4 = 0.55 for
    // right.
    const struct {
        const char16_t *name;
        const char *symbol;
        std::function<double(double)> x;
    } targets[] = {{u"Căn trái", "align.horizontal.left", [](double) { return 0.05; }},
                   {u"Căn giữa", "align.horizontal.center", [](double w) { return 0.5 - w / 2; }},
                   {u"Căn phải", "align.horizontal.right", [](double w) { return 0.95 - w; }}};
    for (const auto &t : targets) {
        auto *b = new StyledButton(SecondaryStyle{StudioControlSize::compact, true}, ButtonLabel{{}, QString::fromLatin1(t.symbol)});
        b->setAccessibleName(QString::fromUtf16(t.name));
        b->setFixedHeight(28);
        const double width = element.width;   // the width when the inspector was built
        // A copy, because the array ends with this function while the click comes later.
        auto target = t.x;
        connect(b, &QAbstractButton::clicked, this, [this, target, width] { m_doc.alignX(target(width)); });
        aligns->addWidget(b);
    }
    pv->addLayout(aligns);
    // A lock covers position and size here, while text, colours and opacity remain editable.
    // Unlocking changes the shape, so the rebuilt panel has these controls enabled again.
    position->setEnabled(!element.locked);
    column->addWidget(position);

    auto *opacityLabel = label(QString(), 12);
    column->addWidget(opacityLabel);
    const Binding<double> opacityValue = m_doc.elementBinding(&WelcomeCanvasElement::opacity);
    // The start button's lower bound is 0.6 instead of 0.1, which keeps it clearly visible to
    // guests.
    auto *opacity = new StudioSlider(QStringLiteral("Độ hiển thị"), opacityValue, m_refresh, start ? 0.6 : 0.1, 1.0);
    // A press and its release (a drag, or one key step) are one undo step.
    connect(opacity, &StudioSlider::pressed, this, [this] { m_doc.sliderBegan(); });
    // Without this call the document would take later edits as part of the same drag and record no
    // snapshot for them.
    connect(opacity, &StudioSlider::released, this, [this] { m_doc.sliderEnded(); });
    column->addWidget(opacity);
    const auto showOpacity = [opacityLabel, get = opacityValue.get] {
        // The percent is cut, not rounded: 0.856 is shown as 85%.
        opacityLabel->setText(QStringLiteral("Độ hiển thị: %1%").arg(int(get() * 100)));
    };
    showOpacity();
    // Each slider value changes the draft, so the number follows during the drag and also after an
    // undo.
    m_refresh.connect(opacityLabel, showOpacity);

    auto *order = new QHBoxLayout;
    auto *front = secondary(QStringLiteral("Lên trên"));
    auto *back = secondary(QStringLiteral("Xuống dưới"));
    order->addWidget(front);
    order->addWidget(back);
    order->addStretch(1);
    column->addLayout(order);
    connect(front, &QAbstractButton::clicked, this, [this] { m_doc.reorder(true); });
    connect(back, &QAbstractButton::clicked, this, [this] { m_doc.reorder(false); });

    // The start button gets an explanation where other elements have the delete link.
    if (start) {
        column->addWidget(note(QStringLiteral("Nút bắt đầu luôn được giữ để khách sử dụng booth.")));
    } else {
        auto *remove = dangerLink(QStringLiteral("Xóa thành phần"));
        // The link deletes the element this panel was built for. Deleting also clears the
        // selection, so the click replaces the very panel that holds the link.
        const QUuid id = element.id;
        connect(remove, &QPushButton::clicked, this, [this, id] { m_doc.deleteElement(id); });
        column->addWidget(remove, 0, Qt::AlignLeft);
    }
}

// Shown while nothing is selected. These controls write to the event's settings or to the layout
// as a whole, so they use the document's own setters and not element bindings.
void WelcomeCanvasEditorInspector::buildBackground(QVBoxLayout *column)
{
    column->addWidget(label(QStringLiteral("Hình nền & chủ đề"), 16, true));
    auto *choose = secondary(QStringLiteral("Chọn hình nền…"));
    connect(choose, &QAbstractButton::clicked, this, [this] {
        // The call returns before a picture has arrived. When one is set where there was none, the
        // shape goes from bg0 to bg1 and the panel is rebuilt with the link to remove it.
        if (m_store) m_doc.importArtwork(*m_store, false);
    });
    column->addWidget(choose, 0, Qt::AlignLeft);
    if (m_doc.draft().settings.backgroundPath) {
        auto *clear = dangerLink(QStringLiteral("Bỏ hình nền"));
        // Removing the picture turns the shape back to bg0, and the rebuilt panel no longer has
        // this link.
        connect(clear, &QPushButton::clicked, this, [this] { m_doc.clearBackground(); });
        column->addWidget(clear, 0, Qt::AlignLeft);
    }
    auto *dimLabel = label(QString(), 12);
    column->addWidget(dimLabel);
    auto *dimming = new StudioSlider(QStringLiteral("Làm tối nền"),
                                     {[this] { return m_doc.layout().dimming; }, [this](const double &v) { m_doc.setDimming(v); }},
                                     m_refresh, 0, 0.85);
    // A press and its release (a drag, or one key step) are one undo step.
    connect(dimming, &StudioSlider::pressed, this, [this] { m_doc.sliderBegan(); });
    // Ends the single undo step, as for the opacity; a later change of the dimming then records
    // its own snapshot.
    connect(dimming, &StudioSlider::released, this, [this] { m_doc.sliderEnded(); });
    column->addWidget(dimming);
    const auto showDimming = [this, dimLabel] {
        dimLabel->setText(QStringLiteral("Làm tối nền: %1%").arg(int(m_doc.layout().dimming * 100)));
    };
    showDimming();
    m_refresh.connect(dimLabel, showDimming);
    // The accent is also what a start button without its own fill shows, so changing it here
    // recolours that button too.
    column->addWidget(colorField(QStringLiteral("Màu chủ đề"), {[this] { return m_doc.draft().settings.accent; },
                                                                 [this](const QString &c) { m_doc.setAccent(c); }}));
    column->addWidget(note(QStringLiteral("Nút quản trị và toàn màn hình luôn ở góc an toàn, không nằm trong các thành phần có thể xóa.")));
}
