#include "Store/Secrets.h"

#include "RezarCore/Async.h"
#include "RezarCore/ModelsCore.h"
#include "RezarCore/OperatorPIN.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QHash>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusMetaType>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QLibrary>
#include <QThread>
#include <QDBusPendingCallWatcher>
#include <QDBusError>
#include <QLoggingCategory>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <memory>

namespace Secrets {

namespace {

Q_LOGGING_CATEGORY(lcSecrets, "net.tazu.rezar.secrets")

using SteadyClock = std::chrono::steady_clock;

Limits currentLimits = defaultLimits;

// The keychain's jobs answer through an event loop. They run in a thread of their own,
// with its own loop, while the caller waits without running any of its own events: no
// other work of the program (a timer, a network reply, the operator's clicks) runs in the
// middle of a call and finds the store half-way through a load or a save.
QObject &keychainWorker()
{
    // Made once; the thread idles in its loop until the application ends, which stops the
    // loop. Its questions are asynchronous (the one blocking call gives up after 2 s), so
    // the loop ends at once; a service that holds it longer than that is not waited for.
    static QObject *worker = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("Secrets"));
        thread->start();
        auto *object = new QObject;
        object->moveToThread(thread);
        Async::stopAtExit([thread] {
            thread->quit();
            thread->wait(QDeadlineTimer(3000));
        });
        return object;
    }();
    return *worker;
}

// The operation under way (GUI thread only): its deadline, the lock state it found and
// whether the secret store left one of its questions unanswered.
struct Operation {
    int depth = 0;
    SteadyClock::time_point deadline;
    std::optional<Backend::Lock> lock;
    bool unanswered = false;
};
Operation operation;

// The last question that went unanswered, process-wide: until it is answered (or the quiet
// time is over) the store is taken as unreachable without asking again.
struct Unanswered {
    std::shared_ptr<std::atomic<bool>> answered;
    SteadyClock::time_point since;
};
std::optional<Unanswered> lastUnanswered;

bool serviceSilent()
{
    if (operation.unanswered)
        return true;
    if (lastUnanswered && !lastUnanswered->answered->load()
        && SteadyClock::now() - lastUnanswered->since < currentLimits.quiet)
        return true;
    return false;
}

// Runs `start` in the keychain thread and waits, until the operation's deadline, for the
// answer it hands to its callback. No value when the store did not answer in time (or
// has not answered an earlier question yet).
template<class Result>
std::optional<Result> ask(std::function<void(std::function<void(Result)>)> start)
{
    if (serviceSilent()) {
        operation.unanswered = true;
        return std::nullopt;
    }
    auto answer = std::make_shared<std::promise<Result>>();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::future<Result> result = answer->get_future();
    QMetaObject::invokeMethod(&keychainWorker(), [start, answer, answered] {
        start([answer, answered](Result value) {
            if (answered->exchange(true))
                return;
            answer->set_value(std::move(value));
        });
    });
    const SteadyClock::time_point deadline =
        operation.depth > 0 ? operation.deadline : SteadyClock::now() + currentLimits.operation;
    if (result.wait_until(deadline) == std::future_status::ready)
        return result.get();
    qCWarning(lcSecrets) << "the secret service did not answer in time";
    operation.unanswered = true;
    lastUnanswered = Unanswered{answered, SteadyClock::now()};
    return std::nullopt;
}

const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");
const QString secretServicePath = QStringLiteral("/org/freedesktop/secrets");
// How long a question may stay on the bus (the caller has stopped waiting long before).
constexpr int busTimeoutMs = 30000;

// Sends `message` from the keychain thread and hands the reply to `handle` there.
void callAsync(const QDBusMessage &message, std::function<void(const QDBusMessage &)> handle)
{
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, busTimeoutMs), &keychainWorker());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [handle](QDBusPendingCallWatcher *call) {
        handle(call->reply());
        call->deleteLater();
    });
}

// The keychain jobs keep one connection to the Secret Service, with a session opened on
// the daemon that answered first. When another daemon takes the service over (the keyring
// was restarted, for instance to unlock it), that session no longer exists there and every
// job would fail: the connection is dropped so that the next job opens a new one. Runs in
// the keychain thread.
void reconnectWhenTheServiceMoved(QDBusConnection &bus)
{
    static QString lastOwner;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << secretServiceName;
    const QDBusMessage owner = bus.call(ask, QDBus::Block, 2000);   // the bus itself answers
    if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().isEmpty())
        return;
    const QString now = owner.arguments().first().toString();
    const bool moved = !lastOwner.isEmpty() && now != lastOwner;
    lastOwner = now;
    if (!moved)
        return;
    using Disconnect = void (*)();
    static const auto disconnect = reinterpret_cast<Disconnect>(QLibrary::resolve(
        QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (disconnect)
        disconnect();
}

bool isMissingService(const QString &errorName)
{
    return errorName == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")
           || errorName == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")
           || errorName.startsWith(QStringLiteral("org.freedesktop.DBus.Error.Spawn"));
}

Backend::Lock lockOfReply(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        return isMissingService(reply.errorName()) ? Backend::Lock::unreachable : Backend::Lock::unknown;
    return Backend::Lock::unknown;
}

// Asks the Secret Service, from the keychain thread, whether the program's items can be
// used: any item of ours in a locked collection means locked (the "default" alias may name
// another, unlocked collection); without items, the collection of the "default" alias.
void askLockState(std::function<void(Backend::Lock)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcSecrets) << "no D-Bus session:" << bus.lastError().message();
        done(Backend::Lock::unreachable);
        return;
    }
    reconnectWhenTheServiceMoved(bus);
    QDBusMessage search = QDBusMessage::createMethodCall(secretServiceName, secretServicePath,
                                                         QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("SearchItems"));
    search << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("server"), serviceName()}});
    callAsync(search, [done](const QDBusMessage &found) {
        if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() < 2) {
            if (found.type() == QDBusMessage::ErrorMessage)
                qCWarning(lcSecrets) << "SearchItems failed:" << found.errorName() << found.errorMessage();
            done(lockOfReply(found));
            return;
        }
        const auto unlockedItems = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
        const auto lockedItems = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1));
        if (!lockedItems.isEmpty()) {
            done(Backend::Lock::locked);
            return;
        }
        if (!unlockedItems.isEmpty()) {
            done(Backend::Lock::unlocked);
            return;
        }
        QDBusMessage alias = QDBusMessage::createMethodCall(secretServiceName, secretServicePath,
                                                            QStringLiteral("org.freedesktop.Secret.Service"),
                                                            QStringLiteral("ReadAlias"));
        alias << QStringLiteral("default");
        callAsync(alias, [done](const QDBusMessage &aliasReply) {
            if (aliasReply.type() != QDBusMessage::ReplyMessage || aliasReply.arguments().isEmpty()) {
                done(lockOfReply(aliasReply));
                return;
            }
            const QString collection = qdbus_cast<QDBusObjectPath>(aliasReply.arguments().first()).path();
            if (collection.isEmpty() || collection == QStringLiteral("/")) {
                done(Backend::Lock::unknown);   // no default collection yet: the first write makes one
                return;
            }
            QDBusMessage get = QDBusMessage::createMethodCall(secretServiceName, collection,
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
            get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
            callAsync(get, [done](const QDBusMessage &lockedReply) {
                if (lockedReply.type() != QDBusMessage::ReplyMessage || lockedReply.arguments().isEmpty()) {
                    done(lockOfReply(lockedReply));
                    return;
                }
                const QVariant locked = qdbus_cast<QDBusVariant>(lockedReply.arguments().first()).variant();
                done(locked.toBool() ? Backend::Lock::locked : Backend::Lock::unlocked);
            });
        });
    });
}

// Makes a job of type `Job`, lets `setup` prepare it, runs it in the keychain thread and
// returns what `collect` takes from the finished job; no value without an answer in time.
template<class Job, class Result>
std::optional<Result> runJob(std::function<void(Job &)> setup, std::function<Result(const Job &)> collect)
{
    return ask<Result>([setup, collect](std::function<void(Result)> answer) {
        auto *job = new Job(serviceName());
        job->setAutoDelete(true);
        job->setInsecureFallback(false);   // never fall back to a plain settings file
        setup(*job);
        QObject::connect(job, &QKeychain::Job::finished, job, [collect, answer, job] { answer(collect(*job)); });
        job->start();
    });
}

const QString noAnswer = QStringLiteral("no answer in time");

class PlatformBackend final : public Backend {
public:
    PlatformBackend() { qDBusRegisterMetaType<QMap<QString, QString>>(); }

    Lock lockState() override
    {
        return ask<Lock>([](std::function<void(Lock)> done) { askLockState(std::move(done)); }).value_or(Lock::unreachable);
    }

    ReadResult read(const QString &account) override
    {
        const std::optional<ReadResult> result = runJob<QKeychain::ReadPasswordJob, ReadResult>(
            [account](QKeychain::ReadPasswordJob &job) { job.setKey(account); },
            [](const QKeychain::ReadPasswordJob &job) -> ReadResult {
                switch (job.error()) {
                case QKeychain::NoError: return {ReadResult::value, job.textData(), {}};
                case QKeychain::EntryNotFound: return {ReadResult::noItem, {}, {}};
                case QKeychain::NoBackendAvailable: return {ReadResult::error, {}, job.errorString(), Failure::unreachable};
                default: return {ReadResult::error, {}, job.errorString()};
                }
            });
        return result.value_or(ReadResult{ReadResult::error, {}, noAnswer, Failure::unreachable});
    }

    Outcome write(const QString &account, const QString &value) override
    {
        return runJob<QKeychain::WritePasswordJob, Outcome>(
                   [account, value](QKeychain::WritePasswordJob &job) {
                       job.setKey(account);
                       job.setTextData(value);
                   },
                   outcome)
            .value_or(Outcome{Status::failed, 0, noAnswer, Failure::unreachable});
    }

    Outcome remove(const QString &account) override
    {
        return runJob<QKeychain::DeletePasswordJob, Outcome>(
                   [account](QKeychain::DeletePasswordJob &job) { job.setKey(account); }, outcome)
            .value_or(Outcome{Status::failed, 0, noAnswer, Failure::unreachable});
    }

private:
    static Outcome outcome(const QKeychain::Job &job)
    {
        switch (job.error()) {
        case QKeychain::NoError: return {Status::ok, 0, {}};
        case QKeychain::EntryNotFound: return {Status::noItem, int(job.error()), job.errorString()};
        case QKeychain::NoBackendAvailable:
            return {Status::failed, int(job.error()), job.errorString(), Failure::unreachable};
        default: return {Status::failed, int(job.error()), job.errorString()};
        }
    }
};

std::unique_ptr<Backend> &installed()
{
    static std::unique_ptr<Backend> current = std::make_unique<PlatformBackend>();
    return current;
}

// The lock state of the operation under way, asked once.
Backend::Lock lockState()
{
    if (!operation.lock)
        operation.lock = operation.unanswered ? Backend::Lock::unreachable : backend().lockState();
    return *operation.lock;
}

// Why no item call can be made now, if there is a reason.
std::optional<Failure> blocked()
{
    if (operation.unanswered)
        return Failure::unreachable;
    switch (lockState()) {
    case Backend::Lock::locked: return Failure::locked;
    case Backend::Lock::unreachable: return Failure::unreachable;
    case Backend::Lock::unlocked:
    case Backend::Lock::unknown: break;
    }
    return operation.unanswered ? std::optional(Failure::unreachable) : std::nullopt;
}

// The failure the caller sees: the booth's sentence; the backend's words go to the log.
Failure logged(const QString &call, const QString &account, Failure cause, const QString &detail)
{
    if (operation.unanswered)
        cause = Failure::unreachable;
    qCWarning(lcSecrets).noquote() << call << account << "failed:" << detail;
    return cause;
}

ReadResult failedRead(Failure cause)
{
    return {ReadResult::error, {}, describe(cause), cause};
}

} // namespace

Batch::Batch()
{
    if (operation.depth++ == 0) {
        operation.deadline = SteadyClock::now() + currentLimits.operation;
        operation.lock.reset();
        operation.unanswered = false;
    }
}

Batch::~Batch()
{
    if (--operation.depth == 0) {
        operation.lock.reset();
        operation.unanswered = false;
    }
}

Limits setLimits(Limits limits)
{
    lastUnanswered.reset();
    return std::exchange(currentLimits, limits);
}

QString lockedDescription()
{
    return QStringLiteral("Keychain đang khóa.");
}

QString unreachableDescription()
{
    return QStringLiteral("Không kết nối được Keychain.");
}

QString refusedDescription()
{
    return QStringLiteral("Keychain báo lỗi.");
}

QString describe(Failure failure)
{
    switch (failure) {
    case Failure::locked: return lockedDescription();
    case Failure::unreachable: return unreachableDescription();
    case Failure::refused: break;
    }
    return refusedDescription();
}

Availability availability()
{
    const Batch scope;
    if (const std::optional<Failure> reason = blocked())
        return *reason == Failure::locked ? Availability::locked : Availability::unreachable;
    return Availability::ready;
}

namespace {
QString &chosenServiceName()
{
    static QString name = QString::fromLatin1(service);
    return name;
}
} // namespace

QString serviceName()
{
    return chosenServiceName();
}

void setServiceName(const QString &name)
{
    chosenServiceName() = name;
}

Backend &backend()
{
    return *installed();
}

void setBackend(std::unique_ptr<Backend> replacement)
{
    installed() = replacement ? std::move(replacement) : std::make_unique<PlatformBackend>();
    lastUnanswered.reset();
}

std::unique_ptr<Backend> platformBackend()
{
    return std::make_unique<PlatformBackend>();
}

ReadResult read(const QString &account)
{
    const Batch scope;
    if (const std::optional<Failure> reason = blocked())
        return failedRead(*reason);
    const ReadResult result = backend().read(account);
    if (result.status != ReadResult::error)
        return result;
    return failedRead(logged(QStringLiteral("read"), account, result.cause, result.failure));
}

namespace {

// The writes of unknown outcome, by account: the value each tried to store.
QHash<QString, QString> unknownWrites;

[[noreturn]] void throwUnknown(const QString &account, const QString &value, Failure cause)
{
    unknownWrites.insert(account, value);
    throw CoreError::message(unknownWriteDescription(cause));
}

} // namespace

QString unknownWriteDescription(Failure cause)
{
    return describe(cause) + QStringLiteral(" Chưa biết thay đổi đã được lưu hay chưa; sẽ kiểm tra lại khi Keychain trả lời.");
}

bool hasUnknownWrite(const QString &account)
{
    return unknownWrites.contains(account);
}

std::optional<bool> settleUnknownWrite(const QString &account)
{
    const auto found = unknownWrites.constFind(account);
    if (found == unknownWrites.cend())
        return std::nullopt;
    const QString value = *found;
    const ReadResult back = read(account);
    if (back.status == ReadResult::error)
        return std::nullopt;
    unknownWrites.remove(account);
    return back.status == ReadResult::value && back.text == value;
}

void set(const QString &account, const QString &value)
{
    const Batch scope;
    if (const std::optional<Failure> reason = blocked())
        throw CoreError::message(describe(*reason));
    unknownWrites.remove(account);   // this write decides what the item holds
    const Backend::Outcome written = backend().write(account, value);
    if (written.status == Backend::Status::ok)
        return;
    const Failure cause = logged(QStringLiteral("write"), account, written.cause, written.description);
    // A write cut off by the store going away may have landed before it went.
    if (cause == Failure::unreachable)
        throwUnknown(account, value, cause);
    // What is true now: a store locked meanwhile (a restarted daemon starts locked) answers
    // every read with "no item", so its lock is asked afresh before the item is read back.
    operation.lock.reset();
    if (const std::optional<Failure> reason = blocked())
        throwUnknown(account, value, *reason);
    const ReadResult back = backend().read(account);
    if (back.status == ReadResult::value && back.text == value)
        return;   // the write landed all the same
    if (back.status == ReadResult::noItem)
        throw CoreError::message(QStringLiteral("Không ghi được vào Keychain."));
    if (back.status == ReadResult::error && (back.cause == Failure::unreachable || operation.unanswered))
        throwUnknown(account, value, Failure::unreachable);
    throw CoreError::message(QStringLiteral("Keychain từ chối lưu (%1).").arg(written.code));
}

bool remove(const QString &account)
{
    const Batch scope;
    if (blocked())
        return false;
    const Backend::Outcome removed = backend().remove(account);
    if (removed.status != Backend::Status::failed)
        return true;
    logged(QStringLiteral("remove"), account, removed.cause, removed.description);
    return false;
}

void setPIN(const QString &pin)
{
    const std::optional<QString> record = OperatorPIN::encode(pin, OperatorPIN::newSalt());
    if (!record)
        throw CoreError::message(QStringLiteral("PIN phải có 4–12 chữ số."));
    set(adminPIN, *record);
}

bool checkPIN(const QString &pin)
{
    const Batch scope;
    const ReadResult stored = read(adminPIN);
    if (!stored.ok())
        throw CoreError::message(QStringLiteral("Không đọc được mã PIN đã lưu. Hãy thử lại."));
    return OperatorPIN::verify(pin, stored.valueOrEmpty());
}

} // namespace Secrets
