#pragma once
// The JSON form shared by every persisted type of the booth.
//
// A structure describes its stored fields once, in a static `jsonFields(self, visitor)`
// function, and says whether it reads strictly or tolerantly:
//
//     struct PhotoSlot {
//         static constexpr JsonReading jsonReading = JsonReading::strict;
//         static void jsonFields(auto &self, auto &v) { v("id", self.id)("x", self.x); }
//     };
//
// The same list writes the object, reads it (strict: every non-optional key must be
// present; tolerant: a missing key keeps the default), and the structure's defaulted
// operator== compares the same members. Optional fields are `std::optional` and are left
// out when absent; a missing key and `null` read alike. A wrong JSON type, an unknown
// enumeration text or any failure in a nested value throws `DecodingError`, which ends
// the read of the whole document. Unknown keys are ignored.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QAnyStringView>
#include <QUuid>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// ---------------------------------------------------------------------------------------
// Errors of the coding layer (the counterparts of the platform's decoding and encoding
// errors). They carry the path of the value that failed, e.g. "events[0].settings.countdown".

class DecodingError : public std::runtime_error {
public:
    DecodingError(const QString &path, const QString &reason);
    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

class EncodingError : public std::runtime_error {
public:
    EncodingError(const QString &path, const QString &reason);
    QString path() const { return m_path; }

private:
    QString m_path;
};

// ---------------------------------------------------------------------------------------
// Dates. A point in time kept exactly as the library stores it: seconds since
// 2001-01-01 00:00:00 UTC (the reference date), as a double.

struct Timestamp {
    double sinceReference = 0;

    static Timestamp now();
    static Timestamp fromDateTime(const QDateTime &dateTime);
    static Timestamp fromUnixSeconds(double seconds);
    QDateTime toDateTime() const;
    double unixSeconds() const;
    // Reads a full ISO 8601 date-time with a zone ("2024-05-01T10:00:00Z",
    // "2024-05-01T17:00:00.250+07:00"); anything else gives no value.
    static std::optional<Timestamp> fromIso8601(QStringView text);
    QString toIso8601() const;

    friend bool operator==(const Timestamp &, const Timestamp &) = default;
    friend auto operator<=>(const Timestamp &, const Timestamp &) = default;
};

// How a document writes its dates. Reading accepts a number or ISO 8601 text either way.
enum class DateCoding { referenceSeconds, iso8601 };

struct CodingOptions {
    DateCoding dates = DateCoding::referenceSeconds;
};

// The state of one encode or decode: options and the path of the value at hand.
class JsonContext {
public:
    explicit JsonContext(CodingOptions options = {}) : m_options(options) {}
    const CodingOptions &options() const { return m_options; }

    // The path is kept as plain views (keys are string literals) and only turned into
    // text when a value fails, so reading and writing allocate nothing for it.
    void push(QLatin1StringView key) { push(PathPart{key, -1}); }
    void push(qsizetype index) { push(PathPart{{}, index}); }
    void pop() { --m_depth; }
    QString path() const;

    [[noreturn]] void fail(const QString &reason) const;
    [[noreturn]] void failEncoding(const QString &reason) const;

private:
    struct PathPart {
        QLatin1StringView key;
        qsizetype index;
    };
    void push(PathPart part)
    {
        if (m_depth == m_path.size())
            m_path.resize(std::max<std::size_t>(32, 2 * m_path.size()));
        m_path[m_depth++] = part;
    }
    CodingOptions m_options;
    std::vector<PathPart> m_path;   // the first m_depth parts are in use
    std::size_t m_depth = 0;
};

enum class JsonReading { strict, tolerant };

// ---------------------------------------------------------------------------------------
// A JSON value being read: a node of a document parsed by JsonDocumentReader (the fast
// parser), or a QJsonValue. Both answer alike, by Qt's rules (for instance, of two equal
// keys in an object the last one counts). Cheap to copy; a node of a document is valid as
// long as the document reader is.

class JsonNode {
public:
    enum class Type { null, boolean, number, string, array, object };

    JsonNode(const QJsonValue &value) : m_inDocument(false), m_qt(value) {}   // implicit: every QJsonValue reads
    JsonNode(const QJsonObject &object) : m_inDocument(false), m_qt(object) {}
    JsonNode(const QJsonArray &array) : m_inDocument(false), m_qt(array) {}
    // A node of a document is a plain position; only a QJsonValue node owns a value.
    JsonNode(const JsonNode &other) : m_inDocument(other.m_inDocument)
    {
        if (m_inDocument)
            std::memcpy(m_element, other.m_element, sizeof m_element);
        else
            new (&m_qt) QJsonValue(other.m_qt);
    }
    JsonNode &operator=(const JsonNode &other)
    {
        if (this != &other) {
            this->~JsonNode();
            new (this) JsonNode(other);
        }
        return *this;
    }
    ~JsonNode()
    {
        if (!m_inDocument)
            m_qt.~QJsonValue();
    }

    Type type() const;
    bool isNull() const { return type() == Type::null; }
    bool isBool() const { return type() == Type::boolean; }
    bool isDouble() const { return type() == Type::number; }
    bool isString() const { return type() == Type::string; }
    bool isArray() const { return type() == Type::array; }
    bool isObject() const { return type() == Type::object; }

    bool toBool() const;
    double toDouble() const;
    // The number as a 64-bit integer when it is a whole number in range (as
    // QJsonValue::toInteger takes it), else no value.
    std::optional<qint64> toWholeInteger() const;
    QString toString() const;
    // A view of the string, valid while this node and `holder` are (the holder keeps the
    // text of a QJsonValue; a document's text is viewed in place).
    QAnyStringView stringView(QString &holder) const;
    // The UTF-8 bytes of a string of a parsed document, viewed in place; no value for a
    // QJsonValue or a node of another type.
    std::optional<std::string_view> utf8View() const;

    // Arrays: the number of elements and each element in order.
    qsizetype size() const;
    template<class F>
    void forEachElement(F &&visit) const
    {
        forEachElementThrough([](void *f, const JsonNode &element) { (*static_cast<std::remove_reference_t<F> *>(f))(element); },
                              &visit);
    }
    // Objects: the value of `key` (the last one when the key repeats), or no value.
    std::optional<JsonNode> find(QLatin1StringView key) const;

    QJsonValue toQJsonValue() const;

private:
    friend class JsonDocumentReader;
    friend class JsonObjectFields;
    friend struct JsonNodeAccess;
    // A node of a document, at the position its maker copies into m_element.
    JsonNode() : m_inDocument(true), m_element{} {}
    void forEachElementThrough(void (*visit)(void *, const JsonNode &), void *context) const;

    bool m_inDocument;
    union {
        // A node of a parsed document: the parser's element (a document and a position).
        alignas(void *) unsigned char m_element[2 * sizeof(void *)];
        QJsonValue m_qt;
    };
};

QString jsonTypeName(const JsonNode &value);

// The fields of one object, gathered once for the many look-ups of a structure's reader.
class JsonObjectFields {
public:
    explicit JsonObjectFields(const JsonNode &object);
    // The value of `key` (the last one when the key repeats), or no value.
    std::optional<JsonNode> find(QLatin1StringView key) const;
    const JsonNode &object() const { return m_object; }

private:
    struct Field {
        const char *key;   // UTF-8, in the document
        std::size_t size;
        alignas(void *) unsigned char value[2 * sizeof(void *)];   // the parser's element
    };
    JsonNode m_object;
    // A document's object (a QJsonValue is asked directly); most objects fit in place.
    static constexpr std::size_t inPlace = 48;
    std::array<Field, inPlace> m_few;
    std::vector<Field> m_many;
    std::size_t m_count = 0;
    // The fields by a small hash of their key (its length and its first and last bytes): the
    // first field of each bucket and the next one of each field (positions + 1, 0 for none),
    // later fields first, so that of two equal keys the last is found. Objects of more
    // fields than a byte counts are searched from the end instead.
    std::array<std::uint8_t, 64> m_bucket;
    std::array<std::uint8_t, inPlace> m_nextInPlace;
    std::vector<std::uint8_t> m_nextMany;
};

// The parsed text of one document (object or array at the top). A syntax error is a
// DecodingError. Text the fast parser does not take is handed to Qt's parser, which has the
// last word, so what reads and what does not is exactly what Qt's parser accepts.
class JsonDocumentReader {
public:
    explicit JsonDocumentReader(const QByteArray &bytes);
    ~JsonDocumentReader();
    JsonDocumentReader(const JsonDocumentReader &) = delete;
    JsonDocumentReader &operator=(const JsonDocumentReader &) = delete;
    JsonNode root() const;
    // Whether the fast parser read the text (false: Qt's did).
    bool parsedFast() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// ---------------------------------------------------------------------------------------
// Enumerations with a text raw value. A type declares `enum Value {...}` and a table
// `static constexpr std::array rawValues{...}` in case order (UTF-8 texts), then
// REZAR_RAW_ENUM(Type) adds construction from a case, comparison, `allCases()`,
// `fromRawValue()` (exact, case-sensitive), `rawValue()` and `id()`.

template<class E, std::size_t N>
QList<E> rezarEnumCases()
{
    QList<E> cases;
    cases.reserve(qsizetype(N));
    for (std::size_t i = 0; i < N; ++i)
        cases.append(E(typename E::Value(i)));
    return cases;
}

template<class E, std::size_t N>
std::optional<E> rezarEnumFromRaw(const std::array<const char *, N> &raws, QAnyStringView raw)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (QAnyStringView::equal(QUtf8StringView(raws[i]), raw))
            return E(typename E::Value(i));
    }
    return std::nullopt;
}

#define REZAR_RAW_ENUM(Type)                                                                       \
    constexpr Type(Value v = Value(0)) noexcept : m_value(v) {}                                     \
    constexpr operator Value() const noexcept { return m_value; }                                    \
    constexpr Value value() const noexcept { return m_value; }                                       \
    friend constexpr bool operator==(Type a, Type b) noexcept { return a.m_value == b.m_value; }     \
    friend constexpr bool operator==(Type a, Value b) noexcept { return a.m_value == b; }            \
    friend size_t qHash(Type t, size_t seed = 0) noexcept { return ::qHash(int(t.m_value), seed); } \
    static QList<Type> allCases() { return rezarEnumCases<Type, rawValues.size()>(); }              \
    static std::optional<Type> fromRawValue(QStringView raw) { return rezarEnumFromRaw<Type>(rawValues, raw); } \
    QString rawValue() const { return QString::fromUtf8(rawValues[std::size_t(m_value)]); }          \
    QString id() const { return rawValue(); }                                                        \
                                                                                                     \
private:                                                                                             \
    Value m_value;                                                                                   \
                                                                                                     \
public:

// ---------------------------------------------------------------------------------------
// Codecs. JsonCodec<T>::encode(const T&, JsonContext&) -> QJsonValue and
// JsonCodec<T>::decode(const JsonNode&, JsonContext&) -> T.

template<class T, class = void>
struct JsonCodec;

class JsonTextWriter;

template<>
struct JsonCodec<bool> {
    static QJsonValue encode(bool v, JsonContext &) { return v; }
    static bool decode(const JsonNode &v, JsonContext &ctx)
    {
        if (!v.isBool())
            ctx.fail(QStringLiteral("expected a Boolean, found %1").arg(jsonTypeName(v)));
        return v.toBool();
    }
};

template<>
struct JsonCodec<double> {
    static QJsonValue encode(double v, JsonContext &ctx);
    static double decode(const JsonNode &v, JsonContext &ctx);
};

template<>
struct JsonCodec<qint64> {
    static QJsonValue encode(qint64 v, JsonContext &) { return v; }
    static qint64 decode(const JsonNode &v, JsonContext &ctx);
};

template<>
struct JsonCodec<int> {
    static QJsonValue encode(int v, JsonContext &) { return v; }
    static int decode(const JsonNode &v, JsonContext &ctx);
};

template<>
struct JsonCodec<QString> {
    static QJsonValue encode(const QString &v, JsonContext &) { return v; }
    static QString decode(const JsonNode &v, JsonContext &ctx)
    {
        if (!v.isString())
            ctx.fail(QStringLiteral("expected a string, found %1").arg(jsonTypeName(v)));
        return v.toString();
    }
};

// UUIDs: the canonical 36-character form, written in upper case.
QString uuidText(const QUuid &id);
std::optional<QUuid> uuidFromText(QStringView text);

template<>
struct JsonCodec<QUuid> {
    static QJsonValue encode(const QUuid &v, JsonContext &) { return uuidText(v); }
    static QUuid decode(const JsonNode &v, JsonContext &ctx);
};

template<>
struct JsonCodec<Timestamp> {
    static QJsonValue encode(const Timestamp &v, JsonContext &ctx);
    static Timestamp decode(const JsonNode &v, JsonContext &ctx);
    static void writeText(JsonTextWriter &writer, const Timestamp &v);
};

// Raw JSON kept as it stood (for values the program keeps without understanding them).
template<>
struct JsonCodec<QJsonValue> {
    static QJsonValue encode(const QJsonValue &v, JsonContext &) { return v; }
    static QJsonValue decode(const JsonNode &v, JsonContext &) { return v.toQJsonValue(); }
};

template<class T>
struct JsonCodec<QList<T>> {
    static QJsonValue encode(const QList<T> &list, JsonContext &ctx)
    {
        QJsonArray array;
        for (qsizetype i = 0; i < list.size(); ++i) {
            ctx.push(i);
            array.append(JsonCodec<T>::encode(list[i], ctx));
            ctx.pop();
        }
        return array;
    }
    static QList<T> decode(const JsonNode &v, JsonContext &ctx)
    {
        if (!v.isArray())
            ctx.fail(QStringLiteral("expected an array, found %1").arg(jsonTypeName(v)));
        QList<T> list;
        list.reserve(v.size());
        qsizetype i = 0;
        v.forEachElement([&](const JsonNode &element) {
            ctx.push(i++);
            list.append(JsonCodec<T>::decode(element, ctx));
            ctx.pop();
        });
        return list;
    }
};

// Sets: a JSON array, written in ascending order so that a document reads and
// writes back to the same text; duplicates in a stored array collapse.
template<class T>
struct JsonCodec<QSet<T>> {
    static QJsonValue encode(const QSet<T> &set, JsonContext &ctx)
    {
        QList<T> sorted(set.cbegin(), set.cend());
        std::sort(sorted.begin(), sorted.end());
        return JsonCodec<QList<T>>::encode(sorted, ctx);
    }
    template<class Writer>
    static void writeText(Writer &writer, const QSet<T> &set)
    {
        QList<T> sorted(set.cbegin(), set.cend());
        std::sort(sorted.begin(), sorted.end());
        writer.value(sorted);
    }
    static QSet<T> decode(const JsonNode &v, JsonContext &ctx)
    {
        const QList<T> list = JsonCodec<QList<T>>::decode(v, ctx);
        return QSet<T>(list.cbegin(), list.cend());
    }
};

// Enumerations with a text raw value (see REZAR_RAW_ENUM below): written as the raw
// value; a text that names no case fails the read.
template<class T>
concept RawEnumeration = requires(const T &t, QStringView raw) {
    { t.rawValue() } -> std::convertible_to<QString>;
    { T::fromRawValue(raw) } -> std::same_as<std::optional<T>>;
};

template<RawEnumeration T>
struct JsonCodec<T> {
    static QJsonValue encode(const T &v, JsonContext &) { return v.rawValue(); }
    static T decode(const JsonNode &v, JsonContext &ctx)
    {
        if (!v.isString())
            ctx.fail(QStringLiteral("expected a string, found %1").arg(jsonTypeName(v)));
        QString holder;
        if (auto value = rezarEnumFromRaw<T>(T::rawValues, v.stringView(holder)))
            return *value;
        ctx.fail(QStringLiteral("\"%1\" names no case").arg(v.toString()));
    }
    template<class Writer>
    static void writeText(Writer &writer, const T &v)
    {
        writer.writeUtf8String(T::rawValues[std::size_t(v.value())]);
    }
};

// ---------------------------------------------------------------------------------------
// Structures with a field list.

// What every writing visitor does with a field list: a present value is put under its
// key, an absent optional and a read-only field are left out. `Derived::put` writes one.
template<class Derived>
class JsonFieldWriter {
public:
    // Keys are string literals: their length is known where they are written.
    template<std::size_t N, class T>
    Derived &operator()(const char (&key)[N], const T &value)
    {
        self().put(QLatin1StringView(key, qsizetype(N - 1)), value);
        return self();
    }
    template<std::size_t N, class T>
    Derived &operator()(const char (&key)[N], const std::optional<T> &value)
    {
        if (value)
            self().put(QLatin1StringView(key, qsizetype(N - 1)), *value);
        return self();
    }
    // A field that is read from older documents (when present) but never written again.
    template<std::size_t N, class T>
    Derived &readOnly(const char (&)[N], const T &)
    {
        return self();
    }

private:
    Derived &self() { return static_cast<Derived &>(*this); }
};

class JsonObjectWriter : public JsonFieldWriter<JsonObjectWriter> {
public:
    explicit JsonObjectWriter(JsonContext &ctx) : m_ctx(ctx) {}

    template<class T>
    void put(QLatin1StringView key, const T &value)
    {
        m_ctx.push(key);
        m_object.insert(key, JsonCodec<T>::encode(value, m_ctx));
        m_ctx.pop();
    }

    QJsonObject take() { return std::move(m_object); }

private:
    JsonContext &m_ctx;
    QJsonObject m_object;
};

class JsonObjectReader {
public:
    JsonObjectReader(const JsonNode &object, JsonReading mode, JsonContext &ctx)
        : m_object(object), m_mode(mode), m_ctx(ctx)
    {
    }
    // The value of a key of the object (the last one when it repeats), or no value.
    std::optional<JsonNode> find(QLatin1StringView key) const { return m_object.find(key); }

    // Keys are string literals: their length is known where they are written.
    template<std::size_t N, class T>
    JsonObjectReader &operator()(const char (&key)[N], T &field)
    {
        read(QLatin1StringView(key, qsizetype(N - 1)), field);
        return *this;
    }
    // A field that is never written: a missing key keeps the default in every mode.
    template<std::size_t N, class T>
    JsonObjectReader &readOnly(const char (&key)[N], T &field)
    {
        const JsonReading mode = m_mode;
        m_mode = JsonReading::tolerant;
        read(QLatin1StringView(key, qsizetype(N - 1)), field);
        m_mode = mode;
        return *this;
    }

    const JsonNode &object() const { return m_object.object(); }
    JsonContext &context() { return m_ctx; }

private:
    template<class T>
    void read(QLatin1StringView k, T &field)
    {
        const std::optional<JsonNode> it = m_object.find(k);
        if (!it || it->isNull()) {
            if (m_mode == JsonReading::strict) {
                m_ctx.push(k);
                m_ctx.fail(QStringLiteral("required key is missing"));
            }
            return;
        }
        m_ctx.push(k);
        field = JsonCodec<T>::decode(*it, m_ctx);
        m_ctx.pop();
    }
    template<class T>
    void read(QLatin1StringView k, std::optional<T> &field)
    {
        const std::optional<JsonNode> it = m_object.find(k);
        if (!it || it->isNull()) {
            if (m_mode == JsonReading::strict)
                field.reset();
            return;
        }
        m_ctx.push(k);
        field = JsonCodec<T>::decode(*it, m_ctx);
        m_ctx.pop();
    }

    const JsonObjectFields m_object;
    JsonReading m_mode;
    JsonContext &m_ctx;
};

template<class T>
concept JsonFieldStruct = requires(T &t, const T &c, JsonObjectWriter &w, JsonObjectReader &r) {
    { T::jsonReading } -> std::convertible_to<JsonReading>;
    T::jsonFields(c, w);
    T::jsonFields(t, r);
};

// Types whose default value draws a fresh id (a new slot, template, layer, preset, element)
// take this tag for the value a decoder starts from: the same defaults with an empty id, so
// that reading a stored object costs no random id that its stored one then replaces. An
// object stored without an id draws one after reading, as a default value would.
struct DecodingBlank {};
template<class T>
concept DrawsFreshId = std::is_constructible_v<T, DecodingBlank> && requires(T &t) { t.id = QUuid(); };

template<JsonFieldStruct T>
struct JsonCodec<T> {
    static QJsonValue encode(const T &value, JsonContext &ctx)
    {
        JsonObjectWriter writer(ctx);
        T::jsonFields(value, writer);
        return writer.take();
    }
    static T decode(const JsonNode &v, JsonContext &ctx)
    {
        if (!v.isObject())
            ctx.fail(QStringLiteral("expected an object, found %1").arg(jsonTypeName(v)));
        if constexpr (DrawsFreshId<T>) {
            T value{DecodingBlank{}};
            JsonObjectReader reader(v, T::jsonReading, ctx);
            T::jsonFields(value, reader);
            if (value.id.isNull())
                value.id = QUuid::createUuid();
            return value;
        } else {
            T value{};
            JsonObjectReader reader(v, T::jsonReading, ctx);
            T::jsonFields(value, reader);
            return value;
        }
    }
};

// ---------------------------------------------------------------------------------------
// Writing a document straight to text. Produces exactly what QJsonDocument writes for the
// same values (indented, keys sorted) without building QJsonObjects on the way; structures
// with a field list, lists, plain values and codecs with a `writeText` are written
// directly, anything else goes through its codec's QJsonValue.

class JsonTextWriter {
public:
    explicit JsonTextWriter(JsonContext &ctx) : m_ctx(ctx) {}

    template<class T>
    void value(const T &v);
    JsonContext &context() { return m_ctx; }

    void writeJsonValue(const QJsonValue &v);
    void writeString(QStringView text);
    // A UTF-8 text (a raw value of an enumeration), escaped as writeString escapes.
    void writeUtf8String(const char *text);
    void writeUuid(const QUuid &id);
    void writeDouble(double d);
    void writeInteger(qint64 n);
    void writeBool(bool b) { b ? append("true", 4) : append("false", 5); }

    // Room for a text of `bytes` at once (the size the last document of its kind had), so
    // that a large document is not grown step by step.
    void reserveTotal(qsizetype bytes)
    {
        if (bytes > m_out.size())
            m_out.resize(bytes);
    }

    QByteArray take()
    {
        put('\n');
        m_out.resize(m_size);
        return std::move(m_out);
    }

    // One member of an object: its key and how to write its value.
    struct Member {
        QLatin1StringView key;
        const void *value;
        void (*write)(JsonTextWriter &, const void *);
    };

private:
    class Collector : public JsonFieldWriter<Collector> {
    public:
        explicit Collector(std::vector<Member> &members) : m_members(members) {}
        template<class T>
        void put(QLatin1StringView key, const T &v)
        {
            m_members.push_back({key, &v, &JsonTextWriter::thunk<T>});
        }

    private:
        std::vector<Member> &m_members;
    };

    template<class T>
    static void thunk(JsonTextWriter &w, const void *v)
    {
        w.value(*static_cast<const T *>(v));
    }

    // Room for `n` more bytes; the pointer to write them at.
    char *reserve(qsizetype n)
    {
        if (m_size + n > m_out.size())
            grow(n);
        return m_out.data() + m_size;
    }
    void grow(qsizetype n);
    void put(char c) { *reserve(1) = c; ++m_size; }
    void append(const char *text, qsizetype n)
    {
        std::memcpy(reserve(n), text, std::size_t(n));
        m_size += n;
    }

    void beginObject() { put('{'); ++m_depth; }
    void endObject() { --m_depth; newline(); put('}'); }
    void beginArray() { put('['); ++m_depth; }
    void endArray() { --m_depth; newline(); put(']'); }
    void newline()
    {
        char *p = reserve(1 + 4 * qsizetype(m_depth));
        *p = '\n';
        std::memset(p + 1, ' ', std::size_t(4 * m_depth));
        m_size += 1 + 4 * qsizetype(m_depth);
    }
    void writeKey(QLatin1StringView key);
    void writeMembers(std::vector<Member> &members);
    std::vector<Member> &scratch();
    // The order in which `members` are written (their keys sorted), from a small cache per
    // set of keys (the same structure gives the same key literals each time); `local` holds
    // it when the cache is full. Entries of the cache never move.
    const std::vector<std::uint8_t> *sortedOrder(const std::vector<Member> &members, std::vector<std::uint8_t> &local);

    JsonContext &m_ctx;
    QByteArray m_out;
    qsizetype m_size = 0;
    int m_depth = 0;
    std::deque<std::vector<Member>> m_scratch;   // one list per open object; stable when it grows
    std::size_t m_scratchUsed = 0;
    struct KeyOrder {
        std::vector<const char *> keys;
        std::vector<std::uint8_t> order;
    };
    std::deque<KeyOrder> m_orders;
};

template<class T>
struct IsQList : std::false_type {};
template<class T>
struct IsQList<QList<T>> : std::true_type {};

template<class T>
concept JsonTextCodec = requires(JsonTextWriter &w, const T &v) { JsonCodec<T>::writeText(w, v); };

template<class T>
void JsonTextWriter::value(const T &v)
{
    if constexpr (std::is_same_v<T, bool>) {
        writeBool(v);
    } else if constexpr (std::is_same_v<T, double>) {
        if (!std::isfinite(v))
            m_ctx.failEncoding(QStringLiteral("a number that is not finite cannot be written"));
        writeDouble(v);
    } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, qint64>) {
        writeInteger(v);
    } else if constexpr (std::is_same_v<T, QString>) {
        writeString(v);
    } else if constexpr (std::is_same_v<T, QUuid>) {
        writeUuid(v);
    } else if constexpr (IsQList<T>::value) {
        beginArray();
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (i > 0)
                put(',');
            newline();
            m_ctx.push(i);
            value(v[i]);
            m_ctx.pop();
        }
        endArray();
    } else if constexpr (JsonFieldStruct<T>) {
        std::vector<Member> &members = scratch();
        Collector collector(members);
        T::jsonFields(v, collector);
        writeMembers(members);
        --m_scratchUsed;
    } else if constexpr (JsonTextCodec<T>) {
        JsonCodec<T>::writeText(*this, v);
    } else {
        writeJsonValue(JsonCodec<T>::encode(v, m_ctx));
    }
}

// ---------------------------------------------------------------------------------------
// Entry points.

template<class T>
QJsonValue toJsonValue(const T &value, CodingOptions options = {})
{
    JsonContext ctx(options);
    return JsonCodec<T>::encode(value, ctx);
}

template<class T>
T fromJsonValue(const QJsonValue &value, CodingOptions options = {})
{
    JsonContext ctx(options);
    return JsonCodec<T>::decode(value, ctx);
}

// Parses a JSON document (object or array at the top) with Qt's parser; a syntax error is a
// DecodingError.
QJsonValue parseJsonDocument(const QByteArray &bytes);
// Writes a document pretty-printed with its object keys sorted.
QByteArray writeJsonDocument(const QJsonValue &value);

// Writes a document pretty-printed with sorted keys, the same text as
// writeJsonDocument(toJsonValue(value)) but without the intermediate objects.
template<class T>
QByteArray encodeJson(const T &value, CodingOptions options = {})
{
    // The size of the last document of this type, with a little room: a library is written
    // again and again at about the same size.
    static std::atomic<qsizetype> lastSize{0};
    JsonContext ctx(options);
    JsonTextWriter writer(ctx);
    const qsizetype expected = lastSize.load(std::memory_order_relaxed);
    if (expected >= 64 * 1024)
        writer.reserveTotal(expected + expected / 32);
    writer.value(value);
    QByteArray text = writer.take();
    lastSize.store(text.size(), std::memory_order_relaxed);
    return text;
}

template<class T>
T decodeJson(const QByteArray &bytes, CodingOptions options = {})
{
    const JsonDocumentReader document(bytes);
    JsonContext ctx(options);
    return JsonCodec<T>::decode(document.root(), ctx);
}

