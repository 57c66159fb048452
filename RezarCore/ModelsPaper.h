#pragma once
// Every print size the booth knows, with its texts and its sizes in millimetres,
// pixels at 300 dpi and points.

#include "RezarCore/ModelsCoding.h"

struct SizeF {
    double width = 0;
    double height = 0;
    friend bool operator==(const SizeF &, const SizeF &) = default;
};

class Paper {
public:
    enum Value {
        strip, stripWide, card54x86, miniWallet, miniCard, photo89x119, photo9x13,
        postcard100x148, postcard, photo13x18, photo15x20, photo20x25, photo20x30,
        square10x10, square12x12, square15x15, a6, a5, a4, custom
    };
    static constexpr std::array rawValues{
        "strip", "stripWide", "card54x86", "miniWallet", "miniCard", "photo89x119", "photo9x13",
        "postcard100x148", "postcard", "photo13x18", "photo15x20", "photo20x25", "photo20x30",
        "square10x10", "square12x12", "square15x15", "a6", "a5", "a4", "custom"};
    REZAR_RAW_ENUM(Paper)

    // The six families; the raw value of a group is its Vietnamese title.
    class Group {
    public:
        enum Value { strips, popular, square, mini, iso, custom };
        static constexpr std::array rawValues{
            "Dải Photobooth", "Khổ ảnh thông dụng (R-Series)", "Khổ vuông (Square • Polaroid • Instagram)",
            "Khổ Mini & Bỏ ví (Wallet • Card)", "Khổ Quốc Tế (ISO A)", "Tùy chỉnh tự do"};
        REZAR_RAW_ENUM(Group)

        QString title() const { return rawValue(); }
        QList<Paper> papers() const;
    };

    QString title() const;
    QString shortTitle() const;
    QString dimensionsDescription() const;
    int width() const;   // pixels at 300 dpi, portrait
    int height() const;
    SizeF mmSize() const;
    SizeF printSizePoints() const;
    Group group() const;
    bool isStrip() const { return value() == strip || value() == stripWide; }

    // The tolerant reading of stored paper names: case-insensitive, with the common
    // size aliases ("4x6", "10x15", "4r", "hagaki"…); any other text is postcard.
    static Paper fromStoredName(QStringView text);
};

// Papers are read leniently: an unknown name never fails, only a non-string does.
template<>
struct JsonCodec<Paper> {
    static QJsonValue encode(Paper v, JsonContext &) { return v.rawValue(); }
    static Paper decode(const JsonNode &v, JsonContext &ctx);
    template<class Writer>
    static void writeText(Writer &writer, Paper v)
    {
        writer.writeUtf8String(Paper::rawValues[std::size_t(v.value())]);
    }
};
