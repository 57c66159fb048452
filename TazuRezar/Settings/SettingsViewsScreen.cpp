/*
 * Puts together a settings page of cards whose controls edit the current event through bindings to
 * the store, plus one switch kept in the user defaults. The constructor builds the cards, connects
 * the store's libraryChanged to refresh() and calls refresh() once, which fills in what the
 * builders leave open: tints, badge visibility, picker entries and rows that hide. An edit
 * therefore goes from a control into the store and comes back to the page through that signal. The
 * builders share m_ui, which refresh() reads without null checks, and m_emphasised, which has to
 * be complete when buildKioskCard ends.
 */
#include "Settings/SettingsViewsScreen.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/ImagingColor.h"
#include "Settings/SettingsViewsLayout.h"
#include "Store/RezarStore.h"
#include "Store/UserDefaults.h"
#include "Welcome/WelcomeCanvasSettingsCard.h"

#include "RezarCore/ModelsEventSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace SettingsLayout;

namespace {

// The "MẶC ĐỊNH" badge: 9-point bold text in the accent on the accent at 15 % in a capsule.
class DefaultBadge : public QWidget {
public:
    explicit DefaultBadge(QWidget *parent) : QWidget(parent)
    {
        setFont(StudioFont::system(9, QFont::Bold));
        // Fixed both ways makes a layout keep the badge at sizeHint(), so the capsule hugs its
        // text instead of stretching with the title row.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The text is painted by hand, so assistive tools could not read it without this name.
        setAccessibleName(text());
    }
    static QString text() { return QStringLiteral("MẶC ĐỊNH"); }
    void setColor(const QColor &color)
    {
        m_color = color;
        // The colour is used only in paintEvent, so a change needs a repaint but no new layout.
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The padding is 6 on the left and right and 2 above and below: a text 50 wide and 11 high
        // gives a badge of 62 by 15. It is measured with the same font() that paintEvent draws
        // with, so the two must stay in step.
        return {metrics.horizontalAdvance(text()) + 12, metrics.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        QPainterPath capsule;
        // A corner radius of half the height turns both ends into half circles; a badge 16 high
        // gets a radius of 8.
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(capsule, Theme::withOpacity(m_color, 0.15));
        p.setPen(m_color);
        p.setFont(font());
        p.drawText(r, Qt::AlignCenter, text());
    }

private:
    // Holds until the first refresh() puts the event's own accent here.
    QColor m_color = Theme::accent();
};

// Shows `options` in `picker`, replacing its entries only when they changed (an open list
// stays open through unrelated library changes).
void showOptions(StudioPicker *picker, const QList<StudioSegment> &options)
{
    const QList<StudioSegment> &shown = picker->options();
    // The sizes are compared first because std::equal walks the whole of `options` and takes for
    // granted that `shown` is at least as long. Titles count as well as values, so a renamed frame
    // with the same id still replaces the entries.
    const bool same = shown.size() == options.size()
                      && std::equal(options.begin(), options.end(), shown.begin(), [](const StudioSegment &a, const StudioSegment &b) {
                             return a.value == b.value && a.title == b.title;
                         });
    // With unchanged entries the selection may still have changed in the store, so the picker is
    // refreshed rather than left alone.
    if (same)
        picker->refresh();
    else
        picker->setOptions(options);
}

// The distinct modes of a list, in its order.
QList<CaptureMode> distinct(const QList<CaptureMode> &modes)
{
    // Keeps the first occurrence of each mode: photo, gif, photo becomes photo, gif. A repeated
    // mode would otherwise give the picker two entries with the same value. The search through the
    // result is linear, which is fine for a handful of modes.
    QList<CaptureMode> result;
    for (const CaptureMode mode : modes) {
        if (!result.contains(mode))
            result.append(mode);
    }
    return result;
}

} // namespace

ScreenSettingsView::ScreenSettingsView(RezarStore &store, QKeySequence cursorShortcut, QWidget *parent)
    : QWidget(parent), m_store(store), m_cursorShortcut(std::move(cursorShortcut))
{
    QVBoxLayout *layout = column(this, 24);
    layout->addWidget(new SectionHeading(QStringLiteral("Màn hình khách"),
                                         QStringLiteral("Thiết kế màn chào bằng canvas và cấu hình quy trình phục vụ khách."),
                                         this));
    m_ui.welcome = new WelcomeCanvasSettingsCard(m_store, this);
    layout->addWidget(m_ui.welcome);
    // The order of these three calls matters beyond the looks: the first two add their check boxes
    // to m_emphasised, and buildKioskCard sets the font of everything in that list as its last
    // step. A card added after it would miss that font.
    layout->addWidget(buildModesCard());
    layout->addWidget(buildFrameCard());
    layout->addWidget(buildKioskCard());
    layout->addStretch(1);

    // Connected only after the cards exist, because refresh() uses the widgets in m_ui. With
    // `this` as the receiver, Qt drops the connection when the page is destroyed.
    connect(&m_store, &RezarStore::libraryChanged, this, &ScreenSettingsView::refresh);
    // The builders leave the pickers empty and the badges and tints unset, so the page needs this
    // first pass even when the library never changes.
    refresh();
}

QString ScreenSettingsView::modeDescription(CaptureMode mode)
{
    // There is no default case; a value that matches none of the cases falls through to the empty
    // text below.
    switch (mode.value()) {
    case CaptureMode::photo: return QStringLiteral("Chụp ảnh và in dải 2×6 hoặc postcard 4×6 lấy liền.");
    case CaptureMode::gif: return QStringLiteral("Tạo tệp ảnh động GIF lặp lại từ chuỗi ảnh đã chụp.");
    case CaptureMode::boomerang: return QStringLiteral("Ghi chuỗi 20 khung hình liên tiếp phát xuôi rồi ngược.");
    case CaptureMode::video: return QStringLiteral("Quay clip video ngắn 10 giây tự do kèm âm thanh.");
    case CaptureMode::guestbook: return QStringLiteral("Quay video gửi lời chúc, thu âm giọng nói và ký tên khách.");
    }
    return {};
}

QString ScreenSettingsView::cursorNote(const QKeySequence &shortcut)
{
    return QStringLiteral("Chuột sẽ tự động biến mất khi khách tương tác trên kiosk cảm ứng. Khi kỹ thuật viên mở bảng "
                          "nhập PIN hoặc bấm phím tắt %1, con trỏ chuột sẽ hiện lại ngay.")
        .arg(shortcut.toString(QKeySequence::NativeText));
}

QString ScreenSettingsView::guestAlbumNote()
{
    return QStringLiteral("Bật thì khách xem lại được mọi lượt chụp trong tiệc ngay trên booth — hợp với tiệc công ty, sự "
                          "kiện mở. Tắt cho tiệc riêng tư. Dù bật, khách chỉ **xem** ảnh của lượt người khác; nút In chỉ "
                          "hiện trên đúng lượt của họ.");
}

QColor ScreenSettingsView::accent() const
{
    // Read from the store at each call and not cached, so a new accent or another current event
    // shows at the next refresh().
    return colorFromHex(m_store.currentEvent().settings.accent);
}

QWidget *ScreenSettingsView::buildModesCard()
{
    // Made without a parent and handed to the Card at the end; until then its child widgets hang
    // on it.
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, 18);
    // Pairs the store with its change signal for the controls that show event settings. The PIN
    // switch in the kiosk card gets an empty one, since its value lives outside the library.
    const StudioRefresh edited{&m_store, &RezarStore::libraryChanged};
    layout->addWidget(cardHeader(QStringLiteral("Chế độ chụp trên màn hình khách"),
                                 QStringLiteral("Bật hoặc tắt các chế độ để hiển thị hoặc ẩn thẻ lựa chọn trên màn hình "
                                                "chào của khách."),
                                 content));
    layout->addWidget(divider(content));
    m_ui.modeSelector = new StudioBoundCheckBox(QStringLiteral("Hiển thị bộ chọn chế độ chụp trên màn hình chào"),
                                                m_store.setting(&EventSettings::showModeSelector), edited, content);
    // Check boxes in m_emphasised get the semibold font at the end of buildKioskCard and the
    // event's tint in refresh(). A box left out of the list gets neither.
    m_emphasised.append(m_ui.modeSelector);
    layout->addWidget(m_ui.modeSelector);
    layout->addWidget(note(QStringLiteral("Khi tắt hoặc khi chỉ bật 1 chế độ duy nhất, màn hình khách sẽ tinh gọn hơn "
                                             "và tự động chụp theo chế độ mặc định."),
                              content));
    layout->addWidget(divider(content));

    auto *list = new QWidget(content);
    QVBoxLayout *rows = column(list, 12);
    const QList<CaptureMode> all = CaptureMode::allCases();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const CaptureMode mode = all[i];
        ModeRow modeRow{mode};
        auto *rowWidget = new QWidget(list);
        QHBoxLayout *line = row(rowWidget, 14);
        line->setContentsMargins(0, 4, 0, 4);
        modeRow.symbol = StudioText::symbol(mode.symbol(), 22, Theme::muted(), rowWidget);
        // One width for all symbols, so that the titles of the rows start at the same position
        // however wide a symbol is.
        modeRow.symbol->setFixedWidth(32);
        modeRow.symbol->setAlignment(Qt::AlignCenter);
        line->addWidget(modeRow.symbol);
        auto *texts = new QWidget(rowWidget);
        QVBoxLayout *textColumn = column(texts, 2);
        auto *titleLine = new QWidget(texts);
        QHBoxLayout *titleRow = row(titleLine, 8);
        modeRow.title = StudioText::label(mode.title(), StudioFont::system(14, QFont::Bold), Theme::ink(), false, titleLine);
        titleRow->addWidget(modeRow.title);
        // Each row gets a badge, and refresh() shows the one on the default mode. Moving the
        // default is then a matter of visibility, with no widgets made or deleted.
        modeRow.badge = new DefaultBadge(titleLine);
        titleRow->addWidget(modeRow.badge);
        titleRow->addStretch(1);
        textColumn->addWidget(titleLine);
        textColumn->addWidget(StudioText::label(modeDescription(mode), StudioFont::system(11), Theme::muted(), true, texts));
        line->addWidget(texts, 1);
        // `mode` is captured by value because the loop variable is gone by the time the switch is
        // used. The getter looks into the store at each call, and the setter goes through
        // switchMode, since one switch can change the default mode as well as the list of enabled
        // modes.
        Binding<bool> enabled{[this, mode] { return m_store.currentEvent().settings.enabledModes.contains(mode); },
                              [this, mode](const bool &on) { switchMode(mode, on); }};
        // The switch has no title of its own because the label beside it names the mode; the
        // accessible name set next makes up for that.
        modeRow.toggle = new StudioSwitch(QString(), std::move(enabled), edited, StudioSwitch::Size::regular, rowWidget);
        modeRow.toggle->setAccessibleName(QStringLiteral("Bật chế độ ") + mode.title());
        line->addWidget(modeRow.toggle);
        rows->addWidget(rowWidget);
        // Lines go between rows and not after the last one: n modes give n - 1 dividers.
        if (i + 1 < all.size())
            rows->addWidget(divider(list, 0.4));
        // Appended last, as the list holds a copy: a pointer set in modeRow after this line would
        // not reach refresh().
        m_ui.modes.append(modeRow);
    }
    layout->addWidget(list);
    layout->addWidget(divider(content));

    auto *pickerLine = new QWidget(content);
    QHBoxLayout *pickerRow = row(pickerLine, 12);
    pickerRow->addWidget(StudioText::label(QStringLiteral("Chế độ chụp mặc định khi mở:"),
                                           StudioFont::system(13, QFont::Medium), Theme::ink(), false, pickerLine));
    // Starts without entries; refresh() fills it with the enabled modes, so a mode that is
    // switched off cannot be picked as the default.
    m_ui.defaultMode = new StudioPicker(m_store.setting(&EventSettings::defaultMode), edited, {}, pickerLine);
    m_ui.defaultMode->setFixedWidth(140);
    m_ui.defaultMode->setAccessibleName(QStringLiteral("Chế độ chụp mặc định"));
    pickerRow->addWidget(m_ui.defaultMode);
    pickerRow->addStretch(1);
    layout->addWidget(pickerLine);
    return new Card(content);
}

QWidget *ScreenSettingsView::buildFrameCard()
{
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, 16);
    const StudioRefresh edited{&m_store, &RezarStore::libraryChanged};
    layout->addWidget(cardHeader(QStringLiteral("Quy trình chọn khung ảnh"),
                                 QStringLiteral("Thiết lập cách khách tiếp cận bước chọn khung trên Kiosk."), content));
    layout->addWidget(divider(content));
    m_ui.frameSelector = new StudioBoundCheckBox(QStringLiteral("Cho phép khách chọn mẫu khung ảnh"),
                                                 m_store.setting(&EventSettings::showFrameSelector), edited, content);
    m_emphasised.append(m_ui.frameSelector);
    layout->addWidget(m_ui.frameSelector);
    layout->addWidget(note(QStringLiteral("Khi tắt hoặc khi sự kiện chỉ bật đúng 1 khung ảnh duy nhất, Kiosk sẽ bỏ qua "
                                             "bước chọn khung và mở màn chuẩn bị để khách căn dáng trước khi chụp."),
                              content));

    // Shown while guests do not choose and two or more frames could be used. The shown
    // entry is the stored default, else the first frame, which is shown but not stored.
    m_ui.defaultFrameRow = new QWidget(content);
    // The divider and the picker sit inside defaultFrameRow, so that hiding this one widget takes
    // both away and leaves no stray line at the foot of the card.
    QVBoxLayout *frameColumn = column(m_ui.defaultFrameRow, 16);
    frameColumn->addWidget(divider(m_ui.defaultFrameRow));
    auto *pickerLine = new QWidget(m_ui.defaultFrameRow);
    QHBoxLayout *pickerRow = row(pickerLine, 12);
    pickerRow->addWidget(StudioText::label(QStringLiteral("Khung ảnh áp dụng mặc định:"),
                                           StudioFont::system(13, QFont::Medium), Theme::ink(), false, pickerLine));
    // With nothing stored, the getter follows the list of enabled frames: if the first of them is
    // switched off, the next one is shown. With no frame at all it gives a null id. The setter
    // runs on a choice in the picker, and from then on the stored id wins.
    Binding<QUuid> frame{[this]() -> QUuid {
                             if (const std::optional<QUuid> id = m_store.currentEvent().settings.defaultFrameID)
                                 return *id;
                             const QList<FrameTemplate> frames = m_store.enabledFrames();
                             return frames.isEmpty() ? QUuid() : frames.first().id;
                         },
                         [this](const QUuid &id) {
                             m_store.setEventSetting(&EventSettings::defaultFrameID, std::optional<QUuid>(id));
                         }};
    m_ui.defaultFrame = new StudioPicker(std::move(frame), edited, {}, pickerLine);
    m_ui.defaultFrame->setMinimumWidth(160);
    m_ui.defaultFrame->setAccessibleName(QStringLiteral("Khung ảnh áp dụng mặc định"));
    pickerRow->addWidget(m_ui.defaultFrame);
    pickerRow->addStretch(1);
    frameColumn->addWidget(pickerLine);
    layout->addWidget(m_ui.defaultFrameRow);
    return new Card(content);
}

QWidget *ScreenSettingsView::buildKioskCard()
{
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, 18);
    const StudioRefresh edited{&m_store, &RezarStore::libraryChanged};
    layout->addWidget(cardHeader(QStringLiteral("Màn hình cảm ứng & Vận hành Kiosk"),
                                 QStringLiteral("Tối ưu trải nghiệm cho khách tương tác chạm trên màn hình photobooth."),
                                 content));
    layout->addWidget(divider(content));

    // This computer's setting, not the event's: it saves no library.
    Binding<bool> requirePIN{[] { return UserDefaults::requireKioskPIN(); },
                             [](const bool &on) { UserDefaults::setRequireKioskPIN(on); }};
    // The empty refresh argument ties the box to no signal; the page's refresh() calls its
    // refresh() by hand.
    m_ui.requirePIN = new StudioBoundCheckBox(QStringLiteral("Yêu cầu PIN khi thoát màn hình khách"),
                                              std::move(requirePIN), {}, content);
    m_ui.requirePIN->setFont(StudioFont::system(13));
    layout->addWidget(m_ui.requirePIN);
    layout->addWidget(note(QStringLiteral("Tắt để người vận hành quay về cài đặt ngay. Cài đặt áp dụng trên máy tính này; "
                                             "PIN bảo vệ xóa ảnh vẫn giữ nguyên."),
                              content));
    layout->addWidget(divider(content));

    // Makes a check box for a bool field of the event, stores it in the given m_ui slot, adds it
    // to m_emphasised and places it in the layout. It captures local variables by reference, so it
    // must not outlive this function.
    const auto emphasised = [&](StudioBoundCheckBox *&slot, const QString &title, bool EventSettings::*field) {
        slot = new StudioBoundCheckBox(title, m_store.setting(field), edited, content);
        m_emphasised.append(slot);
        layout->addWidget(slot);
    };
    emphasised(m_ui.hideCursor, QStringLiteral("Tự động ẩn con trỏ chuột khi vào màn hình khách"), &EventSettings::hideCursor);
    m_ui.cursorNote = note(cursorNote(m_cursorShortcut), content);
    layout->addWidget(m_ui.cursorNote);
    layout->addWidget(divider(content));
    emphasised(m_ui.autoLaunch, QStringLiteral("Tự động mở màn hình khách khi khởi động ứng dụng"),
               &EventSettings::autoLaunchRezar);
    layout->addWidget(note(QStringLiteral("Khi mở ứng dụng TAZU REZAR, máy sẽ chuyển thẳng vào chế độ màn hình khách "
                                             "phục vụ sự kiện thay vì mở bảng điều khiển admin."),
                              content));
    layout->addWidget(divider(content));
    emphasised(m_ui.guestAlbum, QStringLiteral("Cho khách mở Album của sự kiện trên màn hình khách"),
               &EventSettings::showGuestAlbum);
    // A fixed text of this page: its one bold word is written in Markdown.
    m_ui.guestAlbumNote = note(QString(), content);
    // note() makes a plain-text label, which would show the asterisks around the bold word as they
    // are.
    m_ui.guestAlbumNote->setTextFormat(Qt::MarkdownText);
    m_ui.guestAlbumNote->setText(guestAlbumNote());
    layout->addWidget(m_ui.guestAlbumNote);
    layout->addWidget(divider(content));

    // On: 90 seconds; off: 0, the only way back to never.
    Binding<bool> idleReturn{[this] { return m_store.currentEvent().settings.idleReturnSeconds > 0; },
                             [this](const bool &on) {
                                 m_store.setEventSetting(&EventSettings::idleReturnSeconds, qint64(on ? 90 : 0));
                             }};
    m_ui.idleReturn = new StudioBoundCheckBox(QStringLiteral("Tự quay về màn hình chào khi khách rời đi"),
                                              std::move(idleReturn), edited, content);
    m_emphasised.append(m_ui.idleReturn);
    layout->addWidget(m_ui.idleReturn);
    // Edits the same field as the check box above, from 30 to 600 seconds in steps of 15, so 90
    // goes to 105. As 0 lies outside that range, the stepper cannot switch the return off, and
    // refresh() hides it while the value is 0.
    m_ui.idleSeconds = new StudioStepper(
        [](qint64 seconds) { return QStringLiteral("Chờ %1 giây không ai chạm màn hình").arg(seconds); },
        m_store.setting(&EventSettings::idleReturnSeconds), edited, 30, 600, 15, content);
    m_ui.idleSeconds->label()->setFont(StudioFont::system(13));
    layout->addWidget(m_ui.idleSeconds, 0, Qt::AlignLeft);
    layout->addWidget(note(QStringLiteral("Khách cầm ảnh đi mà không bấm gì thì booth vẫn nằm nguyên ở ảnh và mã QR của "
                                             "lượt đó. Bật mục này để màn hình tự dọn về màn chào, có đếm ngược 15 giây và "
                                             "nút giữ lại cho khách còn đang xem. Đồng hồ chỉ chạy ở màn chọn khung, chuẩn "
                                             "bị, chỉnh ảnh và nhận ảnh — không bao giờ cắt ngang lúc đang chụp, đang xử lý "
                                             "hay đang in."),
                              content));
    // Done here because this is the last card built, so the list now also holds the boxes of the
    // two cards before it.
    for (StudioBoundCheckBox *box : std::as_const(m_emphasised))
        box->setFont(StudioFont::system(13, QFont::DemiBold));
    return new Card(content);
}

void ScreenSettingsView::switchMode(CaptureMode mode, bool enabled)
{
    // One change of the event (the default moves with a removed default mode), saved also
    // when nothing changed.
    m_store.setEventField(&RezarEvent::settings, setCaptureMode(m_store.currentEvent().settings, mode, enabled));
}

void ScreenSettingsView::refresh()
{
    // Runs once from the constructor and then at every library change, whichever control or other
    // part of the program caused it. It changes existing widgets and creates none, so focus and an
    // open picker are left in place.
    const EventSettings &s = m_store.currentEvent().settings;
    const QColor tint = accent();
    for (const ModeRow &modeRow : std::as_const(m_ui.modes)) {
        const bool on = s.enabledModes.contains(modeRow.mode);
        StudioText::setColor(modeRow.symbol, on ? tint : Theme::muted());
        // ModeRow holds the badge as a QWidget because DefaultBadge is local to this source file.
        // The cast relies on buildModesCard putting nothing but a DefaultBadge there.
        static_cast<DefaultBadge *>(modeRow.badge)->setColor(tint);
        modeRow.badge->setVisible(s.defaultMode == modeRow.mode);
        modeRow.toggle->setTint(tint);
        // A mode that is off can be switched on at any time; one that is on can be switched off
        // only if canDisableCaptureMode agrees. The switch is greyed out otherwise, so the refusal
        // is visible before a click.
        modeRow.toggle->setEnabled(!on || canDisableCaptureMode(s, modeRow.mode));
    }
    for (StudioBoundCheckBox *box : std::as_const(m_emphasised)) {
        // Works on a copy of the box's own palette, so that only the highlight changes and the
        // other colours stay.
        QPalette palette = box->palette();
        palette.setColor(QPalette::Highlight, tint);
        box->setPalette(palette);
    }

    QList<StudioSegment> modes;
    for (const CaptureMode mode : distinct(s.enabledModes))
        modes.append(StudioSegment::of(mode, mode.title()));
    // Switching a mode on or off changes this list and replaces the entries; most other edits
    // leave it equal, and the picker just rereads its value.
    showOptions(m_ui.defaultMode, modes);

    // Fetched once, so that the picker's entries and the count that decides on the row come from
    // the same list.
    const QList<FrameTemplate> frames = m_store.enabledFrames();
    QList<StudioSegment> frameOptions;
    for (const FrameTemplate &frame : frames)
        frameOptions.append(StudioSegment::of(frame.id, frame.name));
    showOptions(m_ui.defaultFrame, frameOptions);
    // With the guests' choice off, three frames show the row and one frame hides it, as there is
    // nothing to choose between.
    m_ui.defaultFrameRow->setVisible(!s.showFrameSelector && frames.size() >= 2);

    m_ui.idleSeconds->setVisible(s.idleReturnSeconds > 0);
    // The PIN preference is no part of the library, so no binding signal covers it; it is reread
    // here along with the rest.
    m_ui.requirePIN->refresh();
}
