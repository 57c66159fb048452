/*
 * Shows and changes the operator's PIN, the switch that asks for it on leaving the guest screen,
 * and fixed texts on the scope of the release. The PIN goes through Secrets and the switch through
 * UserDefaults; the store serves to report errors and notices. savePIN() checks the current PIN
 * before it writes the new one. If a write fails with its outcome unknown, the m_settle timer
 * calls settleUnknownChange() until the outcome is decided. Most paths end in readPIN(), which
 * brings the caption and the current PIN field in line with what is stored.
 */
#include "Settings/SettingsViewsSecurity.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Settings/SettingsViewsLayout.h"
#include "Store/RezarStore.h"
#include "Store/Secrets.h"
#include "Store/UserDefaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace SettingsLayout;

namespace {

QLineEdit *secureField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    StudioTextFieldStyle::apply(field);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    // No label stands beside the field, so the placeholder doubles as its name for assistive
    // tools.
    field->setAccessibleName(placeholder);
    return field;
}

// A text of the release scope card: 13-point muted.
QLabel *scopeText(const QString &text, QWidget *parent)
{
    return StudioText::label(text, StudioFont::system(13), Theme::muted(), true, parent);
}

} // namespace

SecurityView::SecurityView(RezarStore &store, Release release, QWidget *parent) : QWidget(parent), m_store(store)
{
    QVBoxLayout *layout = column(this, 24);
    layout->addWidget(new SectionHeading(QStringLiteral("Vận hành yên tâm"),
                                         QStringLiteral("TAZU REZAR ") + release.version
                                             + QStringLiteral(" • Ứng dụng native cho Linux (Debian 12 trở lên)."),
                                         this));
    layout->addWidget(buildPINCard());
    layout->addWidget(buildScopeCard(release.sonyVendorSDK));
    layout->addStretch(1);
    // Only the interval is set here. The timer is started by savePIN() when a write may or may not
    // have taken effect, and then fires every 3 seconds.
    m_settle.setInterval(3000);
    connect(&m_settle, &QTimer::timeout, this, &SecurityView::settleUnknownChange);
    // Both calls fill captions that the card builders left empty, so they must come after
    // buildPINCard().
    readPIN();
    refreshSwitch();
}

QString SecurityView::implementedLine()
{
    const QStringList items{
        QStringLiteral("camera/webcam"), QStringLiteral("chụp liên tiếp"), QStringLiteral("khung tùy chỉnh"),
        QStringLiteral("nhập Canva"), QStringLiteral("làm đẹp theo khuôn mặt"), QStringLiteral("bộ lọc"),
        QStringLiteral("GIF/Boomerang"), QStringLiteral("video và lời chúc có tiếng"), QStringLiteral("ghép clip"),
        QStringLiteral("in chính/phụ"), QStringLiteral("album"), QStringLiteral("trình chiếu"), QStringLiteral("sao lưu"),
        QStringLiteral("nhận ảnh qua Wi-Fi/cloud"), QStringLiteral("đăng nhập")};
    return QStringLiteral("Đã triển khai: ") + items.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString SecurityView::notImplementedLine(bool sonyVendorSDK)
{
    // The flag changes just the sentence about Sony USB; the list before it and the closing clause
    // are common to both forms.
    return QStringLiteral("Chưa triển khai: hiệu ứng AR, phòng màu nâng cao (curve/HSL/LUT), trình sửa màn hình theo lớp, "
                          "intro/nhạc nền/reels tự động, quản lý khung từ xa và tự cập nhật. ")
           + (sonyVendorSDK ? QStringLiteral("Sony USB đã dùng SDK chính hãng và có tự kết nối lại")
                            : QStringLiteral("Sony USB hiện kết nối qua gphoto2 và camera mô phỏng (bản này không kèm SDK của hãng Sony)"))
           + QStringLiteral("; vẫn cần nghiệm thu trên A7 IV/FX3 thực tế.");
}

QString SecurityView::hardwareLine()
{
    return QStringLiteral("Chưa kiểm chứng phần cứng: cần chụp thử với camera thực và in/cắt thực tế trên Epson L8050, DNP "
                          "RX1HS. Không xem việc gửi lệnh đến hệ thống in là bằng chứng ảnh đã in ra.");
}

void SecurityView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. The values are reread when the program itself shows the page, because the guest
    // screen page edits the same PIN switch.
    if (!event->spontaneous()) {
        readPIN();
        refreshSwitch();
    }
}

QWidget *SecurityView::buildPINCard()
{
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, 18);
    layout->addWidget(headlineLabel(QStringLiteral("PIN người vận hành"), content));
    // The setter also calls refreshSwitch(), since no signal reports a changed user default and
    // the caption below would keep its old text.
    Binding<bool> requirePIN{[] { return UserDefaults::requireKioskPIN(); },
                             [this](const bool &on) {
                                 UserDefaults::setRequireKioskPIN(on);
                                 refreshSwitch();
                             }};
    m_ui.requirePIN = new StudioBoundCheckBox(QStringLiteral("Yêu cầu PIN khi thoát màn hình khách"),
                                              std::move(requirePIN), {}, content);
    m_ui.requirePIN->setFont(StudioFont::system(13));
    layout->addWidget(m_ui.requirePIN);
    m_ui.requireCaption = note(QString(), content);
    layout->addWidget(m_ui.requireCaption);
    m_ui.pinCaption = note(QString(), content);
    layout->addWidget(m_ui.pinCaption);
    m_ui.current = secureField(QStringLiteral("PIN hiện tại"), content);
    layout->addWidget(m_ui.current);
    auto *pinLine = new QWidget(content);
    QHBoxLayout *pinRow = row(pinLine, 10);
    m_ui.pin = secureField(QStringLiteral("PIN mới (4–12 chữ số)"), pinLine);
    pinRow->addWidget(m_ui.pin, 1);
    m_ui.save = new StyledButton(PrimaryStyle{}, QStringLiteral("Lưu PIN"), pinLine);
    connect(m_ui.save, &QAbstractButton::clicked, this, &SecurityView::savePIN);
    pinRow->addWidget(m_ui.save);
    layout->addWidget(pinLine);
    layout->addWidget(note(QStringLiteral("PIN bảo vệ lối thoát trong ứng dụng. Đây không phải chế độ khóa hệ điều hành; "
                                             "phím tắt của hệ điều hành, lệnh buộc thoát và tài khoản quản trị vẫn hoạt động."),
                              content));
    return new Card(content);
}

QWidget *SecurityView::buildScopeCard(bool sonyVendorSDK)
{
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, 16);
    QLabel *heading = headlineLabel(QStringLiteral("Phạm vi bản hiện tại"), content);
    StudioText::setColor(heading, Theme::muted());
    layout->addWidget(heading);
    layout->addWidget(scopeText(implementedLine(), content));
    m_ui.notImplemented = scopeText(notImplementedLine(sonyVendorSDK), content);
    layout->addWidget(m_ui.notImplemented);
    layout->addWidget(scopeText(hardwareLine(), content));
    return new Card(content);
}

void SecurityView::savePIN()
{
    // Held until the function returns, so it spans the read, the check and the write.
    const Secrets::Batch operation;
    const Secrets::ReadResult stored = Secrets::read(Secrets::adminPIN);
    // A locked secret store ends the attempt with its own message, before any PIN is compared;
    // otherwise the operator would be told of a wrong PIN.
    if (!stored.ok() && stored.cause == Secrets::Failure::locked) {
        m_store.setError(stored.failure);
        readPIN();
        return;
    }
    // A PIN that cannot be read counts as stored: no new PIN without the one in force.
    if (!stored.ok() || !stored.valueOrEmpty().isEmpty()) {
        // An exception means the PIN could not be checked, false means it was checked and is
        // wrong. The two are reported differently, and neither reaches the write.
        bool matches = false;
        try {
            matches = Secrets::checkPIN(m_ui.current->text());
        } catch (const CoreError &error) {
            m_store.setError(error.errorDescription());
            readPIN();
            return;
        }
        if (!matches) {
            m_store.setError(QStringLiteral("PIN hiện tại không đúng."));
            readPIN();
            return;
        }
    }
    // Ends the wait for an earlier undecided write, whose late result would otherwise be reported
    // as that of the new one.
    m_settle.stop();
    try {
        Secrets::setPIN(m_ui.pin->text());
    } catch (const CoreError &error) {
        // The typed text stays in both fields after a failure, so the operator can try again; only
        // changed() clears them.
        m_store.setError(error.errorDescription());
        // An ordinary failure is final and needs no timer. Only a write that may still have landed
        // is followed up.
        if (Secrets::hasUnknownWrite(Secrets::adminPIN))
            m_settle.start();
        readPIN();
        return;
    }
    changed();
}

void SecurityView::changed()
{
    // Reached from a direct save and from a write found later to have landed, so both clear the
    // typed PINs and give the same notice.
    m_ui.pin->clear();
    m_ui.current->clear();
    m_store.setNotice(QStringLiteral("Đã cập nhật PIN quản trị."));
    readPIN();
}

void SecurityView::settleUnknownChange()
{
    // There are three outcomes: no value means still undecided, and the timer goes on unless no
    // unknown write is left; true means the new PIN is in force and ends as a normal save does;
    // false means the old PIN still holds and is reported as an error.
    const std::optional<bool> landed = Secrets::settleUnknownWrite(Secrets::adminPIN);
    if (!landed) {
        if (!Secrets::hasUnknownWrite(Secrets::adminPIN))
            m_settle.stop();   // another write has decided it
        return;
    }
    m_settle.stop();
    if (*landed) {
        changed();
        return;
    }
    m_store.setError(QStringLiteral("PIN chưa được đổi: PIN cũ vẫn có hiệu lực."));
    readPIN();
}

void SecurityView::readPIN()
{
    const Secrets::ReadResult stored = Secrets::read(Secrets::adminPIN);
    // A failed read counts as a stored PIN, the same rule as in savePIN(): a failure gives true,
    // an empty value false, any other value true. The current PIN field is thus visible whenever
    // savePIN() will ask for it.
    m_pinStored = !stored.ok() || !stored.valueOrEmpty().isEmpty();
    m_ui.pinCaption->setText(m_pinStored ? QStringLiteral("Đã đặt PIN trên máy tính này. PIN ngăn khách thoát màn hình chụp "
                                                          "hoặc xóa lượt ảnh.")
                                         : QStringLiteral("Chưa đặt PIN. Có thể đặt để ngăn khách thoát màn hình chụp "
                                                          "hoặc xóa lượt ảnh."));
    m_ui.current->setVisible(m_pinStored);
}

void SecurityView::refreshSwitch()
{
    // Brings the box and its caption to the same stored value; called at start, on showing the
    // page and after each click on the switch.
    m_ui.requirePIN->refresh();
    m_ui.requireCaption->setText(UserDefaults::requireKioskPIN()
                                     ? QStringLiteral("Đang bật: mỗi lần rời kiosk sẽ yêu cầu PIN nếu đã đặt.")
                                     : QStringLiteral("Đang tắt: rời kiosk về cài đặt không cần nhập PIN. PIN bảo vệ xóa "
                                                      "ảnh vẫn giữ nguyên."));
}
