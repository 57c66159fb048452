/*
 * Draws the sign-in screen from the state of a SignInController and sends user input back to it.
 * The constructor builds the brand panel, the form and the on-screen keyboard once. After that,
 * refresh() copies the controller's state into these widgets whenever it publishes a change.
 * Clicks, typing and focus changes go to the controller and come back through refresh(), so the
 * widgets hold no sign-in state of their own. A one-second timer updates the countdown alone.
 * Showing the view calls appear() on the controller and destroying it calls disappear(), so the
 * controller must outlive the view.
 */
#include "SharingViews/SignInView.h"

#include "DesignSystem/BrandAssets.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "DesignSystem/StudioPrintArtwork.h"
#include "Imaging/Imaging.h"
#include "RezarCore/ModelsEventSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Builds the colour text for style sheets. Alpha is written as a fraction from 0 to 1, so opaque
// black becomes rgba(0,0,0,1) and black at 40% ends in 0.4.
QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color)
{
    return StudioText::label(text, font, color);
}

void setColor(QLabel *label, const QColor &color)
{
    StudioText::setColor(label, color);
}

QLabel *symbolLabel(const QString &symbol, qreal points, const QColor &color)
{
    return StudioText::symbol(symbol, points, color);
}

// The dark gradient behind the brand panel.
class BrandBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The gradient is built from the current rect on each paint, so it runs from corner to corner
    // at whatever size the panel has.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, Theme::sidebar());
        gradient.setColorAt(1, Theme::forest());
        painter.fillRect(rect(), gradient);
    }
};

// The rounded white (or tinted) panel of the QR placeholder and the keyboard block.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(QColor fill, qreal radius, QColor border = Qt::transparent, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(fill), m_radius(radius), m_border(border)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 1-pixel pen is centred on its path. Moving the box in by half a pixel keeps the whole
        // stroke inside the widget: at 100 wide the path runs from 0.5 to 99.5 and the line covers
        // 0 to 100.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A border with alpha 0, which is the default, turns the pen off, so only the fill is
        // drawn.
        painter.setPen(m_border.alpha() ? QPen(m_border, 1) : Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(box, m_radius, m_radius);
    }

private:
    QColor m_fill;
    qreal m_radius;
    QColor m_border;
};

// Returns the complete style of a text field. refresh() replaces the whole sheet each time focus
// may have moved, so a property left out here is lost in both states.
QString fieldStyle(bool active)
{
    return QStringLiteral("QLineEdit { background: white; border: %1px solid %2; border-radius: 11px; padding: 0 15px; "
                          "font-size: 15px; color: %3; }")
        .arg(active ? QStringLiteral("1.8") : QStringLiteral("1.2"), cssColor(active ? Theme::accent() : Theme::line()),
             cssColor(Theme::ink()));
}

} // namespace

// Both panels must be built before the signal is connected and refresh() runs, because refresh()
// uses nearly all of their widgets without null checks.
SignInView::SignInView(SignInController *controller, QWidget *parent) : QWidget(parent), m_controller(controller)
{
    // A plain child QWidget does not paint its background by itself. Without this flag the Window
    // colour set below would not be drawn.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::background());
    setPalette(palette);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_brand = buildBrandPanel();
    m_brand->setObjectName(QStringLiteral("signIn.brandPanel"));
    row->addWidget(m_brand);
    row->addWidget(buildForm(), 1);
    m_tick = new QTimer(this);
    // The controller's change signal does not have to fire every second; this tick keeps the
    // remaining time moving between changes. It calls refreshCountdown() rather than refresh() to
    // leave the other widgets alone.
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &SignInView::refreshCountdown);
    m_tick->start();
    connect(controller, &SignInController::changed, this, &SignInView::refresh);
    // Fills the labels and picks the visible panels from the controller's present state, without
    // waiting for its first change.
    refresh();
}

QWidget *SignInView::buildBrandPanel()
{
    auto *panel = new BrandBackground;
    // These limits hold only until the first resizeEvent(), which sets a fixed width within the
    // same range.
    panel->setMinimumWidth(380);
    panel->setMaximumWidth(480);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(36, 40, 36, 40);
    column->setSpacing(0);
    column->addWidget(new StudioBrand(220), 0, Qt::AlignLeft);
    column->addStretch(1);
    column->addSpacing(24);
    auto *eyebrow = plainLabel(QStringLiteral("EVERY MOMENT MATTERS"), StudioFont::tracked(10, QFont::Bold, 2), Theme::peach());
    column->addWidget(eyebrow);
    column->addSpacing(17);
    m_brandTitle = plainLabel(QStringLiteral("Khoảnh khắc đẹp.\nKỷ niệm dài lâu."), StudioFont::tracked(39, QFont::DemiBold, -1.4),
                              Qt::white);
    column->addWidget(m_brandTitle);
    column->addSpacing(17);
    column->addWidget(plainLabel(QStringLiteral("Từ nụ cười trước ống kính đến tấm ảnh cầm tay. Mọi thứ sẵn sàng cho sự kiện của bạn."),
                                 StudioFont::system(14), Theme::withOpacity(Qt::white, 0.62)));
    column->addSpacing(24);
    // The empty frame reserves the space in the column, 120 to 200 high. The artwork is not added
    // to the layout; it gets the frame through follow() instead.
    auto *artworkFrame = new QWidget;
    artworkFrame->setMinimumHeight(120);
    artworkFrame->setMaximumHeight(200);
    column->addWidget(artworkFrame);
    auto *artwork = new StudioPrintArtwork;
    artwork->setObjectName(QStringLiteral("signIn.artwork"));
    artwork->follow(artworkFrame);
    column->addStretch(1);
    column->addSpacing(24);
    auto *footer = new QHBoxLayout;
    const QFont footerFont = StudioFont::tracked(9, QFont::Medium, 1);
    const QColor footerColor = Theme::withOpacity(Qt::white, 0.40);
    footer->addWidget(symbolLabel(QStringLiteral("sparkles"), 9, footerColor));
    auto *tagline = plainLabel(QStringLiteral("PHOTO · PRINT · SHARE"), footerFont, footerColor);
    tagline->setWordWrap(false);
    footer->addWidget(tagline);
    footer->addStretch(1);
    const QString version = QCoreApplication::applicationVersion();
    // With no application version set, the label reads "vdev".
    auto *versionLabel = plainLabel(QStringLiteral("v") + (version.isEmpty() ? QStringLiteral("dev") : version), footerFont, footerColor);
    versionLabel->setWordWrap(false);
    footer->addWidget(versionLabel);
    column->addLayout(footer);
    return panel;
}

// Builds the form inside a scroll area and stores the widgets that refresh() changes later. Both
// sign-in methods are created here, and refresh() shows one at a time, so switching does not
// rebuild anything.
QWidget *SignInView::buildForm()
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The page grows to fill the viewport, which lets the stretches at its top and bottom centre
    // the form. When the content is taller than the viewport, the page keeps its height and
    // scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_formPanel = scroll;
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Theme::background());
    page->setPalette(palette);
    auto *outer = new QVBoxLayout(page);
    // Kept because refresh() halves the top and bottom margins from 40 to 20 in compact mode.
    m_formMargins = outer;
    outer->setContentsMargins(40, 40, 40, 40);
    outer->addStretch(1);

    auto *columnWidget = new QWidget;
    columnWidget->setFixedWidth(360);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = plainLabel(QStringLiteral("Đăng nhập"), StudioFont::tracked(30, QFont::Bold, -0.8), Theme::ink());
    column->addWidget(m_title);
    column->addSpacing(8);
    m_subtitle = plainLabel(QString(), StudioFont::system(14), Theme::muted());
    column->addWidget(m_subtitle);
    column->addSpacing(24);
    m_keychainNotice = plainLabel(QString(), StudioFont::system(12, QFont::Medium), QColor(0xFF, 0x95, 0x00));
    m_keychainNotice->setWordWrap(true);
    m_keychainNotice->setContentsMargins(0, 0, 0, 16);
    column->addWidget(m_keychainNotice);

    auto *switchRow = new RoundedPanel(Theme::withOpacity(Qt::black, 0.04), 12);
    auto *segments = new QHBoxLayout(switchRow);
    segments->setContentsMargins(4, 4, 4, 4);
    segments->setSpacing(4);
    m_qrSegment = new StyledButton(StudioTabStyle{true, false, true}, ButtonLabel{QStringLiteral("Quét QR"), QStringLiteral("qrcode")});
    m_emailSegment = new StyledButton(StudioTabStyle{false, false, true},
                                      ButtonLabel{QStringLiteral("Email & mật khẩu"), QStringLiteral("envelope")});
    for (StyledButton *segment : {m_qrSegment, m_emailSegment}) {
        segment->setFixedHeight(38);
        segments->addWidget(segment, 1);
    }
    // The handlers only pass the choice on. Which segment looks selected is decided in refresh()
    // from useQR(), so the look cannot differ from the controller's state after a refresh.
    connect(m_qrSegment, &QAbstractButton::clicked, this, [this] { m_controller->setUseQR(true); });
    connect(m_emailSegment, &QAbstractButton::clicked, this, [this] { m_controller->setUseQR(false); });
    column->addWidget(switchRow);

    // Phone method.
    m_qrPanel = new QWidget;
    auto *qr = new QVBoxLayout(m_qrPanel);
    qr->setContentsMargins(0, 22, 0, 0);
    qr->setSpacing(14);
    m_qrImage = new QLabel;
    m_qrImage->setAlignment(Qt::AlignCenter);
    m_qrImage->setAccessibleName(QStringLiteral("Mã QR đăng nhập booth"));
    // The code card and the placeholder below take the same place in the column; refresh() shows
    // exactly one of them.
    m_codeCard = new Card(m_qrImage);
    qr->addWidget(m_codeCard, 0, Qt::AlignHCenter);
    m_placeholder = new RoundedPanel(Qt::white, 18);
    m_placeholder->setFixedHeight(250);
    auto *placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setSpacing(14);
    placeholder->addStretch(1);
    m_placeholderSymbol = symbolLabel(QStringLiteral("qrcode"), 52, Theme::muted());
    m_placeholderSymbol->setAlignment(Qt::AlignCenter);
    placeholder->addWidget(m_placeholderSymbol);
    m_placeholderText = plainLabel(QString(), StudioFont::system(13), Theme::muted());
    m_placeholderText->setAlignment(Qt::AlignCenter);
    placeholder->addWidget(m_placeholderText);
    placeholder->addStretch(1);
    qr->addWidget(m_placeholder);
    m_userCode = plainLabel(QString(), StudioFont::tracked(23, QFont::Bold, 3), Theme::ink());
    // Uses the same size, weight and spacing as the label was created with, but a fixed-width
    // family, so that the characters line up when the user compares the code with the phone.
    m_userCode->setFont([] {
        QFont font = StudioFont::tracked(23, QFont::Bold, 3);
        font.setFamily(QStringLiteral("DejaVu Sans Mono"));
        return font;
    }());
    m_userCode->setAlignment(Qt::AlignCenter);
    qr->addWidget(m_userCode);
    m_compare = plainLabel(QStringLiteral("Đối chiếu mã này trên điện thoại trước khi cho phép đăng nhập."), StudioFont::system(12),
                           Theme::muted());
    m_compare->setAlignment(Qt::AlignCenter);
    qr->addWidget(m_compare);
    m_countdown = plainLabel(QString(), StudioFont::system(12, QFont::Medium), Theme::muted());
    m_countdown->setAlignment(Qt::AlignCenter);
    qr->addWidget(m_countdown);
    m_address = plainLabel(QString(), StudioFont::system(11), Theme::muted());
    m_address->setAlignment(Qt::AlignCenter);
    qr->addWidget(m_address);
    m_qrMessage = plainLabel(QString(), StudioFont::system(12, QFont::Medium), Theme::muted());
    m_qrMessage->setAlignment(Qt::AlignCenter);
    qr->addWidget(m_qrMessage);
    m_newCode = new QPushButton(QStringLiteral("Tạo mã mới"));
    m_newCode->setFlat(true);
    m_newCode->setCursor(Qt::PointingHandCursor);
    m_newCode->setFont(StudioFont::system(14, QFont::DemiBold));
    m_newCode->setMinimumHeight(44);
    m_newCode->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; } QPushButton:disabled { color: %2; }")
                                 .arg(cssColor(Theme::accent()), cssColor(Theme::withOpacity(Theme::accent(), 0.4))));
    connect(m_newCode, &QAbstractButton::clicked, this, [this] { m_controller->startDeviceLogin(); });
    qr->addWidget(m_newCode, 0, Qt::AlignHCenter);
    column->addWidget(m_qrPanel);

    // E-mail method.
    m_emailPanel = new QWidget;
    auto *mail = new QVBoxLayout(m_emailPanel);
    mail->setContentsMargins(0, 24, 0, 0);
    mail->setSpacing(8);
    m_emailTitle = plainLabel(QStringLiteral("EMAIL"), StudioFont::tracked(10, QFont::Bold, 1.4), Theme::muted());
    mail->addWidget(m_emailTitle);
    m_emailField = new QLineEdit;
    m_emailField->setPlaceholderText(QStringLiteral("ten@congty.vn"));
    m_emailField->setFixedHeight(48);
    m_emailField->setAttribute(Qt::WA_MacShowFocusRect, false);
    mail->addWidget(m_emailField);
    mail->addSpacing(8);
    m_passwordTitle = plainLabel(QStringLiteral("MẬT KHẨU"), StudioFont::tracked(10, QFont::Bold, 1.4), Theme::muted());
    mail->addWidget(m_passwordTitle);
    m_passwordField = new QLineEdit;
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_passwordField->setPlaceholderText(QStringLiteral("••••••••"));
    m_passwordField->setFixedHeight(48);
    mail->addWidget(m_passwordField);
    m_message = plainLabel(QString(), StudioFont::system(12, QFont::Medium), QColor(0xFF, 0x95, 0x00));
    mail->addWidget(m_message);
    mail->addSpacing(14);
    m_submit = new StyledButton(PrimaryStyle{StudioControlSize::regular, true},
                                ButtonLabel{QStringLiteral("Đăng nhập"), QStringLiteral("arrow.right")});
    m_submit->setFixedHeight(50);
    mail->addWidget(m_submit);
    mail->addSpacing(4);
    m_keyboardToggle = new StyledButton(SecondaryStyle{StudioControlSize::regular, true},
                                        ButtonLabel{QStringLiteral("Bàn phím ảo"), QStringLiteral("keyboard")});
    m_keyboardToggle->setFixedHeight(40);
    mail->addWidget(m_keyboardToggle);
    column->addWidget(m_emailPanel);
    // textEdited fires for the user's edits but not for setText(). When refresh() writes the
    // controller's text into a field, it is therefore not sent back as new input.
    connect(m_emailField, &QLineEdit::textEdited, m_controller, &SignInController::setEmail);
    connect(m_passwordField, &QLineEdit::textEdited, m_controller, &SignInController::setPassword);
    connect(m_emailField, &QLineEdit::returnPressed, this, [this] { m_controller->returnPressed(SignInController::Field::email); });
    connect(m_passwordField, &QLineEdit::returnPressed, this,
            [this] { m_controller->returnPressed(SignInController::Field::password); });
    connect(m_submit, &QAbstractButton::clicked, m_controller, &SignInController::signIn);
    connect(m_keyboardToggle, &QAbstractButton::clicked, m_controller, &SignInController::toggleKeyboard);
    // The filter reports FocusIn on either field to the controller, which is how a tap on a field
    // becomes the controller's focus.
    m_emailField->installEventFilter(this);
    m_passwordField->installEventFilter(this);

    // Register line.
    auto *registerRow = new QHBoxLayout;
    registerRow->setContentsMargins(0, 10, 0, 0);
    registerRow->setSpacing(6);
    registerRow->addWidget(plainLabel(QStringLiteral("Chưa có tài khoản?"), StudioFont::system(12), Theme::muted()), 0);
    // A QLabel has no clicked signal, so this link works through eventFilter(), which recognises
    // it by the object name set below. Changing that name here alone would make the link dead.
    auto *signUp = new QLabel(QStringLiteral("Đăng ký miễn phí"));
    signUp->setTextFormat(Qt::PlainText);
    signUp->setFont(StudioFont::system(12, QFont::DemiBold));
    setColor(signUp, Theme::accent());
    signUp->setCursor(Qt::PointingHandCursor);
    signUp->installEventFilter(this);
    signUp->setObjectName(QStringLiteral("signIn.register"));
    registerRow->addWidget(signUp, 0);
    registerRow->addStretch(1);
    column->addLayout(registerRow);

    outer->addWidget(columnWidget, 0, Qt::AlignHCenter);
    // The keyboard sits beside the 360-wide column in the outer layout, not inside it, because its
    // width is computed from the form panel and is not tied to the column.
    m_keyboard = buildKeyboard();
    outer->addSpacing(12);
    outer->addWidget(m_keyboard, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

// Builds the block with its header and an empty row layout. The keys come from rebuildKeys(),
// since they depend on the panel width and on the symbol and shift states.
QWidget *SignInView::buildKeyboard()
{
    auto *block = new RoundedPanel(Theme::withOpacity(Qt::black, 0.035), 16);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    m_keyboardSymbol = symbolLabel(QStringLiteral("envelope.fill"), 10, Theme::accent());
    header->addWidget(m_keyboardSymbol);
    m_keyboardHeader = plainLabel(QString(), StudioFont::tracked(10, QFont::Bold, 1.2), Theme::accent());
    m_keyboardHeader->setWordWrap(false);
    header->addWidget(m_keyboardHeader);
    header->addStretch(1);
    auto *hint = plainLabel(QStringLiteral("Chạm ô bên trên để đổi"), StudioFont::system(10), Theme::withOpacity(Theme::muted(), 0.75));
    hint->setWordWrap(false);
    header->addWidget(hint);
    layout->addLayout(header);
    m_keyRows = new QVBoxLayout;
    m_keyRows->setSpacing(8);
    layout->addLayout(m_keyRows);
    return block;
}

// Recreates the keys when their size or character set has changed. It needs the form panel and the
// row layout, so buildForm() must have finished first.
void SignInView::rebuildKeys()
{
    const qreal width = SignInController::keyWidth(m_formPanel->width());
    // Sums up what the keys depend on: a width of 40 with shifted letters gives "40L1", and the
    // same width with unshifted symbols gives "40S0".
    const QString layoutKey = QString::number(width) + (m_controller->symbols() ? u'S' : u'L')
                              + (m_controller->shifted() ? u'1' : u'0');
    // refresh() comes here on every change in compact mode, including ones that only alter the
    // text. Returning early keeps the existing buttons when the layout is the same.
    if (layoutKey == m_keyLayout)
        return;
    m_keyLayout = layoutKey;
    // takeAt() hands over the item but not the widget inside it, so each row is emptied first,
    // deleting button and item separately. Stretch items have no widget, and deleting null does
    // nothing.
    while (QLayoutItem *item = m_keyRows->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *key = row->takeAt(0)) {
                delete key->widget();
                delete key;
            }
        }
        delete item;
    }
    const auto key = [this](const QString &text, qreal keyWidth, bool active, std::function<void()> action) {
        ButtonStyle style = active ? ButtonStyle(PrimaryStyle{}) : ButtonStyle(SecondaryStyle{});
        auto *button = new StyledButton(style, text);
        // Single characters, including the backspace sign, get the 17-point font; longer labels
        // such as "?123" get 13.
        button->setFont(StudioFont::system(text.size() == 1 ? 17 : 13, QFont::DemiBold));
        button->setFixedSize(int(keyWidth), 46);
        // Keeps the keyboard focus in the text field. A key that took focus on a tap would remove
        // it from the field being typed in.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        return button;
    };
    for (const QStringList &row : m_controller->keyRows()) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addStretch(1);
        for (const QString &text : row)
            line->addWidget(key(text, width, false, [this, text] { m_controller->insert(text); }));
        line->addStretch(1);
        m_keyRows->addLayout(line);
    }
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addStretch(1);
    // The label names the set the key leads to, not the one on display: "ABC" while symbols are
    // shown, "?123" while letters are.
    bottom->addWidget(key(m_controller->symbols() ? QStringLiteral("ABC") : QStringLiteral("?123"), 78, false,
                          [this] { m_controller->toggleSymbols(); }));
    // Shift appears only with the letters. While it is on, the key gets the primary style and the
    // other arrow.
    if (!m_controller->symbols())
        bottom->addWidget(key(m_controller->shifted() ? QStringLiteral("⇧") : QStringLiteral("⇪"), 60, m_controller->shifted(),
                              [this] { m_controller->toggleShift(); }));
    bottom->addWidget(key(QStringLiteral("Cách"), 156, false, [this] { m_controller->insert(QStringLiteral(" ")); }));
    bottom->addWidget(key(QStringLiteral("⌫"), 78, false, [this] { m_controller->backspace(); }));
    bottom->addStretch(1);
    m_keyRows->addLayout(bottom);
    m_keyboard->setFixedWidth(int(SignInController::keyboardWidth(m_formPanel->width())));
}

// Brings all widgets in line with the controller. It runs at construction, on each published
// change and on show, so it must stay harmless when nothing has changed; the checks around the QR
// image, the fields and the keys serve that.
void SignInView::refresh()
{
    SignInController &c = *m_controller;
    const bool compact = c.compact();
    const QString host = QUrl(cloudGatewayBaseURL()).host();
    m_subtitle->setText(c.useQR() ? QStringLiteral("Dùng điện thoại để đăng nhập và kết nối booth.")
                                  : QStringLiteral("Dùng chính tài khoản ") + host + QStringLiteral(" của anh chị."));
    m_subtitle->setVisible(!compact);
    m_title->setFont(StudioFont::tracked(compact ? 26 : 30, QFont::Bold, -0.8));
    m_formMargins->setContentsMargins(40, compact ? 20 : 40, 40, compact ? 20 : 40);
    m_qrSegment->setButtonStyle(StudioTabStyle{c.useQR(), false, true});
    m_emailSegment->setButtonStyle(StudioTabStyle{!c.useQR(), false, true});
    m_qrSegment->setEnabled(c.methodSwitchEnabled());
    m_emailSegment->setEnabled(c.methodSwitchEnabled());
    m_qrPanel->setVisible(c.useQR());
    m_emailPanel->setVisible(!c.useQR());

    // Phone method.
    NuvoDeviceSignIn *login = c.deviceLogin();
    const auto &pairing = login->pairing();
    QImage code;
    if (pairing) {
        const QString link = pairing->verification_uri_complete.toString();
        // The image is drawn again only when the link differs from the one on display. If encoding
        // fails, m_shownQR becomes empty, so the placeholder shows and the next refresh tries
        // again. An empty link equals the empty m_shownQR and also leads to the placeholder.
        if (link != m_shownQR) {
            code = Imaging::qr(link);
            m_shownQR = code.isNull() ? QString() : link;
            // Fast scaling repeats pixels without blending, so the squares of the code keep hard
            // edges for the phone's camera. Smooth scaling would blur them.
            if (!code.isNull())
                m_qrImage->setPixmap(QPixmap::fromImage(code.scaled(220, 220, Qt::KeepAspectRatio, Qt::FastTransformation)));
        }
    } else {
        // Forgets the old link when the pairing ends, so that a later pairing draws its code
        // afresh.
        m_shownQR.clear();
    }
    const bool showCode = pairing && !m_shownQR.isEmpty();
    m_codeCard->setVisible(showCode);
    m_placeholder->setVisible(!showCode);
    m_placeholderText->setText(login->message().isEmpty() ? QStringLiteral("Đăng nhập bằng điện thoại") : login->message());
    m_placeholderSymbol->setText(login->phase() == NuvoDeviceSignIn::Phase::creating ? StudioSymbols::glyph(u"arrow.clockwise")
                                                                                   : StudioSymbols::glyph(u"qrcode"));
    m_userCode->setVisible(showCode);
    m_compare->setVisible(showCode);
    m_address->setVisible(showCode);
    // The countdown also needs an expiry time; without one refreshCountdown() leaves the label's
    // old text in place.
    m_countdown->setVisible(showCode && login->expiresAt());
    if (pairing) {
        m_userCode->setText(pairing->user_code);
        m_address->setText(pairing->verification_uri.toString());
    }
    // Without a pairing the placeholder already carries the message, so this line is hidden to
    // avoid showing it twice.
    m_qrMessage->setVisible(pairing.has_value());
    m_qrMessage->setText(login->message());
    m_newCode->setEnabled(c.newCodeEnabled());
    // Updates the time at once, so that a new code does not show the old countdown until the next
    // tick.
    refreshCountdown();

    // E-mail method.
    if (m_emailField->text() != c.email())
        m_emailField->setText(c.email());
    // Both fields are written only when they differ from the controller, for example after an
    // on-screen key. Calling setText() on every refresh would throw the cursor to the end while
    // the user edits in the middle.
    if (m_passwordField->text() != c.password())
        m_passwordField->setText(c.password());
    const bool emailActive = c.focus() == SignInController::Field::email;
    const bool passwordActive = c.focus() == SignInController::Field::password;
    m_emailField->setStyleSheet(fieldStyle(emailActive));
    m_passwordField->setStyleSheet(fieldStyle(passwordActive));
    setColor(m_emailTitle, emailActive ? Theme::accent() : Theme::muted());
    setColor(m_passwordTitle, passwordActive ? Theme::accent() : Theme::muted());
    // Focus follows the controller only while the view is visible and the e-mail method is chosen.
    // The hasFocus() checks end the circle in which setFocus() raises FocusIn, the filter informs
    // the controller and a change leads back here.
    if (!c.useQR() && isVisible()) {
        if (emailActive && !m_emailField->hasFocus())
            m_emailField->setFocus();
        if (passwordActive && !m_passwordField->hasFocus())
            m_passwordField->setFocus();
    }
    m_keychainNotice->setVisible(!c.keychainNotice().isEmpty());
    m_keychainNotice->setText(c.keychainNotice());
    // The keychain notice has its own label above the method switch, so a message with the same
    // text is not repeated here.
    m_message->setVisible(!c.message().isEmpty() && c.message() != c.keychainNotice());
    m_message->setText(c.message());
    m_submit->setLabel(c.working() ? ButtonLabel{QStringLiteral("Đang đăng nhập…"), {}}
                                   : ButtonLabel{QStringLiteral("Đăng nhập"), QStringLiteral("arrow.right")});
    m_submit->setEnabled(c.canSubmit());
    m_submit->setFixedHeight(compact ? 44 : 50);
    m_keyboardToggle->setLabel(c.showKeyboard()
                                   ? ButtonLabel{QStringLiteral("Ẩn bàn phím"), QStringLiteral("keyboard.chevron.compact.down")}
                                   : ButtonLabel{QStringLiteral("Bàn phím ảo"), QStringLiteral("keyboard")});
    m_keyboardToggle->setFixedHeight(compact ? 36 : 40);

    // Keyboard.
    m_keyboard->setVisible(compact);
    // Keys are built only when the keyboard is shown; outside compact mode they stay as they were.
    if (compact) {
        const bool password = c.typingField() == SignInController::Field::password;
        m_keyboardSymbol->setText(StudioSymbols::glyph(password ? u"lock.fill" : u"envelope.fill"));
        m_keyboardHeader->setText(password ? QStringLiteral("ĐANG NHẬP MẬT KHẨU") : QStringLiteral("ĐANG NHẬP EMAIL"));
        rebuildKeys();
    }
}

// Called by the timer and by refresh(). It does nothing without an expiry time, as when no code is
// active.
void SignInView::refreshCountdown()
{
    const auto expires = m_controller->deviceLogin()->expiresAt();
    if (!expires)
        return;
    // Uses the sign-in object's own clock rather than the system time directly. Dividing as double
    // keeps part seconds: 90500 ms gives 90.5. After expiry the value is negative and is passed on
    // like that.
    const double remaining = double(m_controller->deviceLogin()->clock().currentDateTime().msecsTo(*expires)) / 1000;
    m_countdown->setText(NuvoDeviceSignIn::countdownText(remaining));
}

void SignInView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // appear() runs on every show, and the refresh after it draws the resulting state. That
    // refresh is also the one that can set the focus, since the view was not yet visible during
    // construction.
    m_controller->appear();
    refresh();
}

// Hiding does not call disappear(); only the destructor does, so a pairing is not ended by this
// view when it is merely hidden.
void SignInView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
}

SignInView::~SignInView()
{
    // The pairing ends with the screen; its last change is not drawn any more.
    disconnect(m_controller, nullptr, this, nullptr);
    m_controller->disappear();
}

// Watches the two fields and the register label. Focus events are only noted and then passed on,
// so the fields still handle them; the register click is consumed.
bool SignInView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_emailField)
            m_controller->setFocus(SignInController::Field::email);
        else if (watched == m_passwordField)
            m_controller->setFocus(SignInController::Field::password);
    } else if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == u"signIn.register") {
        // With an empty base address the result would be "/app/?register=1", which has no host or
        // scheme, so the test below fails and nothing is opened.
        const QUrl page(cloudGatewayBaseURL() + QStringLiteral("/app/?register=1"), QUrl::StrictMode);
        const QString scheme = page.scheme().toLower();
        // Only web addresses reach the desktop, because openUrl() would hand other schemes to
        // whatever program is registered for them.
        if (page.isValid() && !page.host().isEmpty() && (scheme == u"https" || scheme == u"http"))
            QDesktopServices::openUrl(page);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Splits the width between brand panel and form. The 440 is the 360-wide column plus two margins
// of 40: at 860 the brand gets 420, at 1000 it is capped at 480, and below 820 it stays at 380
// while the form gives way.
void SignInView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Never under 380 nor over 480 wide, leaving the form its 360 points and margins.
    m_brand->setFixedWidth(std::clamp(width() - 440, 380, 480));
    // The title shrinks when the brand panel is 430 or narrower: a view 870 wide gives 430 and
    // size 34, one 871 wide gives 431 and size 39.
    m_brandTitle->setFont(StudioFont::tracked(m_brand->width() > 430 ? 39 : 34, QFont::DemiBold, -1.4));
    // Clearing the key forces a full rebuild even if the key width comes out the same, because the
    // width of the whole keyboard block is set only at the end of rebuildKeys().
    m_keyLayout.clear();
    if (m_controller->compact())
        rebuildKeys();
}
