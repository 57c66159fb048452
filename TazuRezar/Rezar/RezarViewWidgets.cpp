/*
 * Widgets of the guest screen that show model state and send the guest's input back to it: a
 * labelled switch, the idle countdown card, the operator's PIN sheet and the beauty row. The last
 * three follow one pattern: the constructor builds the children, connects clicks to the model's
 * parts and their change signals to refresh(), then calls refresh() once so the first paint has
 * values. refresh() copies from the model into the widgets, while decisions such as checking a PIN
 * or ending the session are left to the model. The model is held by reference and must outlive
 * these views.
 */
#include "Rezar/RezarViewWidgets.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "GuestFlow/RezarViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A centred, wrapping plain-text label.
QLabel *centredLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    QLabel *label = StudioText::label(text, font, color, true, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QFont serif(qreal points, QFont::Weight weight)
{
    QFont font(QStringLiteral("Noto Serif"));
    // The hint lets Qt choose another serif family when Noto Serif is not installed.
    font.setStyleHint(QFont::Serif);
    // The size is set in pixels, not typographic points, so 26 gives 26 px text whatever the
    // screen's DPI. The fixed pixel layouts below count on that.
    font.setPixelSize(qRound(points));
    font.setWeight(weight);
    return font;
}

QFont rounded(qreal points, QFont::Weight weight)
{
    QFont font = StudioFont::system(points, weight);
    return font;
}

// A plain text button: 15-point semibold, muted.
class PlainTextButton : public QAbstractButton {
public:
    PlainTextButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setFont(StudioFont::system(15, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        // Adds 8 px on each side and 6 px above and below the text, which widens the touch area.
        // The idle card uses this hint for both its height and the button's place.
        return QFontMetrics(font()).size(Qt::TextSingleLine, text()) + QSize(16, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(isDown() ? Theme::ink() : Theme::muted());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A level of the beauty row: its title centred in 62 × 46 on a rounded rectangle.
class LevelButton : public QAbstractButton {
public:
    LevelButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
    {
        setText(title);
        setCheckable(true);
        setFont(StudioFont::system(15, QFont::DemiBold));
        setFixedSize(62, 46);
        setCursor(Qt::PointingHandCursor);
    }
    // A plain field, so setting it does not repaint: the owner must call update() afterwards. The
    // beauty row sets it in refresh(), before the first paint.
    QColor accent;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the checked level gets a fill; the others let the white group behind them show
        // through.
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 11, 11);
            p.fillPath(shape, accent);
        }
        p.setFont(font());
        p.setPen(isChecked() ? QColor(Qt::white) : Theme::ink());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// ---- Labelled switch

RezarLabelledSwitch::RezarLabelledSwitch(const QString &title, const QFont &font, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(title);
    setCheckable(true);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
}

QSize RezarLabelledSwitch::sizeHint() const
{
    // Text width, an 8 px gap and 40 px for the 38 px track, which leaves 2 px spare. A 90 px
    // title gives 138 px. The height is at least 28, so the 22 px track has 3 px above and below.
    // paintEvent repeats the gap, so change both together.
    return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 8 + 40, std::max(28, QFontMetrics(font()).height() + 4));
}

void RezarLabelledSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so title, track and knob all fade together.
    if (!isEnabled())
        p.setOpacity(0.45);
    const QFontMetrics metrics(font());
    p.setFont(font());
    p.setPen(Theme::ink());
    const int textWidth = metrics.horizontalAdvance(text());
    p.drawText(QRect(0, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    const QRectF track(textWidth + 8, (height() - 22) / 2.0, 38, 22);
    QPainterPath path;
    path.addRoundedRect(track, 11, 11);
    p.fillPath(path, isChecked() ? accent : Theme::line());
    // QRectF::right() is exactly left + width, so when on the knob starts at left + 18 and its 18
    // px end 2 px before the edge. When off it starts 2 px in, the same margin mirrored.
    const qreal knobX = isChecked() ? track.right() - 20 : track.left() + 2;
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(knobX, track.top() + 2, 18, 18));
}

// ---- Idle warning

RezarIdleWarningView::RezarIdleWarningView(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    // Qt fills no background before paintEvent, so the translucent veil drawn there darkens the
    // screen underneath instead of covering it.
    setAttribute(Qt::WA_NoSystemBackground);
    m_title = centredLabel(QStringLiteral("Bạn còn ở đây chứ?"), serif(26, QFont::Bold), Theme::ink(), this);
    m_text = centredLabel(QStringLiteral("Rezar sẽ về màn hình chào để nhường lượt cho khách tiếp theo."),
                        StudioFont::system(15), Theme::muted(), this);
    m_stay = new StyledButton(TouchPrimaryStyle{model.accent(), 64}, QStringLiteral("TÔI VẪN ĐANG XEM"), this);
    m_stay->setMinimumWidth(260 + 48);
    m_leave = new PlainTextButton(QStringLiteral("Xong rồi, về màn hình chào"), this);
    // Both buttons call the activity object directly. This view neither counts down nor closes
    // itself; it only follows the seconds it is told.
    connect(m_stay, &QAbstractButton::clicked, &model.activity(), &RezarGuestActivity::noteActivity);
    connect(m_leave, &QAbstractButton::clicked, &model.activity(), &RezarGuestActivity::leaveFromIdleWarning);
    connect(&model.activity(), &RezarGuestActivity::idleSecondsLeftChanged, this, &RezarIdleWarningView::refresh);
    refresh();
}

void RezarIdleWarningView::refresh()
{
    // Without a running countdown there is no value, and 0 gives an empty ring.
    m_seconds = m_model.activity().idleSecondsLeft().value_or(0);
    // The accent is read from the model again on each refresh, so the button follows a change of
    // accent at the next tick.
    m_stay->setButtonStyle(TouchPrimaryStyle{m_model.accent(), 64});
    update();
}

QRect RezarIdleWarningView::cardRect() const
{
    // At most 460 px wide, with at least 20 px free on each side: a 1000 px view gives 460, a 400
    // px view gives 360. The text is measured at width - 72 because the card has 36 px of padding
    // left and right.
    const int width = std::min(460, this->width() - 40);
    const int textHeight = m_text->heightForWidth(width - 72);
    // From top to bottom: padding 36, ring box 96, gap 20, title, gap 8, text, gap 20, stay button
    // 64, gap 20, leave button, padding 36. resizeEvent walks down the same numbers, so a change
    // to one must be made in the other.
    const int height = 36 + 96 + 20 + m_title->sizeHint().height() + 8 + textHeight + 20 + 64 + 20
                       + m_leave->sizeHint().height() + 36;
    return QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void RezarIdleWarningView::resizeEvent(QResizeEvent *)
{
    const QRect card = cardRect();
    // Starts below the padding, the ring box and its gap; the ring itself is painted, not a child
    // widget.
    int y = card.top() + 36 + 96 + 20;
    const int inner = card.width() - 72;
    m_title->setGeometry(card.left() + 36, y, inner, m_title->sizeHint().height());
    y += m_title->height() + 8;
    const int textHeight = m_text->heightForWidth(inner);
    m_text->setGeometry(card.left() + 36, y, inner, textHeight);
    y += textHeight + 20;
    // At least 308 px, or more if the title needs it, but never wider than the card's inner width.
    // In a 360 px card the inner width is 288, which wins over 308 and over the button's minimum
    // in this sum.
    const int stayWidth = std::min(inner, std::max(308, m_stay->sizeHint().width()));
    m_stay->setGeometry(card.center().x() - stayWidth / 2, y, stayWidth, 64);
    y += 64 + 20;
    const QSize leave = m_leave->sizeHint();
    m_leave->setGeometry(card.center().x() - leave.width() / 2, y, leave.width(), leave.height());
}

void RezarIdleWarningView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 115));
    // The same rectangle serves layout, painting and the press test, so the drawn card and its
    // children stay aligned.
    const QRectF card = cardRect();
    QPainterPath shape;
    shape.addRoundedRect(card, 28, 28);
    // The shadow goes down before the white fill, which then covers the part lying inside the
    // card.
    StudioPaint::paintShadow(p, shape, QColor(0, 0, 0, 51), 30, QPointF(0, 12));
    p.fillPath(shape, Qt::white);
    StudioPaint::strokeInside(p, card, 28, Theme::line(), 1.5);

    // The ring box is 96 px wide and centred. The 8 px pen straddles its path, so the path is
    // inset by 4 px to 88 px and the stroke's outer edge meets the box exactly.
    const QRectF ring(card.center().x() - 48 + 4, card.top() + 36 + 4, 88, 88);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::line(), 8));
    p.drawEllipse(ring);
    // The lower bound of 1 prevents a division by zero should the window ever be set to 0.
    const double fraction = double(m_seconds) / std::max(RezarGuestActivity::idleWarningWindow, 1);
    QPen arc(m_model.accent(), 8);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16
    // starts at the top and the negative span runs clockwise: with half the time left it is -0.5 *
    // 360 * 16 = -2880. As the seconds fall, the end of the arc draws back towards the top.
    p.drawArc(ring, 90 * 16, -int(std::lround(fraction * 360 * 16)));
    p.setPen(Theme::ink());
    p.setFont(rounded(38, QFont::Bold));
    p.drawText(ring, Qt::AlignCenter, QString::number(m_seconds));
}

void RezarIdleWarningView::mousePressEvent(QMouseEvent *event)
{
    // A press on the veil counts as a sign of life, like the stay button. Presses on the card
    // beside its buttons do nothing, so a near miss of the leave button does not restart the
    // session time. The event is not ignored, so it does not travel on to the parent.
    if (!cardRect().contains(event->position().toPoint()))
        m_model.activity().noteActivity();
}

// ---- PIN sheet

RezarPINSheet::RezarPINSheet(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFixedWidth(390);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(20);
    auto *symbol = new QLabel(this);
    symbol->setFont(StudioSymbols::font(48));
    symbol->setText(StudioSymbols::glyph(u"lock.shield.fill"));
    QPalette green = symbol->palette();
    green.setColor(QPalette::WindowText, Theme::green());
    symbol->setPalette(green);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    column->addWidget(centredLabel(QStringLiteral("DÀNH CHO NGƯỜI VẬN HÀNH"), StudioFont::system(18, QFont::Bold),
                                 Theme::ink(), this));
    // Left empty here; refresh() chooses the wording according to whether a PIN is in force.
    m_explanation = centredLabel({}, StudioFont::system(13), Theme::muted(), this);
    column->addWidget(m_explanation);
    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setPlaceholderText(QStringLiteral("Nhập mã PIN"));
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setFont(StudioFont::system(20, QFont::Bold));
    m_field->setFixedWidth(240);
    m_field->setMinimumHeight(44);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #E9DAD2; border-radius: 8px; "
                                          "background: white; color: #49352F; padding: 4px 10px; }"));
    column->addWidget(m_field, 0, Qt::AlignHCenter);
    QFont caption = StudioFont::system(12, QFont::Bold);
    m_error = centredLabel({}, caption, Theme::danger(), this);
    column->addWidget(m_error);
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    auto *back = new StyledButton(TouchSecondaryStyle{48}, QStringLiteral("Quay lại"), this);
    auto *open = new StyledButton(TouchPrimaryStyle{Theme::green(), 48}, QStringLiteral("Mở cài đặt"), this);
    row->addWidget(back);
    row->addWidget(open);
    column->addLayout(row);

    RezarOperatorExit &exit = model.operatorExit();
    // textEdited fires only for the user's own typing, not for setText(). With textChanged, the
    // setText() in refresh() would feed the model's value back into enterPIN.
    connect(m_field, &QLineEdit::textEdited, &exit, &RezarOperatorExit::enterPIN);
    // The return key and the open button take the same path, so both get the same PIN check and
    // the same error text.
    connect(m_field, &QLineEdit::returnPressed, &exit, &RezarOperatorExit::unlock);
    connect(open, &QAbstractButton::clicked, &exit, &RezarOperatorExit::unlock);
    connect(back, &QAbstractButton::clicked, &exit, &RezarOperatorExit::close);
    connect(&exit, &RezarOperatorExit::pinChanged, this, &RezarPINSheet::refresh);
    connect(&exit, &RezarOperatorExit::pinErrorChanged, this, &RezarPINSheet::refresh);
    connect(&exit, &RezarOperatorExit::askPINChanged, this, &RezarPINSheet::refresh);
    refresh();
}

void RezarPINSheet::refresh()
{
    // A PIN is asked for only when it is both required and stored. Both are read again at each
    // refresh, so the text follows a changed setting once one of the connected signals fires.
    const bool asks = RezarOperatorExit::requireKioskPIN() && RezarOperatorExit::pinStored();
    m_explanation->setText(asks ? QStringLiteral("Nhập mã PIN để thoát màn hình Kiosk về trang quản trị:")
                                : QStringLiteral("Chưa thiết lập PIN thoát màn hình khách.\nNhấn ‘Mở cài đặt’ để "
                                                 "quay lại trang quản trị."));
    // setText() moves the cursor to the end and drops the selection and undo history, so it is
    // skipped while the field already matches. It takes effect when the model changes the PIN
    // itself, for example by clearing it.
    if (m_field->text() != m_model.operatorExit().pin())
        m_field->setText(m_model.operatorExit().pin());
    m_error->setText(m_model.operatorExit().pinError());
    // A hidden label takes no room in the layout, so no gap is left under the field while there is
    // no error.
    m_error->setVisible(!m_model.operatorExit().pinError().isEmpty());
}

// Gives the field the keyboard each time the sheet is shown, so the operator can type without
// tapping it first.
void RezarPINSheet::showEvent(QShowEvent *) { m_field->setFocus(Qt::OtherFocusReason); }

void RezarPINSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(shape, Theme::panel());
}

// ---- Ready beauty row

RezarReadyBeautyRow::RezarReadyBeautyRow(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto *group = new QWidget(this);
    group->setObjectName(QStringLiteral("beautyLevels"));
    group->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector confines the border and background to the group; a bare rule
    // would also reach the label and buttons inside it.
    group->setStyleSheet(QStringLiteral("#beautyLevels { background: white; border: 1px solid #E9DAD2; "
                                        "border-radius: 16px; }"));
    auto *levels = new QHBoxLayout(group);
    levels->setContentsMargins(5, 5, 5, 5);
    levels->setSpacing(4);
    auto *sparkles = new QLabel(group);
    sparkles->setFont(StudioSymbols::font(StudioSymbols::pixelSizeForText(17)));
    sparkles->setText(StudioSymbols::glyph(u"sparkles"));
    sparkles->setFixedWidth(32);
    sparkles->setAlignment(Qt::AlignCenter);
    // refresh() finds the label by this name to colour it, so the two strings must stay equal.
    sparkles->setObjectName(QStringLiteral("sparkles"));
    levels->addWidget(sparkles);
    // Buttons are appended in the order of allBeautyLevels, and refresh() relies on the same index
    // meaning the same level in both lists.
    for (RezarViewModel::BeautyLevel level : RezarViewModel::allBeautyLevels) {
        auto *button = new LevelButton(RezarGuestBeauty::title(level), group);
        button->setAccessibleName(QStringLiteral("Làm đẹp trực tiếp: ") + RezarGuestBeauty::title(level));
        // The level is captured by value because the loop variable is gone by the time of the
        // click.
        connect(button, &QAbstractButton::clicked, &model, [&model, level] { model.guestBeauty().chooseLevel(level); });
        levels->addWidget(button);
        m_levels.append(button);
    }
    row->addWidget(group);
    m_makeup = new RezarLabelledSwitch(QStringLiteral("Trang điểm"), StudioFont::system(14, QFont::Medium), this);
    // The argument is the switch's new state, since Qt toggles a checkable button before it emits
    // clicked.
    connect(m_makeup, &QAbstractButton::clicked, &model, [&model](bool on) { model.guestBeauty().chooseMakeup(on); });
    row->addWidget(m_makeup);
    connect(&model.guestBeauty(), &RezarGuestBeauty::levelChanged, this, &RezarReadyBeautyRow::refresh);
    connect(&model.guestBeauty(), &RezarGuestBeauty::makeupChanged, this, &RezarReadyBeautyRow::refresh);
    refresh();
}

void RezarReadyBeautyRow::refresh()
{
    const QColor accent = m_model.accent();
    for (int i = 0; i < m_levels.size(); ++i) {
        // The cast holds because the constructor appends LevelButton objects to this list.
        auto *button = static_cast<LevelButton *>(m_levels[i]);
        button->accent = accent;
        button->setChecked(RezarViewModel::allBeautyLevels[std::size_t(i)] == m_model.guestBeauty().level());
        // A new accent alone triggers no repaint, so one is requested even when the checked state
        // stays the same.
        button->update();
    }
    if (auto *sparkles = findChild<QLabel *>(QStringLiteral("sparkles"))) {
        QPalette palette = sparkles->palette();
        palette.setColor(QPalette::WindowText, accent);
        sparkles->setPalette(palette);
    }
    auto *toggle = static_cast<RezarLabelledSwitch *>(m_makeup);
    toggle->accent = accent;
    toggle->setChecked(m_model.guestBeauty().makeup());
    // Makeup can be changed only while a beauty level is active. With the level off, the switch
    // still shows the stored choice, but dimmed and without reacting to taps.
    toggle->setEnabled(m_model.guestBeauty().level() != RezarViewModel::BeautyLevel::off);
    toggle->update();
}
