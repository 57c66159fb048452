#include "RezarCore/ModelsCoding.h"

#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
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
    for (const PathPart &part : m_path) {
        if (part.index >= 0) {
            text += QLatin1Char('[') + QString::number(part.index) + QLatin1Char(']');
            continue;
        }
        if (!text.isEmpty())
            text += QLatin1Char('.');
        text += part.key;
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

// ---------------------------------------------------------------------------------------

std::vector<JsonTextWriter::Member> &JsonTextWriter::scratch()
{
    if (m_scratchUsed == m_scratch.size())
        m_scratch.emplace_back().reserve(64);
    std::vector<Member> &members = m_scratch[m_scratchUsed++];
    members.clear();
    return members;
}

void JsonTextWriter::writeMembers(std::vector<Member> &members)
{
    std::sort(members.begin(), members.end(),
              [](const Member &a, const Member &b) { return a.key < b.key; });
    beginObject();
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            m_out += ',';
        newline();
        writeString(QString(members[i].key));
        m_out += ": ";
        m_ctx.push(members[i].key);
        members[i].write(*this, members[i].value);
        m_ctx.pop();
    }
    endObject(members.empty());
}

void JsonTextWriter::writeInteger(qint64 n)
{
    m_out += QByteArray::number(n);
}

void JsonTextWriter::writeDouble(double d)
{
    // As QJsonValue does: a whole number that fits a 64-bit integer is written as one.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::trunc(d) == d) {
        writeInteger(qint64(d));
        return;
    }
    m_out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

void JsonTextWriter::writeString(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    m_out += '"';
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        const char16_t c = *p;
        if (c < 0x80) {
            switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\b': m_out += "\\b"; break;
            case '\f': m_out += "\\f"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            default:
                if (c < 0x20) {
                    m_out += "\\u00";
                    m_out += hex[c >> 4];
                    m_out += hex[c & 0xF];
                } else {
                    m_out += char(c);
                }
            }
            ++p;
            continue;
        }
        if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
            m_out += QStringView(p, 2).toUtf8();
            p += 2;
            continue;
        }
        if (QChar::isSurrogate(c)) {
            m_out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                m_out += hex[(c >> shift) & 0xF];
            ++p;
            continue;
        }
        m_out += QStringView(p, 1).toUtf8();
        ++p;
    }
    m_out += '"';
}

void JsonTextWriter::writeJsonValue(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        m_out += "null";
        return;
    case QJsonValue::Bool:
        writeBool(v.toBool());
        return;
    case QJsonValue::Double: {
        const qint64 a = v.toInteger(0);
        if (a == v.toInteger(1))
            writeInteger(a);
        else
            writeDouble(v.toDouble());
        return;
    }
    case QJsonValue::String:
        writeString(v.toString());
        return;
    case QJsonValue::Array: {
        const QJsonArray array = v.toArray();
        beginArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                m_out += ',';
            newline();
            writeJsonValue(array[i]);
        }
        endArray();
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject object = v.toObject();
        beginObject();
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {   // keys are kept sorted
            if (!first)
                m_out += ',';
            first = false;
            newline();
            writeString(it.key());
            m_out += ": ";
            writeJsonValue(it.value());
        }
        endObject(object.isEmpty());
        return;
    }
    }
}
