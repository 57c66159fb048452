#include "RezarCore/ModelsCoding.h"

#include <QJsonParseError>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr double referenceUnixSeconds = 978307200.0;

std::string describe(const QString &path, const QString &reason)
{
    return (path.isEmpty() ? reason : path + QStringLiteral(": ") + reason).toStdString();
}

} // namespace

DecodingError::DecodingError(const QString &path, const QString &reason)
    : std::runtime_error(describe(path, reason)), m_path(path), m_reason(reason)
{
}

EncodingError::EncodingError(const QString &path, const QString &reason)
    : std::runtime_error(describe(path, reason)), m_path(path)
{
}

// ---------------------------------------------------------------------------------------

Timestamp Timestamp::now()
{
    return fromUnixSeconds(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime)
{
    return fromUnixSeconds(double(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

Timestamp Timestamp::fromUnixSeconds(double seconds)
{
    return Timestamp{seconds - referenceUnixSeconds};
}

double Timestamp::unixSeconds() const
{
    return sinceReference + referenceUnixSeconds;
}

QDateTime Timestamp::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(unixSeconds() * 1000.0)), Qt::UTC);
}

std::optional<Timestamp> Timestamp::fromIso8601(QStringView text)
{
    // A full date-time: date, "T", time, optional fraction, and a zone (Z or ±hh:mm).
    static const QRegularExpression form(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,9})?(Z|[+-]\\d{2}:?\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return fromDateTime(parsed);
}

QString Timestamp::toIso8601() const
{
    return toDateTime().toString(Qt::ISODateWithMs);
}

// ---------------------------------------------------------------------------------------

QString JsonContext::path() const
{
    QString text;
    for (const QString &part : m_path) {
        if (!text.isEmpty() && !part.startsWith(QLatin1Char('[')))
            text += QLatin1Char('.');
        text += part;
    }
    return text;
}

void JsonContext::fail(const QString &reason) const
{
    throw DecodingError(path(), reason);
}

void JsonContext::failEncoding(const QString &reason) const
{
    throw EncodingError(path(), reason);
}

QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a Boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

QJsonValue JsonCodec<double>::encode(double v, JsonContext &ctx)
{
    if (!std::isfinite(v))
        ctx.failEncoding(QStringLiteral("a number that is not finite cannot be written"));
    return v;
}

double JsonCodec<double>::decode(const QJsonValue &v, JsonContext &ctx)
{
    if (!v.isDouble())
        ctx.fail(QStringLiteral("expected a number, found %1").arg(jsonTypeName(v)));
    return v.toDouble();
}

qint64 JsonCodec<qint64>::decode(const QJsonValue &v, JsonContext &ctx)
{
    if (!v.isDouble())
        ctx.fail(QStringLiteral("expected an integer, found %1").arg(jsonTypeName(v)));
    // toInteger gives its default when the number is not a whole number in range.
    const qint64 a = v.toInteger(0);
    const qint64 b = v.toInteger(1);
    if (a != b)
        ctx.fail(QStringLiteral("the number %1 is not a whole number that fits").arg(v.toDouble()));
    return a;
}

int JsonCodec<int>::decode(const QJsonValue &v, JsonContext &ctx)
{
    const qint64 wide = JsonCodec<qint64>::decode(v, ctx);
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        ctx.fail(QStringLiteral("the number %1 does not fit").arg(wide));
    return int(wide);
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-'))
                return std::nullopt;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                     || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                     || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

QUuid JsonCodec<QUuid>::decode(const QJsonValue &v, JsonContext &ctx)
{
    if (!v.isString())
        ctx.fail(QStringLiteral("expected a UUID string, found %1").arg(jsonTypeName(v)));
    const QString text = v.toString();
    if (auto id = uuidFromText(text))
        return *id;
    ctx.fail(QStringLiteral("\"%1\" is not a UUID").arg(text));
}

QJsonValue JsonCodec<Timestamp>::encode(const Timestamp &v, JsonContext &ctx)
{
    if (!std::isfinite(v.sinceReference))
        ctx.failEncoding(QStringLiteral("a date that is not finite cannot be written"));
    if (ctx.options().dates == DateCoding::iso8601)
        return v.toIso8601();
    return v.sinceReference;
}

Timestamp JsonCodec<Timestamp>::decode(const QJsonValue &v, JsonContext &ctx)
{
    if (v.isDouble())
        return Timestamp{v.toDouble()};
    if (v.isString()) {
        if (auto t = Timestamp::fromIso8601(v.toString()))
            return *t;
        ctx.fail(QStringLiteral("\"%1\" is not an ISO 8601 date").arg(v.toString()));
    }
    ctx.fail(QStringLiteral("expected a date, found %1").arg(jsonTypeName(v)));
}

// ---------------------------------------------------------------------------------------

QJsonValue parseJsonDocument(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QString(), QStringLiteral("not valid JSON (%1 at offset %2)")
                                           .arg(error.errorString())
                                           .arg(error.offset));
    if (document.isArray())
        return document.array();
    return document.object();
}

QByteArray writeJsonDocument(const QJsonValue &value)
{
    // QJsonObject keeps its keys sorted, so the text is written with sorted keys.
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray())
                                                   : QJsonDocument(value.toObject());
    return document.toJson(QJsonDocument::Indented);
}
