/*
 * Builds the page that edits how guests capture: a row of mode cards, a card of photo and
 * countdown editors, and a card for video and the guest prompt. The editors are bound straight to
 * fields of the current event's settings, so the page holds no copy of them. A click on a mode
 * card goes through toggleMode() to the store, and the card's new look comes back when
 * libraryChanged runs refresh(). The same refresh() shows or hides the auto-start rows and
 * rewrites the GIF delay text.
 */
#include "Settings/SettingsViewsCapture.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Settings/SettingsViewsLayout.h"
#include "Store/RezarStore.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace L = SettingsLayout;

namespace {

// sizeHint() adds these up and paintEvent() steps down by them; a height used in only one of the
// two would push the pill out of the card or leave a gap.
constexpr int symbolHeight = 32;
constexpr int cardPadding = 20;
constexpr int cardSpacing = 12;

QColor enabledFill() { return QColor(0xE6, 0xEB, 0xDD); }

// The box is made without a parent; the layout it is added to gives it one, and with it an owner.
StudioBoundCheckBox *toggle(const QString &title, Binding<bool> binding, StudioRefresh refresh)
{
    auto *box = new StudioBoundCheckBox(title, std::move(binding), std::move(refresh));
    box->setFont(L::body());
    return box;
}

StudioStepper *stepper(const QString &before, const QString &after, Binding<qint64> binding, StudioRefresh refresh,
                       qint64 lower, qint64 upper, qint64 step)
{
    // The two text parts are captured by value because the formatter is called long after this
    // function has returned. With the countdown's texts, 3 reads "Đếm ngược: 3 giây".
    auto *box = new StudioStepper([before, after](qint64 v) { return before + QString::number(v) + after; },
                                  std::move(binding), std::move(refresh), lower, upper, step);
    box->label()->setFont(L::body());
    return box;
}

} // namespace

// ---------------------------------------------------------------------------------------
CaptureModeCard::CaptureModeCard(CaptureMode mode, QWidget *parent) : QAbstractButton(parent), m_mode(mode)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(mode.title());
    // The on/off state is m_enabled, set from the store. A checkable button would also flip a
    // state of its own on each click, and the two could differ.
    setCheckable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CaptureModeCard::setModeEnabled(bool enabled)
{
    // refresh() calls this for every card on each library change, so an unchanged card skips the
    // repaint.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // The accessibility "selected" trait.
    setAccessibleDescription(enabled ? QStringLiteral("selected") : QString());
    update();
}

QString CaptureModeCard::pillText() const
{
    return m_enabled ? QStringLiteral("Đang bật") : QStringLiteral("Đang tắt");
}

QSize CaptureModeCard::sizeHint() const
{
    const Pill pill(pillText(), Theme::green());
    const QFontMetrics title(StudioFont::system(13, QFont::DemiBold));
    // The widest of pill, title and 60 counts, plus 16 in total for the sides: a pill of 70 over a
    // title of 50 gives 86. The title font must stay the one paintEvent() uses.
    const int width = std::max({pill.sizeHint().width(), title.horizontalAdvance(m_mode.title()), 60}) + 16;
    return {width, cardPadding * 2 + symbolHeight + cardSpacing + title.height() + cardSpacing + pill.sizeHint().height()};
}

QSize CaptureModeCard::minimumSizeHint() const
{
    // The width may shrink below the title's so that the row still fits a narrow page; the height
    // stays whole because the painted parts are stacked at fixed steps.
    return {80, sizeHint().height()};
}

void CaptureModeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.5 pen width, so the border's outer half is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(r, 14, 14);
    p.fillPath(shape, m_enabled ? enabledFill() : Theme::panel());
    QColor stroke = Theme::green();
    stroke.setAlphaF(0.35);
    p.setPen(QPen(m_enabled ? stroke : Theme::line(), 1.5));
    p.drawPath(shape);

    // From here y moves down through symbol, title and pill in the same order and with the same
    // gaps that sizeHint() adds up.
    qreal y = cardPadding;
    StudioSymbols::paint(p, QRectF(0, y, width(), symbolHeight), m_mode.symbol(), Theme::ink(), 26);
    y += symbolHeight + cardSpacing;
    const QFont titleFont = StudioFont::system(13, QFont::DemiBold);
    const QFontMetrics metrics(titleFont);
    p.setFont(titleFont);
    p.setPen(Theme::ink());
    p.drawText(QRectF(0, y, width(), metrics.height()), Qt::AlignCenter, m_mode.title());
    y += metrics.height() + cardSpacing;

    // The pill, painted by the kit's own widget.
    Pill pill(pillText(), m_enabled ? Theme::green() : Theme::muted());
    // This pill is never shown or put in a layout, so nothing else gives it a size before it is
    // rendered.
    const QSize size = pill.sizeHint();
    pill.resize(size);
    // Centres the pill: a card 200 wide with a pill of 80 starts it at 60.
    p.translate((width() - size.width()) / 2.0, y);
    // DrawChildren alone leaves out the window background, which would otherwise paint a rectangle
    // over the card's fill around the pill.
    pill.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
}

// ---------------------------------------------------------------------------------------
QString CaptureSettingsView::gifSecondsText(double seconds)
{
    // asprintf ignores the locale, so 0.35 reads "0.35 s" with a point on every system. Two
    // decimals are needed to show the slider's steps of 0.05.
    return QString::asprintf("%.2f s", seconds);
}

QString CaptureSettingsView::gifAccessibilityText(double seconds)
{
    return QString::asprintf("%.2f giây", seconds);
}

CaptureSettingsView::CaptureSettingsView(RezarStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    QVBoxLayout *page = L::column(this, 24);
    page->addWidget(new SectionHeading(QStringLiteral("Trải nghiệm chụp"),
                                       QStringLiteral("Sự kiện miễn phí • Khách chọn khung → chụp → nhận ảnh.")));

    auto [cards, cardRow] = L::rowWidget(12, this);
    for (const CaptureMode mode : CaptureMode::allCases()) {
        auto *card = new CaptureModeCard(mode, cards);
        connect(card, &QAbstractButton::clicked, this, [this, card] { toggleMode(card); });
        // Equal stretch shares the row's spare width evenly among the cards.
        cardRow->addWidget(card, 1);
        m_ui.modeCards.append(card);
    }
    page->addWidget(cards);
    page->addWidget(new Card(buildCaptureCard()));
    page->addWidget(new Card(buildVideoCard()));
    page->addStretch(1);

    connect(&m_store, &RezarStore::libraryChanged, this, &CaptureSettingsView::refresh);
    // The signal reports only later changes, so the first state is filled in here. It must come
    // after both build calls, since refresh() uses the controls they create.
    refresh();
}

QWidget *CaptureSettingsView::buildCaptureCard()
{
    const StudioRefresh edited{&m_store, &RezarStore::libraryChanged};
    auto *content = new QWidget;
    QVBoxLayout *layout = L::column(content, 20);
    layout->addWidget(L::headlineLabel(QStringLiteral("Ảnh & đếm ngược")));
    m_ui.countdown = stepper(QStringLiteral("Đếm ngược: "), QStringLiteral(" giây"), m_store.setting(&EventSettings::countdown),
                             edited, 1, 10, 1);
    layout->addWidget(m_ui.countdown);
    // Counted on top of the frame's slots, so 0 means exactly as many shots as slots.
    m_ui.extraShots = stepper(QStringLiteral("Chụp dư: "), QStringLiteral(" tấm so với số ô khung"),
                              m_store.setting(&EventSettings::extraShots), edited, 0, 6, 1);
    layout->addWidget(m_ui.extraShots);
    m_ui.readyScreen = toggle(QStringLiteral("Có màn chuẩn bị cho khách căn vị trí trước khi chụp"),
                              m_store.setting(&EventSettings::readyScreen), edited);
    layout->addWidget(m_ui.readyScreen);

    // Automatic start: on stores 15 seconds, off stores 0; saved at once.
    RezarStore *store = &m_store;
    // One number holds both the switch and the wait, with 0 meaning off. Switching off therefore
    // forgets a chosen wait: 45 becomes 0, and switching on again gives 15.
    const Binding<bool> autoStart{[store] { return store->currentEvent().settings.readyAutoStartSeconds > 0; },
                                  [store](const bool &on) {
                                      store->setEventSetting(&EventSettings::readyAutoStartSeconds, qint64(on ? 15 : 0));
                                  }};
    m_ui.autoStart = toggle(QStringLiteral("Tự bắt đầu nếu khách không bấm"), autoStart, edited);
    layout->addWidget(m_ui.autoStart);
    // Edits the same field as the toggle above. Its range starts at 5, which leaves turning the
    // wait off to the toggle.
    m_ui.autoStartSeconds = stepper(QStringLiteral("Chờ "), QStringLiteral(" giây khách không chạm màn hình"),
                                    m_store.setting(&EventSettings::readyAutoStartSeconds), edited, 5, 60, 5);
    layout->addWidget(m_ui.autoStartSeconds);

    m_ui.review = toggle(QStringLiteral("Cho khách xem lại, chọn ảnh và chỉnh từng ô"), m_store.setting(&EventSettings::review),
                         edited);
    layout->addWidget(m_ui.review);
    m_ui.guestBeauty = toggle(QStringLiteral("Cho khách tự chọn mức làm đẹp (Tắt / Nhẹ / Vừa / Đậm)"),
                              m_store.setting(&EventSettings::allowGuestBeauty), edited);
    layout->addWidget(m_ui.guestBeauty);
    m_ui.createGIF = toggle(QStringLiteral("Tạo thêm GIF từ loạt ảnh"), m_store.setting(&EventSettings::createGIF), edited);
    layout->addWidget(m_ui.createGIF);
    m_ui.sound = toggle(QStringLiteral("Âm thanh đếm ngược"), m_store.setting(&EventSettings::sound), edited);
    layout->addWidget(m_ui.sound);

    auto [gifRow, gif] = L::rowWidget(8);
    const QString gifTitle = QStringLiteral("Thời gian mỗi ảnh trong GIF");
    QLabel *gifLabel = StudioText::label(gifTitle, L::body(), Theme::ink(), false, gifRow);
    gif->addWidget(gifLabel);
    m_ui.gifDelay = new StudioSlider(gifTitle, m_store.setting(&EventSettings::gifDelay), edited, 0.1, 1.0, 0.05, gifRow);
    gif->addWidget(m_ui.gifDelay, 1);
    m_ui.gifDelayText = StudioText::label(QString(), L::monospaced(13), Theme::ink(), false, gifRow);
    // A fixed width keeps the slider beside it from changing length as the digits change.
    m_ui.gifDelayText->setFixedWidth(55);
    gif->addWidget(m_ui.gifDelayText);
    layout->addWidget(gifRow);

    for (const QString &text :
         {QStringLiteral("Boomerang ghi 20 khung hình liên tiếp, phát xuôi rồi ngược. Bộ lọc áp lên ảnh và GIF; video lưu "
                         "hình gốc từ camera."),
          QStringLiteral("Bộ thông số làm đẹp đặt trong Màu sắc & làm đẹp. Tắt mục trên thì khách dùng đúng thông số đó, "
                         "không đổi được."),
          QStringLiteral("Màn chuẩn bị hiện khung ngắm đúng bằng phần sẽ in để khách thấy mình đã vào khung chưa. Tắt thì "
                         "chọn khung xong là đếm ngược ngay. Mốc tự bắt đầu đếm lại mỗi lần khách chạm màn hình.")})
        layout->addWidget(L::note(text));
    return content;
}

QWidget *CaptureSettingsView::buildVideoCard()
{
    const StudioRefresh edited{&m_store, &RezarStore::libraryChanged};
    auto *content = new QWidget;
    QVBoxLayout *layout = L::column(content, 18);
    layout->addWidget(L::headlineLabel(QStringLiteral("Video & sổ lưu bút")));
    // Steps of 5 from 5 to 60 seconds.
    m_ui.videoSeconds = stepper(QStringLiteral("Độ dài tối đa: "), QStringLiteral(" giây"),
                                m_store.setting(&EventSettings::videoSeconds), edited, 5, 60, 5);
    layout->addWidget(m_ui.videoSeconds);
    m_ui.prompt = new StudioBoundTextField(m_store.setting(&EventSettings::guestPrompt), edited);
    m_ui.prompt->setPlaceholderText(QStringLiteral("Gợi ý lời chúc"));
    layout->addWidget(m_ui.prompt);
    layout->addWidget(L::note(QStringLiteral(
        "Lời chúc có tên khách và âm thanh. Ghép các clip thành MP4 720p trong Album. Chế độ Video có thể dùng cùng thiết "
        "bị quay 360 xuất hình dưới dạng webcam; chưa có điều khiển bàn xoay hoặc hiệu ứng tốc độ.")));
    return content;
}

// The card itself is not changed here, so it goes on showing what the store held at the last
// refresh().
void CaptureSettingsView::toggleMode(CaptureModeCard *card)
{
    // The card applies the opposite of the state it shows.
    m_store.setCaptureModeEnabled(card->mode(), !card->modeEnabled());
}

void CaptureSettingsView::refresh()
{
    // The reference points into the store's event, so this method only reads settings and writes
    // to widgets.
    const EventSettings &s = m_store.currentEvent().settings;
    for (CaptureModeCard *card : std::as_const(m_ui.modeCards))
        card->setModeEnabled(s.enabledModes.contains(card->mode()));
    m_ui.autoStart->setVisible(s.readyScreen);
    // Needs both conditions: with the ready screen on and 0 stored, only the toggle shows; with
    // the ready screen off and 15 stored, both rows are hidden but the 15 is kept.
    m_ui.autoStartSeconds->setVisible(s.readyScreen && s.readyAutoStartSeconds > 0);
    m_ui.gifDelay->setValueLabel(gifAccessibilityText(s.gifDelay));
    m_ui.gifDelayText->setText(gifSecondsText(s.gifDelay));
}
