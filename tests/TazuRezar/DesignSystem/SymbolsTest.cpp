#include "DesignSystem/StudioDesignSymbols.h"

#include "RezarCore/ModelsCore.h"

#include <QFontInfo>
#include <QRawFont>
#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(StudioSymbols, EveryGlyphIsInTheMaterialIconsFont)
{
    const QFont font = StudioSymbols::font(24);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Material Icons"));
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    QSet<QString> names;
    for (const StudioSymbols::Entry &e : StudioSymbols::table()) {
        EXPECT_TRUE(raw.supportsCharacter(uint(e.codepoint))) << e.symbol;
        EXPECT_FALSE(names.contains(QString::fromLatin1(e.symbol))) << "listed twice: " << e.symbol;
        names.insert(QString::fromLatin1(e.symbol));
    }
    EXPECT_GE(names.size(), 120);
}

TEST(StudioSymbols, CoversTheSymbolsOfTheKitAndTheModel)
{
    for (const char *name : {"camera.fill", "delete.left.fill", "checkmark", "chevron.up.chevron.down", "xmark",
                             "arrow.right", "trash", "qrcode", "printer.fill", "lock.shield"})
        EXPECT_NE(StudioSymbols::find(QString::fromLatin1(name)), nullptr) << name;
    for (CaptureMode mode : CaptureMode::allCases())
        EXPECT_NE(StudioSymbols::find(mode.symbol()), nullptr) << mode.symbol().toStdString();
}

TEST(StudioSymbols, KnownGlyphsAndTheUnknownFallback)
{
    EXPECT_EQ(StudioSymbols::glyph(u"delete.left.fill"), QString(QChar(0xE14A)));
    EXPECT_EQ(StudioSymbols::glyph(u"checkmark"), QString(QChar(0xE5CA)));
    EXPECT_EQ(StudioSymbols::glyph(u"no.such.symbol"), StudioSymbols::glyph(u"questionmark"));
}

} // namespace
