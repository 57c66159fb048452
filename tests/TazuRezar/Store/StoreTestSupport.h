#pragma once
// Helpers of the store tests: temporary storage roots, library files written by hand, a
// secret-store backend that fails on demand, and fakes of the services the store calls.

#include "RezarCore/ModelsCore.h"
#include "RezarCore/ModelsLibrary.h"
#include "Store/LibraryFile.h"
#include "Store/RezarStore.h"
#include "Store/Secrets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace StoreTest {

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The JSON object of a library, for tests that break it by hand.
inline QJsonObject libraryObject(const Library &library = Library())
{
    return QJsonDocument::fromJson(LibraryFile::write(library)).object();
}

inline QByteArray documentBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Changes the first event's settings object of a library document.
inline void editFirstSettings(QJsonObject &document, const std::function<void(QJsonObject &)> &edit)
{
    QJsonArray events = document[QStringLiteral("events")].toArray();
    QJsonObject event = events[0].toObject();
    QJsonObject settings = event[QStringLiteral("settings")].toObject();
    edit(settings);
    event[QStringLiteral("settings")] = settings;
    events[0] = event;
    document[QStringLiteral("events")] = events;
}

inline QString thrownMessage(const std::function<void()> &call)
{
    try {
        call();
    } catch (const CoreError &e) {
        return e.errorDescription();
    }
    return QString();
}

// An in-memory secret store that records its calls and fails where it is told to.
class FakeSecrets final : public Secrets::Backend {
public:
    QMap<QString, QString> items;
    QSet<QString> unreadable;     // reads of these accounts fail
    bool writesFail = false;
    bool locked = false;          // a locked collection: answers like QtKeychain does
    int lockQueries = 0;
    int itemCalls = 0;            // reads, writes and removals that reached the store
    QStringList writes;
    QStringList removals;

    Lock lockState() override
    {
        ++lockQueries;
        return locked ? Lock::locked : Lock::unlocked;
    }
    Secrets::ReadResult read(const QString &account) override
    {
        ++itemCalls;
        if (locked)
            return {Secrets::ReadResult::noItem, {}, {}};
        if (unreadable.contains(account))
            return {Secrets::ReadResult::error, {}, QStringLiteral("locked")};
        if (!items.contains(account))
            return {Secrets::ReadResult::noItem, {}, {}};
        return {Secrets::ReadResult::value, items.value(account), {}};
    }
    Outcome write(const QString &account, const QString &value) override
    {
        ++itemCalls;
        writes.append(account);
        if (writesFail)
            return {Status::failed, 5, QStringLiteral("denied")};
        items.insert(account, value);
        return {};
    }
    Outcome remove(const QString &account) override
    {
        ++itemCalls;
        removals.append(account);
        if (locked)
            return {Status::noItem, 0, {}};
        if (!items.remove(account))
            return {Status::noItem, 0, {}};
        return {};
    }
};

// Installs a FakeSecrets for the life of the object and gives the platform's back after.
class FakeSecretsScope {
public:
    FakeSecretsScope()
    {
        auto fake = std::make_unique<FakeSecrets>();
        m_fake = fake.get();
        Secrets::setBackend(std::move(fake));
    }
    ~FakeSecretsScope() { Secrets::setBackend(nullptr); }
    FakeSecrets &operator*() { return *m_fake; }
    FakeSecrets *operator->() { return m_fake; }

private:
    FakeSecrets *m_fake;
};

class FakeSlideshow final : public SlideshowWindow {
public:
    explicit FakeSlideshow(int *presented, int *closed) : m_presented(presented), m_closed(closed) {}
    void present() override { ++*m_presented; }
    void close() override { ++*m_closed; }

private:
    int *m_presented;
    int *m_closed;
};

// Counters and answers of the fake services.
struct ServiceLog {
    int sharingStops = 0;
    int localSharingSyncs = 0;
    int slideshowsMade = 0;
    int slideshowPresented = 0;
    int slideshowClosed = 0;
    QList<QUrl> openedURLs;
    QStringList openedFolders;
    std::optional<QString> folderAnswer;
    std::optional<QString> imageAnswer;
};

inline StoreServices fakeServices(ServiceLog &log)
{
    StoreServices services;
    services.stopSharingServices = [&log] { ++log.sharingStops; };
    services.syncLocalSharing = [&log] { ++log.localSharingSyncs; };
    services.makeSlideshowWindow = [&log]() -> std::unique_ptr<SlideshowWindow> {
        ++log.slideshowsMade;
        return std::make_unique<FakeSlideshow>(&log.slideshowPresented, &log.slideshowClosed);
    };
    services.openURL = [&log](const QUrl &url) { log.openedURLs.append(url); };
    services.openFolder = [&log](const QString &path) { log.openedFolders.append(path); };
    services.chooseFolder = [&log] { return log.folderAnswer; };
    services.chooseImageFile = [&log] { return log.imageAnswer; };
    return services;
}

// A store on a temporary storage root, made when the test asks for it.
class StoreFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ServiceLog log;
    std::unique_ptr<RezarStore> store;

    QString root() const { return dir.path(); }
    RezarStore &open(bool restoreSession = false, std::optional<bool> isolate = std::nullopt,
                     QStringList arguments = {QStringLiteral("TazuRezar")})
    {
        store = std::make_unique<RezarStore>(root(), restoreSession, isolate, fakeServices(log), arguments);
        return *store;
    }
    QString libraryPath() const { return root() + QStringLiteral("/library.json"); }

    // A finished photo session of the current event with a print and one original.
    SessionRecord makeSession(RezarStore &s, Timestamp createdAt = Timestamp::now())
    {
        const QUuid id = QUuid::createUuid();
        const QString folder = s.sessionDirectory(id);
        writeBytes(folder + QStringLiteral("/print.jpg"), "JPEG-print");
        writeBytes(folder + QStringLiteral("/shot-1.jpg"), "JPEG-shot");
        SessionRecord record(id, s.currentEvent().id, CaptureMode::photo, folder, folder + QStringLiteral("/print.jpg"),
                             {folder + QStringLiteral("/shot-1.jpg")}, Paper::postcard, std::nullopt, std::nullopt,
                             std::nullopt);
        record.createdAt = createdAt;
        return record;
    }
};

} // namespace StoreTest
