#include "Store/Secrets.h"

#include "RezarCore/ModelsCore.h"
#include "RezarCore/OperatorPIN.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusMetaType>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QLibrary>
#include <QThread>

#include <future>
#include <memory>

namespace Secrets {

namespace {

// The keychain's jobs answer through an event loop. They run in a thread of their own,
// with its own loop, while the caller waits without running any of its own events: a
// call blocks until the keychain answers, and no other work of the program (a timer, a
// network reply, the operator's clicks) runs in the middle of it and finds the store
// half-way through a load or a save.
QObject &keychainWorker()
{
    // Made once and kept to the end of the process: the thread idles in its loop.
    static QObject *worker = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("Secrets"));
        thread->start();
        auto *object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return *worker;
}

// Makes a job of type `Job`, lets `setup` prepare it, runs it to its end in the keychain
// thread and returns what `collect` takes from the finished job.
template<class Job, class Setup, class Collect>
auto runToEnd(Setup setup, Collect collect)
{
    using Result = decltype(collect(std::declval<const Job &>()));
    auto answer = std::make_shared<std::promise<Result>>();
    std::future<Result> result = answer->get_future();
    QMetaObject::invokeMethod(&keychainWorker(), [setup, collect, answer] {
        auto *job = new Job(QString::fromLatin1(service));
        job->setAutoDelete(true);
        job->setInsecureFallback(false);   // never fall back to a plain settings file
        setup(*job);
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [collect, answer, job] { answer->set_value(collect(*job)); });
        job->start();
    });
    return result.get();
}

const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");

// The keychain jobs keep one connection to the Secret Service, with a session opened on
// the daemon that answered first. When another daemon takes the service over (the keyring
// was restarted, for instance to unlock it), that session no longer exists there and every
// job would fail: the connection is dropped so that the next job opens a new one.
void reconnectWhenTheServiceMoved(QDBusConnection &bus)
{
    static QString lastOwner;
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(secretServiceName);
    if (!owner.isValid())
        return;
    const bool moved = !lastOwner.isEmpty() && owner.value() != lastOwner;
    lastOwner = owner.value();
    if (!moved)
        return;
    using Disconnect = void (*)();
    static const auto disconnect = reinterpret_cast<Disconnect>(QLibrary::resolve(
        QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (!disconnect)
        return;
    std::promise<void> done;
    QMetaObject::invokeMethod(&keychainWorker(), [&done] {
        disconnect();
        done.set_value();
    });
    done.get_future().wait();
}

// Asks the Secret Service over D-Bus whether the collection the keychain jobs use (the
// "default" alias) is locked. The call blocks without running the caller's events.
Backend::Lock secretServiceLockState()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Backend::Lock::unknown;
    reconnectWhenTheServiceMoved(bus);
    const QString &serviceName = secretServiceName;
    constexpr int timeoutMs = 10000;
    QDBusMessage alias = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/org/freedesktop/secrets"),
                                                        QStringLiteral("org.freedesktop.Secret.Service"),
                                                        QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage aliasReply = bus.call(alias, QDBus::Block, timeoutMs);
    if (aliasReply.type() != QDBusMessage::ReplyMessage || aliasReply.arguments().isEmpty())
        return Backend::Lock::unknown;
    const QString collection = qdbus_cast<QDBusObjectPath>(aliasReply.arguments().first()).path();
    if (collection.isEmpty() || collection == QStringLiteral("/"))
        return Backend::Lock::unknown;   // no default collection yet: the first write makes one
    QDBusMessage get = QDBusMessage::createMethodCall(serviceName, collection,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage lockedReply = bus.call(get, QDBus::Block, timeoutMs);
    if (lockedReply.type() != QDBusMessage::ReplyMessage || lockedReply.arguments().isEmpty())
        return Backend::Lock::unknown;
    const QVariant locked = qdbus_cast<QDBusVariant>(lockedReply.arguments().first()).variant();
    return locked.toBool() ? Backend::Lock::locked : Backend::Lock::unlocked;
}

class PlatformBackend final : public Backend {
public:
    Lock lockState() override { return secretServiceLockState(); }

    ReadResult read(const QString &account) override
    {
        return runToEnd<QKeychain::ReadPasswordJob>(
            [&](QKeychain::ReadPasswordJob &job) { job.setKey(account); },
            [](const QKeychain::ReadPasswordJob &job) -> ReadResult {
                switch (job.error()) {
                case QKeychain::NoError: return {ReadResult::value, job.textData(), {}};
                case QKeychain::EntryNotFound: return {ReadResult::noItem, {}, {}};
                default: return {ReadResult::error, {}, job.errorString()};
                }
            });
    }

    Outcome write(const QString &account, const QString &value) override
    {
        return runToEnd<QKeychain::WritePasswordJob>(
            [&](QKeychain::WritePasswordJob &job) {
                job.setKey(account);
                job.setTextData(value);
            },
            outcome);
    }

    Outcome remove(const QString &account) override
    {
        return runToEnd<QKeychain::DeletePasswordJob>([&](QKeychain::DeletePasswordJob &job) { job.setKey(account); },
                                                      outcome);
    }

private:
    static Outcome outcome(const QKeychain::Job &job)
    {
        switch (job.error()) {
        case QKeychain::NoError: return {Status::ok, 0, {}};
        case QKeychain::EntryNotFound: return {Status::noItem, int(job.error()), job.errorString()};
        default: return {Status::failed, int(job.error()), job.errorString()};
        }
    }
};

std::unique_ptr<Backend> &installed()
{
    static std::unique_ptr<Backend> current = std::make_unique<PlatformBackend>();
    return current;
}

// The lock state cached by the open batches (GUI thread only).
int openBatches = 0;
std::optional<Backend::Lock> batchLock;

bool locked()
{
    if (openBatches > 0) {
        if (!batchLock)
            batchLock = backend().lockState();
        return *batchLock == Backend::Lock::locked;
    }
    return backend().lockState() == Backend::Lock::locked;
}

} // namespace

Batch::Batch()
{
    ++openBatches;
}

Batch::~Batch()
{
    if (--openBatches == 0)
        batchLock.reset();
}

QString lockedDescription()
{
    return QStringLiteral("Keychain đang khóa.");
}

Backend &backend()
{
    return *installed();
}

void setBackend(std::unique_ptr<Backend> replacement)
{
    installed() = replacement ? std::move(replacement) : std::make_unique<PlatformBackend>();
}

ReadResult read(const QString &account)
{
    if (locked())
        return {ReadResult::error, {}, lockedDescription()};
    return backend().read(account);
}

void set(const QString &account, const QString &value)
{
    if (locked())
        throw CoreError::message(lockedDescription());
    const Backend::Outcome written = backend().write(account, value);
    if (written.status == Backend::Status::ok)
        return;
    // A failed write leaves the store as it was, so asking now tells whether an item was
    // there to replace or a new one could not be added.
    if (backend().read(account).status == ReadResult::noItem)
        throw CoreError::message(QStringLiteral("Không ghi được vào Keychain."));
    throw CoreError::message(QStringLiteral("Keychain từ chối lưu (%1).").arg(written.code));
}

bool remove(const QString &account)
{
    if (locked())
        return false;
    return backend().remove(account).status != Backend::Status::failed;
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
    const ReadResult stored = read(adminPIN);
    if (!stored.ok())
        throw CoreError::message(QStringLiteral("Không đọc được mã PIN đã lưu. Hãy thử lại."));
    return OperatorPIN::verify(pin, stored.valueOrEmpty());
}

} // namespace Secrets
