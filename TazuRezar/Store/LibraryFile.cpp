#include "Store/LibraryFile.h"

#include "RezarCore/ModelsCore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace LibraryFile {

namespace {

const QLatin1StringView secretKeys[] = {QLatin1StringView("ftpPassword"), QLatin1StringView("eventToken")};

// Calls `visit` with every event's settings object of a parsed document.
template<class Visit>
bool forEachSettings(QJsonObject &document, Visit visit)
{
    const auto events = document.find(QLatin1StringView("events"));
    if (events == document.end() || !events->isArray())
        return false;
    QJsonArray array = events->toArray();
    bool changed = false;
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array[i].isObject())
            continue;
        QJsonObject event = array[i].toObject();
        const auto settings = event.find(QLatin1StringView("settings"));
        if (settings == event.end() || !settings->isObject())
            continue;
        QJsonObject object = settings->toObject();
        if (visit(object)) {
            changed = true;
            event.insert(QLatin1StringView("settings"), object);
            array[i] = event;
        }
    }
    if (changed)
        document.insert(QLatin1StringView("events"), array);
    return changed;
}

// Whether the text can hold one of the secret keys at all. The writer never writes them,
// so after their first clean-up a document is not parsed again on every save. (Inside a
// JSON string a quote is escaped, so only a key gives the quoted name.)
bool mayHoldSecrets(const QByteArray &bytes)
{
    // glibc's memmem looks at a large document several times faster than QByteArray's search.
    for (const QLatin1StringView key : secretKeys) {
        const QByteArray quoted = QByteArray(1, '"') + QByteArray(key.data(), key.size()) + '"';
        if (::memmem(bytes.constData(), std::size_t(bytes.size()), quoted.constData(), std::size_t(quoted.size())))
            return true;
    }
    return false;
}

// Whether a key of a settings object, as Qt writes it back, is one of the secret keys. (A
// key stored with a byte-order mark in front is written back without it, so it is looked
// at as written, not as stored.)
bool isSecretKey(const QString &key)
{
    return std::any_of(std::begin(secretKeys), std::end(secretKeys), [&](QLatin1StringView secret) { return key == secret; });
}

std::optional<QJsonObject> parseObject(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

qint64 limit = defaultMaximumBytes;

} // namespace

qint64 maximumBytes()
{
    return limit;
}

qint64 setMaximumBytes(qint64 bytes)
{
    return std::exchange(limit, bytes);
}

QString tooLargeMessage(qint64 bytes)
{
    // In MB of a million bytes, as file browsers show sizes.
    const auto megabytes = [](qint64 count) {
        return QString::number(double(count) / 1e6, 'f', 1).replace(u'.', u',');
    };
    return QStringLiteral("Thư viện quá lớn để lưu (%1 MB, tối đa %2 MB). Hãy xuất và xóa bớt sự kiện cũ.")
        .arg(megabytes(bytes), megabytes(maximumBytes()));
}

std::optional<QString> validationFailure(const Library &library)
{
    if (library.version != Library::currentVersion)
        return QStringLiteral("version %1").arg(library.version);
    if (library.events.isEmpty())
        return QStringLiteral("no events");
    if (library.presets.isEmpty())
        return QStringLiteral("no presets");
    for (const RezarEvent &event : library.events) {
        if (event.templates.isEmpty())
            return QStringLiteral("an event without templates");
        if (event.settings.countdown < 1 || event.settings.countdown > 10)
            return QStringLiteral("countdown out of range");
        if (event.settings.maxCopies < 1 || event.settings.maxCopies > 20)
            return QStringLiteral("maxCopies out of range");
    }
    return std::nullopt;
}

Library read(const QByteArray &bytes)
{
    Library library = decodeJson<Library>(bytes);
    if (validationFailure(library))
        throw CoreError::message(QStringLiteral("Cấu trúc thư viện không hợp lệ."));
    return library;
}

QByteArray write(const Library &library)
{
    return encodeJson(library);
}

QByteArray withSecrets(const QByteArray &bytes, const QList<FileSecret> &secrets)
{
    std::optional<QJsonObject> document = parseObject(bytes);
    if (!document || secrets.isEmpty())
        return bytes;
    QJsonArray events = document->value(QLatin1StringView("events")).toArray();
    for (qsizetype i = 0; i < events.size(); ++i) {
        QJsonObject event = events[i].toObject();
        const QString id = event.value(QLatin1StringView("id")).toString();
        QJsonObject settings = event.value(QLatin1StringView("settings")).toObject();
        bool changed = false;
        for (const FileSecret &secret : secrets) {
            if (uuidText(secret.eventID) == id) {
                settings.insert(secret.key, secret.value);
                changed = true;
            }
        }
        if (changed) {
            event.insert(QLatin1StringView("settings"), settings);
            events[i] = event;
        }
    }
    document->insert(QLatin1StringView("events"), events);
    return writeJsonDocument(*document);
}

bool holdsSecrets(const QByteArray &bytes)
{
    if (!mayHoldSecrets(bytes))
        return false;
    std::optional<QJsonObject> document = parseObject(bytes);
    if (!document)
        return false;
    bool found = false;
    forEachSettings(*document, [&](QJsonObject &settings) {
        for (auto it = settings.begin(); it != settings.end(); ++it) {
            if (isSecretKey(it.key()))
                found = true;
        }
        return false;
    });
    return found;
}

QByteArray withoutSecrets(const QByteArray &bytes)
{
    if (!mayHoldSecrets(bytes))
        return bytes;
    std::optional<QJsonObject> document = parseObject(bytes);
    if (!document)
        return bytes;
    const bool changed = forEachSettings(*document, [](QJsonObject &settings) {
        bool removed = false;
        for (auto it = settings.begin(); it != settings.end();) {
            if (isSecretKey(it.key())) {
                it = settings.erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
        return removed;
    });
    return changed ? writeJsonDocument(*document) : bytes;
}

} // namespace LibraryFile
