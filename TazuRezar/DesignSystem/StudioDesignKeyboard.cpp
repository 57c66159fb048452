#include "DesignSystem/StudioDesignKeyboard.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/ImagingColor.h"
#include "RezarCore/ModelsText.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

using KeyKind = VirtualKeyboardView::KeyKind;

// The platform's red (light appearance).
const QColor &systemRed()
{
    static const QColor c(255, 59, 48);
    return c;
}

const QColor &panelColor()
{
    static const QColor c = colorFromHex(u"ECEBE2");
    return c;
}

// One key: the shared white chrome (the done key: green, no border), its label, and the
// plain button style's own pressed look (the key dims while held).
class KeyboardKey : public QAbstractButton {
public:
    KeyboardKey(KeyKind kind, const QString &character, QWidget *parent)
        : QAbstractButton(parent)
        , m_kind(kind)
    {
        switch (kind) {
        case KeyKind::character:
            m_label = {character, {}};
            m_font = StudioFont::system(18, QFont::Bold);
            m_color = Theme::ink();
            m_size = QSize(VirtualKeyboardView::characterKeyWidth, VirtualKeyboardView::keyHeight);
            break;
        case KeyKind::backspace:
            m_label = {{}, QStringLiteral("delete.left.fill")};
            m_font = StudioFont::system(18, QFont::Normal);
            m_color = Theme::ink();
            m_size = QSize(VirtualKeyboardView::backspaceKeyWidth, VirtualKeyboardView::keyHeight);
            break;
        case KeyKind::clear:
            m_label = {QStringLiteral("XÓA HẾT"), {}};
            m_font = StudioFont::system(13, QFont::Bold);
            m_color = Theme::withOpacity(systemRed(), 0.85);
            m_size = QSize(VirtualKeyboardView::clearKeyWidth, VirtualKeyboardView::keyHeight);
            break;
        case KeyKind::space:
            m_label = {QStringLiteral("DẤU CÁCH (SPACE)"), {}};
            m_font = StudioFont::system(14, QFont::DemiBold);
            m_color = Theme::ink();
            m_size = QSize(350, VirtualKeyboardView::keyHeight);
            break;
        case KeyKind::done:
            m_label = {QStringLiteral("XONG"), QStringLiteral("checkmark"), 6};
            m_font = StudioFont::system(14, QFont::Bold);
            m_color = Qt::white;
            m_size = QSize(VirtualKeyboardView::doneKeyWidth, VirtualKeyboardView::keyHeight);
            break;
        }
        setText(m_label.text);
        setAccessibleName(kind == KeyKind::backspace ? QStringLiteral("Xóa") : m_label.text);
        setFocusPolicy(Qt::NoFocus);
        resize(m_size);
    }

    KeyKind kind() const { return m_kind; }
    QSize sizeHint() const override { return m_size; }

    // The key's shadow, drawn by the panel under the key.
    void paintShadow(QPainter &p) const
    {
        const QPainterPath shape = StudioPaint::continuousRect(QRectF(geometry()), VirtualKeyboardView::keyRadius);
        if (m_kind == KeyKind::done)
            StudioPaint::paintShadow(p, shape, Theme::withOpacity(Theme::green(), 0.35), 4, QPointF(0, 2));
        else
            StudioPaint::paintShadow(p, shape, Theme::withOpacity(Qt::black, 0.04), 2, QPointF(0, 1));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            p.setOpacity(0.7);
        const QRectF r = rect();
        const qreal radius = VirtualKeyboardView::keyRadius;
        if (m_kind == KeyKind::done) {
            p.fillPath(StudioPaint::continuousRect(r, radius), Theme::green());
        } else {
            p.fillPath(StudioPaint::continuousRect(r, radius), Qt::white);
            StudioPaint::strokeInside(p, r, radius, Theme::line(), 1.5);
        }
        StudioPaint::paintLabel(p, r.adjusted(4, 0, -4, 0), m_label, m_font, m_color);
    }

private:
    KeyKind m_kind;
    ButtonLabel m_label;
    QFont m_font;
    QColor m_color;
    QSize m_size;
};

} // namespace

QList<QStringList> VirtualKeyboardView::standardRows()
{
    auto split = [](const char *keys) { return QString::fromLatin1(keys).split(QLatin1Char(' ')); };
    return {split("1 2 3 4 5 6 7 8 9 0"), split("Q W E R T Y U I O P"), split("A S D F G H J K L"),
            split("Z X C V B N M")};
}

VirtualKeyboardView::VirtualKeyboardView(Binding<QString> text, std::function<void()> onDone,
                                         QList<QStringList> rows, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_onDone(std::move(onDone))
    , m_rows(std::move(rows))
{
    // The panel is as wide as its widest line (the bottom line grows to 550 points) plus
    // the padding, and no wider: a wider place leaves room beside it, not a wider panel.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    for (const QStringList &row : std::as_const(m_rows)) {
        for (const QString &character : row)
            makeKey(KeyKind::character, character);
        if (!row.isEmpty() && row.first() == QLatin1String("Z"))
            makeKey(KeyKind::backspace, {});
    }
    makeKey(KeyKind::clear, {});
    makeKey(KeyKind::space, {});
    makeKey(KeyKind::done, {});

    setMaximumWidth(sizeHint().width());

    new OutsetLayer(this, OutsetLayer::Placement::below, StudioPaint::shadowReach(10, QPointF(0, 4)),
                    [](QPainter &p, const QRectF &r) {
                        StudioPaint::paintShadow(p, StudioPaint::continuousRect(r, panelRadius),
                                                 Theme::withOpacity(Qt::black, 0.08), 10, QPointF(0, 4));
                    });
}

QAbstractButton *VirtualKeyboardView::makeKey(KeyKind kind, const QString &character)
{
    auto *key = new KeyboardKey(kind, character, this);
    switch (kind) {
    case KeyKind::character:
        key->setObjectName(QStringLiteral("key.") + character);
        connect(key, &QAbstractButton::clicked, this, [this, character] { type(character); });
        break;
    case KeyKind::backspace:
        key->setObjectName(QStringLiteral("key.backspace"));
        connect(key, &QAbstractButton::clicked, this, &VirtualKeyboardView::backspace);
        break;
    case KeyKind::clear:
        key->setObjectName(QStringLiteral("key.clear"));
        connect(key, &QAbstractButton::clicked, this, &VirtualKeyboardView::clear);
        break;
    case KeyKind::space:
        key->setObjectName(QStringLiteral("key.space"));
        connect(key, &QAbstractButton::clicked, this, [this] { type(QStringLiteral(" ")); });
        break;
    case KeyKind::done:
        key->setObjectName(QStringLiteral("key.done"));
        connect(key, &QAbstractButton::clicked, this, [this] {
            if (m_onDone)
                m_onDone();
        });
        break;
    }
    m_keys.append(key);
    return key;
}

QAbstractButton *VirtualKeyboardView::characterKey(const QString &character) const
{
    for (QAbstractButton *k : m_keys)
        if (static_cast<KeyboardKey *>(k)->kind() == KeyKind::character && k->text() == character)
            return k;
    return nullptr;
}

QAbstractButton *VirtualKeyboardView::key(KeyKind kind) const
{
    for (QAbstractButton *k : m_keys)
        if (static_cast<KeyboardKey *>(k)->kind() == kind)
            return k;
    return nullptr;
}

QList<QAbstractButton *> VirtualKeyboardView::keys() const { return m_keys; }

int VirtualKeyboardView::perceivedLength(const QString &text)
{
    return int(graphemeCount(text));
}

QString VirtualKeyboardView::droppingLast(const QString &text)
{
    return withoutLastGrapheme(text);
}

void VirtualKeyboardView::type(const QString &character)
{
    if (!m_text.get || !m_text.set)
        return;
    const QString current = m_text.get();
    if (perceivedLength(current) >= maximumLength)
        return;
    m_text.set(current + character);
}

void VirtualKeyboardView::backspace()
{
    if (!m_text.get || !m_text.set)
        return;
    const QString current = m_text.get();
    if (current.isEmpty())
        return;
    m_text.set(droppingLast(current));
}

void VirtualKeyboardView::clear()
{
    if (m_text.set)
        m_text.set(QString());
}

// ---------------------------------------------------------------------------------------
// Layout: the rows, centred, 8 points apart, then the bottom line (clear, space, done) of
// at most 550 points; 14 points of padding around it all.

int VirtualKeyboardView::rowWidth(int row) const
{
    const QStringList &keys = m_rows[row];
    if (keys.isEmpty())
        return 0;
    int w = int(keys.size()) * characterKeyWidth + int(keys.size() - 1) * keySpacing;
    if (keys.first() == QLatin1String("Z"))
        w += keySpacing + backspaceKeyWidth;
    return w;
}

int VirtualKeyboardView::contentHeight() const
{
    const int lines = int(m_rows.size()) + 1;
    return lines * keyHeight + (lines - 1) * lineSpacing;
}

QSize VirtualKeyboardView::sizeHint() const
{
    int widest = bottomLineMaximumWidth;
    for (int i = 0; i < m_rows.size(); ++i)
        widest = std::max(widest, rowWidth(i));
    return {widest + 2 * padding, contentHeight() + 2 * padding};
}

QSize VirtualKeyboardView::minimumSizeHint() const
{
    int widest = clearKeyWidth + doneKeyWidth + 2 * bottomSpacing;
    for (int i = 0; i < m_rows.size(); ++i)
        widest = std::max(widest, rowWidth(i));
    return {widest + 2 * padding, contentHeight() + 2 * padding};
}

void VirtualKeyboardView::resizeEvent(QResizeEvent *)
{
    const int inner = width() - 2 * padding;
    const int centreX = padding + inner / 2;
    int y = padding + std::max(0, (height() - 2 * padding - contentHeight()) / 2);
    int keyIndex = 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        int x = centreX - rowWidth(r) / 2;
        const QStringList &row = m_rows[r];
        for (int k = 0; k < row.size(); ++k) {
            m_keys[keyIndex++]->setGeometry(x, y, characterKeyWidth, keyHeight);
            x += characterKeyWidth + keySpacing;
        }
        if (!row.isEmpty() && row.first() == QLatin1String("Z"))
            m_keys[keyIndex++]->setGeometry(x, y, backspaceKeyWidth, keyHeight);
        y += keyHeight + lineSpacing;
    }
    const int line = std::min(bottomLineMaximumWidth, std::max(0, inner));
    const int space = std::max(0, line - clearKeyWidth - doneKeyWidth - 2 * bottomSpacing);
    int x = centreX - line / 2;
    key(KeyKind::clear)->setGeometry(x, y, clearKeyWidth, keyHeight);
    x += clearKeyWidth + bottomSpacing;
    key(KeyKind::space)->setGeometry(x, y, space, keyHeight);
    x += space + bottomSpacing;
    key(KeyKind::done)->setGeometry(x, y, doneKeyWidth, keyHeight);
}

void VirtualKeyboardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const QPainterPath panel = StudioPaint::continuousRect(r, panelRadius);
    p.setClipPath(panel);
    p.fillPath(panel, panelColor());
    for (QAbstractButton *k : std::as_const(m_keys))
        if (k->isVisible())
            static_cast<KeyboardKey *>(k)->paintShadow(p);
    p.setClipping(false);
    StudioPaint::strokeInside(p, r, panelRadius, Theme::line(), 1.5);
}
