/*
 * Checks how structures are turned into JSON and back, which values are refused on the way, and
 * that the text written is stable. Two small structures declare their fields once in jsonFields,
 * and the same list drives both reading and writing; one is read strictly, the other tolerantly.
 * Most of the coding tests start from the object sampleObject() writes, change a key or two, and
 * read it again. Others compare encodeJson, which writes text directly, with writeJsonDocument,
 * which goes through JSON values. The last tests pin down the error sentence and the table of
 * capture modes.
 */
#include "RezarCore/ModelsCore.h"
#include "RezarCore/ModelsTemplate.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

// A small structure that uses every kind of field the coding layer knows.
struct Sample {
    // A new id for every default Sample, so two samples are equal only if one was copied or
    // decoded from the other's data.
    QUuid id = QUuid::createUuid();
    QString name;
    qint64 count = 0;
    double ratio = 0;
    bool flag = false;
    CaptureMode mode;
    Timestamp when;
    QList<int> numbers;
    std::optional<QString> note;
    std::optional<PhotoSlot> slot;
    QString secret;

    // Compares every member, secret included, so a sample with a secret does not equal itself
    // after a round trip: the secret is not written.
    friend bool operator==(const Sample &, const Sample &) = default;
    // Strict reading refuses a missing or null key unless the field is optional.
    static constexpr JsonReading jsonReading = JsonReading::strict;
    // self is a deduced reference, so one list serves both a const object being written and a
    // mutable one being read. Each call of v returns something callable, which is what lets the
    // fields be chained.
    static void jsonFields(auto &self, auto &v)
    {
        v("id", self.id)("name", self.name)("count", self.count)("ratio", self.ratio)("flag", self.flag)
         ("mode", self.mode)("when", self.when)("numbers", self.numbers)("note", self.note)("slot", self.slot);
        v.readOnly("secret", self.secret);
    }
};

// Tolerant reading leaves the initializers below in place for keys that are missing or null, so
// they are the defaults a reader sees.
struct TolerantSample {
    QString name = QStringLiteral("default");
    int countdown = 3;
    std::optional<double> size;
    static constexpr JsonReading jsonReading = JsonReading::tolerant;
    static void jsonFields(auto &self, auto &v) { v("name", self.name)("countdown", self.countdown)("size", self.size); }
};

// The starting object for most tests, made by the writer itself. note and slot are unset and
// secret is never written, so none of these three keys is in it; the id differs from call to call.
QJsonObject sampleObject()
{
    Sample s;
    s.name = QStringLiteral("Sự kiện");
    s.count = 7;
    s.ratio = 0.1;
    s.mode = CaptureMode::boomerang;
    s.when = Timestamp{1234.5};
    s.numbers = {1, 2};
    return toJsonValue(s).toObject();
}

TEST(Coding, OptionalFieldsAreLeftOutAndNullReadsAsAbsent)
{
    const QJsonObject object = sampleObject();
    EXPECT_FALSE(object.contains(QStringLiteral("note")));
    EXPECT_FALSE(object.contains(QStringLiteral("slot")));
    EXPECT_FALSE(object.contains(QStringLiteral("secret")));

    // An explicit null must read like a missing key, so both decoded samples have to be equal.
    // Their ids match because both come from the same object.
    QJsonObject withNulls = object;
    withNulls.insert(QStringLiteral("note"), QJsonValue::Null);
    withNulls.insert(QStringLiteral("slot"), QJsonValue::Null);
    const Sample a = fromJsonValue<Sample>(object);
    const Sample b = fromJsonValue<Sample>(withNulls);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(b.note.has_value());
    // Writing the decoded sample gives the starting object back, so nothing was lost or added on
    // the way.
    EXPECT_EQ(toJsonValue(a).toObject(), object);
}

TEST(Coding, PresentOptionalsAndEmptyValuesAreWritten)
{
    Sample s = fromJsonValue<Sample>(sampleObject());
    // The optional now holds a string, though an empty one. It must be written as "" and not left
    // out, as only an optional without a value is omitted.
    s.note = QString();
    s.numbers.clear();
    s.slot = PhotoSlot(0.1, 0.2, 0.3, 0.4);
    const QJsonObject object = toJsonValue(s).toObject();
    EXPECT_EQ(object.value(QStringLiteral("note")), QJsonValue(QString()));
    EXPECT_EQ(object.value(QStringLiteral("numbers")), QJsonValue(QJsonArray()));
    // Holds although the note was a null QString and comes back as an empty one, because Qt
    // compares the two as equal.
    EXPECT_EQ(fromJsonValue<Sample>(object), s);
}

TEST(Coding, ReadOnlyFieldIsReadButNeverWritten)
{
    QJsonObject object = sampleObject();
    // The key has to be put in by hand, since the writer does not produce it.
    object.insert(QStringLiteral("secret"), QStringLiteral("mật khẩu"));
    const Sample s = fromJsonValue<Sample>(object);
    EXPECT_EQ(s.secret, QStringLiteral("mật khẩu"));
    EXPECT_FALSE(toJsonValue(s).toObject().contains(QStringLiteral("secret")));
}

// One key of the sample object and the value that spoils it. An Undefined value means that the key
// is removed.
struct BadValue {
    const char *key;
    QJsonValue value;
};

class StrictFailures : public ::testing::TestWithParam<BadValue> {};

TEST_P(StrictFailures, FailTheRead)
{
    QJsonObject object = sampleObject();
    const BadValue bad = GetParam();
    // Removal is a case of its own because a missing key and a null one are separate failures, and
    // the table holds both.
    if (bad.value.isUndefined())
        object.remove(QLatin1StringView(bad.key));
    else
        object.insert(QLatin1StringView(bad.key), bad.value);
    EXPECT_THROW(fromJsonValue<Sample>(object), DecodingError) << bad.key;
}

// Each row changes a single key of a valid object, so a refusal can only come from that key. The
// note row shows that an optional field may be absent but not of another type, and the Guestbook
// row that raw values are matched by case.
INSTANTIATE_TEST_SUITE_P(Table, StrictFailures, ::testing::Values(
    BadValue{"name", QJsonValue(QJsonValue::Undefined)},   // missing required key
    BadValue{"name", QJsonValue(QJsonValue::Null)},        // null required key
    BadValue{"name", QJsonValue(3)},
    BadValue{"count", QJsonValue(QStringLiteral("7"))},
    BadValue{"count", QJsonValue(2.5)},                    // not a whole number
    BadValue{"ratio", QJsonValue(true)},
    BadValue{"flag", QJsonValue(1)},
    BadValue{"mode", QJsonValue(QStringLiteral("Guestbook"))},
    BadValue{"mode", QJsonValue(QString())},
    BadValue{"id", QJsonValue(QStringLiteral("not-a-uuid"))},
    BadValue{"id", QJsonValue(QStringLiteral("{12345678-1234-1234-1234-123456789abc}"))},
    BadValue{"when", QJsonValue(QStringLiteral("2024-05-01"))},
    BadValue{"when", QJsonValue(QStringLiteral("2024-05-01T10:00:00"))},  // no zone
    BadValue{"when", QJsonValue(true)},
    BadValue{"numbers", QJsonValue(QJsonArray{1, QStringLiteral("2")})},
    BadValue{"numbers", QJsonValue(QJsonObject())},
    BadValue{"slot", QJsonValue(QJsonObject{{QStringLiteral("x"), 1}})},  // nested failure spreads
    BadValue{"note", QJsonValue(5)}));

TEST(Coding, FailureNamesThePath)
{
    QJsonObject object = sampleObject();
    object.insert(QStringLiteral("numbers"), QJsonArray{1, 2, QStringLiteral("x")});
    try {
        fromJsonValue<Sample>(object);
        // Reached only when nothing was thrown; without it the test would pass on a read that
        // succeeds.
        FAIL() << "expected a decoding error";
    } catch (const DecodingError &e) {
        // Indexes count from zero, so the third element, the text "x", is reported as numbers[2].
        EXPECT_EQ(e.path(), QStringLiteral("numbers[2]"));
    }
}

TEST(Coding, UnknownKeysAreIgnoredInBothModes)
{
    QJsonObject object = sampleObject();
    object.insert(QStringLiteral("somethingNew"), QJsonArray{1, 2});
    EXPECT_NO_THROW(fromJsonValue<Sample>(object));
    // The object has no key the structure knows, so the unknown one is skipped and countdown keeps
    // its default of 3.
    EXPECT_EQ(fromJsonValue<TolerantSample>(QJsonObject{{QStringLiteral("x"), 1}}).countdown, 3);
}

TEST(Coding, TolerantReadKeepsDefaultsButRejectsWrongTypes)
{
    const TolerantSample empty = fromJsonValue<TolerantSample>(QJsonObject());
    EXPECT_EQ(empty.name, QStringLiteral("default"));
    EXPECT_EQ(empty.countdown, 3);
    const TolerantSample nulls = fromJsonValue<TolerantSample>(
        QJsonObject{{QStringLiteral("countdown"), QJsonValue::Null}, {QStringLiteral("size"), QJsonValue::Null}});
    EXPECT_EQ(nulls.countdown, 3);
    EXPECT_FALSE(nulls.size.has_value());
    EXPECT_EQ(fromJsonValue<TolerantSample>(QJsonObject{{QStringLiteral("countdown"), 5}}).countdown, 5);
    // Tolerance covers absence only: the text "5" is not converted to a number, and the read fails
    // instead of falling back to the default.
    EXPECT_THROW(fromJsonValue<TolerantSample>(QJsonObject{{QStringLiteral("countdown"), QStringLiteral("5")}}),
                 DecodingError);
    // The same holds for the whole value: an array is refused and not read as an object without
    // keys.
    EXPECT_THROW(fromJsonValue<TolerantSample>(QJsonArray()), DecodingError);
}

TEST(Coding, UuidsAreWrittenUpperCaseAndReadInEitherCase)
{
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2b3a-0d4e-4f5a-9b8c-7d6e5f4a3b2c"));
    EXPECT_EQ(toJsonValue(id).toString(), QStringLiteral("6F1C2B3A-0D4E-4F5A-9B8C-7D6E5F4A3B2C"));
    EXPECT_EQ(fromJsonValue<QUuid>(QStringLiteral("6f1c2b3a-0d4e-4f5a-9b8c-7d6e5f4a3b2c")), id);
    EXPECT_EQ(fromJsonValue<QUuid>(QStringLiteral("6F1C2B3A-0D4E-4F5A-9B8C-7D6E5F4A3B2C")), id);
}

TEST(Coding, DatesAreReferenceSecondsAndIsoTextIsRead)
{
    EXPECT_EQ(toJsonValue(Timestamp{0}).toDouble(), 0.0);
    EXPECT_EQ(Timestamp{0}.toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // One minute after the start of 2001 in UTC, hence 60 seconds.
    EXPECT_EQ(fromJsonValue<Timestamp>(QStringLiteral("2001-01-01T00:01:00Z")).sinceReference, 60.0);
    // The offset is applied: 07:00 in a zone seven hours ahead is midnight UTC, the reference
    // moment itself, hence 0.
    EXPECT_EQ(fromJsonValue<Timestamp>(QStringLiteral("2001-01-01T07:00:00+07:00")).sinceReference, 0.0);
    // Dates before the reference are negative numbers: here one day and a quarter of a second
    // earlier.
    EXPECT_EQ(fromJsonValue<Timestamp>(QJsonValue(-86400.25)).sinceReference, -86400.25);
    // Sub-millisecond precision survives a write and read.
    const Timestamp precise{756000000.123456789};
    EXPECT_EQ(fromJsonValue<Timestamp>(parseJsonDocument(writeJsonDocument(QJsonArray{toJsonValue(precise)}))
                                           .toArray()
                                           .first()),
              precise);
    // The ISO form is used only when the options ask for it, and it always shows milliseconds
    // here, even when they are zero.
    EXPECT_EQ(toJsonValue(Timestamp{60}, CodingOptions{DateCoding::iso8601}).toString(),
              QStringLiteral("2001-01-01T00:01:00.000Z"));
}

TEST(Coding, NumbersThatAreNotFiniteCannotBeWritten)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        PhotoSlot slot(0.1, 0.1, 0.2, 0.2);
        // Set directly on the finished slot, so the bad number reaches the writer whatever the
        // constructor does with its arguments.
        slot.width = bad;
        EXPECT_THROW(toJsonValue(slot), EncodingError);
        EXPECT_THROW(toJsonValue(Timestamp{bad}), EncodingError);
    }
}

TEST(Coding, LargeIntegersRoundTripExactly)
{
    // 2^53 + 1, or 9007199254740993, is the first whole number a double cannot hold. If it passed
    // through a double anywhere it would come back as 9007199254740992.
    const qint64 big = (qint64(1) << 53) + 1;
    QJsonArray array{QJsonValue(big)};
    const QJsonValue back = parseJsonDocument(writeJsonDocument(array)).toArray().first();
    EXPECT_EQ(fromJsonValue<qint64>(back), big);
    // 2^40 is a valid whole number but too large for a 32-bit int, so it must be refused and not
    // cut down.
    EXPECT_THROW(fromJsonValue<int>(QJsonValue(qint64(1) << 40)), DecodingError);
}

TEST(Coding, DocumentsAreSortedAndSyntaxErrorsFail)
{
    // The keys are given in the order b, a, so the order found in the text comes from sorting and
    // not from insertion.
    const QByteArray text = writeJsonDocument(QJsonObject{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2}});
    EXPECT_LT(text.indexOf("\"a\""), text.indexOf("\"b\""));
    EXPECT_THROW(parseJsonDocument("{\"a\": "), DecodingError);
    // The text is valid JSON, but its top level is an array where a structure needs an object.
    EXPECT_THROW(decodeJson<PhotoSlot>("[1]"), DecodingError);
}

// Every number written into JSON or into a text must come out the same whatever the
// process locale; the comma-decimal locales are installed by scripts/install-deps.
TEST(Coding, OutputDoesNotDependOnTheLocale)
{
    FrameTemplate custom;
    custom.paper = Paper::custom;
    // A width with a fraction, so that a decimal separator appears in the JSON (150.5) and in the
    // title, where it is shown in centimetres.
    custom.customWidthMm = 150.5;
    custom.customHeightMm = 100;
    custom.slots = {PhotoSlot(0.25, 0.5, 0.125, 0.75)};
    const QByteArray jsonBefore = encodeJson(custom);
    const QString titleBefore = custom.effectiveDimensionsDescription();

    // With a null name setlocale only reports the current locale. The result is copied because
    // later calls may overwrite the buffer it points to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char *used = nullptr;
    // Systems spell the encoding suffix differently, so both forms are tried. A failed setlocale
    // returns null and leaves the locale as it was.
    for (const char *name : {"vi_VN.UTF-8", "vi_VN.utf8", "de_DE.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_ALL, name)) {
            used = name;
            break;
        }
    }
    ASSERT_NE(used, nullptr) << "no comma-decimal locale is installed (scripts/install-deps makes them)";
    // Checks that the locale really took effect; with a point as separator the comparison below
    // would prove nothing.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    const QByteArray jsonAfter = encodeJson(custom);
    const QString titleAfter = custom.effectiveDimensionsDescription();
    // Restored before the expectations, so their outcome cannot leave a comma locale behind for
    // the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());

    EXPECT_EQ(jsonAfter, jsonBefore);
    EXPECT_EQ(titleAfter, titleBefore);
    EXPECT_TRUE(titleAfter.startsWith(QStringLiteral("Tùy chỉnh tự do: 15.1 × 10.0 cm"))) << titleAfter.toStdString();
    EXPECT_TRUE(jsonAfter.contains("150.5"));
}

// The direct text writer must give the very bytes QJsonDocument gives for the same values.
TEST(Coding, TextWriterMatchesTheDocumentWriter)
{
    Sample s = fromJsonValue<Sample>(sampleObject());
    QString every;
    // Covers every control character, all of ASCII and the first accented letters, so each escape
    // the document writer uses in that range is compared.
    for (char16_t c = 0; c < 0x300; ++c)
        every.append(QChar(c));
    every += QStringLiteral("\u2028\u2029😀 Chúc mừng 💍");
    // The order matters: a high surrogate followed by a low one would form a single valid
    // character, and neither would be alone.
    every.append(QChar(0xDC00));          // a lone low surrogate, then a lone high one
    every.append(QChar(0xD800));
    s.name = every;
    s.note = QStringLiteral("\"quoted\" \\ back/slash");
    s.slot = PhotoSlot(0.1, -0.0, 1e-7, 123456789012.0);
    s.numbers = {0, -1, 2147483647};
    // Numbers that change the written form: fractions with many digits, values beyond the integer
    // range, the smallest double, and a literal that is rounded to 2^53 and so is written as a
    // whole number.
    for (double d : {0.1, 1.0 / 3.0, 1e21, -1e-300, 9007199254740993.0, 5e-324, 2.5}) {
        s.ratio = d;
        EXPECT_EQ(encodeJson(s), writeJsonDocument(toJsonValue(s))) << d;
    }
    // Plain runs of every length with a character that is escaped or not ASCII at every
    // place (the writer takes plain ASCII several units at a time).
    const char16_t specials[] = {u'"', u'\\', u'\n', 0x1F, 0x7F, 0x80, 0xE9, 0x20AC, 0xD800, 0xDFFF, 0xFFFF};
    for (const char16_t special : specials) {
        // Every position in every length up to 26 makes 351 texts for each special character.
        // Whatever the size of the writer's steps up to that length, the character falls at their
        // start, middle and end.
        for (int length = 1; length <= 26; ++length) {
            for (int at = 0; at < length; ++at) {
                QString text;
                // The neighbours are distinct letters, so a dropped or doubled unit shows: length
                // 5 with a quote at 2 gives ab"de.
                for (int i = 0; i < length; ++i)
                    text.append(i == at ? QChar(special) : QChar(u'a' + i % 26));
                const QJsonValue value = QJsonArray{text};
                ASSERT_EQ(encodeJson(QList<QString>{text}), writeJsonDocument(value)) << int(special) << " " << length << " " << at;
            }
        }
    }
    // Empty containers and null inside an array, where layout rules differ most, under keys given
    // out of order.
    const QJsonValue raw = QJsonObject{{QStringLiteral("b"), QJsonArray{QJsonObject(), QJsonArray(), QJsonValue::Null}},
                                       {QStringLiteral("a"), 1.5}};
    EXPECT_EQ(encodeJson(raw), writeJsonDocument(raw));
    EXPECT_EQ(encodeJson(QList<PhotoSlot>()), writeJsonDocument(QJsonArray()));
    PhotoSlot bad;
    bad.x = std::numeric_limits<double>::quiet_NaN();
    // The direct writer has to refuse a NaN just as toJsonValue does, since text with such a
    // number could not be read back.
    EXPECT_THROW(encodeJson(bad), EncodingError);
}

TEST(CoreError, DescriptionIsTheSentence)
{
    const CoreError e = CoreError::message(QStringLiteral("Cấu trúc thư viện không hợp lệ."));
    EXPECT_EQ(e.errorDescription(), QStringLiteral("Cấu trúc thư viện không hợp lệ."));
    // what() gives the sentence as UTF-8, byte for byte the literal in this source.
    EXPECT_STREQ(e.what(), "Cấu trúc thư viện không hợp lệ.");
    EXPECT_EQ(CoreError::message(QString()).errorDescription(), QString());
}

TEST(CaptureModes, TableAndRawValues)
{
    const QList<CaptureMode> all = CaptureMode::allCases();
    // ASSERT, because the loop below indexes all three tables and the list by the same number. A
    // new mode needs an entry in each, at the position allCases() gives it.
    ASSERT_EQ(all.size(), 5);
    const char *raws[] = {"photo", "gif", "boomerang", "video", "guestbook"};
    const char *titles[] = {"Chụp & in", "GIF", "Boomerang", "Video", "Lời chúc"};
    const char *symbols[] = {"camera.fill", "square.stack.3d.up.fill", "infinity", "video.fill", "mic.fill"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(all[i].rawValue(), QString::fromUtf8(raws[i]));
        EXPECT_EQ(all[i].id(), all[i].rawValue());
        EXPECT_EQ(all[i].title(), QString::fromUtf8(titles[i]));
        EXPECT_EQ(all[i].symbol(), QString::fromUtf8(symbols[i]));
        // The raw value is what gets stored in JSON, so renaming one would make files that hold
        // the old name unreadable.
        EXPECT_EQ(fromJsonValue<CaptureMode>(toJsonValue(all[i])), all[i]);
    }
    EXPECT_EQ(CaptureMode::fromRawValue(QStringLiteral("guestbook")), CaptureMode(CaptureMode::guestbook));
    // Matching is exact: another case or an empty text gives no mode, not a default one.
    EXPECT_FALSE(CaptureMode::fromRawValue(QStringLiteral("Guestbook")).has_value());
    EXPECT_FALSE(CaptureMode::fromRawValue(QString()).has_value());
    EXPECT_EQ(toJsonValue(CaptureMode(CaptureMode::boomerang)), QJsonValue(QStringLiteral("boomerang")));
}

TEST(CaptureModes, WhatEachModeDoes)
{
    struct Row {
        CaptureMode mode;
        // The order of these flags is the order of the columns in the table below.
        bool video, microphone, gif, frame, liveFeed;
    };
    const Row rows[] = {
        {CaptureMode::photo, false, false, false, true, false},
        {CaptureMode::gif, false, false, true, true, false},
        {CaptureMode::boomerang, false, false, true, false, true},
        {CaptureMode::video, true, false, false, false, true},
        {CaptureMode::guestbook, true, true, false, false, true},
    };
    for (const Row &r : rows) {
        // Adds the mode's name to each failure, as the line number alone does not tell which row
        // was being checked.
        SCOPED_TRACE(r.mode.rawValue().toStdString());
        EXPECT_EQ(r.mode.recordsVideo(), r.video);
        EXPECT_EQ(r.mode.asksForMicrophone(), r.microphone);
        EXPECT_EQ(r.mode.makesGif(), r.gif);
        EXPECT_EQ(r.mode.printsFrame(), r.frame);
        EXPECT_EQ(r.mode.usesLiveFeed(), r.liveFeed);
        // Has no column because it follows from another: the modes that do not record video,
        // photo, gif and boomerang, are the ones that retouch faces.
        EXPECT_EQ(r.mode.retouchesFaces(), !r.video);
    }
}

} // namespace
