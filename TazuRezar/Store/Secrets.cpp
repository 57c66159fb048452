#include "Store/Secrets.h"

#include "RezarCore/ModelsCore.h"
#include "RezarCore/OperatorPIN.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace Secrets {

namespace {

// Runs one keychain job to its end; the calls are synchronous for their callers.
void runToEnd(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);   // never fall back to a plain settings file
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

class PlatformBackend final : public Backend {
public:
    ReadResult read(const QString &account) override
    {
        QKeychain::ReadPasswordJob job(QString::fromLatin1(service));
        job.setKey(account);
        runToEnd(job);
        switch (job.error()) {
        case QKeychain::NoError:
            return {ReadResult::value, job.textData(), {}};
        case QKeychain::EntryNotFound:
            return {ReadResult::noItem, {}, {}};
        default:
            return {ReadResult::error, {}, job.errorString()};
        }
    }

    Outcome write(const QString &account, const QString &value) override
    {
        QKeychain::WritePasswordJob job(QString::fromLatin1(service));
        job.setKey(account);
        job.setTextData(value);
        runToEnd(job);
        return outcome(job);
    }

    Outcome remove(const QString &account) override
    {
        QKeychain::DeletePasswordJob job(QString::fromLatin1(service));
        job.setKey(account);
        runToEnd(job);
        return outcome(job);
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
    const ReadResult existing = backend().read(account);
    const Backend::Outcome written = backend().write(account, value);
    if (written.status == Backend::Status::ok)
        return;
    if (existing.status == ReadResult::noItem)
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
