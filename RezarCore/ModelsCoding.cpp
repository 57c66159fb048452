#include "RezarCore/ModelsCoding.h"

#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    for (std::size_t i = 0; i < m_depth; ++i) {
        const PathPart &part = m_path[i];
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

QString jsonTypeName(const JsonNode &value)
{
    switch (value.type()) {
    case JsonNode::Type::null: return QStringLiteral("null");
    case JsonNode::Type::boolean: return QStringLiteral("a Boolean");
    case JsonNode::Type::number: return QStringLiteral("a number");
    case JsonNode::Type::string: return QStringLiteral("a string");
    case JsonNode::Type::array: return QStringLiteral("an array");
    case JsonNode::Type::object: return QStringLiteral("an object");
    }
    return QStringLiteral("nothing");
}

QJsonValue JsonCodec<double>::encode(double v, JsonContext &ctx)
{
    if (!std::isfinite(v))
        ctx.failEncoding(QStringLiteral("a number that is not finite cannot be written"));
    return v;
}

double JsonCodec<double>::decode(const JsonNode &v, JsonContext &ctx)
{
    if (!v.isDouble())
        ctx.fail(QStringLiteral("expected a number, found %1").arg(jsonTypeName(v)));
    return v.toDouble();
}

qint64 JsonCodec<qint64>::decode(const JsonNode &v, JsonContext &ctx)
{
    if (!v.isDouble())
        ctx.fail(QStringLiteral("expected an integer, found %1").arg(jsonTypeName(v)));
    const std::optional<qint64> whole = v.toWholeInteger();
    if (!whole)
        ctx.fail(QStringLiteral("the number %1 is not a whole number that fits").arg(v.toDouble()));
    return *whole;
}

int JsonCodec<int>::decode(const JsonNode &v, JsonContext &ctx)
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

namespace {

constexpr std::array<signed char, 128> hexDigitTable = [] {
    std::array<signed char, 128> table{};
    for (auto &entry : table)
        entry = -1;
    for (int c = '0'; c <= '9'; ++c)
        table[std::size_t(c)] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[std::size_t(c)] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[std::size_t(c)] = static_cast<signed char>(c - 'A' + 10);
    return table;
}();

inline int hexDigit(char16_t c)
{
    return c < 128 ? hexDigitTable[c] : -1;
}

// The canonical 8-4-4-4-12 form, letters in either case.
template<class Unit, class Value>
std::optional<QUuid> uuidFromUnits(const Unit *text, qsizetype size, Value value)
{
    if (size != 36)
        return std::nullopt;
    quint8 bytes[16];
    int at = 0;
    for (qsizetype i = 0; i < 36; i += 2) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (value(text[i]) != '-')
                return std::nullopt;
            ++i;
        }
        const int high = hexDigit(value(text[i]));
        const int low = hexDigit(value(text[i + 1]));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[at++] = quint8(high << 4 | low);
    }
    return QUuid::fromRfc4122(QByteArrayView(bytes, 16));
}

std::optional<QUuid> uuidFromAnyText(QAnyStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    return text.visit([](auto view) {
        return uuidFromUnits(view.data(), view.size(), [](auto unit) -> char16_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(unit)>, QChar>)
                return unit.unicode();
            else   // UTF-8 or Latin-1: a byte of 0x80 or more is no hex digit either way
                return char16_t(static_cast<unsigned char>(unit));
        });
    });
}

} // namespace

std::optional<QUuid> uuidFromText(QStringView text)
{
    return uuidFromAnyText(text);
}

QUuid JsonCodec<QUuid>::decode(const JsonNode &v, JsonContext &ctx)
{
    if (!v.isString())
        ctx.fail(QStringLiteral("expected a UUID string, found %1").arg(jsonTypeName(v)));
    QString holder;
    if (auto id = uuidFromAnyText(v.stringView(holder)))
        return *id;
    ctx.fail(QStringLiteral("\"%1\" is not a UUID").arg(v.toString()));
}

QJsonValue JsonCodec<Timestamp>::encode(const Timestamp &v, JsonContext &ctx)
{
    if (!std::isfinite(v.sinceReference))
        ctx.failEncoding(QStringLiteral("a date that is not finite cannot be written"));
    if (ctx.options().dates == DateCoding::iso8601)
        return v.toIso8601();
    return v.sinceReference;
}

void JsonCodec<Timestamp>::writeText(JsonTextWriter &writer, const Timestamp &v)
{
    if (!std::isfinite(v.sinceReference))
        writer.context().failEncoding(QStringLiteral("a date that is not finite cannot be written"));
    if (writer.context().options().dates == DateCoding::iso8601)
        writer.writeString(v.toIso8601());
    else
        writer.writeDouble(v.sinceReference);
}

Timestamp JsonCodec<Timestamp>::decode(const JsonNode &v, JsonContext &ctx)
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

void JsonTextWriter::grow(qsizetype n)
{
    m_out.resize(std::max<qsizetype>(m_size + n, std::max<qsizetype>(2 * m_out.size(), 64 * 1024)));
}

std::vector<JsonTextWriter::Member> &JsonTextWriter::scratch()
{
    if (m_scratchUsed == m_scratch.size())
        m_scratch.emplace_back().reserve(64);
    std::vector<Member> &members = m_scratch[m_scratchUsed++];
    members.clear();
    return members;
}

const std::vector<std::uint8_t> *JsonTextWriter::sortedOrder(const std::vector<Member> &members,
                                                              std::vector<std::uint8_t> &local)
{
    for (const KeyOrder &known : m_orders) {
        if (known.keys.size() == members.size()
            && std::equal(known.keys.begin(), known.keys.end(), members.begin(),
                          [](const char *key, const Member &m) { return key == m.key.data(); }))
            return &known.order;
    }
    std::vector<std::uint8_t> order(members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        order[i] = std::uint8_t(i);
    std::sort(order.begin(), order.end(), [&](std::uint8_t a, std::uint8_t b) { return members[a].key < members[b].key; });
    if (m_orders.size() >= 64) {   // a structure of many shapes: sorted each time
        local = std::move(order);
        return &local;
    }
    KeyOrder &made = m_orders.emplace_back();
    made.keys.reserve(members.size());
    for (const Member &m : members)
        made.keys.push_back(m.key.data());
    made.order = std::move(order);
    return &made.order;
}

void JsonTextWriter::writeKey(QLatin1StringView key)
{
    // Keys are the field names of the structures: plain ASCII that needs no escaping.
    char *p = reserve(key.size() + 4);
    *p++ = '"';
    std::memcpy(p, key.data(), std::size_t(key.size()));
    p += key.size();
    std::memcpy(p, "\": ", 3);
    m_size += key.size() + 4;
}

void JsonTextWriter::writeMembers(std::vector<Member> &members)
{
    beginObject();
    if (members.size() > 255) {
        std::stable_sort(members.begin(), members.end(), [](const Member &a, const Member &b) { return a.key < b.key; });
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0)
                put(',');
            newline();
            writeKey(members[i].key);
            m_ctx.push(members[i].key);
            members[i].write(*this, members[i].value);
            m_ctx.pop();
        }
    } else {
        std::vector<std::uint8_t> local;
        const std::vector<std::uint8_t> &order = *sortedOrder(members, local);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Member &member = members[order[i]];
            if (i > 0)
                put(',');
            newline();
            writeKey(member.key);
            m_ctx.push(member.key);
            member.write(*this, member.value);
            m_ctx.pop();
        }
    }
    endObject();
}

void JsonTextWriter::writeInteger(qint64 n)
{
    char *p = reserve(24);
    m_size += std::to_chars(p, p + 24, n).ptr - p;
}

void JsonTextWriter::writeDouble(double d)
{
    // As QJsonValue does: a whole number that fits a 64-bit integer is written as one.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::trunc(d) == d) {
        writeInteger(qint64(d));
        return;
    }
    // Otherwise the shortest digits that read back to the same number, laid out as Qt's
    // "%g" with the shortest precision does: the plain decimal form when it is no longer
    // than the form with an exponent (of at least two digits), else the exponent form.
    char sci[32];
    const auto [end, ec] = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
    (void)ec;
    const char *p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[24];
    int count = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            digits[count++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    const int decpt = exponent + 1;
    const int magnitudeDigits = std::abs(exponent) >= 100 ? 3 : 2;
    const int exponentLength = count + (count > 1 ? 1 : 0) + 2 + magnitudeDigits;
    const int decimalLength = decpt <= 0 ? 2 - decpt + count : decpt < count ? count + 1 : decpt;
    const bool decimal = decimalLength <= exponentLength;
    char *out = reserve(48);
    char *o = out;
    if (negative)
        *o++ = '-';
    if (decimal) {
        if (decpt <= 0) {
            *o++ = '0';
            *o++ = '.';
            for (int i = 0; i < -decpt; ++i)
                *o++ = '0';
            std::memcpy(o, digits, std::size_t(count));
            o += count;
        } else if (decpt < count) {
            std::memcpy(o, digits, std::size_t(decpt));
            o += decpt;
            *o++ = '.';
            std::memcpy(o, digits + decpt, std::size_t(count - decpt));
            o += count - decpt;
        } else {
            std::memcpy(o, digits, std::size_t(count));
            o += count;
            for (int i = count; i < decpt; ++i)
                *o++ = '0';
        }
    } else {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, std::size_t(count - 1));
            o += count - 1;
        }
        *o++ = 'e';
        const int x = decpt - 1;
        *o++ = x < 0 ? '-' : '+';
        const int magnitude = x < 0 ? -x : x;
        if (magnitude < 10)
            *o++ = '0';
        o = std::to_chars(o, o + 8, magnitude).ptr;
    }
    m_size += o - out;
}

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Writes the escape of a character below 0x20 (or of the two that always need one) at `o`.
char *escapeAscii(char *o, char16_t c)
{
    switch (c) {
    case '"': *o++ = '\\'; *o++ = '"'; return o;
    case '\\': *o++ = '\\'; *o++ = '\\'; return o;
    case '\b': *o++ = '\\'; *o++ = 'b'; return o;
    case '\f': *o++ = '\\'; *o++ = 'f'; return o;
    case '\n': *o++ = '\\'; *o++ = 'n'; return o;
    case '\r': *o++ = '\\'; *o++ = 'r'; return o;
    case '\t': *o++ = '\\'; *o++ = 't'; return o;
    default:
        std::memcpy(o, "\\u00", 4);
        o += 4;
        *o++ = hexDigits[c >> 4];
        *o++ = hexDigits[c & 0xF];
        return o;
    }
}

bool needsEscape(char16_t c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

} // namespace

void JsonTextWriter::writeString(QStringView text)
{
    // At most six bytes per UTF-16 unit (an escaped lone surrogate), and the quotes.
    char *const start = reserve(6 * text.size() + 2);
    char *o = start;
    *o++ = '"';
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
#ifdef __SSE2__
        // Eight units at a time while they are plain ASCII that needs no escape (most of a
        // library's text: paths, ids, links), narrowed to bytes as they are.
        while (end - p >= 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i wide = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
            // A unit of 0x80 or more; one below 0x20 (or above 0x7FFF, negative as a signed
            // unit), a quote or a backslash.
            const int notAscii = _mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) ^ 0xFFFF;
            const int escape = _mm_movemask_epi8(_mm_or_si128(
                _mm_or_si128(_mm_cmplt_epi16(units, _mm_set1_epi16(0x20)), _mm_cmpeq_epi16(units, _mm_set1_epi16('"'))),
                _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'))));
            if ((notAscii | escape) != 0)
                break;
            _mm_storel_epi64(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(units, units));
            o += 8;
            p += 8;
        }
        if (p == end)
            break;
#endif
        const char16_t c = *p;
        if (c < 0x80) {
            if (needsEscape(c))
                o = escapeAscii(o, c);
            else
                *o++ = char(c);
            ++p;
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
            ++p;
        } else if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
            const char32_t u = QChar::surrogateToUcs4(c, p[1]);
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
            p += 2;
        } else if (QChar::isSurrogate(c)) {
            *o++ = '\\';
            *o++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                *o++ = hexDigits[(c >> shift) & 0xF];
            ++p;
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
            ++p;
        }
    }
    *o++ = '"';
    m_size += o - start;
}

void JsonTextWriter::writeUtf8String(const char *text)
{
    const std::size_t length = std::strlen(text);
    char *const start = reserve(qsizetype(6 * length + 2));
    char *o = start;
    *o++ = '"';
    for (const char *p = text; *p; ++p) {
        const auto c = char16_t(static_cast<unsigned char>(*p));
        if (needsEscape(c))
            o = escapeAscii(o, c);
        else
            *o++ = *p;
    }
    *o++ = '"';
    m_size += o - start;
}

void JsonTextWriter::writeUuid(const QUuid &id)
{
    // The canonical form in upper case, written in place.
    static constexpr char upper[] = "0123456789ABCDEF";
    const QByteArray bytes = id.toRfc4122();
    char *const start = reserve(38);
    char *o = start;
    *o++ = '"';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *o++ = '-';
        const auto b = static_cast<unsigned char>(bytes[i]);
        *o++ = upper[b >> 4];
        *o++ = upper[b & 0xF];
    }
    *o++ = '"';
    m_size += o - start;
}

void JsonTextWriter::writeJsonValue(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        append("null", 4);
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
                put(',');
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
                put(',');
            first = false;
            newline();
            writeString(it.key());
            append(": ", 2);
            writeJsonValue(it.value());
        }
        endObject();
        return;
    }
    }
}
