#pragma once
// The program's one way into the secret store: generic-password items of the service
// "net.tazu.rezar", each named by an account and holding a short UTF-8 text.
//
// A read tells a value, a missing item and a failure apart, so that a caller never takes
// an unreadable item for an empty one (and never overwrites or deletes it because of that).
//
// Every call waits for the secret store's answer without running the caller's events (the
// platform's jobs run in a thread of their own), but never long: one operation (a call, or
// the calls of one Batch: a load, a save, a check) waits at most `Limits::operation` in
// all. A secret store that has not answered in that time is unreachable for the rest of the
// operation, and for the next `Limits::quiet` unless its late answer comes in meanwhile, so
// that a hung service costs the program one bounded wait, not one per call.
//
// Failures carry the booth's own sentence; the backend's words go to the log
// ("net.tazu.rezar.secrets"), never a value.

#include <QString>

#include <chrono>
#include <memory>

namespace Secrets {

inline constexpr const char *service = "net.tazu.rezar";

// The service the platform's items are kept under: `service` unless replaced before the
// first call. Test programs that run side by side on one secret store give each process its
// own, so that none sees another's items.
QString serviceName();
void setServiceName(const QString &name);

// Accounts of the items the program keeps.
inline const QString adminPIN = QStringLiteral("admin-pin");
inline const QString cloudToken = QStringLiteral("cloud-token");
inline const QString nuvoSession = QStringLiteral("nuvo-session");

// Why a call failed: the store refused or broke, its collection is locked, or it cannot be
// reached (no Secret Service at all, or no answer in time).
enum class Failure { refused, locked, unreachable };

struct ReadResult {
    enum Status { value, noItem, error };
    Status status = noItem;
    QString text;     // the value when status is `value`
    // When status is `error`: the booth's sentence (a backend gives its own description
    // here; the functions below log it and put the sentence in its place).
    QString failure;
    Failure cause = Failure::refused;

    bool ok() const { return status != error; }
    // The value, or "" for a missing item; only meaningful when ok().
    QString valueOrEmpty() const { return status == value ? text : QString(); }
};

// What the functions below run on. The real one is the platform's secret service; tests
// may install another to inject failures.
class Backend {
public:
    virtual ~Backend() = default;
    // Whether the program's items can be used without unlocking first: locked when any of
    // them lies in a locked collection (whatever the "default" alias names), else the state
    // of the collection a new item goes to. A locked collection answers reads and deletes
    // as if it held nothing, so its state is asked before any item is touched.
    // `unreachable`: no secret store to ask, or no answer in time.
    enum class Lock { unlocked, locked, unknown, unreachable };
    virtual Lock lockState() { return Lock::unknown; }
    enum class Status { ok, noItem, failed };
    struct Outcome {
        Status status = Status::ok;
        int code = 0;         // the backend's error code, for messages
        QString description;  // the backend's words, for the log
        Failure cause = Failure::refused;
    };
    virtual ReadResult read(const QString &account) = 0;
    virtual Outcome write(const QString &account, const QString &value) = 0;
    virtual Outcome remove(const QString &account) = 0;
};

// One operation: within a Batch the secret store's lock state is asked once, for all the
// calls the batch makes (a load, a save, a deletion), instead of once per call, and all of
// them share one time limit. Batches inside a batch join it.
class Batch {
public:
    Batch();
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;
};

// How long the calls wait.
struct Limits {
    std::chrono::milliseconds operation;   // in all, for one operation
    std::chrono::milliseconds quiet;       // after no answer: calls fail at once this long
};
inline constexpr Limits defaultLimits{std::chrono::milliseconds(4000), std::chrono::milliseconds(30000)};
// Replaces the limits (tests lower them); returns the previous ones.
Limits setLimits(Limits limits);

// The failure texts of calls made while the secret store is locked / cannot be reached /
// refuses.
QString lockedDescription();
QString unreachableDescription();
QString refusedDescription();
QString describe(Failure failure);

// Whether the secret store can be used now (one bounded question).
enum class Availability { ready, locked, unreachable };
Availability availability();

// A locked secret store reads as an error, never as "no item".
ReadResult read(const QString &account);
// Stores `value` under `account`, adding or replacing the item. Throws CoreError with
// "Không ghi được vào Keychain." when a new item cannot be added, or
// "Keychain từ chối lưu (<code>)." when an existing one cannot be replaced, the locked or
// unreachable description while the store is so. A write reported as failed that landed
// all the same (read back) is a success.
void set(const QString &account, const QString &value);
// A write that failed without showing whether it landed: the secret store locked or went
// away before the item could be read back. Its message says that it is not known; once the
// store answers again, settleUnknownWrite reads the item back and tells what is true.
QString unknownWriteDescription(Failure cause);
// Whether the last write of `account` is of unknown outcome.
bool hasUnknownWrite(const QString &account);
// Reads that write back: true when it landed, false when the item holds something else or
// nothing, none while the store still cannot tell. A known outcome is forgotten.
std::optional<bool> settleUnknownWrite(const QString &account);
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
// A new backend on the platform's secret service (tests wrap it to inject faults).
std::unique_ptr<Backend> platformBackend();

} // namespace Secrets
