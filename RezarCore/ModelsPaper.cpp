#include "RezarCore/ModelsPaper.h"

#include <algorithm>
#include <string_view>

namespace {

struct PaperRow {
    Paper::Group::Value group;
    double mmW, mmH;
    int pxW, pxH;
    double ptW, ptH;
    const char *title;
    const char *shortTitle;
    const char *dimensions;
    std::array<const char *, 3> aliases;
};

// In Paper's declaration order. The three size columns are fixed tables, not derived
// from one another.
constexpr std::array<PaperRow, 20> rows{{
    {Paper::Group::strips, 51, 152, 600, 1800, 144, 432, "Dải 2 × 6 inch (5 × 15 cm)", "2 × 6 inch",
     "Chuẩn dải: 51 × 152 mm (600 × 1800 px @ 300 dpi)", {"2x6"}},
    {Paper::Group::strips, 76, 203, 900, 2400, 216, 576, "Dải 3 × 8 inch (7.5 × 20 cm)", "3 × 8 inch",
     "Chuẩn dải lớn: 76 × 203 mm (900 × 2400 px @ 300 dpi)", {"3x8"}},
    {Paper::Group::mini, 54, 86, 638, 1016, 153.1, 243.8, "Thẻ 5,4 × 8,6 cm (SELPHY khổ C)", "5,4 × 8,6 cm",
     "Chuẩn SELPHY C: 54 × 86 mm (638 × 1016 px @ 300 dpi)", {"cardsize", "selphyc", "5.4x8.6"}},
    {Paper::Group::mini, 60, 90, 708, 1063, 170, 255, "Ảnh 6 × 9 cm (Wallet • 2 × 3 inch)", "6 × 9 cm",
     "Chuẩn bỏ ví: 60 × 90 mm (708 × 1063 px @ 300 dpi)", {"wallet", "6x9", "2x3"}},
    {Paper::Group::mini, 76, 102, 900, 1200, 216, 288, "Ảnh 7 × 10 cm (Card • 3 × 4 inch)", "7 × 10 cm",
     "Chuẩn thẻ: 76 × 102 mm (900 × 1200 px @ 300 dpi)", {"card", "7x10", "3x4"}},
    {Paper::Group::popular, 89, 119, 1050, 1406, 252.3, 337.3, "Ảnh 8,9 × 11,9 cm (SELPHY khổ L)", "8,9 × 11,9 cm",
     "Chuẩn SELPHY L: 89 × 119 mm (1050 × 1406 px @ 300 dpi)", {"89x119", "lsize", "selphyl"}},
    {Paper::Group::popular, 89, 127, 1050, 1500, 252, 360, "Ảnh 9 × 13 cm (3R • 3.5 × 5 inch)", "9 × 13 cm",
     "Chuẩn 3R: 89 × 127 mm (1050 × 1500 px @ 300 dpi)", {"9x13", "3r", "3.5x5"}},
    {Paper::Group::popular, 100, 148, 1181, 1748, 283.5, 419.5, "Bưu thiếp 10 × 14,8 cm (SELPHY khổ P)", "10 × 14,8 cm",
     "Chuẩn SELPHY P: 100 × 148 mm (1181 × 1748 px @ 300 dpi)", {"100x148", "hagaki", "selphyp"}},
    {Paper::Group::popular, 102, 152, 1200, 1800, 288, 432, "Ảnh 10 × 15 cm (4R • 4 × 6 inch)", "10 × 15 cm",
     "Chuẩn 4R / Postcard: 102 × 152 mm (1200 × 1800 px @ 300 dpi)", {"4x6", "10x15", "4r"}},
    {Paper::Group::popular, 127, 178, 1500, 2100, 360, 504.4, "Ảnh 13 × 18 cm (5R • 5 × 7 inch)", "13 × 18 cm",
     "Chuẩn 5R: 127 × 178 mm (1500 × 2100 px @ 300 dpi)", {"13x18", "5r", "5x7"}},
    {Paper::Group::popular, 152, 203, 1800, 2400, 432, 576, "Ảnh 15 × 20 cm (6R • 6 × 8 inch)", "15 × 20 cm",
     "Chuẩn 6R: 152 × 203 mm (1800 × 2400 px @ 300 dpi)", {"15x20", "6r", "6x8"}},
    {Paper::Group::popular, 203, 254, 2400, 3000, 576, 720, "Ảnh 20 × 25 cm (8R • 8 × 10 inch)", "20 × 25 cm",
     "Chuẩn 8R: 203 × 254 mm (2400 × 3000 px @ 300 dpi)", {"20x25", "8r", "8x10"}},
    {Paper::Group::popular, 203, 305, 2400, 3600, 576, 864, "Ảnh 20 × 30 cm (S8R • 8 × 12 inch)", "20 × 30 cm",
     "Chuẩn S8R: 203 × 305 mm (2400 × 3600 px @ 300 dpi)", {"20x30", "s8r", "8x12"}},
    {Paper::Group::square, 102, 102, 1200, 1200, 288, 288, "Ảnh vuông 10 × 10 cm (4 × 4 inch)", "10 × 10 cm",
     "Chuẩn vuông 1:1: 102 × 102 mm (1200 × 1200 px @ 300 dpi)", {"10x10", "4x4"}},
    {Paper::Group::square, 127, 127, 1500, 1500, 360, 360, "Ảnh vuông 12 × 12 cm (5 × 5 inch)", "12 × 12 cm",
     "Chuẩn vuông 1:1: 127 × 127 mm (1500 × 1500 px @ 300 dpi)", {"12x12", "5x5"}},
    {Paper::Group::square, 152, 152, 1800, 1800, 432, 432, "Ảnh vuông 15 × 15 cm (6 × 6 inch)", "15 × 15 cm",
     "Chuẩn vuông 1:1: 152 × 152 mm (1800 × 1800 px @ 300 dpi)", {"15x15", "6x6"}},
    {Paper::Group::iso, 105, 148, 1240, 1748, 297.6, 419.5, "Khổ A6 (10.5 × 14.8 cm)", "A6",
     "Chuẩn ISO A6: 105 × 148 mm (1240 × 1748 px @ 300 dpi)", {}},
    {Paper::Group::iso, 148, 210, 1748, 2480, 419.5, 595.3, "Khổ A5 (14.8 × 21 cm)", "A5",
     "Chuẩn ISO A5: 148 × 210 mm (1748 × 2480 px @ 300 dpi)", {}},
    {Paper::Group::iso, 210, 297, 2480, 3508, 595.3, 841.9, "Khổ A4 (21 × 29.7 cm)", "A4",
     "Chuẩn ISO A4: 210 × 297 mm (2480 × 3508 px @ 300 dpi)", {}},
    {Paper::Group::custom, 102, 152, 1200, 1800, 288, 432, "Khổ tùy chỉnh tự do (Custom Size)", "Tùy chỉnh",
     "Khổ tùy biến tự do theo kích thước thiết kế", {}},
}};

const PaperRow &row(Paper p)
{
    return rows[std::size_t(p.value())];
}

// The order in which stored names are matched: the first row that lists a text wins.
constexpr std::array<Paper::Value, 20> matchOrder{
    Paper::strip, Paper::stripWide, Paper::miniWallet, Paper::miniCard, Paper::card54x86,
    Paper::photo89x119, Paper::photo9x13, Paper::postcard100x148, Paper::postcard, Paper::photo13x18,
    Paper::photo15x20, Paper::photo20x25, Paper::photo20x30, Paper::square10x10, Paper::square12x12,
    Paper::square15x15, Paper::a6, Paper::a5, Paper::a4, Paper::custom};

} // namespace

QString Paper::title() const { return QString::fromUtf8(row(*this).title); }
QString Paper::shortTitle() const { return QString::fromUtf8(row(*this).shortTitle); }
QString Paper::dimensionsDescription() const { return QString::fromUtf8(row(*this).dimensions); }
int Paper::width() const { return row(*this).pxW; }
int Paper::height() const { return row(*this).pxH; }
SizeF Paper::mmSize() const { return {row(*this).mmW, row(*this).mmH}; }
SizeF Paper::printSizePoints() const { return {row(*this).ptW, row(*this).ptH}; }
Paper::Group Paper::group() const { return row(*this).group; }

QList<Paper> Paper::Group::papers() const
{
    QList<Paper> list;
    for (Paper p : Paper::allCases()) {
        if (p.group() == *this)
            list.append(p);
    }
    return list;
}

Paper Paper::fromStoredName(QStringView text)
{
    // Every accepted name is ASCII; for ASCII text a case-insensitive comparison is the
    // same as lower-casing first, without building any string.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QString lowered = ascii ? QString() : text.toString().toLower();
    auto matches = [&](const char *name) {
        const QLatin1StringView candidate(name);
        return ascii ? text.compare(candidate, Qt::CaseInsensitive) == 0
                     : lowered == QString(candidate).toLower();
    };
    for (Paper::Value v : matchOrder) {
        if (matches(rawValues[std::size_t(v)]))
            return Paper(v);
        for (const char *alias : row(Paper(v)).aliases) {
            if (alias && matches(alias))
                return Paper(v);
        }
    }
    return Paper::postcard;
}

Paper JsonCodec<Paper>::decode(const JsonNode &v, JsonContext &ctx)
{
    if (!v.isString())
        ctx.fail(QStringLiteral("expected a paper name, found %1").arg(jsonTypeName(v)));
    // The writer stores the raw names: those are known without building a string (each
    // read as fromStoredName reads it).
    static const std::array<Paper, Paper::rawValues.size()> byRawName = [] {
        std::array<Paper, Paper::rawValues.size()> papers;
        for (std::size_t i = 0; i < papers.size(); ++i)
            papers[i] = Paper::fromStoredName(QString::fromUtf8(Paper::rawValues[i]));
        return papers;
    }();
    static constexpr auto rawNames = [] {
        std::array<std::string_view, Paper::rawValues.size()> names;
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i] = Paper::rawValues[i];
        return names;
    }();
    if (const std::optional<std::string_view> bytes = v.utf8View()) {
        for (std::size_t i = 0; i < rawNames.size(); ++i) {
            if (*bytes == rawNames[i])
                return byRawName[i];
        }
    }
    return Paper::fromStoredName(v.toString());
}
