#include "RezarCore/SonyCameraProperties.h"

#include <QByteArray>

#include <simdjson.h>

#include <optional>
#include <string_view>

namespace SonyCameraProperties {
namespace {

namespace dom = simdjson::dom;

constexpr std::size_t maxDepth = 64;

// The member of an object under a name; a repeated key: the last one counts.
std::optional<dom::element> member(dom::object object, std::string_view name)
{
    std::optional<dom::element> found;
    for (const dom::key_value_pair field : object) {
        if (field.key == name)
            found = field.value;
    }
    return found;
}

// A non-negative integer written without fraction or exponent (simdjson keeps such a number
// as an exact 64-bit integer).
std::optional<std::uint64_t> unsignedValue(const std::optional<dom::element> &e, std::uint64_t maximum)
{
    if (!e)
        return std::nullopt;
    std::uint64_t v = 0;
    if (e->type() == dom::element_type::UINT64) {
        v = e->get_uint64().value_unsafe();
    } else if (e->type() == dom::element_type::INT64) {
        const std::int64_t signedValue = e->get_int64().value_unsafe();
        if (signedValue < 0)
            return std::nullopt;
        v = std::uint64_t(signedValue);
    } else {
        return std::nullopt;
    }
    if (v > maximum)
        return std::nullopt;
    return v;
}

std::optional<Raw> rawElement(dom::element e)
{
    dom::object object;
    if (e.get(object) != simdjson::SUCCESS)
        return std::nullopt;
    const auto code = unsignedValue(member(object, "code"), UINT32_MAX);
    const auto key = member(object, "key");
    const auto type = unsignedValue(member(object, "type"), UINT32_MAX);
    const auto current = unsignedValue(member(object, "current"), UINT64_MAX);
    const auto writable = member(object, "writable");
    const auto values = member(object, "values");
    if (!code || !key || !key->is_string() || !type || !current || !writable || !writable->is_bool() || !values
        || !values->is_array())
        return std::nullopt;
    Raw raw;
    raw.code = std::uint32_t(*code);
    const std::string_view keyText = key->get_string().value_unsafe();
    raw.key = QString::fromUtf8(keyText.data(), qsizetype(keyText.size()));
    raw.type = std::uint32_t(*type);
    raw.current = *current;
    raw.writable = writable->get_bool().value_unsafe();
    for (const dom::element item : dom::array(*values)) {
        const auto v = unsignedValue(item, UINT64_MAX);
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
    dom::parser parser;
    if (parser.allocate(std::size_t(utf8.size()), maxDepth) != simdjson::SUCCESS)
        return {};
    const auto parsed = parser.parse(utf8.constData(), std::size_t(utf8.size()), true);
    dom::array items;
    if (parsed.error() || parsed.value_unsafe().get(items) != simdjson::SUCCESS)
        return {};
    QList<Raw> raws;
    raws.reserve(qsizetype(items.size()));
    for (const dom::element item : items) {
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
