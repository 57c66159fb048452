// The security page on a real store and the session's real secret store: the first PIN,
// a change that needs the PIN in force, malformed PINs, a stored PIN that cannot be read
// (fails closed), the kiosk switch of this computer and the release texts; and a locked
// keyring (in a keyring of its own) refusing the PIN and the sharing page's access token. Screenshots go to <build>/screenshots/Settings.

#include "Settings/SettingsViewsSecurity.h"
#include "Settings/SettingsViewsSharing.h"
#include "Sharing/SharingCoordinator.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "Store/RezarStore.h"
#include "Store/Secrets.h"
#include "Store/UserDefaults.h"
#include "support/PrivateKeyring.h"
#include "support/Screenshot.h"

#include "SettingsPageSupport.h"

#include "../Sharing/CloudTestSupport.h"

#include "RezarCore/OperatorPIN.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace CloudTest;

namespace {

using SettingsTest::settle;

const QString wrongCurrent = QStringLiteral("PIN hiện tại không đúng.");
const QString malformed = QStringLiteral("PIN phải có 4–12 chữ số.");
const QString updated = QStringLiteral("Đã cập nhật PIN quản trị.");
const QString unreadable = QStringLiteral("Không đọc được mã PIN đã lưu. Hãy thử lại.");

// The platform's secret store, except that the PIN's item cannot be read.
class UnreadablePIN final : public Secrets::Backend {
public:
    std::unique_ptr<Secrets::Backend> inner = Secrets::platformBackend();
    int writes = 0;
    Lock lockState() override { return inner->lockState(); }
    Secrets::ReadResult read(const QString &account) override
    {
        if (account == Secrets::adminPIN)
            return {Secrets::ReadResult::error, {}, QStringLiteral("I/O error"), Secrets::Failure::refused};
        return inner->read(account);
    }
    Outcome write(const QString &account, const QString &value) override
    {
        ++writes;
        return inner->write(account, value);
    }
    Outcome remove(const QString &account) override { return inner->remove(account); }
};

// The platform's secret store, whose writes are cut off: the write lands (or, with `land`
// off, is lost), the keyring locks, and the write reports a failure.
class CutOffWrites final : public Secrets::Backend {
public:
    std::unique_ptr<Secrets::Backend> inner = Secrets::platformBackend();
    bool locked = false;
    bool land = true;
    Lock lockState() override { return locked ? Lock::locked : inner->lockState(); }
    Secrets::ReadResult read(const QString &account) override
    {
        if (locked)
            return {Secrets::ReadResult::error, {}, Secrets::lockedDescription(), Secrets::Failure::locked};
        return inner->read(account);
    }
    Outcome write(const QString &account, const QString &value) override
    {
        if (land)
            inner->write(account, value);
        locked = true;
        return {Status::failed, 7, QStringLiteral("Remote peer disconnected")};
    }
    Outcome remove(const QString &account) override { return inner->remove(account); }
};

struct SecurityPage : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<SecurityView> page;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        waitForSecretStore();
        Secrets::remove(Secrets::adminPIN);
        UserDefaults::open()->remove(QLatin1StringView(UserDefaults::requireKioskPINKey));
        store = std::make_unique<RezarStore>(dir.path(), false, false);
    }
    void TearDown() override
    {
        page.reset();
        store.reset();
        Secrets::setBackend(nullptr);
        Secrets::remove(Secrets::adminPIN);
        UserDefaults::open()->remove(QLatin1StringView(UserDefaults::requireKioskPINKey));
    }
    SecurityView &open(bool sonyVendorSDK = false)
    {
        page = std::make_unique<SecurityView>(*store, SecurityView::Release{QStringLiteral("2.4"), sonyVendorSDK});
        page->resize(1070, 760);
        page->show();
        settle();
        return *page;
    }
    const SecurityView::Controls &ui() const { return page->controls(); }
    // Types into the fields and presses "Lưu PIN"; the store's error, or none.
    std::optional<QString> save(const QString &current, const QString &pin)
    {
        store->setError(std::nullopt);
        store->setNotice(QString());
        ui().current->clear();
        ui().pin->clear();
        if (!current.isEmpty())
            QTest::keyClicks(ui().current, current);
        if (!pin.isEmpty())
            QTest::keyClicks(ui().pin, pin);
        ui().save->click();
        settle();
        return store->error();
    }
    QString storedRecord() const { return Secrets::read(Secrets::adminPIN).valueOrEmpty(); }
};

TEST_F(SecurityPage, TheFirstPINNeedsNoCurrentOne)
{
    open();
    EXPECT_FALSE(page->pinStored());
    EXPECT_TRUE(ui().current->isHidden());
    EXPECT_EQ(ui().pin->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ui().pinCaption->text(),
              QStringLiteral("Chưa đặt PIN. Có thể đặt để ngăn khách thoát màn hình chụp hoặc xóa lượt ảnh."));
    Screenshot::save(page.get(), QStringLiteral("Settings/security-no-pin"));
    EXPECT_EQ(save({}, QStringLiteral("2468")), std::nullopt);
    EXPECT_EQ(store->notice(), updated);
    EXPECT_TRUE(OperatorPIN::verify(QStringLiteral("2468"), storedRecord()));
    EXPECT_FALSE(storedRecord().contains(QStringLiteral("2468")));
    // At once: the stored-PIN caption and the empty current field.
    EXPECT_TRUE(page->pinStored());
    EXPECT_FALSE(ui().current->isHidden());
    EXPECT_TRUE(ui().current->text().isEmpty());
    EXPECT_TRUE(ui().pin->text().isEmpty());
    EXPECT_EQ(ui().pinCaption->text(), QStringLiteral("Đã đặt PIN trên máy tính này. PIN ngăn khách thoát màn hình chụp hoặc "
                                                      "xóa lượt ảnh."));
    EXPECT_EQ(ui().current->echoMode(), QLineEdit::Password);
    Screenshot::save(page.get(), QStringLiteral("Settings/security-pin"));
}

TEST_F(SecurityPage, ChangingTheStoredPIN)
{
    Secrets::setPIN(QStringLiteral("2468"));
    const QString before = storedRecord();
    open();
    ASSERT_FALSE(ui().current->isHidden());
    const struct {
        const char *current;
        const char *pin;
        const QString *error;
    } refused[] = {
        {"", "1357", &wrongCurrent},                     // empty current PIN
        {"1111", "1357", &wrongCurrent},                 // wrong current PIN
        {"2468", "1234567890123", &malformed},           // 13 digits
        {"2468", "12a4", &malformed},                    // not all digits
        {"2468", "123", &malformed},                     // too short
        {"2468", "", &malformed},                        // nothing typed
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(std::string(c.current) + " → " + c.pin);
        EXPECT_EQ(save(QString::fromUtf8(c.current), QString::fromUtf8(c.pin)), *c.error);
        // Nothing written, nothing cleared, the old PIN in force.
        EXPECT_EQ(storedRecord(), before);
        EXPECT_EQ(ui().current->text(), QString::fromUtf8(c.current));
        EXPECT_EQ(ui().pin->text(), QString::fromUtf8(c.pin));
        EXPECT_TRUE(store->notice().isEmpty());
    }
    // The right PIN in force: a new one of twelve digits; both fields empty.
    EXPECT_EQ(save(QStringLiteral("2468"), QStringLiteral("123456789012")), std::nullopt);
    EXPECT_EQ(store->notice(), updated);
    EXPECT_TRUE(ui().current->text().isEmpty());
    EXPECT_TRUE(ui().pin->text().isEmpty());
    EXPECT_TRUE(Secrets::checkPIN(QStringLiteral("123456789012")));
    EXPECT_FALSE(Secrets::checkPIN(QStringLiteral("2468")));
}

// A change cut off with its outcome unknown says so; once the keyring answers, the page
// tells which PIN is in force: the new one (and the change ends as a success), or the old.
TEST_F(SecurityPage, AChangeCutOffIsToldOnceTheKeyringAnswers)
{
    Secrets::setPIN(QStringLiteral("2468"));
    auto backend = std::make_unique<CutOffWrites>();
    CutOffWrites *cut = backend.get();
    Secrets::setBackend(std::move(backend));
    open();
    const QString unknown = Secrets::unknownWriteDescription(Secrets::Failure::locked);
    for (const bool land : {true, false}) {
        SCOPED_TRACE(land ? "the write landed" : "the write was lost");
        cut->land = land;
        const QString pin = land ? QStringLiteral("1357") : QStringLiteral("9999");
        const QString current = land ? QStringLiteral("2468") : QStringLiteral("1357");
        EXPECT_EQ(save(current, pin), unknown);
        EXPECT_EQ(ui().pin->text(), pin);   // kept until it is known
        cut->locked = false;
        const QString expectedError = land ? QString() : QStringLiteral("PIN chưa được đổi: PIN cũ vẫn có hiệu lực.");
        store->setError(std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->notice().isEmpty() || store->error(); }, 10000));
        EXPECT_EQ(store->error().value_or(QString()), expectedError);
        EXPECT_EQ(store->notice(), land ? updated : QString());
        EXPECT_EQ(ui().pin->text().isEmpty(), land);
        // In force: the new 1357 when it landed, and still 1357 when 9999 was lost.
        EXPECT_TRUE(Secrets::checkPIN(QStringLiteral("1357")));
        EXPECT_FALSE(Secrets::checkPIN(QStringLiteral("9999")));
    }
}

TEST_F(SecurityPage, AStoredPINThatCannotBeReadFailsClosed)
{
    auto backend = std::make_unique<UnreadablePIN>();
    UnreadablePIN *faulty = backend.get();
    Secrets::setBackend(std::move(backend));
    open();
    // It counts as stored: the current PIN is asked for.
    EXPECT_TRUE(page->pinStored());
    EXPECT_FALSE(ui().current->isHidden());
    for (const char *current : {"", "2468"}) {
        EXPECT_EQ(save(QString::fromUtf8(current), QStringLiteral("1357")), unreadable);
        EXPECT_EQ(faulty->writes, 0);
        EXPECT_EQ(ui().pin->text(), QStringLiteral("1357"));
    }
}

TEST_F(SecurityPage, TheKioskSwitchOfThisComputer)
{
    open();
    // Absent: on.
    EXPECT_TRUE(ui().requirePIN->isChecked());
    EXPECT_EQ(ui().requireCaption->text(), QStringLiteral("Đang bật: mỗi lần rời kiosk sẽ yêu cầu PIN nếu đã đặt."));
    const int saves = store->saveCount();
    ui().requirePIN->click();
    settle();
    EXPECT_FALSE(UserDefaults::requireKioskPIN());
    EXPECT_EQ(UserDefaults::open()->value(QLatin1StringView(UserDefaults::requireKioskPINKey)), QVariant(false));
    EXPECT_EQ(ui().requireCaption->text(), QStringLiteral("Đang tắt: rời kiosk về cài đặt không cần nhập PIN. PIN bảo vệ "
                                                          "xóa ảnh vẫn giữ nguyên."));
    EXPECT_EQ(store->saveCount(), saves);
    // The same key that the guest screen page shows.
    open();
    EXPECT_FALSE(ui().requirePIN->isChecked());
    ui().requirePIN->click();
    EXPECT_TRUE(UserDefaults::requireKioskPIN());
}

TEST_F(SecurityPage, TheReleaseTexts)
{
    open(false);
    EXPECT_TRUE(ui().notImplemented->text().contains(QStringLiteral("Sony USB hiện kết nối qua gphoto2 và camera mô phỏng")));
    EXPECT_FALSE(ui().notImplemented->text().contains(QStringLiteral("SDK chính hãng")));
    open(true);
    EXPECT_TRUE(ui().notImplemented->text().contains(QStringLiteral("Sony USB đã dùng SDK chính hãng và có tự kết nối lại; "
                                                                     "vẫn cần nghiệm thu trên A7 IV/FX3 thực tế.")));
    EXPECT_TRUE(SecurityView::implementedLine().startsWith(QStringLiteral("Đã triển khai: camera/webcam, chụp liên tiếp, ")));
    EXPECT_TRUE(SecurityView::implementedLine().endsWith(QStringLiteral(", nhận ảnh qua Wi-Fi/cloud, đăng nhập.")));
    EXPECT_TRUE(SecurityView::hardwareLine().endsWith(
        QStringLiteral("Không xem việc gửi lệnh đến hệ thống in là bằng chứng ảnh đã in ra.")));
    const auto *heading = page->findChild<SectionHeading *>();
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->subtitle(), QStringLiteral("TAZU REZAR 2.4 • Ứng dụng native cho Linux (Debian 12 trở lên)."));
}

TEST(SettingsPagesLocked, ALockedKeyringRefusesThePINAndTheToken)
{
    PrivateKeyring::runInOwnServices(QStringLiteral("SettingsPagesLockedInner.*"));
}

TEST(SettingsPagesLockedInner, DISABLED_InAKeyringOfItsOwn)
{
    if (!PrivateKeyring::insideOwnServices())
        GTEST_SKIP() << "run by SettingsPagesLocked.ALockedKeyringRefusesThePINAndTheToken";
    waitForSecretStore();
    QTemporaryDir dir;
    RezarStore store(dir.path(), false, false);
    for (const bool withPIN : {false, true}) {
        SCOPED_TRACE(withPIN ? "a PIN stored" : "no PIN stored");
        if (withPIN)
            Secrets::setPIN(QStringLiteral("2468"));
        else
            Secrets::remove(Secrets::adminPIN);
        PrivateKeyring::runCommand("TAZU_KEYRING_LOCK");
        SecurityView page(store, {QStringLiteral("2.4"), false});
        page.show();
        settle();
        // Locked: the current PIN is asked for in any case, and nothing is written.
        EXPECT_FALSE(page.controls().current->isHidden());
        QTest::keyClicks(page.controls().current, QStringLiteral("2468"));
        QTest::keyClicks(page.controls().pin, QStringLiteral("1357"));
        store.setError(std::nullopt);
        page.controls().save->click();
        settle();
        EXPECT_EQ(store.error(), Secrets::lockedDescription());
        EXPECT_EQ(page.controls().pin->text(), QStringLiteral("1357"));
        EXPECT_TRUE(store.notice().isEmpty());
        PrivateKeyring::runCommand("TAZU_KEYRING_UNLOCK");
        waitForSecretStore();
        if (withPIN)
            EXPECT_TRUE(Secrets::checkPIN(QStringLiteral("2468")));
        else
            EXPECT_EQ(Secrets::read(Secrets::adminPIN).status, Secrets::ReadResult::noItem);
    }

    // The sharing page's access token: refused with the keyring's sentence, kept in the
    // field for another try, and the caption says the token could not be read.
    store.setEventSetting(&EventSettings::cloudURL, QStringLiteral("https://anh.example.vn"));
    SharingCoordinator sharing(&store);
    PrivateKeyring::runCommand("TAZU_KEYRING_LOCK");
    SharingView sharingPage(store, sharing);
    sharingPage.show();
    settle();
    EXPECT_EQ(sharingPage.controls().tokenCaption->text(),
              QStringLiteral("Chưa đọc được khóa truy cập: ") + Secrets::lockedDescription());
    QTest::keyClicks(sharingPage.controls().tokenField, QStringLiteral("tk-1"));
    store.setError(std::nullopt);
    sharingPage.controls().saveToken->click();
    settle();
    EXPECT_EQ(store.error(), Secrets::lockedDescription());
    EXPECT_EQ(sharingPage.controls().tokenField->text(), QStringLiteral("tk-1"));
    EXPECT_TRUE(store.notice().isEmpty());
    PrivateKeyring::runCommand("TAZU_KEYRING_UNLOCK");
    waitForSecretStore();
    EXPECT_EQ(Secrets::read(Secrets::cloudToken).status, Secrets::ReadResult::noItem);
}

} // namespace
