#pragma once
// The library document as the store keeps it in "library.json": the reader with the
// store's checks, the writer (pretty-printed, keys sorted, dates in seconds since
// 2001-01-01) and the clean-up of secrets an older file may still hold.

#include "RezarCore/ModelsLibrary.h"

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <optional>

namespace LibraryFile {

// The largest library document: larger files are not read, and a library whose text would
// be larger is not written (the next start could not read it).
inline constexpr qint64 defaultMaximumBytes = 64 * 1024 * 1024;
qint64 maximumBytes();
// Replaces the limit (tests lower it so that none writes 64 MiB); returns the previous one.
qint64 setMaximumBytes(qint64 bytes);
// The operator's message for a library whose text has `bytes` bytes, over the limit.
QString tooLargeMessage(qint64 bytes);

// The reason a decoded library breaks the store's rules, or no value when it is valid:
// version 1, at least one event and one preset, every event with at least one template,
// a countdown of 1 to 10 and a maximum of copies of 1 to 20.
std::optional<QString> validationFailure(const Library &library);

// Decodes and checks a document. Throws DecodingError for bytes that do not decode and
// CoreError "Cấu trúc thư viện không hợp lệ." for a library that breaks the rules.
Library read(const QByteArray &bytes);

// The document's bytes. Throws EncodingError for a value that has no JSON form.
QByteArray write(const Library &library);

// An event's album password or event token as an older file holds it.
struct FileSecret {
    QUuid eventID;
    QLatin1StringView key;   // "ftpPassword" or "eventToken"
    QString value;
};
// The document with these values put back into their events' settings (for secrets of an
// older file that could not be moved into the keychain yet).
QByteArray withSecrets(const QByteArray &bytes, const QList<FileSecret> &secrets);

// Whether a document still holds an event's album password or event token.
bool holdsSecrets(const QByteArray &bytes);
// The document without those two values, or the bytes unchanged when they are no JSON
// document of the library's shape.
QByteArray withoutSecrets(const QByteArray &bytes);

} // namespace LibraryFile
