/*
 * Lets a guest type an optional name on an on-screen keyboard and then starts the recording. The
 * name lives in the session: the keyboard reads and writes it through a binding, the clear button
 * empties it, and guestChanged brings the screen back to repaint. layoutItems works out the
 * rectangles on each resize and paintEvent draws into them, so a geometry change belongs in the
 * layout. The keyboard's second callback and the start button both lead to beginCapture, and
 * neither checks for a name.
 */
#include "Rezar/RezarGuestNameScreen.h"

#include "Rezar/RezarViewPaint.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignKeyboard.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QPainter>

RezarGuestNameScreen::RezarGuestNameScreen(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    Binding<QString> guest{[this] { return m_model.session().guest(); }, [this](const QString &v) { m_model.enterName(v); }};
    m_keyboard = new VirtualKeyboardView(guest, [this] { m_model.beginCapture(); }, VirtualKeyboardView::standardRows(), this);
    m_clear = RezarPaint::button(
        this,
        [](QPainter &p, const QRectF &r) {
            StudioSymbols::paint(p, r, u"xmark.circle.fill", Theme::muted(), StudioSymbols::pixelSizeForText(24));
        },
        [this] { m_model.enterName(QString()); }, QStringLiteral("Xoá tên"));
    m_clear->setFixedSize(36, 36);
    m_back = new StyledButton(TouchSecondaryStyle{64}, ButtonLabel{QStringLiteral("Quay lại"), QStringLiteral("arrow.left"), 10},
                              this);
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_model.back(); });
    m_start = new StyledButton(TouchPrimaryStyle{m_model.accent(), 68},
                               ButtonLabel{QStringLiteral("BẮT ĐẦU GHI LỜI CHÚC"), QStringLiteral("video.fill"), 14}, this);
    connect(m_start, &QAbstractButton::clicked, this, [this] { m_model.beginCapture(); });
    connect(&m_model.session(), &RezarGuestSession::guestChanged, this, &RezarGuestNameScreen::refresh);
    // guestChanged reports only later changes, so the clear button's visibility is set here for a
    // name already in the session.
    refresh();
}

QWidget *RezarGuestNameScreen::clearButton() const { return m_clear; }

void RezarGuestNameScreen::refresh()
{
    // layoutItems places the button whether it is hidden or not, so no new layout is needed here.
    m_clear->setVisible(!m_model.session().guest().isEmpty());
    update();
}

void RezarGuestNameScreen::resizeEvent(QResizeEvent *) { layoutItems(); }

void RezarGuestNameScreen::layoutItems()
{
    const qreal w = width(), h = height();
    const QSize keyboard = m_keyboard->sizeHint();
    const qreal keyboardWidth = std::min<qreal>(720, std::min<qreal>(keyboard.width(), w - 96));
    // Heights of the parts; the gaps and the symbol shrink on short screens.
    const qreal heading = 50 + 10 + 22, block = 18 + 8 + 66, bar = 68;
    qreal gap = 28;
    m_symbolSize = 72;
    auto total = [&] { return m_symbolSize + heading + block + keyboard.height() + bar + 4 * gap; };
    // On a short screen the gaps halve and the symbol gets the height that remains, at most 72;
    // under 30 it is dropped. With a keyboard 300 high the full layout takes 726. At a height of
    // 650 the symbol becomes 650 - 598 = 52, and at 620 it would be 22, so it becomes 0.
    if (total() > h) {
        gap = 14;
        m_symbolSize = std::max(0.0, h - (heading + block + keyboard.height() + bar + 4 * gap));
        m_symbolSize = std::min<qreal>(72, m_symbolSize);
        if (m_symbolSize < 30)
            m_symbolSize = 0;
    }
    qreal y = std::max(0.0, (h - total()) / 2);
    // Cancels the gap added after the symbol below, so that without a symbol the heading starts at
    // the computed top.
    if (m_symbolSize == 0)
        y -= gap;
    m_symbol = QRectF(0, y, w, m_symbolSize);
    y += m_symbolSize + gap;
    m_heading = QRectF(48, y, w - 96, 50);
    m_prompt = QRectF(48, y + 60, w - 96, 22);
    y += heading + gap;
    m_label = QRectF(48, y, w - 96, 18);
    const qreal fieldWidth = std::min<qreal>(640, w - 96);
    m_field = QRectF((w - fieldWidth) / 2, y + 26, fieldWidth, 66);
    // The 36 wide button ends 22 inside the field's right edge. paintEvent ends a name 72 from
    // that edge, 14 short of the button, so these offsets must change together.
    m_clear->move(int(m_field.right() - 28 - 36 + 6), int(m_field.center().y() - 18));
    y += block + gap;
    m_keyboard->setGeometry(int((w - keyboardWidth) / 2), int(y), int(keyboardWidth), keyboard.height());
    y += keyboard.height() + gap;
    const int backWidth = m_back->sizeHint().width(), startWidth = std::max(m_start->sizeHint().width(), 320);
    const int x = int((w - backWidth - 24 - startWidth) / 2);
    // Two points lower, the 64 high button is centred on the 68 high start button.
    m_back->setGeometry(x, int(y + 2), backWidth, 64);
    m_start->setGeometry(x + backWidth + 24, int(y), startWidth, 68);
}

void RezarGuestNameScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = m_model.accent();
    if (m_symbolSize > 0) {
        QFont light = StudioSymbols::font(StudioSymbols::pixelSizeForText(m_symbolSize));
        StudioSymbols::paint(p, m_symbol, u"mic.circle.fill", accent, StudioSymbols::pixelSizeForText(m_symbolSize));
        Q_UNUSED(light);
    }
    RezarPaint::text(p, m_heading, QStringLiteral("LƯU LỜI CHÚC & VIDEO KỶ NIỆM"), StudioFont::serif(40, QFont::Bold),
                     Theme::ink());
    RezarPaint::text(p, m_prompt, m_model.settings().guestPrompt, StudioFont::system(17), Theme::muted());
    RezarPaint::text(p, m_label, QStringLiteral("TÊN CỦA BẠN (CÓ THỂ BỎ QUA):"), StudioFont::tracked(13, QFont::Bold, 1.8),
                     Theme::muted());
    // The display-only name field.
    const QPainterPath field = StudioPaint::continuousRect(m_field, 20);
    StudioPaint::paintShadow(p, field, QColor(0, 0, 0, int(0.05 * 255)), 6, QPointF(0, 3));
    p.fillPath(field, Qt::white);
    StudioPaint::strokeInside(p, m_field, 20, Theme::line(), 1.8);
    // A long name is cut at its start, so the letters typed last stay in view.
    const QString name = m_model.session().guest();
    const QRectF textRect = m_field.adjusted(28, 0, name.isEmpty() ? -28 : -28 - 36 - 8, 0);
    if (name.isEmpty())
        RezarPaint::text(p, textRect, QStringLiteral("Nhập tên hoặc biệt danh của bạn…"), StudioFont::system(24, QFont::Bold),
                         Theme::withOpacity(Theme::muted(), 0.6), Qt::AlignLeft | Qt::AlignVCenter);
    else
        RezarPaint::text(p, textRect, name, StudioFont::system(24, QFont::Bold), Theme::ink(), Qt::AlignLeft | Qt::AlignVCenter,
                         Qt::ElideLeft);
}
