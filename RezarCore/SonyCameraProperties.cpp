#include "RezarCore/SonyCameraProperties.h"

#include <QByteArray>

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace SonyCameraProperties {
namespace {

// A strict RFC 8259 reader that keeps numbers as their text, so that a 64-bit value is
// converted exactly when it is needed. Only what the decoder asks for is interpreted.
struct JsonNode {
    enum Kind { null, boolean, number, string, array, object };
    Kind kind = null;
    bool flag = false;
    std::string_view numberText;
    QString text;
    std::vector<JsonNode> items;
    std::vector<std::pair<QString, JsonNode>> members;

    const JsonNode *member(const QString &name) const
    {
        const JsonNode *found = nullptr;   // a repeated key: the last one counts
        for (const auto &m : members)
            if (m.first == name)
                found = &m.second;
        return found;
    }
};

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_text(text) {}

    std::optional<JsonNode> document()
    {
        JsonNode root;
        skipSpace();
        if (!value(root, 0))
            return std::nullopt;
        skipSpace();
        if (m_pos != m_text.size())
            return std::nullopt;
        return root;
    }

private:
    static constexpr int maxDepth = 64;

    void skipSpace()
    {
        while (m_pos < m_text.size()
               && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    bool literal(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    bool value(JsonNode &node, int depth)
    {
        if (depth > maxDepth || m_pos >= m_text.size())
            return false;
        switch (m_text[m_pos]) {
        case '{': return objectValue(node, depth);
        case '[': return arrayValue(node, depth);
        case '"': node.kind = JsonNode::string; return stringValue(node.text);
        case 't': node.kind = JsonNode::boolean; node.flag = true; return literal("true");
        case 'f': node.kind = JsonNode::boolean; node.flag = false; return literal("false");
        case 'n': node.kind = JsonNode::null; return literal("null");
        default: return numberValue(node);
        }
    }

    bool objectValue(JsonNode &node, int depth)
    {
        node.kind = JsonNode::object;
        ++m_pos;
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipSpace();
            QString name;
            if (m_pos >= m_text.size() || m_text[m_pos] != '"' || !stringValue(name))
                return false;
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != ':')
                return false;
            ++m_pos;
            skipSpace();
            JsonNode child;
            if (!value(child, depth + 1))
                return false;
            node.members.emplace_back(std::move(name), std::move(child));
            skipSpace();
            if (m_pos >= m_text.size())
                return false;
            if (m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_text[m_pos] != '}')
                return false;
            ++m_pos;
            return true;
        }
    }

    bool arrayValue(JsonNode &node, int depth)
    {
        node.kind = JsonNode::array;
        ++m_pos;
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipSpace();
            JsonNode child;
            if (!value(child, depth + 1))
                return false;
            node.items.push_back(std::move(child));
            skipSpace();
            if (m_pos >= m_text.size())
                return false;
            if (m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_text[m_pos] != ']')
                return false;
            ++m_pos;
            return true;
        }
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool hex4(char16_t &unit)
    {
        if (m_pos + 4 > m_text.size())
            return false;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(m_text[m_pos + i]);
            if (d < 0)
                return false;
            v = v * 16 + unsigned(d);
        }
        m_pos += 4;
        unit = char16_t(v);
        return true;
    }

    bool stringValue(QString &out)
    {
        ++m_pos;   // the opening quote
        QByteArray raw;
        for (;;) {
            if (m_pos >= m_text.size())
                return false;
            const char c = m_text[m_pos++];
            if (c == '"')
                break;
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                raw.append(c);
                continue;
            }
            if (m_pos >= m_text.size())
                return false;
            const char e = m_text[m_pos++];
            switch (e) {
            case '"': raw.append('"'); break;
            case '\\': raw.append('\\'); break;
            case '/': raw.append('/'); break;
            case 'b': raw.append('\b'); break;
            case 'f': raw.append('\f'); break;
            case 'n': raw.append('\n'); break;
            case 'r': raw.append('\r'); break;
            case 't': raw.append('\t'); break;
            case 'u': {
                char16_t unit = 0;
                if (!hex4(unit))
                    return false;
                QString piece{QChar(unit)};
                if (QChar::isHighSurrogate(unit) && m_text.substr(m_pos, 2) == "\\u") {
                    const std::size_t mark = m_pos;
                    m_pos += 2;
                    char16_t low = 0;
                    if (hex4(low) && QChar::isLowSurrogate(low))
                        piece.append(QChar(low));
                    else
                        m_pos = mark;
                }
                raw.append(piece.toUtf8());
                break;
            }
            default:
                return false;
            }
        }
        out = QString::fromUtf8(raw);
        return true;
    }

    bool numberValue(JsonNode &node)
    {
        const std::size_t start = m_pos;
        auto digits = [&] {
            const std::size_t from = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
                ++m_pos;
            return m_pos - from;
        };
        if (m_pos < m_text.size() && m_text[m_pos] == '-')
            ++m_pos;
        if (m_pos >= m_text.size())
            return false;
        if (m_text[m_pos] == '0')
            ++m_pos;
        else if (digits() == 0)
            return false;
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            if (digits() == 0)
                return false;
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
                ++m_pos;
            if (digits() == 0)
                return false;
        }
        node.kind = JsonNode::number;
        node.numberText = m_text.substr(start, m_pos - start);
        return true;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// An unsigned integer written in decimal without sign, fraction or exponent.
std::optional<std::uint64_t> unsignedValue(const JsonNode *node, std::uint64_t maximum)
{
    if (!node || node->kind != JsonNode::number)
        return std::nullopt;
    const std::string_view t = node->numberText;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || v > maximum)
        return std::nullopt;
    return v;
}

std::optional<Raw> rawElement(const JsonNode &node)
{
    if (node.kind != JsonNode::object)
        return std::nullopt;
    const auto code = unsignedValue(node.member(QStringLiteral("code")), UINT32_MAX);
    const JsonNode *key = node.member(QStringLiteral("key"));
    const auto type = unsignedValue(node.member(QStringLiteral("type")), UINT32_MAX);
    const auto current = unsignedValue(node.member(QStringLiteral("current")), UINT64_MAX);
    const JsonNode *writable = node.member(QStringLiteral("writable"));
    const JsonNode *values = node.member(QStringLiteral("values"));
    if (!code || !key || key->kind != JsonNode::string || !type || !current || !writable
        || writable->kind != JsonNode::boolean || !values || values->kind != JsonNode::array)
        return std::nullopt;
    Raw raw;
    raw.code = std::uint32_t(*code);
    raw.key = key->text;
    raw.type = std::uint32_t(*type);
    raw.current = *current;
    raw.writable = writable->flag;
    for (const JsonNode &item : values->items) {
        const auto v = unsignedValue(&item, UINT64_MAX);
        if (!v)
            return std::nullopt;
        raw.values.append(*v);
    }
    return raw;
}

QString hex4Text(const char *format, std::uint64_t value)
{
    return QString::asprintf(format, static_cast<unsigned long long>(value));
}

} // namespace

QList<CameraProperty> decode(const QString &json)
{
    return decode(json.toUtf8());
}

QList<CameraProperty> decode(const QByteArray &utf8)
{
    const std::optional<JsonNode> root = JsonReader(std::string_view(utf8.constData(), std::size_t(utf8.size()))).document();
    if (!root || root->kind != JsonNode::array)
        return {};
    QList<Raw> raws;
    raws.reserve(qsizetype(root->items.size()));
    for (const JsonNode &item : root->items) {
        std::optional<Raw> raw = rawElement(item);
        if (!raw)
            return {};
        raws.append(std::move(*raw));
    }
    return properties(raws);
}

QList<CameraProperty> properties(const QList<Raw> &raws)
{
    QList<CameraProperty> result;
    result.reserve(raws.size());
    for (const Raw &raw : raws) {
        CameraProperty p(raw.key);
        p.code = raw.code;
        p.label = label(raw.key);
        p.current = title(raw.key, raw.current);
        p.currentValue = static_cast<std::int64_t>(raw.current);
        p.readOnly = !(raw.writable && !raw.values.isEmpty());
        for (const std::uint64_t v : raw.values)
            p.choices.append(CameraChoice{static_cast<std::int64_t>(v), title(raw.key, v)});
        result.append(std::move(p));
    }
    return result;
}

QString label(const QString &key)
{
    static const std::pair<const char16_t *, const char16_t *> table[] = {
        {u"mode", u"Chế độ chụp"},
        {u"fnumber", u"Khẩu độ"},
        {u"shutter", u"Tốc độ màn trập"},
        {u"iso", u"ISO"},
        {u"exposure", u"Bù sáng"},
        {u"whitebalance", u"Cân bằng trắng"},
    };
    for (const auto &[k, l] : table)
        if (key == QStringView(k))
            return QString::fromUtf16(l);
    return key;
}

QString title(const QString &key, std::uint64_t value)
{
    if (key == u"fnumber")
        return QString::asprintf("f/%.1f", double(value) / 100.0);
    if (key == u"shutter")
        return shutterTitle(value);
    if (key == u"iso") {
        const std::uint64_t low = value & 0xFFFFFFu;
        return low == 0xFFFFFFu ? QStringLiteral("ISO AUTO") : QStringLiteral("ISO ") + QString::number(low);
    }
    if (key == u"exposure") {
        const auto e = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
        return e == 0 ? QStringLiteral("±0 EV") : QString::asprintf("%+.1f EV", double(e) / 1000.0);
    }
    if (key == u"whitebalance")
        return whiteBalanceTitle(value);
    if (key == u"mode")
        return exposureProgramTitle(value);
    return QString::number(value);
}

QString shutterTitle(std::uint64_t value)
{
    const std::uint32_t low = static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
    const std::uint32_t numerator = low >> 16;
    const std::uint32_t denominator = low & 0xFFFFu;
    if (low < 0x10000u || denominator == 0)
        return QStringLiteral("Bulb");
    if (numerator == 1)
        return QStringLiteral("1/") + QString::number(denominator);
    return QString::asprintf("%g", double(numerator) / double(denominator)) + QLatin1Char('"');
}

QString whiteBalanceTitle(std::uint64_t value)
{
    switch (value) {
    case 0x0000: return QStringLiteral("Tự động (AWB)");
    case 0x0001: return QStringLiteral("Tự động dưới nước");
    case 0x0011: return QStringLiteral("Ánh sáng ngày");
    case 0x0012: return QStringLiteral("Bóng râm");
    case 0x0013: return QStringLiteral("Nhiều mây");
    case 0x0014: return QStringLiteral("Đèn dây tóc");
    case 0x0020: return QStringLiteral("Đèn huỳnh quang");
    case 0x0021: return QStringLiteral("Huỳnh quang trắng ấm");
    case 0x0022: return QStringLiteral("Huỳnh quang trắng lạnh");
    case 0x0023: return QStringLiteral("Huỳnh quang trắng ngày");
    case 0x0024: return QStringLiteral("Huỳnh quang ánh sáng ngày");
    case 0x0030: return QStringLiteral("Đèn flash");
    case 0x0100: return QStringLiteral("Nhiệt độ màu");
    case 0x0101: return QStringLiteral("Tùy chỉnh 1");
    case 0x0102: return QStringLiteral("Tùy chỉnh 2");
    case 0x0103: return QStringLiteral("Tùy chỉnh 3");
    case 0x0104: return QStringLiteral("Tùy chỉnh");
    default: return QStringLiteral("Giá trị ") + hex4Text("0x%04llX", value);
    }
}

QString exposureProgramTitle(std::uint64_t value)
{
    switch (value) {
    case 0x0001: return QStringLiteral("M · Chỉnh tay");
    case 0x0002: return QStringLiteral("P · Tự động lập trình");
    case 0x0003: return QStringLiteral("A · Ưu tiên khẩu");
    case 0x0004: return QStringLiteral("S · Ưu tiên tốc độ");
    case 0x8000: return QStringLiteral("Tự động");
    case 0x8001: return QStringLiteral("Tự động nâng cao");
    case 0x8050: return QStringLiteral("Video · P");
    case 0x8051: return QStringLiteral("Video · A");
    case 0x8052: return QStringLiteral("Video · S");
    case 0x8053: return QStringLiteral("Video · M");
    default: return QStringLiteral("Chế độ ") + hex4Text("0x%04llX", value);
    }
}

} // namespace SonyCameraProperties
