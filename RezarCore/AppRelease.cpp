/*
 * Turns a JSON release manifest into an AppRelease and back, and orders version texts. Decoding
 * goes through two small readers that throw DecodingError on the first bad field, so a caller gets
 * a complete release or none. Version comparison is separate: isNewer works on the number lists
 * that parts makes and never throws for malformed text.
 */
#include "RezarCore/AppRelease.h"

#include "RezarCore/ModelsCoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// An explicit null counts as "not a string" here, while an empty string passes.
QString requiredString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (!value.isString())
        throw DecodingError(QString::fromLatin1(key), value.isUndefined() ? QStringLiteral("missing") : QStringLiteral("not a string"));
    return value.toString();
}

// Null is treated like an absent key, so encoding a decoded null leaves the key out.
std::optional<QString> optionalString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw DecodingError(QString::fromLatin1(key), QStringLiteral("not a string"));
    return value.toString();
}

} // namespace

AppRelease AppRelease::decode(const QByteArray &json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // No single key is to blame for a syntax error, so the field name stays empty.
    if (parseError.error != QJsonParseError::NoError)
        throw DecodingError(QString(), parseError.errorString());
    if (!document.isObject())
        throw DecodingError(QString(), QStringLiteral("not an object"));
    const QJsonObject object = document.object();
    AppRelease release;
    release.version = requiredString(object, "version");
    release.notes = requiredString(object, "notes");
    release.downloadURL = requiredString(object, "downloadURL");
    release.minimumMacOS = optionalString(object, "minimumMacOS");
    release.releasedOn = optionalString(object, "releasedOn");
    return release;
}

QByteArray AppRelease::encode() const
{
    // QJsonObject sorts its keys; the manifest keeps the field order, so it is written by hand.
    const auto quoted = [](const QString &text) {
        // Lets Qt do the escaping: for the text a the document is {"v":"a"}; mid(5) drops {"v":
        // and chopped(1) the closing brace, leaving "a" with its quotes.
        return QJsonDocument(QJsonObject{{QStringLiteral("v"), text}}).toJson(QJsonDocument::Compact).mid(5).chopped(1);
    };
    QByteArray out = "{\"version\":" + quoted(version) + ",\"notes\":" + quoted(notes)
                     + ",\"downloadURL\":" + quoted(downloadURL);
    // Tests presence, not content: an empty string that is set is still written.
    if (minimumMacOS)
        out += ",\"minimumMacOS\":" + quoted(*minimumMacOS);
    if (releasedOn)
        out += ",\"releasedOn\":" + quoted(*releasedOn);
    return out + '}';
}

QList<qint64> ReleaseVersion::parts(const QString &version)
{
    static const QRegularExpression separators(QStringLiteral("[.\\-+]"));
    const QStringList pieces = version.split(separators, Qt::SkipEmptyParts);
    QList<qint64> numbers;
    // For example, "2.10.0-rc1" gives 2, 10, 0, 0, since rc1 has no leading digit.
    for (qsizetype i = 0; i < pieces.size() && i < 4; ++i) {
        const QString &piece = pieces[i];
        qsizetype end = 0;
        while (end < piece.size() && piece[end].isNumber())
            ++end;
        bool ok = false;
        qint64 value = 0;
        if (end > 0) {
            const QStringView run = QStringView(piece).left(end);
            // isNumber also accepts digits outside ASCII; one of them makes the whole run count 0,
            // so "5²" gives 0, not 5.
            bool ascii = true;
            for (const QChar c : run)
                ascii = ascii && c >= u'0' && c <= u'9';
            if (ascii)
                value = run.toLongLong(&ok);
        }
        numbers.append(ok ? value : 0);
    }
    return numbers;
}

bool ReleaseVersion::isNewer(const QString &a, const QString &b)
{
    const QList<qint64> left = parts(a);
    const QList<qint64> right = parts(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = i < left.size() ? left[i] : 0;
        const qint64 y = i < right.size() ? right[i] : 0;
        // The first difference decides, numerically: 1.10 is newer than 1.9. With 1.2 and 1.2.0 no
        // position differs, so neither is newer.
        if (x != y)
            return x > y;
    }
    return false;
}
