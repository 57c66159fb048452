#include "Welcome/WelcomeCanvasEditorInspector.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/ImagingColor.h"
#include "Store/RezarStore.h"
#include "Welcome/WelcomeCanvasEditorDocument.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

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
    void setColor(const QColor &c) { m_color = c; update(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::line(), 1));
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }

private:
    QColor m_color;
};

}   // namespace

QString WelcomeCanvasEditorInspector::hexOfPicked(const QColor &color)
{
    const QColor rgb = color.toRgb();
    auto channel = [](qreal v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return QString::asprintf("%02X%02X%02X", channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()));
}

WelcomeCanvasEditorInspector::WelcomeCanvasEditorInspector(WelcomeCanvasEditorDocument &document, RezarStore *store, QWidget *parent)
    : QWidget(parent), m_doc(document), m_store(store)
{
    m_chooser = [](const QColor &initial, QWidget *parent) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(initial, parent, QString());
        if (!c.isValid()) return std::nullopt;
        return c;
    };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    connect(&m_doc, &WelcomeCanvasEditorDocument::changed, this, &WelcomeCanvasEditorInspector::rebuildIfNeeded);
    rebuild();
}

void WelcomeCanvasEditorInspector::rebuildIfNeeded()
{
    const auto element = m_doc.selected();
    const QString shape = element ? element->id.toString() + (element->locked ? QStringLiteral("L") : QStringLiteral("U"))
                                  : QStringLiteral("bg") + (m_doc.draft().settings.backgroundPath ? QStringLiteral("1") : QStringLiteral("0"));
    if (shape != m_shape) rebuild();
    else refresh();
}

void WelcomeCanvasEditorInspector::refresh()
{
    for (const auto &r : std::as_const(m_refreshers)) r();
}

void WelcomeCanvasEditorInspector::rebuild()
{
    const auto element = m_doc.selected();
    m_shape = element ? element->id.toString() + (element->locked ? QStringLiteral("L") : QStringLiteral("U"))
                      : QStringLiteral("bg") + (m_doc.draft().settings.backgroundPath ? QStringLiteral("1") : QStringLiteral("0"));
    m_refreshers.clear();
    delete m_content;
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    if (element) buildElement(column);
    else buildBackground(column);
    column->addStretch(1);
    layout()->addWidget(m_content);
    refresh();
}

QWidget *WelcomeCanvasEditorInspector::colorField(const QString &text, std::function<QString()> get,
                                                   std::function<void(const QString &)> set)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(label(text, 12));
    h->addStretch(1);
    auto *swatch = new Swatch;
    swatch->setAccessibleName(text);
    auto *hex = new QLineEdit;
    hex->setPlaceholderText(QStringLiteral("HEX"));
    hex->setFixedWidth(72);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    hex->setFont(mono);
    h->addWidget(swatch);
    h->addWidget(hex);
    connect(swatch, &QPushButton::clicked, this, [this, get, set, swatch] {
        if (!m_chooser) return;
        if (const auto picked = m_chooser(colorFromHex(get()), swatch)) set(hexOfPicked(*picked));
    });
    connect(hex, &QLineEdit::textEdited, this, [set](const QString &t) { set(t); });
    m_refreshers << [get, swatch, hex] {
        swatch->setColor(colorFromHex(get()));
        if (!hex->hasFocus() || hex->text() != get()) {
            QSignalBlocker block(hex);
            if (!hex->hasFocus()) hex->setText(get());
        }
    };
    return row;
}

void WelcomeCanvasEditorInspector::buildElement(QVBoxLayout *column)
{
    const WelcomeCanvasElement element = *m_doc.selected();
    const bool start = element.kind == WelcomeElementKind::startButton;
    auto current = [this]() { return m_doc.selected().value_or(WelcomeCanvasElement()); };

    column->addWidget(label(element.kind.displayTitle(), 16, true));

    auto *flags = new QHBoxLayout;
    auto *hidden = new QCheckBox(QStringLiteral("Ẩn"));
    auto *locked = new QCheckBox(QStringLiteral("Khóa"));
    for (auto *c : {hidden, locked}) {
        c->setFont(StudioFont::system(12));
        flags->addWidget(c);
    }
    flags->addStretch(1);
    hidden->setEnabled(!start);
    column->addLayout(flags);
    connect(hidden, &QCheckBox::toggled, this, [this](bool on) { m_doc.setElementField([on](auto &e) { e.hidden = on; }); });
    connect(locked, &QCheckBox::toggled, this, [this](bool on) { m_doc.setElementField([on](auto &e) { e.locked = on; }); });
    m_refreshers << [hidden, locked, current] {
        QSignalBlocker a(hidden), b(locked);
        hidden->setChecked(current().hidden);
        locked->setChecked(current().locked);
    };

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
        auto *content = new QPlainTextEdit;
        content->setPlaceholderText(QStringLiteral("Nội dung"));
        content->setAccessibleName(QStringLiteral("Nội dung thành phần"));
        const int line = QFontMetrics(content->font()).lineSpacing();
        content->setMinimumHeight(line * 2 + 16);
        content->setMaximumHeight(line * 5 + 16);
        column->addWidget(content);
        connect(content, &QPlainTextEdit::textChanged, this,
                [this, content, element] { m_doc.setContentText(element, content->toPlainText()); });
        m_refreshers << [this, content, element] {
            const QString text = m_doc.contentText(element);
            if (content->toPlainText() != text) {
                QSignalBlocker block(content);
                content->setPlainText(text);
            }
        };
        if (element.kind == WelcomeElementKind::eventName) column->addWidget(note(QStringLiteral("Để trống để tự dùng tên sự kiện.")));
    }

    auto *size = new QSpinBox;
    size->setPrefix(QStringLiteral("Cỡ chữ: "));
    size->setRange(10, 160);
    size->setSingleStep(2);
    size->setFont(StudioFont::system(12));
    column->addWidget(size, 0, Qt::AlignLeft);
    connect(size, &QSpinBox::valueChanged, this, [this](int v) { m_doc.setElementField([v](auto &e) { e.fontSize = v; }); });
    auto *bold = new QCheckBox(QStringLiteral("Chữ đậm"));
    bold->setFont(StudioFont::system(12));
    column->addWidget(bold);
    connect(bold, &QCheckBox::toggled, this, [this](bool on) { m_doc.setElementField([on](auto &e) { e.bold = on; }); });
    auto *alignRow = new QHBoxLayout;
    alignRow->addWidget(label(QStringLiteral("Căn chữ"), 12));
    auto *align = new QComboBox;
    align->addItems({QStringLiteral("Trái"), QStringLiteral("Giữa"), QStringLiteral("Phải")});
    align->setFont(StudioFont::system(12));
    alignRow->addWidget(align, 1);
    column->addLayout(alignRow);
    connect(align, &QComboBox::activated, this, [this](int i) {
        m_doc.setElementField([i](auto &e) { e.alignment = WelcomeTextAlignment(WelcomeTextAlignment::Value(i)); });
    });
    m_refreshers << [size, bold, align, current] {
        QSignalBlocker a(size), b(bold), c(align);
        size->setValue(int(current().fontSize));
        bold->setChecked(current().bold);
        align->setCurrentIndex(int(current().alignment.value()));
    };

    column->addWidget(colorField(QStringLiteral("Màu chữ"), [current] { return current().color; },
                                 [this](const QString &c) { m_doc.setElementField([c](auto &e) { e.color = c; }); }));
    if (start)
        column->addWidget(colorField(
            QStringLiteral("Màu nút"),
            [this, current] { return current().fill.isEmpty() ? m_doc.draft().settings.accent : current().fill; },
            [this](const QString &c) { m_doc.setElementField([c](auto &e) { e.fill = c; }); }));

    column->addWidget(divider());
    column->addWidget(label(QStringLiteral("VỊ TRÍ & KÍCH THƯỚC"), 10, true, Theme::muted()));

    auto *position = new QWidget;
    auto *pv = new QVBoxLayout(position);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(10);
    auto numberField = [this, current](const QString &title, double WelcomeCanvasElement::*field) {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        v->addWidget(label(title, 10, false, Theme::muted()));
        auto *edit = new QLineEdit;
        edit->setFont(StudioFont::system(12));
        edit->setAccessibleName(title);
        v->addWidget(edit);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
            bool ok = false;
            const double value = QLocale().toDouble(edit->text().trimmed(), &ok);
            if (ok) m_doc.setPercent(field, value);
            const auto e = m_doc.selected();
            edit->setText(QLocale().toString(e ? (*e).*field * 100 : 0.0, 'f', 1));
        });
        m_refreshers << [edit, field, current] {
            if (!edit->hasFocus()) edit->setText(QLocale().toString(current().*field * 100, 'f', 1));
        };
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
        auto target = t.x;
        connect(b, &QAbstractButton::clicked, this, [this, target, width] { m_doc.alignX(target(width)); });
        aligns->addWidget(b);
    }
    pv->addLayout(aligns);
    position->setEnabled(!element.locked);
    column->addWidget(position);

    auto *opacityLabel = label(QString(), 12);
    column->addWidget(opacityLabel);
    auto *opacity = new StudioSlider(QStringLiteral("Độ hiển thị"), start ? 0.6 : 0.1, 1.0);
    // A press and its release (a drag, or one key step) are one undo step.
    connect(opacity, &StudioSlider::pressed, this, [this] { m_doc.sliderBegan(); });
    connect(opacity, &StudioSlider::released, this, [this] { m_doc.sliderEnded(); });
    column->addWidget(opacity);
    connect(opacity, &StudioSlider::valueChanged, this, [this](double v) { m_doc.setElementField([v](auto &e) { e.opacity = v; }); });
    m_refreshers << [opacity, opacityLabel, current] {
        opacity->setValue(current().opacity);
        opacityLabel->setText(QStringLiteral("Độ hiển thị: %1%").arg(int(current().opacity * 100)));
    };

    auto *order = new QHBoxLayout;
    auto *front = secondary(QStringLiteral("Lên trên"));
    auto *back = secondary(QStringLiteral("Xuống dưới"));
    order->addWidget(front);
    order->addWidget(back);
    order->addStretch(1);
    column->addLayout(order);
    connect(front, &QAbstractButton::clicked, this, [this] { m_doc.reorder(true); });
    connect(back, &QAbstractButton::clicked, this, [this] { m_doc.reorder(false); });

    if (start) {
        column->addWidget(note(QStringLiteral("Nút bắt đầu luôn được giữ để khách sử dụng booth.")));
    } else {
        auto *remove = dangerLink(QStringLiteral("Xóa thành phần"));
        const QUuid id = element.id;
        connect(remove, &QPushButton::clicked, this, [this, id] { m_doc.deleteElement(id); });
        column->addWidget(remove, 0, Qt::AlignLeft);
    }
}

void WelcomeCanvasEditorInspector::buildBackground(QVBoxLayout *column)
{
    column->addWidget(label(QStringLiteral("Hình nền & chủ đề"), 16, true));
    auto *choose = secondary(QStringLiteral("Chọn hình nền…"));
    connect(choose, &QAbstractButton::clicked, this, [this] {
        if (m_store) m_doc.importArtwork(*m_store, false);
    });
    column->addWidget(choose, 0, Qt::AlignLeft);
    if (m_doc.draft().settings.backgroundPath) {
        auto *clear = dangerLink(QStringLiteral("Bỏ hình nền"));
        connect(clear, &QPushButton::clicked, this, [this] { m_doc.clearBackground(); });
        column->addWidget(clear, 0, Qt::AlignLeft);
    }
    auto *dimLabel = label(QString(), 12);
    column->addWidget(dimLabel);
    auto *dimming = new StudioSlider(QStringLiteral("Làm tối nền"), 0, 0.85);
    // A press and its release (a drag, or one key step) are one undo step.
    connect(dimming, &StudioSlider::pressed, this, [this] { m_doc.sliderBegan(); });
    connect(dimming, &StudioSlider::released, this, [this] { m_doc.sliderEnded(); });
    column->addWidget(dimming);
    connect(dimming, &StudioSlider::valueChanged, this, [this](double v) { m_doc.setDimming(v); });
    m_refreshers << [this, dimming, dimLabel] {
        dimming->setValue(m_doc.layout().dimming);
        dimLabel->setText(QStringLiteral("Làm tối nền: %1%").arg(int(m_doc.layout().dimming * 100)));
    };
    column->addWidget(colorField(QStringLiteral("Màu chủ đề"), [this] { return m_doc.draft().settings.accent; },
                                 [this](const QString &c) { m_doc.setAccent(c); }));
    column->addWidget(note(QStringLiteral("Nút quản trị và toàn màn hình luôn ở góc an toàn, không nằm trong các thành phần có thể xóa.")));
}
