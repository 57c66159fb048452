#include "RezarCore/OperatorPIN.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString uuidSalt = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

TEST(OperatorPIN, DigestIsLowerCaseSha256)
{
    // The SHA-256 test vector of "abc".
    EXPECT_EQ(OperatorPIN::digest(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // Hashed as UTF-8.
    EXPECT_EQ(OperatorPIN::digest(QStringLiteral("é")), OperatorPIN::digest(QString::fromUtf8("\xc3\xa9")));
}

TEST(OperatorPIN, RecordFormAndVerification)
{
    const std::optional<QString> record = OperatorPIN::encode(QStringLiteral("2468"), uuidSalt);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->size(), 101);
    EXPECT_EQ(*record, uuidSalt + QLatin1Char(':') + OperatorPIN::digest(uuidSalt + QStringLiteral("2468")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[^:]+:[0-9a-f]{64}$")).match(*record).hasMatch());
    EXPECT_TRUE(OperatorPIN::verify(QStringLiteral("2468"), *record));
    EXPECT_FALSE(OperatorPIN::verify(QStringLiteral("2469"), *record));
    EXPECT_FALSE(OperatorPIN::verify(QStringLiteral("246"), *record));
    EXPECT_FALSE(OperatorPIN::verify(QStringLiteral("24680"), *record));

    const std::optional<QString> other = OperatorPIN::encode(QStringLiteral("2468"), QStringLiteral("salt-2"));
    ASSERT_TRUE(other.has_value());
    EXPECT_NE(*other, *record);
    EXPECT_TRUE(OperatorPIN::verify(QStringLiteral("2468"), *other));
}

TEST(OperatorPIN, ValidInput)
{
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("1234"), true},
        {QStringLiteral("123456789012"), true},
        {QStringLiteral("123"), false},
        {QStringLiteral("1234567890123"), false},
        {QString(), false},
        {QStringLiteral("12a4"), false},
        {QStringLiteral("12 4"), false},
        {QStringLiteral("-123"), false},
        {QStringLiteral("١٢٣٤"), true},          // Arabic-Indic digits
        {QStringLiteral("१२३४५"), true},         // Devanagari digits
        {QStringLiteral("１２３４"), true},      // full-width digits
        {QStringLiteral("½⅓¼Ⅻ"), true},          // other numeric characters
        {QStringLiteral("一二三四"), true},      // numerals written as ideographs
        {QStringLiteral("一二三"), false},
        {QStringLiteral("𝟙𝟚𝟛𝟜"), true},          // digits outside the basic plane: 4 characters, 8 code units
        {QStringLiteral("1\u20E32\u20E33\u20E34\u20E3"), true}, // keycaps: a digit and a mark, one character each
        {QStringLiteral("1\u20E32\u20E33\u20E3"), false},
        {QStringLiteral("12345678901\u0301"), true}, // 11 characters, the last with a mark
        {QStringLiteral("\u03012345"), false},   // begins with a lone mark
        {QStringLiteral("ABCD"), false},
    };
    for (const auto &[pin, valid] : cases) {
        EXPECT_EQ(OperatorPIN::validInput(pin), valid) << pin.toStdString();
        EXPECT_EQ(OperatorPIN::encode(pin, uuidSalt).has_value(), valid) << pin.toStdString();
    }
}

TEST(OperatorPIN, SaltRules)
{
    const QString pin = QStringLiteral("9090");
    EXPECT_EQ(OperatorPIN::encode(pin, QString()), std::nullopt);
    EXPECT_EQ(OperatorPIN::encode(pin, QStringLiteral("a:b")), std::nullopt);
    EXPECT_EQ(OperatorPIN::encode(pin, QString(257, QLatin1Char('s'))), std::nullopt);
    const std::optional<QString> longest = OperatorPIN::encode(pin, QString(256, QLatin1Char('s')));
    ASSERT_TRUE(longest.has_value());
    EXPECT_TRUE(OperatorPIN::verify(pin, *longest));
    EXPECT_FALSE(OperatorPIN::verify(pin, QString(257, QLatin1Char('s')) + QLatin1Char(':')
                                              + OperatorPIN::digest(QString(257, QLatin1Char('s')) + pin)));
}

TEST(OperatorPIN, NoStoredRecordLetsEverythingPass)
{
    for (const QString &entry : {QString(), QStringLiteral("abc"), QStringLiteral("1"), QStringLiteral("1234")})
        EXPECT_TRUE(OperatorPIN::verify(entry, QString())) << entry.toStdString();
}

TEST(OperatorPIN, MalformedRecordsNeverMatch)
{
    const QString pin = QStringLiteral("5555");
    const QString digest = OperatorPIN::digest(uuidSalt + pin);
    const QString records[] = {
        uuidSalt + QLatin1Char(':') + digest.toUpper(),
        uuidSalt + QLatin1Char(':') + digest.left(63),
        uuidSalt + QLatin1Char(':') + digest + QLatin1Char('0'),
        QLatin1Char(':') + OperatorPIN::digest(pin),
        uuidSalt + QLatin1Char(':') + digest + QLatin1Char(':'),
        QStringLiteral("a:b:") + OperatorPIN::digest(QStringLiteral("a:b") + pin),
        uuidSalt + digest,
        uuidSalt + QLatin1Char(':') + QString(64, QLatin1Char('g')),
        QStringLiteral(":"),
        uuidSalt + QLatin1Char(':') + digest + QLatin1Char(' '),
    };
    for (const QString &record : records)
        EXPECT_FALSE(OperatorPIN::verify(pin, record)) << record.toStdString();
    EXPECT_TRUE(OperatorPIN::verify(pin, uuidSalt + QLatin1Char(':') + digest));
    // Letters are refused even against a record made of their digest.
    const QString letters = QStringLiteral("abcd");
    EXPECT_FALSE(OperatorPIN::verify(letters, uuidSalt + QLatin1Char(':') + OperatorPIN::digest(uuidSalt + letters)));
}

TEST(OperatorPIN, DigitsOfAnotherScriptAreADifferentPin)
{
    const std::optional<QString> arabic = OperatorPIN::encode(QStringLiteral("١٢٣٤"), uuidSalt);
    ASSERT_TRUE(arabic.has_value());
    EXPECT_TRUE(OperatorPIN::verify(QStringLiteral("١٢٣٤"), *arabic));
    EXPECT_FALSE(OperatorPIN::verify(QStringLiteral("1234"), *arabic));
    EXPECT_FALSE(OperatorPIN::verify(QStringLiteral("١٢٣٤"), *OperatorPIN::encode(QStringLiteral("1234"), uuidSalt)));
}

TEST(OperatorPIN, NewSaltsAreRandomUuidTexts)
{
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString salt = OperatorPIN::newSalt();
        EXPECT_TRUE(form.match(salt).hasMatch()) << salt.toStdString();
        seen.insert(salt);
        const std::optional<QString> record = OperatorPIN::encode(QStringLiteral("0000"), salt);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->size(), 101);
    }
    EXPECT_EQ(seen.size(), 50);
}

} // namespace
