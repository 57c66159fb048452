#include "ImagingTestSupport.h"

#include "Imaging/ImagingColor.h"
#include "Imaging/ImagingPrivate.h"

#include "RezarCore/ModelsLibrary.h"
#include "RezarCore/StripPairLayout.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace imagingtest;

TEST(ImagingFixed, SamplePhotosByShotNumber)
{
    const QImage first = Imaging::demoPhoto(0), fifth = Imaging::demoPhoto(4), second = Imaging::demoPhoto(1);
    ASSERT_EQ(first.size(), QSize(1000, 750));
    first.save(outputDir() + QStringLiteral("/sample-photo-1.png"));
    second.save(outputDir() + QStringLiteral("/sample-photo-2.png"));
    // The gradient runs from the start colour at the top left to the end colour at the
    // bottom right.
    EXPECT_TRUE(near(first.pixelColor(1, 1), colorFromHex(u"C2CFB9"), 12));
    EXPECT_TRUE(near(first.pixelColor(998, 748), colorFromHex(u"6A7A60"), 12));
    EXPECT_TRUE(near(second.pixelColor(1, 1), colorFromHex(u"E4CDBE"), 12));
    // The face oval (240, 160 from the top, 180 × 230) and the dark body shape.
    EXPECT_EQ(first.pixelColor(330, 275), colorFromHex(u"F2D1B1"));
    EXPECT_EQ(first.pixelColor(330, 600), colorFromHex(u"293C36"));
    // Shots 0 and 4 share the palette and differ only in the caption's number.
    int differing = 0;
    for (int y = 0; y < 750; ++y)
        for (int x = 0; x < 1000; ++x)
            if (first.pixelColor(x, y) != fifth.pixelColor(x, y)) {
                ++differing;
                EXPECT_GE(y, 750 - 25 - 34) << x << "," << y;
            }
    EXPECT_GT(differing, 0);
    EXPECT_EQ(Imaging::demoPhoto(-3).size(), QSize(1000, 750));
}

TEST(ImagingFixed, StandeeCarriesTheAlbumCode)
{
    RezarEvent event(QStringLiteral("Tiệc tất niên 2026"));
    const QString url = QStringLiteral("https://album.example/e/tat-nien-2026");
    const QImage standee = Imaging::generateEventStandee(event, url);
    ASSERT_EQ(standee.size(), QSize(1200, 1800));
    standee.save(outputDir() + QStringLiteral("/standee.png"));
    EXPECT_EQ(decodeQR(standee), std::vector<std::string>{url.toStdString()});
    // The backing square reaches 24 px beyond the code.
    const QColor backing = standee.pixelColor(205, 950);
    EXPECT_TRUE(near(backing, QColor::fromRgbF(0.96f, 0.96f, 0.95f), 3));

    // No code can be made: neither code nor backing; the card stays white there.
    const QImage noCode = Imaging::generateEventStandee(event, QString(4000, QLatin1Char('x')));
    EXPECT_EQ(noCode.pixelColor(205, 950), QColor(Qt::white));
    EXPECT_EQ(noCode.pixelColor(600, 950), QColor(Qt::white));

    // The date line grows by " • " and the location when there is one.
    auto inkWidth = [](const QImage &image) {
        int left = 1200, right = -1;
        for (int y = 1540; y < 1580; ++y)
            for (int x = 90; x < 1110; ++x)
                if (image.pixelColor(x, y).red() < 180) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    const int dateOnly = inkWidth(standee);
    event.location = QStringLiteral("Đà Nẵng");
    const int withPlace = inkWidth(Imaging::generateEventStandee(event, url));
    EXPECT_GT(dateOnly, 50);
    EXPECT_GT(withPlace, dateOnly + 60);
}

TEST(ImagingFixed, StripPairsOnASheet)
{
    QImage strip(600, 1800, QImage::Format_RGB32);
    strip.fill(QColor(30, 90, 160));
    struct Case {
        Paper sheet;
        StripPairSizing sizing;
        QList<QRectF> strips;
    };
    const Case cases[] = {
        {Paper::photo15x20, StripPairSizing::fillHeight, {QRectF(0, 0, 800, 2400), QRectF(800, 0, 800, 2400)}},
        {Paper::photo15x20, StripPairSizing::actualSize, {QRectF(300, 300, 600, 1800), QRectF(900, 300, 600, 1800)}},
        {Paper::postcard, StripPairSizing::fillHeight, {QRectF(0, 0, 600, 1800), QRectF(600, 0, 600, 1800)}},
    };
    for (const Case &c : cases) {
        const StripPairLayout layout(c.sheet, c.sizing);
        EXPECT_EQ(layout.strips, c.strips) << c.sheet.rawValue().toStdString();
        const QImage sheet = Imaging::paired(strip, c.sheet, c.sizing);
        ASSERT_EQ(sheet.size(), QSize(c.sheet.width(), c.sheet.height()));
        for (const QRectF &r : c.strips)
            EXPECT_EQ(sheet.pixelColor(r.center().toPoint()), QColor(30, 90, 160));
        // Room beside the strips stays white.
        if (c.strips.last().right() < sheet.width() - 2) {
            EXPECT_EQ(sheet.pixelColor(sheet.width() - 2, sheet.height() / 2), QColor(Qt::white));
        }
        if (c.strips.first().top() > 2) {
            EXPECT_EQ(sheet.pixelColor(sheet.width() / 2, 1), QColor(Qt::white));
        }
    }
}

// The long date style names day, month and year, not the weekday (that is the full style).
TEST(ImagingFixed, StandeeDateIsTheLongStyleWithoutTheWeekday)
{
    const QDate date(2026, 12, 21); // a Monday
    struct Case {
        const char *locale;
        const char *expected;
    };
    const Case cases[] = {
        {"en_US", "December 21, 2026"},     {"en_GB", "21 December 2026"},  {"vi_VN", "21 tháng 12, 2026"},
        {"de_DE", "21. Dezember 2026"},     {"fr_FR", "21 décembre 2026"},  {"ja_JP", "2026年12月21日"},
        {"es_ES", "21 de diciembre de 2026"}, {"hu_HU", "2026. december 21."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Imaging::longDate(date, QLocale(QString::fromLatin1(c.locale))).toStdString(),
                  std::string(c.expected))
            << c.locale;

    // The standee's date line is that text, in the user's locale.
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    RezarEvent event(QStringLiteral("Tất niên"));
    event.date = Timestamp::fromDateTime(QDateTime(date, QTime(12, 0)));
    const QImage standee = Imaging::generateEventStandee(event, QStringLiteral("https://album.example/e/1"));
    QLocale::setDefault(previous);
    int left = 1200, right = -1;
    for (int y = 1540; y < 1580; ++y)
        for (int x = 90; x < 1110; ++x)
            if (standee.pixelColor(x, y).red() < 180) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    QImage page(10, 10, QImage::Format_ARGB32_Premultiplied);
    page.setDotsPerMeterX(2835);
    page.setDotsPerMeterY(2835);
    const QFontMetricsF metrics(Imaging::detail::systemFont(24, QFont::Medium), &page);
    const double expected = metrics.horizontalAdvance(QStringLiteral("December 21, 2026"));
    EXPECT_NEAR(right - left + 1, expected, 8);
}

// Texts that wrap beyond their box show the lines that fit, never a line cut through.
TEST(ImagingFixed, StandeeTextsShowOnlyTheLinesThatFit)
{
    RezarEvent event(QStringLiteral("Lễ kỷ niệm mười năm thành lập công ty TNHH Thương mại Dịch vụ Ánh Dương"));
    const QImage standee = Imaging::generateEventStandee(event, QStringLiteral("https://album.example/e/1"));
    standee.save(outputDir() + QStringLiteral("/standee-long-name.png"));
    // The name's box is 120 px high from y = 140; one line of 52 px bold fits.
    QImage page(10, 10, QImage::Format_ARGB32_Premultiplied);
    page.setDotsPerMeterX(2835);
    page.setDotsPerMeterY(2835);
    const double line = QFontMetricsF(Imaging::detail::systemFont(52, QFont::Bold), &page).height();
    ASSERT_LT(line, 120.0);
    ASSERT_GT(2 * line, 120.0);
    auto inkRows = [&](int from, int to) {
        int rows = 0;
        for (int y = from; y < to; ++y)
            for (int x = 90; x < 1110; ++x)
                if (standee.pixelColor(x, y).red() < 180) {
                    ++rows;
                    break;
                }
        return rows;
    };
    EXPECT_GT(inkRows(140, 140 + int(line)), 20);           // the first line
    EXPECT_EQ(inkRows(140 + int(std::ceil(line)) + 1, 260), 0); // no part of the second
}
