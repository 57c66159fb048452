// Presets: the pure rules, then lpoptions instances of a queue on the private cupsd.
#include "Printing/Output.h"

#include "PrivateCups.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Each case mixes the two rules, so the inputs start out of order and the whole list is compared.
// A name that counts as settings-like goes after the others, and ordinary order applies within
// each group.
TEST(PrintPresets, SettingsLikeNamesGoLastTheRestInFinderOrder)
{
    // By raw code point "C" would come before "Ả" (U+1EA2), so this order can't come from a plain
    // QString sort.
    EXPECT_EQ(PrintService::sortedPresetNames({QStringLiteral("Ảnh đẹp"), QStringLiteral("Cài đặt mặc định"), QStringLiteral("Ảnh 2")}),
              (QStringList{QStringLiteral("Ảnh 2"), QStringLiteral("Ảnh đẹp"), QStringLiteral("Cài đặt mặc định")}));
    // With case ignored, a character-by-character compare would put photo10 before Photo9, because
    // "1" is less than "9"; the expected order needs 9 and 10 read as numbers. "settings" before
    // "Settings_1" likewise needs case ignored, since "S" has the lower code point.
    EXPECT_EQ(PrintService::sortedPresetNames({QStringLiteral("Settings_1"), QStringLiteral("photo10"), QStringLiteral("Photo9"),
                                               QStringLiteral("settings")}),
              (QStringList{QStringLiteral("Photo9"), QStringLiteral("photo10"), QStringLiteral("settings"), QStringLiteral("Settings_1")}));
}

TEST(PrintPresets, PrinterKeysAndWhichQueuesBelong)
{
    // Spaces and hyphens both become underscores, so "DNP DS-RX1" and "DNP_DS-RX1" give the same
    // key.
    EXPECT_EQ(PrintService::printerKey(QStringLiteral("EPSON L8050 Series")), QStringLiteral("EPSON_L8050_Series"));
    EXPECT_EQ(PrintService::printerKey(QStringLiteral("DNP DS-RX1")), QStringLiteral("DNP_DS_RX1"));
    // The first argument is the printer name that goes with the preset, the second a queue name.
    // The match is looser than equal keys: here the queue's name is only the start of the
    // printer's key.
    EXPECT_TRUE(PrintService::presetFileBelongs(QStringLiteral("EPSON L8050 Series"), QStringLiteral("EPSON_L8050")));
    // Only the model part L8050 is common to both names; the text around it differs on both sides.
    EXPECT_TRUE(PrintService::presetFileBelongs(QStringLiteral("EPSON L8050 Series"), QStringLiteral("Booth-L8050-2")));
    // The reverse of the first case: the short name is the printer's, and it begins the queue's
    // key.
    EXPECT_TRUE(PrintService::presetFileBelongs(QStringLiteral("DNP"), QStringLiteral("DNP_DS-RX1")));
    EXPECT_FALSE(PrintService::presetFileBelongs(QStringLiteral("DNP_DS620"), QStringLiteral("Canon_SELPHY")));
    EXPECT_FALSE(PrintService::presetFileBelongs(QStringLiteral("Studio"), QStringLiteral("l8050")));
}

TEST(PrintPresets, PPDLineParser)
{
    // The literals join into one PPD text. Apart from the blank line, each line tests one rule of
    // the parser: key, one space, code, slash, text, colon.
    const QString ppd = QStringLiteral(
        "*OpenUI *MediaType/Media Type: PickOne\n"
        "*MediaType Glossy/Premium Glossy: \"<</MediaType(Glossy)>>setpagedevice\"\n"
        "*MediaType Colon/Before: the slash\n"
        "*MediaType Late: /after the colon\n"
        "*EPIJ_Qual 2/High:  \"a:b\"\n"
        "*EPIJ_Qual 3/Best\n"
        "*StpLaminate Glossy/Glossy: \"\"\n"
        "\n"
        "*ColorModel\tRGB/Colour: \"\"\n"
        "*MediaType Glossy/Premium Glossy Again: \"\"\n");
    const PPDChoiceTable table = PrintService::parsePPDChoices(ppd);
    // Glossy occurs twice with different text, and the later line overwrites the earlier one.
    EXPECT_EQ(table.value(QStringLiteral("MediaType")).value(QStringLiteral("Glossy")), QStringLiteral("Premium Glossy Again"));
    EXPECT_EQ(table.value(QStringLiteral("MediaType")).value(QStringLiteral("Colon")), QStringLiteral("Before"));
    // The first colon comes before the slash here, so the code has no text of its own and the line
    // is dropped instead of being stored under "Late".
    EXPECT_FALSE(table.value(QStringLiteral("MediaType")).contains(QStringLiteral("Late")));
    // This line has a key, a space, a slash and a colon like the accepted ones, so shape alone
    // doesn't decide; the key matters too. The same holds for StpLaminate below.
    EXPECT_FALSE(table.contains(QStringLiteral("OpenUI")));
    // The text runs to the last colon, also one inside the quoted code.
    EXPECT_EQ(table.value(QStringLiteral("EPIJ_Qual")).value(QStringLiteral("2")), QStringLiteral("High:  \"a"));
    // Without a colon the text has no end, so the line yields no entry, while code 2 of the same
    // key is kept.
    EXPECT_FALSE(table.value(QStringLiteral("EPIJ_Qual")).contains(QStringLiteral("3")));
    EXPECT_FALSE(table.contains(QStringLiteral("StpLaminate")));
    EXPECT_FALSE(table.contains(QStringLiteral("ColorModel"))); // no space after the key
}

TEST(PrintPresets, SummaryRows)
{
    // Only two labels are known, so the settings below cover both a code that is found and one
    // that isn't.
    PPDChoiceTable choices;
    choices[QStringLiteral("MediaType")][QStringLiteral("36")] = QStringLiteral("Premium Glossy");
    choices[QStringLiteral("EPIJ_CCor")][QStringLiteral("1")] = QStringLiteral("EPSON Vivid");
    // EPIJ_Medi 36 finds its label under the MediaType key. EPIJ_Qual 99 has no label and falls
    // back to "Mã 99". Of the colour adjustments, 0 means no change and is left out, "1.5" and "2
    // " aren't plain whole numbers and are dropped, and "+3" is accepted.
    const PrintOptions settings{{QStringLiteral("EPIJ_Medi"), QStringLiteral("36")},
                                {QStringLiteral("EPIJ_Qual"), QStringLiteral("99")},
                                {QStringLiteral("Resolution"), QStringLiteral("360dpi")},
                                {QStringLiteral("EPIJ_CCor"), QStringLiteral("1")},
                                {QStringLiteral("APCustomColorMatchingProfile"), QStringLiteral("sRGB")},
                                {QStringLiteral("EPIJ_Brit"), QStringLiteral("2")},
                                {QStringLiteral("EPIJ_Cont"), QStringLiteral("-1")},
                                {QStringLiteral("EPIJ_Satu"), QStringLiteral("0")},
                                {QStringLiteral("EPIJ_Cyan"), QStringLiteral("1.5")},
                                {QStringLiteral("EPIJ_Mage"), QStringLiteral("2 ")},
                                {QStringLiteral("EPIJ_Yell"), QStringLiteral("+3")}};
    const QList<PresetDetail> rows = PrintService::describePreset(settings, choices);
    const QList<PresetDetail> expected{
        {QStringLiteral("Loại giấy"), QStringLiteral("Premium Glossy"), QStringLiteral("doc.plaintext")},
        {QStringLiteral("Chất lượng"), QStringLiteral("Mã 99"), QStringLiteral("dial.high.fill")},
        {QStringLiteral("Độ phân giải"), QStringLiteral("360dpi"), QStringLiteral("sparkles")},
        {QStringLiteral("Quản lý màu"), QStringLiteral("EPSON Vivid • ICC sRGB"), QStringLiteral("circle.hexagongrid.fill")},
        {QStringLiteral("Tinh chỉnh màu"), QStringLiteral("Sáng +2 · Tương phản \u22121 · Vàng +3"), QStringLiteral("slider.horizontal.3")},
    };
    // Row order is part of the check, and the negative value is shown with U+2212, not the ASCII
    // hyphen it was stored with.
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(PrintService::describePreset({}, choices).isEmpty());
}

TEST(PrintPresets, KeysNeverTakenFromAPreset)
{
    for (const char *key : {"PageSize", "media", "copies", "print-scaling", "orientation-requested", "StpBorderless",
                            "StpiShrinkOutput", "EPIJ_Bdls", "cupsBorderlessScalingFactor", "EPIJClientInfo",
                            "EPSON.PrintModule.Setting.Anything", "com.apple.print.preset.displayName", "number-up"})
        EXPECT_TRUE(PrintService::isSkippedPresetKey(QString::fromUtf8(key))) << key;
    // These are near neighbours of the skipped keys: EPSON.Other shares only the start of
    // EPSON.PrintModule.Setting, and StpLaminate only the Stp prefix, so widening a prefix rule
    // would break this loop.
    for (const char *key : {"MediaType", "EPIJ_Qual", "StpLaminate", "EPSON.Other"})
        EXPECT_FALSE(PrintService::isSkippedPresetKey(QString::fromUtf8(key))) << key;
}

// Every CUPS call of this test runs on a thread started after the test gave the process a
// HOME of its own, so libcups reads that HOME's lpoptions.
class LpoptionsPresets : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_CUPS();
        // This has to precede the first addPreset, so that lpoptions writes to the same HOME the
        // later reads use.
        PrivateCups::useOwnHome();
    }
    // Runs f on a queue made for this one call and waits for it, so lambdas may capture the test's
    // locals by reference. f must return a value, because std::optional can't hold void.
    template <typename F>
    auto onFreshThread(F f)
    {
        Async::SerialQueue thread(QStringLiteral("test.presets"));
        std::optional<decltype(f())> result;
        thread.post([&] { result.emplace(f()); });
        thread.drain();
        // The dereference relies on drain() having let the posted job finish; an empty optional
        // here would be undefined behaviour.
        return *result;
    }
    // Returns void because ASSERT_EQ needs that. A failure therefore ends only this helper, and
    // the calling test goes on.
    void addPreset(const QString &queue, const QString &name, const QStringList &options)
    {
        // lpoptions takes "queue/instance" after -p, so the preset's name becomes the instance
        // name.
        QStringList arguments{QStringLiteral("-p"), queue + QLatin1Char('/') + name};
        for (const QString &option : options)
            arguments << QStringLiteral("-o") << option;
        QString log;
        ASSERT_EQ(PrivateCups::run(QStringLiteral("lpoptions"), arguments, &log), 0) << log.toStdString();
    }
};

TEST_F(LpoptionsPresets, ListLoadApplyAndDescribe)
{
    PrivateCups::Queue queue(QStringLiteral("EPSON_L8050_Presets"), PrivateCups::l8050PPD());
    PrivateCups::Queue other(QStringLiteral("Canon_SELPHY_Presets"), PrivateCups::gutenprintPPD(QStringLiteral("cp1300")));
    // The presets are added in the opposite of the expected order, so the list below can't pass by
    // merely echoing the file.
    addPreset(queue.name(), QStringLiteral("Settings_1"), {QStringLiteral("MediaType=41")});
    addPreset(queue.name(), QStringLiteral("Ảnhđẹp"), {QStringLiteral("EPIJ_CCor=3")});
    // This one preset feeds the load, apply and describe checks. It mixes settings that get
    // applied with skipped keys (PageSize, EPIJClientInfo), a made-up option and two colour
    // adjustments.
    addPreset(queue.name(), QStringLiteral("Ảnh2"),
              {QStringLiteral("MediaType=36"), QStringLiteral("EPIJ_Qual=2"), QStringLiteral("PageSize=A4"),
               QStringLiteral("EPIJ_Brit=2"), QStringLiteral("EPIJ_Cont=-1"), QStringLiteral("NotAnOption=1"),
               QStringLiteral("EPIJClientInfo=x")});
    addPreset(other.name(), QStringLiteral("Selphy"), {QStringLiteral("StpLaminate=Glossy")});

    EXPECT_EQ(onFreshThread([&] { return PrintService::systemPresets(queue.name()); }),
              (QStringList{QStringLiteral("Ảnh2"), QStringLiteral("Ảnhđẹp"), QStringLiteral("Settings_1")}));
    EXPECT_EQ(onFreshThread([&] { return PrintService::systemPresets(other.name()); }), QStringList{QStringLiteral("Selphy")});

    const std::optional<PrintOptions> loaded =
        onFreshThread([&] { return PrintService::loadPresetSettings(QStringLiteral("Ảnh2"), queue.name()); });
    // ASSERT, not EXPECT, since the lines below dereference the optional.
    ASSERT_TRUE(loaded);
    EXPECT_EQ(printOption(*loaded, QStringLiteral("MediaType")), QStringLiteral("36"));
    EXPECT_EQ(printOption(*loaded, QStringLiteral("EPIJ_Cont")), QStringLiteral("-1"));
    // What every instance inherits from its queue is not part of the preset.
    for (const char *inherited : {"copies", "job-priority", "finishings", "number-up", "job-sheets"})
        EXPECT_FALSE(printOption(*loaded, QString::fromUtf8(inherited))) << inherited;
    // An empty name gives no result; it doesn't fall back to the queue's own options.
    EXPECT_FALSE(onFreshThread([&] { return PrintService::loadPresetSettings(QString(), queue.name()); }));
    EXPECT_FALSE(onFreshThread([&] { return PrintService::loadPresetSettings(QStringLiteral("Missing"), queue.name()); }));

    PrintTicket ticket;
    // An option already on the ticket, there to show that applying a preset doesn't just add to
    // what was set: it is gone from the result.
    ticket.options = {{QStringLiteral("EPIJSystemLanguage"), QStringLiteral("vi")}};
    onFreshThread([&] {
        PrintService::applyPreset(QStringLiteral("Ảnh2"), ticket, queue.name());
        return true;
    });
    // Sorting by key makes the comparison independent of the order in which applyPreset stores the
    // options.
    std::sort(ticket.options.begin(), ticket.options.end());
    // Of the seven stored options two remain. EPIJ_Brit and EPIJ_Cont are missing here although
    // they load and appear in the description further down.
    EXPECT_EQ(ticket.options, (PrintOptions{{QStringLiteral("EPIJ_Qual"), QStringLiteral("2")},
                                            {QStringLiteral("MediaType"), QStringLiteral("36")}}));

    // The result is the raw choice code, not the label "Premium Glossy".
    EXPECT_EQ(onFreshThread([&] { return PrintService::presetMediaCode(QStringLiteral("Ảnh2"), queue.name()); }),
              QStringLiteral("36"));
    // presetDetails is called on an instance, so the service needs its collaborators built first.
    // Declared in this order, they are destroyed after the service that was given them.
    Async::SerialQueue unused(QStringLiteral("test.presets.unused"));
    PrinterDiscovery discovery(unused, Async::systemClock());
    PrinterPaperService papers(discovery);
    PrintService service(unused, discovery, papers);
    const QList<PresetDetail> rows =
        onFreshThread([&] { return service.presetDetails(QStringLiteral("Ảnh2"), queue.name()); });
    // Unlike in SummaryRows, the labels come from the queue's PPD: 36 becomes Premium Glossy and
    // quality 2 becomes High. The preset sets no resolution or colour management, so those rows
    // are absent.
    EXPECT_EQ(rows, (QList<PresetDetail>{
                        {QStringLiteral("Loại giấy"), QStringLiteral("Premium Glossy"), QStringLiteral("doc.plaintext")},
                        {QStringLiteral("Chất lượng"), QStringLiteral("High"), QStringLiteral("dial.high.fill")},
                        {QStringLiteral("Tinh chỉnh màu"), QStringLiteral("Sáng +2 · Tương phản \u22121"),
                         QStringLiteral("slider.horizontal.3")}}));
}

TEST_F(LpoptionsPresets, OversizedOptionsFileIsNotRead)
{
    PrivateCups::Queue queue(QStringLiteral("Oversized"), PrivateCups::l8050PPD());
    addPreset(queue.name(), QStringLiteral("Ảnh2"), {QStringLiteral("MediaType=36")});
    // Proves the preset is readable first, so the empty list later can only come from the file's
    // growth.
    EXPECT_EQ(onFreshThread([&] { return PrintService::systemPresets(queue.name()); }), QStringList{QStringLiteral("Ảnh2")});
    QFile file(QDir::homePath() + QStringLiteral("/.cups/lpoptions"));
    // Append keeps the valid preset at the start of the file.
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The padding alone equals the limit, so together with the preset's own bytes the file is over
    // it.
    file.write(QByteArray(int(Cups::maxOptionsFileBytes), '#'));
    // Closing flushes the padding to disk before another thread opens the file.
    file.close();
    EXPECT_TRUE(onFreshThread([&] { return PrintService::systemPresets(queue.name()); }).isEmpty());
    EXPECT_FALSE(onFreshThread([&] { return PrintService::loadPresetSettings(QStringLiteral("Ảnh2"), queue.name()); }));
}

} // namespace
