#pragma once
// The program's one way into the secret store: generic-password items of the service
// "net.tazu.rezar", each named by an account and holding a short UTF-8 text.
//
// A read tells a value, a missing item and a failure apart, so that a caller never takes
// an unreadable item for an empty one (and never overwrites or deletes it because of that).
// Every call blocks until the secret store answers; the caller's thread runs none of its
// own events meanwhile (the platform's jobs run in a thread of their own).

#include <QString>

#include <memory>

namespace Secrets {

inline constexpr const char *service = "net.tazu.rezar";

// Accounts of the items the program keeps.
inline const QString adminPIN = QStringLiteral("admin-pin");
inline const QString cloudToken = QStringLiteral("cloud-token");
inline const QString nuvoSession = QStringLiteral("nuvo-session");

struct ReadResult {
    enum Status { value, noItem, error };
    Status status = noItem;
    QString text;     // the value when status is `value`
    QString failure;  // the backend's description when status is `error`

    bool ok() const { return status != error; }
    // The value, or "" for a missing item; only meaningful when ok().
    QString valueOrEmpty() const { return status == value ? text : QString(); }
};

// What the functions below run on. The real one is the platform's secret service; tests
// may install another to inject failures.
class Backend {
public:
    virtual ~Backend() = default;
    // Whether the secret store's collection can be used without unlocking it first. A
    // locked one answers reads and deletes as if it held nothing, so its state is asked
    // before any item is touched.
    enum class Lock { unlocked, locked, unknown };
    virtual Lock lockState() { return Lock::unknown; }
    enum class Status { ok, noItem, failed };
    struct Outcome {
        Status status = Status::ok;
        int code = 0;         // the backend's error code, for messages
        QString description;
    };
    virtual ReadResult read(const QString &account) = 0;
    virtual Outcome write(const QString &account, const QString &value) = 0;
    virtual Outcome remove(const QString &account) = 0;
};

// Within a Batch the secret store's lock state is asked once, for all the calls the
// batch makes (a load, a save, a deletion), instead of once per call.
class Batch {
public:
    Batch();
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;
};

// The failure text of every call made while the secret store is locked.
QString lockedDescription();

// A locked secret store reads as an error, never as "no item".
ReadResult read(const QString &account);
// Stores `value` under `account`, adding or replacing the item. Throws CoreError with
// "Không ghi được vào Keychain." when a new item cannot be added, or
// "Keychain từ chối lưu (<code>)." when an existing one cannot be replaced or the store
// cannot be asked, and "Keychain đang khóa." while it is locked.
void set(const QString &account, const QString &value);
// Deletes the item when there is one. Returns false when an existing item could not be
// deleted, or when the secret store is locked and cannot tell (a missing item is no
// failure).
bool remove(const QString &account);
// Stores the operator PIN record built from `pin` under "admin-pin" with a fresh salt.
// Throws "PIN phải có 4–12 chữ số." (without touching the store) for an invalid PIN.
void setPIN(const QString &pin);

// Whether `pin` opens the operator PIN. No stored PIN lets every entry pass; a stored PIN
// that cannot be read fails closed: it throws CoreError
// "Không đọc được mã PIN đã lưu. Hãy thử lại." and never answers true.
bool checkPIN(const QString &pin);

// The installed backend (the platform's secret service unless replaced).
Backend &backend();
// Replaces the backend; passing nullptr restores the platform's one. For tests.
void setBackend(std::unique_ptr<Backend> replacement);

} // namespace Secrets
