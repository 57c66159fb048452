#include "Store/Secrets.h"

#include "RezarCore/ModelsCore.h"
#include "RezarCore/OperatorPIN.h"

#include <qt6keychain/keychain.h>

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

class PlatformBackend final : public Backend {
public:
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

} // namespace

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
    return backend().read(account);
}

void set(const QString &account, const QString &value)
{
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
