#include "RezarCore/PrinterPaperCatalog.h"

#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

EventSettings settingsWith(auto change)
{
    EventSettings s;
    change(s);
    return s;
}

// ---- Plan

struct PlanCase {
    const char *name;
    Paper::Value paper;
    qint64 copies, maxCopies;
    bool pairStrips;
    const char *primary, *strip;
    PrintPlan expected;
};

class PrintPlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PrintPlans, ClampsCopiesChoosesPrinterAndCountsSheets)
{
    const PlanCase c = GetParam();
    EventSettings s;
    s.maxCopies = c.maxCopies;
    s.pairStrips = c.pairStrips;
    s.primaryPrinter = QString::fromUtf8(c.primary);
    s.stripPrinter = QString::fromUtf8(c.strip);
    const PrintPlan plan(c.paper, c.copies, s);
    EXPECT_EQ(plan, c.expected) << c.name << ": " << plan.printer.toStdString() << " " << plan.sheets << " "
                                << plan.stripsPerSheet << " " << plan.deliveredCopies;
}

INSTANTIATE_TEST_SUITE_P(Table, PrintPlans, ::testing::Values(
    PlanCase{"zero copies", Paper::postcard, 0, 4, false, "A", "S", {QStringLiteral("A"), 1, 1, 1}},
    PlanCase{"negative copies", Paper::postcard, -5, 4, false, "A", "S", {QStringLiteral("A"), 1, 1, 1}},
    PlanCase{"above the limit", Paper::postcard, 9, 4, false, "A", "S", {QStringLiteral("A"), 4, 1, 4}},
    PlanCase{"no limit", Paper::postcard, 9, 0, false, "A", "", {QStringLiteral("A"), 1, 1, 1}},
    PlanCase{"negative limit", Paper::postcard, 3, -1, false, "A", "", {QStringLiteral("A"), 1, 1, 1}},
    PlanCase{"paired odd", Paper::strip, 3, 4, true, "A", "S", {QStringLiteral("S"), 2, 2, 4}},
    PlanCase{"paired one", Paper::strip, 1, 4, true, "A", "S", {QStringLiteral("S"), 1, 2, 2}},
    PlanCase{"strip unpaired", Paper::strip, 3, 4, false, "A", "S", {QStringLiteral("S"), 3, 1, 3}},
    PlanCase{"strip on primary", Paper::strip, 2, 4, true, "A", "", {QStringLiteral("A"), 1, 2, 2}},
    PlanCase{"blank strip printer is a name", Paper::strip, 1, 4, false, "A", " ", {QStringLiteral(" "), 1, 1, 1}},
    PlanCase{"wide strip never pairs", Paper::stripWide, 3, 4, true, "A", "S", {QStringLiteral("A"), 3, 1, 3}},
    PlanCase{"no printer", Paper::postcard, 1, 4, false, "", "S", {QString(), 1, 1, 1}}));

TEST(PrintPlan, EnoughPaper)
{
    const PrintPlan two(Paper::postcard, 2, EventSettings());
    ASSERT_EQ(two.sheets, 2);
    EXPECT_TRUE(two.hasEnoughPaper(std::nullopt));
    EXPECT_FALSE(two.hasEnoughPaper(1));
    EXPECT_TRUE(two.hasEnoughPaper(2));
    EXPECT_FALSE(two.hasEnoughPaper(-1));
}

TEST(LoadedPaperPolicy, Table)
{
    struct Case {
        Paper::Value paper, loaded, pairSheet;
        bool pairStrips, stripOnPrimary, allowed;
    };
    const Case cases[] = {
        {Paper::strip, Paper::a4, Paper::postcard, false, true, true},
        {Paper::strip, Paper::a4, Paper::postcard, true, false, true},
        {Paper::strip, Paper::a4, Paper::postcard, true, true, false},
        {Paper::strip, Paper::postcard, Paper::postcard, true, true, true},
        {Paper::postcard, Paper::postcard, Paper::a4, false, true, true},
        {Paper::postcard, Paper::photo13x18, Paper::postcard, false, true, false},
        {Paper::postcard, Paper::a4, Paper::postcard, true, false, false},
        {Paper::stripWide, Paper::postcard, Paper::postcard, true, true, false},
    };
    for (const Case &c : cases) {
        const EventSettings s = settingsWith([&](EventSettings &e) {
            e.defaultPaper = c.loaded;
            e.pairSheet = c.pairSheet;
            e.pairStrips = c.pairStrips;
        });
        EXPECT_EQ(LoadedPaperPolicy::allows(c.paper, s, c.stripOnPrimary), c.allowed)
            << Paper(c.paper).rawValue().toStdString() << " loaded " << Paper(c.loaded).rawValue().toStdString();
    }
}

// ---- Families and sizes

TEST(PrinterFamily, FromModelElseName)
{
    struct Case {
        const char *model, *name;
        PrinterFamily::Value expected;
    };
    const Case cases[] = {
        {"epson l8050 series", "", PrinterFamily::epsonL8050},
        {"DNP L8050", "", PrinterFamily::epsonL8050},
        {"", "Booth_RX1HS", PrinterFamily::dnp},
        {"Dai Nippon Printing DSRX1", "", PrinterFamily::dnp},
        {"Dai Nippon Printing QW410", "", PrinterFamily::dnp},
        {"DS620A", "SELPHY", PrinterFamily::dnp},
        {"Canon SELPHY CP1300", "", PrinterFamily::canonSelphy},
        {"", "", PrinterFamily::other},
        {"Tazu IPP Photo", "L8050", PrinterFamily::other},
        {"", "canon_selphy", PrinterFamily::canonSelphy},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrinterFamily(QString::fromUtf8(c.model), QString::fromUtf8(c.name)), PrinterFamily(c.expected))
            << c.model << " / " << c.name;
}

TEST(DriverPaperSize, MatchesWithinToleranceIgnoringOrientation)
{
    auto size = [](double w, double h) { return DriverPaperSize{QStringLiteral("x"), w, h, false}; };
    EXPECT_TRUE(size(432, 288).matches(Paper::postcard));
    EXPECT_TRUE(size(288.7, 432).matches(Paper::postcard));
    EXPECT_FALSE(size(288.8, 432).matches(Paper::postcard));
    EXPECT_FALSE(size(288, 431.1).matches(Paper::postcard));
    EXPECT_TRUE(size(288, 432).matches(Paper::custom));
    EXPECT_FALSE(size(std::numeric_limits<double>::quiet_NaN(), 432).matches(Paper::postcard));
    EXPECT_TRUE(size(283.46, 419.53).matches(Paper::postcard100x148));
    EXPECT_FALSE(size(297.6, 460.8).matches(Paper::postcard)); // a dye-sub page with its bleed
}

TEST(PrinterPaperCatalog, FiltersUnusableSizes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const PrinterPaperCatalog catalog(PrinterFamily::other,
                                      {{QStringLiteral("a"), 0, 432, false},
                                       {QStringLiteral("b"), inf, 432, false},
                                       {QStringLiteral("c"), 288, -1, false},
                                       {QStringLiteral("4x6ManuCDR"), 288, 432, false},
                                       {QStringLiteral("d"), 288, 432, true}});
    ASSERT_EQ(catalog.sizes.size(), 1);
    EXPECT_EQ(catalog.sizes[0].id, QStringLiteral("d"));
}

TEST(PrinterPaperCatalog, OptionPrefersTheAskedBorderInIdOrder)
{
    const PrinterPaperCatalog both(PrinterFamily::other, {{QStringLiteral("z-borderless"), 288, 432, true},
                                                          {QStringLiteral("m-bordered"), 288, 432, false},
                                                          {QStringLiteral("a-bordered"), 432, 288, false}});
    EXPECT_EQ(both.option(Paper::postcard, true)->id, QStringLiteral("z-borderless"));
    EXPECT_EQ(both.option(Paper::postcard, false)->id, QStringLiteral("a-bordered"));
    const PrinterPaperCatalog borderlessOnly(PrinterFamily::other, {{QStringLiteral("q"), 288, 432, true},
                                                                    {QStringLiteral("p"), 288, 432, true}});
    EXPECT_EQ(borderlessOnly.option(Paper::postcard, false)->id, QStringLiteral("p"));
    EXPECT_FALSE(borderlessOnly.option(Paper::custom, false));
    EXPECT_FALSE(borderlessOnly.option(Paper::a4, false));
}

TEST(PrinterPaperCatalog, EpsonWithFourBySixOnly)
{
    const PrinterPaperCatalog epson(PrinterFamily::epsonL8050, {{QStringLiteral("4x6"), 288, 432, false}});
    EXPECT_EQ(epson.papers(), QList<Paper>{Paper::postcard});
    EXPECT_EQ(epson.pairSheets(), QList<Paper>{Paper::postcard});
    EXPECT_FALSE(epson.supports(Paper::strip, false, Paper::postcard));
    EXPECT_TRUE(epson.supports(Paper::strip, true, Paper::postcard));
    EXPECT_FALSE(epson.supports(Paper::strip, true, Paper::photo13x18));
    EXPECT_TRUE(epson.supports(Paper::postcard, false, Paper::postcard));
    EXPECT_FALSE(epson.supports(Paper::a4, false, Paper::postcard));
}

TEST(PrinterPaperCatalog, FamiliesAndStrips)
{
    const QList<DriverPaperSize> selphySizes{{QStringLiteral("Postcard"), 283.46, 419.53, true},
                                             {QStringLiteral("w253h337"), 253, 337, true},
                                             {QStringLiteral("w144h432"), 144, 432, true}};
    const PrinterPaperCatalog selphy(PrinterFamily::canonSelphy, selphySizes);
    EXPECT_EQ(selphy.papers(), (QList<Paper>{Paper::postcard100x148, Paper::photo89x119}));
    EXPECT_TRUE(selphy.pairSheets().isEmpty());
    EXPECT_FALSE(selphy.supports(Paper::strip, false, Paper::postcard));

    const PrinterPaperCatalog dnp(PrinterFamily::dnp, {{QStringLiteral("w288h432"), 288, 432, false},
                                                       {QStringLiteral("w144h432"), 144, 432, false}});
    EXPECT_TRUE(dnp.supports(Paper::strip, false, Paper::a4));
    EXPECT_EQ(dnp.pairSheets(), QList<Paper>{Paper::postcard});
    const PrinterPaperCatalog empty;
    EXPECT_TRUE(empty.papers().isEmpty());
    EXPECT_FALSE(empty.supports(Paper::postcard, false, Paper::postcard));
    EXPECT_FALSE(empty.supports(Paper::strip, true, Paper::postcard));
}

TEST(PrinterPaperCatalog, TitlesUseTheFamilyNameAndTheDriverSize)
{
    CommaLocale comma;
    ASSERT_TRUE(comma.active()) << "no comma-decimal locale is installed (scripts/install-deps makes them)";
    const PrinterPaperCatalog dnp(PrinterFamily::dnp, {{QStringLiteral("w288h432"), 432, 288, false}});
    EXPECT_EQ(dnp.title(Paper::postcard), QStringLiteral("4 × 6 inch · 101.6 × 152.4 mm"));
    EXPECT_EQ(dnp.title(Paper::a4), Paper(Paper::a4).shortTitle());
    const PrinterPaperCatalog selphy(PrinterFamily::canonSelphy, {{QStringLiteral("Postcard"), 283.46, 419.53, true}});
    EXPECT_EQ(selphy.title(Paper::postcard100x148), QStringLiteral("Khổ P · 100.0 × 148.0 mm"));
    const PrinterPaperCatalog other(PrinterFamily::other, {{QStringLiteral("4x6"), 288, 432, false}});
    EXPECT_EQ(other.title(Paper::postcard), Paper(Paper::postcard).shortTitle() + QStringLiteral(" · 101.6 × 152.4 mm"));
}

TEST(PrinterPaperCatalog, Reconcile)
{
    const PrinterPaperCatalog dnpNoStrip(PrinterFamily::dnp, {{QStringLiteral("w288h432"), 288, 432, false},
                                                              {QStringLiteral("w360h504"), 360, 504, false}});
    const PrinterPaperCatalog epson(PrinterFamily::epsonL8050, {{QStringLiteral("4x6"), 288, 432, false},
                                                                {QStringLiteral("5x7"), 360, 504.4, false}});
    const PrinterPaperCatalog dnpWithStrip(PrinterFamily::dnp, {{QStringLiteral("w288h432"), 288, 432, false},
                                                                {QStringLiteral("w144h432"), 144, 432, false}});
    const PrinterPaperCatalog empty;

    EventSettings s;
    s.defaultPaper = Paper::a4;
    s.pairStrips = false;
    s.pairSheet = Paper::photo13x18;
    s.stripPairSizing = StripPairSizing::fillHeight;

    // A DNP that cannot print a single strip: pairing forced on, the sheet and sizing fitted.
    const EventSettings a = PrinterPaperCatalog::reconcile(s, dnpNoStrip, dnpNoStrip);
    EXPECT_EQ(a.defaultPaper, Paper::postcard);
    EXPECT_TRUE(a.pairStrips);
    EXPECT_EQ(a.pairSheet, Paper::postcard);
    EXPECT_EQ(a.stripPairSizing, StripPairSizing::actualSize);
    EXPECT_EQ(s.defaultPaper, Paper::a4); // the input stays

    // A DNP with a strip size leaves pairing off, still forces the sizing.
    const EventSettings b = PrinterPaperCatalog::reconcile(s, empty, dnpWithStrip);
    EXPECT_EQ(b.defaultPaper, Paper::a4); // empty primary catalogue: loaded paper stays
    EXPECT_FALSE(b.pairStrips);
    EXPECT_EQ(b.pairSheet, Paper::postcard);
    EXPECT_EQ(b.stripPairSizing, StripPairSizing::actualSize);

    // An Epson always pairs; photo13x18 is one of its pair sheets; sizing stays.
    const EventSettings c = PrinterPaperCatalog::reconcile(s, epson, epson);
    EXPECT_TRUE(c.pairStrips);
    EXPECT_EQ(c.pairSheet, Paper::photo13x18);
    EXPECT_EQ(c.stripPairSizing, StripPairSizing::fillHeight);
    EXPECT_EQ(c.defaultPaper, Paper::postcard);

    // Pairing is never switched off; nothing changes with empty catalogues.
    s.pairStrips = true;
    EXPECT_EQ(PrinterPaperCatalog::reconcile(s, empty, empty), s);
}

} // namespace
