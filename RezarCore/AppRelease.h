#pragma once
// The release manifest ("/downloads/version-macos.json" on the event's server) and the
// comparison of version texts.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct AppRelease {
    QString version;
    QString notes;
    QString downloadURL;
    std::optional<QString> minimumMacOS;
    std::optional<QString> releasedOn;

    friend bool operator==(const AppRelease &, const AppRelease &) = default;

    // Decodes a manifest: "version", "notes", "downloadURL" required strings, the two
    // optional ones strings when present; other keys are ignored. Throws DecodingError.
    static AppRelease decode(const QByteArray &json);
    // The manifest in field order, absent optional fields left out.
    QByteArray encode() const;
};

namespace ReleaseVersion {
// At most four integers: the text split at ".", "-" and "+" (empty pieces dropped), each
// piece read by its leading decimal digits (0 when there are none or they overflow).
QList<qint64> parts(const QString &version);
// Whether `a` is newer than `b`, position by position, missing positions counting 0.
bool isNewer(const QString &a, const QString &b);
} // namespace ReleaseVersion
