// The fast side of reading JSON: documents parsed by simdjson, read through JsonNode with
// the answers QJsonValue would give. Text simdjson does not take goes to Qt's parser.
#include "RezarCore/ModelsCoding.h"

#include <simdjson.h>

#include <cstring>
#include <limits>

namespace dom = simdjson::dom;

struct JsonNodeAccess {
    static_assert(sizeof(dom::element) <= sizeof(JsonNode::m_element));
    static_assert(std::is_trivially_copyable_v<dom::element>);

    static dom::element element(const JsonNode &node)
    {
        dom::element e;
        std::memcpy(static_cast<void *>(&e), node.m_element, sizeof e);
        return e;
    }
    static JsonNode node(const dom::element &e)
    {
        JsonNode n;
        n.m_inDocument = true;
        std::memcpy(n.m_element, static_cast<const void *>(&e), sizeof e);
        return n;
    }
};

namespace {

// Qt's parser refuses nesting deeper than this; the fast parser stops a little earlier and
// leaves what is deeper to Qt.
constexpr std::size_t fastNestingLimit = 1000;

// Whether the document holds what only Qt's parser answers as Qt does:
// - a fractional number that is exactly zero: simdjson also reads a number too small for a
//   double (1e-400) as zero, where Qt's parser refuses the text (the library's writer never
//   writes one: "0" is an integer);
// - a text or a key that begins with U+FEFF: Qt keeps it when it was escaped and drops it
//   when it was not, which the parsed text no longer tells.
// Such documents are left to Qt's parser. The parsed document is looked at in one pass over
// simdjson's tape (every value and key in document order; a number takes two words, a
// text is an offset into the string buffer, where its length comes first).
bool needsQtParser(const dom::document &document)
{
    constexpr std::uint64_t payloadMask = simdjson::internal::JSON_VALUE_MASK;
    const std::uint64_t *const tape = document.tape.get();
    const std::uint8_t *const strings = document.string_buf.get();
    const auto end = std::size_t(tape[0] & payloadMask);   // the first root names the word after the last
    for (std::size_t i = 1; i < end; ++i) {
        const std::uint64_t word = tape[i];
        switch (char(word >> 56)) {
        case 'd': {
            double value;
            std::memcpy(&value, &tape[++i], sizeof value);
            if (value == 0.0)
                return true;
            break;
        }
        case 'l':
        case 'u': ++i; break;
        case '"': {
            const std::uint8_t *const text = strings + (word & payloadMask);
            std::uint32_t length;
            std::memcpy(&length, text, sizeof length);
            if (length >= 3 && std::memcmp(text + sizeof length, "\xEF\xBB\xBF", 3) == 0)
                return true;
            break;
        }
        default: break;
        }
    }
    return false;
}

// The bucket of a key in an object's field table.
inline std::size_t keyBucket(const char *key, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto first = static_cast<unsigned char>(key[0]);
    const auto last = static_cast<unsigned char>(key[size - 1]);
    return (size * 7 + first * 3 + last * 5) % 64;   // the table's 64 buckets
}

// Whether two keys are equal (keys are short: compared in place, without a call).
inline bool sameKey(const char *a, std::size_t aSize, const char *b, std::size_t bSize)
{
    if (aSize != bSize)
        return false;
    for (std::size_t i = 0; i < aSize; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QJsonValue toQt(const dom::element &e)
{
    switch (e.type()) {
    case dom::element_type::ARRAY: {
        QJsonArray array;
        for (const dom::element child : dom::array(e))
            array.append(toQt(child));
        return array;
    }
    case dom::element_type::OBJECT: {
        QJsonObject object;
        for (const dom::key_value_pair field : dom::object(e))   // a repeated key: the last one stays
            object.insert(fromUtf8(field.key), toQt(field.value));
        return object;
    }
    case dom::element_type::INT64: return qint64(int64_t(e));
    case dom::element_type::UINT64: return double(uint64_t(e));
    case dom::element_type::DOUBLE: return double(e);
    case dom::element_type::STRING: return fromUtf8(std::string_view(e));
    case dom::element_type::BOOL: return bool(e);
    case dom::element_type::NULL_VALUE: return QJsonValue(QJsonValue::Null);
    }
    return QJsonValue(QJsonValue::Null);
}

} // namespace

JsonNode::Type JsonNode::type() const
{
    if (!m_inDocument) {
        switch (m_qt.type()) {
        case QJsonValue::Bool: return Type::boolean;
        case QJsonValue::Double: return Type::number;
        case QJsonValue::String: return Type::string;
        case QJsonValue::Array: return Type::array;
        case QJsonValue::Object: return Type::object;
        case QJsonValue::Null:
        case QJsonValue::Undefined: return Type::null;
        }
        return Type::null;
    }
    switch (JsonNodeAccess::element(*this).type()) {
    case dom::element_type::ARRAY: return Type::array;
    case dom::element_type::OBJECT: return Type::object;
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE: return Type::number;
    case dom::element_type::STRING: return Type::string;
    case dom::element_type::BOOL: return Type::boolean;
    case dom::element_type::NULL_VALUE: return Type::null;
    }
    return Type::null;
}

bool JsonNode::toBool() const
{
    if (!m_inDocument)
        return m_qt.toBool();
    const auto value = JsonNodeAccess::element(*this).get_bool();
    return !value.error() && value.value_unsafe();
}

double JsonNode::toDouble() const
{
    if (!m_inDocument)
        return m_qt.toDouble();
    const dom::element e = JsonNodeAccess::element(*this);
    switch (e.type()) {
    case dom::element_type::INT64: return double(int64_t(e));
    case dom::element_type::UINT64: return double(uint64_t(e));
    case dom::element_type::DOUBLE: return double(e);
    default: return 0;
    }
}

std::optional<qint64> JsonNode::toWholeInteger() const
{
    if (!m_inDocument) {
        const qint64 a = m_qt.toInteger(0);
        if (a != m_qt.toInteger(1))
            return std::nullopt;
        return a;
    }
    const dom::element e = JsonNodeAccess::element(*this);
    switch (e.type()) {
    case dom::element_type::INT64: return qint64(int64_t(e));
    case dom::element_type::UINT64: return std::nullopt;   // above the largest 64-bit integer
    case dom::element_type::DOUBLE: {
        const double d = double(e);
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::trunc(d) == d)
            return qint64(d);
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

QString JsonNode::toString() const
{
    if (!m_inDocument)
        return m_qt.toString();
    const auto text = JsonNodeAccess::element(*this).get_string();
    return text.error() ? QString() : fromUtf8(text.value_unsafe());
}

QAnyStringView JsonNode::stringView(QString &holder) const
{
    if (!m_inDocument) {
        holder = m_qt.toString();
        return holder;
    }
    const auto text = JsonNodeAccess::element(*this).get_string();
    if (text.error())
        return {};
    return QUtf8StringView(text.value_unsafe().data(), qsizetype(text.value_unsafe().size()));
}

std::optional<std::string_view> JsonNode::utf8View() const
{
    if (!m_inDocument)
        return std::nullopt;
    const auto text = JsonNodeAccess::element(*this).get_string();
    if (text.error())
        return std::nullopt;
    return text.value_unsafe();
}

qsizetype JsonNode::size() const
{
    if (!m_inDocument)
        return m_qt.toArray().size();
    const auto array = JsonNodeAccess::element(*this).get_array();
    return array.error() ? 0 : qsizetype(array.value_unsafe().size());
}

void JsonNode::forEachElementThrough(void (*visit)(void *, const JsonNode &), void *context) const
{
    if (!m_inDocument) {
        const QJsonArray array = m_qt.toArray();
        for (const QJsonValue &element : array)
            visit(context, JsonNode(element));
        return;
    }
    const auto array = JsonNodeAccess::element(*this).get_array();
    if (array.error())
        return;
    for (const dom::element element : array.value_unsafe())
        visit(context, JsonNodeAccess::node(element));
}

std::optional<JsonNode> JsonNode::find(QLatin1StringView key) const
{
    if (!m_inDocument) {
        const QJsonObject object = m_qt.toObject();
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            return std::nullopt;
        return JsonNode(*it);
    }
    const auto object = JsonNodeAccess::element(*this).get_object();
    if (object.error())
        return std::nullopt;
    // Every field is looked at: of two equal keys the last counts, as in Qt's parser.
    std::optional<JsonNode> found;
    const std::string_view wanted(key.data(), std::size_t(key.size()));
    for (const dom::key_value_pair field : object.value_unsafe()) {
        if (field.key == wanted)
            found = JsonNodeAccess::node(field.value);
    }
    return found;
}

QJsonValue JsonNode::toQJsonValue() const
{
    return m_inDocument ? toQt(JsonNodeAccess::element(*this)) : m_qt;
}

JsonObjectFields::JsonObjectFields(const JsonNode &object) : m_object(object)
{
    m_bucket.fill(0);
    if (!object.m_inDocument)
        return;
    const auto fields = JsonNodeAccess::element(object).get_object();
    if (fields.error())
        return;
    const std::size_t count = fields.value_unsafe().size();
    Field *out = m_few.data();
    std::uint8_t *next = m_nextInPlace.data();
    if (count > inPlace) {
        m_many.resize(count);
        out = m_many.data();
        if (count < 255) {
            m_nextMany.resize(count);
            next = m_nextMany.data();
        } else {
            next = nullptr;   // searched from the end
        }
    }
    for (const dom::key_value_pair field : fields.value_unsafe()) {
        if (m_count == std::max(count, inPlace))
            break;   // a count the parser saturated: the rest is not looked at
        Field &f = out[m_count];
        f.key = field.key.data();
        f.size = field.key.size();
        std::memcpy(f.value, static_cast<const void *>(&field.value), sizeof field.value);
        if (next) {
            std::uint8_t &head = m_bucket[keyBucket(f.key, f.size)];
            next[m_count] = head;
            head = std::uint8_t(m_count + 1);
        }
        ++m_count;
    }
}

std::optional<JsonNode> JsonObjectFields::find(QLatin1StringView key) const
{
    if (!m_object.m_inDocument)
        return m_object.find(key);
    const Field *fields = m_many.empty() ? m_few.data() : m_many.data();
    const char *const wanted = key.data();
    const auto wantedSize = std::size_t(key.size());
    const Field *found = nullptr;
    if (m_many.empty() || !m_nextMany.empty()) {
        const std::uint8_t *next = m_many.empty() ? m_nextInPlace.data() : m_nextMany.data();
        for (std::size_t at = m_bucket[keyBucket(wanted, wantedSize)]; at != 0; at = next[at - 1]) {
            const Field &field = fields[at - 1];
            if (sameKey(field.key, field.size, wanted, wantedSize)) {
                found = &field;
                break;
            }
        }
    } else {
        // Of two equal keys the last counts, as in Qt's parser.
        for (std::size_t i = m_count; i-- > 0;) {
            if (sameKey(fields[i].key, fields[i].size, wanted, wantedSize)) {
                found = &fields[i];
                break;
            }
        }
    }
    if (!found)
        return std::nullopt;
    JsonNode node;
    std::memcpy(node.m_element, found->value, sizeof found->value);
    return node;
}

struct JsonDocumentReader::Impl {
    dom::parser parser;
    dom::element root;
    QJsonValue qtRoot;
    bool fast = false;
};

JsonDocumentReader::JsonDocumentReader(const QByteArray &bytes) : d(std::make_unique<Impl>())
{
    // A byte-order mark, which Qt's parser skips, is left to it.
    const bool byteOrderMark = bytes.startsWith("\xEF\xBB\xBF");
    if (!byteOrderMark && d->parser.allocate(std::size_t(bytes.size()), fastNestingLimit) == simdjson::SUCCESS) {
        // The parser reads a little past the end of the text: bytes with that much room
        // allocated behind them (as a file read or an encoded document mostly has) are read
        // in place, others are copied first.
        const bool padded = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
        const auto parsed = d->parser.parse(bytes.constData(), std::size_t(bytes.size()), !padded);
        if (!parsed.error()) {
            const dom::element root = parsed.value_unsafe();
            if ((root.is_object() || root.is_array()) && !needsQtParser(d->parser.doc)) {
                d->root = root;
                d->fast = true;
                return;
            }
        }
    }
    // Whatever the fast parser did not take, Qt's parser decides on.
    d->parser = dom::parser();
    d->qtRoot = parseJsonDocument(bytes);
}

JsonDocumentReader::~JsonDocumentReader() = default;

JsonNode JsonDocumentReader::root() const
{
    return d->fast ? JsonNodeAccess::node(d->root) : JsonNode(d->qtRoot);
}

bool JsonDocumentReader::parsedFast() const
{
    return d->fast;
}
