// The fast parser underneath the library reader against Qt's parser: over the fuzzing
// corpus, the golden library and a table of malformed texts, both must accept or refuse the
// same texts and give the same values.
#include "RezarCore/ModelsLibrary.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A file that cannot be opened gives an empty array, just like an empty file, so a caller that
// depends on the content has to check for emptiness itself, as the mutation test does.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a parser made of a text: refused, or the value.
struct Outcome {
    // A refused text keeps the default value, a JSON null, so two refusals compare equal. The text
    // "null" has that same value once accepted, which is why the flag must be compared as well as
    // the value.
    bool accepted = false;
    QJsonValue value;
};

// Only a DecodingError counts as a refusal. Any other exception leaves this function and fails the
// test that called it.
Outcome withQt(const QByteArray &bytes)
{
    try {
        return {true, parseJsonDocument(bytes)};
    } catch (const DecodingError &) {
        return {};
    }
}

// Building the reader and converting its root both happen inside the try, so a DecodingError from
// either counts as a refusal.
Outcome withReader(const QByteArray &bytes, bool *fast = nullptr)
{
    try {
        const JsonDocumentReader reader(bytes);
        // Reached only after the constructor has succeeded, so for a text refused there the
        // caller's flag keeps the value it had before the call.
        if (fast)
            *fast = reader.parsedFast();
        return {true, reader.root().toQJsonValue()};
    } catch (const DecodingError &) {
        return {};
    }
}

// Puts depth copies of open and close around inner, which is not counted in depth: nested(2, "[",
// "]") gives [[1]], and one level of {"k": around {} gives {"k":{}}.
QByteArray nested(int depth, const char *open, const char *close, const char *inner = "1")
{
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

// The name is printed when a comparison fails. The bytes are a QByteArray because it carries its
// own length, so a text may hold NUL bytes.
struct Text {
    const char *name;
    QByteArray bytes;
};

// Several entries are valid JSON, and none states which verdict is expected: the test only asks
// that both parsers agree. A new case therefore needs just a name and its bytes.
QList<Text> malformedTexts()
{
    // Texts with a raw NUL next to other characters give their length, since a plain literal would
    // end at the first NUL: {"a":1} is 7 bytes, and the 8 takes in the NUL after it. The literal
    // before "abc" is split in two because a hex escape swallows every hex digit that follows it,
    // so \xBFabc would be read as one escape.
    return {
        {"empty", QByteArray()},
        {"spaces only", "  \n\t "},
        {"empty object", "{}"},
        {"empty array", "[]"},
        {"white space around", "\t\r\n {\"a\": [1, 2]}\n  "},
        {"NUL after the document", QByteArray("{\"a\":1}\0", 8)},
        {"NUL before the document", QByteArray("\0{}", 3)},
        {"NUL inside a string", QByteArray("{\"a\":\"x\0y\"}", 11)},
        {"escaped NUL", "{\"a\":\"x\\u0000y\"}"},
        {"only NULs", QByteArray(16, '\0')},
        {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}"},
        {"byte-order mark alone", "\xEF\xBB\xBF"},
        {"byte-order mark inside a key", "{\"\xEF\xBB\xBFtness\": 0}"},
        {"byte-order mark inside a string", "[\"a\xEF\xBB\xBF\"]"},
        {"byte-order mark between values", "[1,\xEF\xBB\xBF 2]"},
        {"byte-order mark beginning a string", "[\"\xEF\xBB\xBF" "abc\"]"},
        {"escaped byte-order mark beginning a string", "[\"\\ufeffabc\"]"},
        {"escaped byte-order mark beginning a key", "{\"\\ufeffz\": 2}"},
        {"invalid UTF-8", "{\"a\":\"\xC3\x28\"}"},
        {"stray continuation byte", "{\"a\":\"\x80\"}"},
        {"overlong slash", "{\"a\":\"\xC0\xAF\"}"},
        {"surrogate in UTF-8", "{\"a\":\"\xED\xA0\x80\"}"},
        {"byte FF", "[\"\xFF\"]"},
        {"noncharacter", "[\"\xEF\xBF\xBE\"]"},
        {"four-byte character", "[\"\xF0\x9F\x98\x80\"]"},
        {"invalid UTF-8 in a key", "{\"\xC3\x28\":1}"},
        {"lone high surrogate escape", "[\"\\ud800\"]"},
        {"lone low surrogate escape", "[\"\\udc00\"]"},
        {"high surrogate then a letter", "[\"\\ud800\\u0041\"]"},
        {"high surrogate at the end", "[\"a\\ud83d\"]"},
        {"two high surrogates", "[\"\\ud83d\\ud83d\"]"},
        {"surrogate pair", "[\"\\ud83d\\ude00\"]"},
        {"duplicate keys", "{\"a\":1,\"b\":2,\"a\":3}"},
        {"duplicate keys of other types", "{\"a\":\"x\",\"a\":[1],\"a\":{\"c\":1}}"},
        {"nested duplicate keys", "{\"o\":{\"k\":true,\"k\":false},\"o2\":1}"},
        {"huge exponent", "[1e999999]"},
        {"huge negative exponent", "[-1e999999]"},
        {"tiny exponent", "[1e-999999]"},
        {"largest double", "[1.7976931348623157e308]"},
        {"just beyond the largest double", "[1.8e308]"},
        {"subnormal", "[5e-324]"},
        {"big integer", "[123456789012345678901234567890]"},
        {"below the smallest integer", "[-9223372036854775809]"},
        {"smallest integer", "[-9223372036854775808]"},
        {"largest integer", "[9223372036854775807]"},
        {"largest unsigned integer", "[18446744073709551615]"},
        {"beyond the largest unsigned integer", "[18446744073709551616]"},
        {"negative zero", "[-0, -0.0, 0e5]"},
        {"fractions", "[1.0, 0.1, 2.5e-3, 1E2, 1e+2]"},
        {"leading zero", "[01]"},
        {"leading dot", "[.5]"},
        {"trailing dot", "[5.]"},
        {"plus sign", "[+1]"},
        {"NaN", "[NaN]"},
        {"Infinity", "[Infinity]"},
        {"trailing comma in an array", "[1,]"},
        {"trailing comma in an object", "{\"a\":1,}"},
        {"single quotes", "{'a':1}"},
        {"unquoted key", "{a:1}"},
        {"missing colon", "{\"a\" 1}"},
        {"control character in a string", "[\"\x01\"]"},
        {"tab in a string", "[\"a\tb\"]"},
        {"unknown escape", "[\"\\x41\"]"},
        {"short unicode escape", "[\"\\u12\"]"},
        {"garbage after the document", "{} x"},
        {"two documents", "{}{}"},
        {"scalar number", "5"},
        {"scalar string", "\"text\""},
        {"scalar null", "null"},
        {"scalar true", "true"},
        {"truncated object", "{\"a\":"},
        {"truncated string", "[\"abc"},
        {"unclosed array", "[1, 2"},
        {"comment", "{} // note"},
        {"nesting 1,000 deep", nested(999, "[", "]")},
        {"nesting 1,023 deep", nested(1022, "[", "]")},
        {"nesting 1,024 deep", nested(1023, "[", "]")},
        {"nesting 1,025 deep", nested(1024, "[", "]")},
        {"nesting 2,000 deep", nested(1999, "[", "]")},
        {"objects nested 1,000 deep", nested(999, "{\"k\":", "}", "{}")},
        {"objects nested 2,000 deep", nested(1999, "{\"k\":", "}", "{}")},
        {"long string", "[\"" + QByteArray(100000, 'x') + "\"]"},
    };
}

TEST(CodingParity, MalformedTextsAreAcceptedOrRefusedAsQtDoes)
{
    for (const Text &text : malformedTexts()) {
        const Outcome qt = withQt(text.bytes);
        const Outcome reader = withReader(text.bytes);
        // EXPECT and not ASSERT, so one disagreement does not hide those in the rest of the table.
        EXPECT_EQ(reader.accepted, qt.accepted) << text.name;
        // The values are wrapped in an array for printing because a QJsonDocument holds only an
        // array or an object, while a value here may be a scalar or null. The cut at 200 bytes
        // keeps the 100,000-character string out of the log.
        EXPECT_TRUE(reader.value == qt.value) << text.name << ": "
                                              << QJsonDocument(QJsonArray{reader.value}).toJson(QJsonDocument::Compact).left(200).toStdString()
                                              << " / " << QJsonDocument(QJsonArray{qt.value}).toJson(QJsonDocument::Compact).left(200).toStdString();
    }
}

// Random mutations of the golden library: a byte changed, dropped or doubled.
TEST(CodingParity, MutatedLibrariesAreReadAsQtReadsThem)
{
    // The path is joined from adjacent literals, so TAZU_SOURCE_DIR has to be defined as a string
    // literal.
    const QByteArray golden = readAll(QStringLiteral(TAZU_SOURCE_DIR "/tests/RezarCore/fixtures/library-golden.json"));
    ASSERT_FALSE(golden.isEmpty());
    // The fixed seed gives the same mutations on every run, so a round number from a failure
    // message is enough to reproduce it. Adding or reordering random calls changes all later
    // rounds.
    QRandomGenerator random(20261226);
    // Characters that carry meaning in JSON syntax, numbers, escapes and literals, then three
    // bytes that are not ASCII and can break the UTF-8.
    const char replacements[] = "{}[]\",:0123456789.-eE\\ntfu \x80\xC3\xFF";
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = golden;
        // bounded(3) gives 0 to 2, so each round makes one to three edits, each on the result of
        // the one before.
        const int edits = 1 + random.bounded(3);
        for (int e = 0; e < edits; ++e) {
            // The range is taken from the current size, because an earlier edit of the same round
            // may have made the text longer or shorter.
            const qsizetype at = random.bounded(bytes.size());
            switch (random.bounded(3)) {
            // The terminating NUL of the array counts in sizeof; the minus one keeps it from being
            // drawn.
            case 0: bytes[at] = replacements[random.bounded(int(sizeof replacements) - 1)]; break;
            case 1: bytes.remove(at, 1); break;
            default: bytes.insert(at, bytes[at]); break;
            }
        }
        const Outcome qt = withQt(bytes);
        const Outcome reader = withReader(bytes);
        // ASSERT stops at the first round that differs, since later rounds would mostly repeat the
        // same disagreement.
        ASSERT_EQ(reader.accepted, qt.accepted) << "round " << round;
        ASSERT_EQ(reader.value, qt.value) << "round " << round;
        // And the library built from either is the same.
        QByteArray viaQt, viaReader;
        // An empty array stands for a library that could not be decoded, so two refusals match and
        // a refusal on one side only does not.
        try {
            viaQt = encodeJson(fromJsonValue<Library>(qt.value));
        } catch (const DecodingError &) {
        }
        try {
            // Decodes from the bytes and not from the reader's value above, so the direct path
            // from text to structure is compared with the one through QJsonValue.
            viaReader = encodeJson(decodeJson<Library>(bytes));
        } catch (const DecodingError &) {
        }
        ASSERT_EQ(viaReader, viaQt) << "round " << round;
    }
}

TEST(CodingParity, TheCorpusAndTheGoldenLibraryReadAlike)
{
    QStringList files{QStringLiteral(TAZU_SOURCE_DIR "/tests/RezarCore/fixtures/library-golden.json")};
    QDirIterator it(QStringLiteral(TAZU_SOURCE_DIR "/tests/fuzz/corpus"), QDir::Files);
    while (it.hasNext())
        files.append(it.next());
    // Guards against a missing or emptied corpus directory, which would leave the loop with the
    // golden library alone and still pass: at least eight corpus files must be found.
    ASSERT_GE(files.size(), 9);
    for (const QString &path : files) {
        const QByteArray bytes = readAll(path);
        bool fast = false;
        const Outcome qt = withQt(bytes);
        // The flag stays false if the reader refuses, but it is only checked for texts that Qt
        // accepts.
        const Outcome reader = withReader(bytes, &fast);
        EXPECT_EQ(reader.accepted, qt.accepted) << path.toStdString();
        EXPECT_EQ(reader.value, qt.value) << path.toStdString();
        if (qt.accepted && !bytes.contains("\xEF\xBB\xBF"))   // a byte-order mark is Qt's to read
            EXPECT_TRUE(fast) << "read by the fast parser: " << path.toStdString();
        // Values a reader makes up (the built-in templates of an event without any) have
        // fresh ids each time: those are left out of the comparison.
        static const QRegularExpression uuid(QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
        // Decoding one parsed value twice and comparing the two encodings shows whether the
        // decoder invents ids: whatever comes from the text is the same both times, fresh ids are
        // not.
        bool madeUp = false;
        try {
            const QJsonValue parsed = parseJsonDocument(bytes);
            madeUp = encodeJson(fromJsonValue<Library>(parsed)) != encodeJson(fromJsonValue<Library>(parsed));
        } catch (const DecodingError &) {
        }
        // The ids are masked only when some were made up. Otherwise the exact text is compared, so
        // a wrongly read id is still noticed.
        auto written = [&](const Library &library) {
            QByteArray text = encodeJson(library);
            if (!madeUp)
                return text;
            return QString::fromUtf8(text).replace(uuid, QStringLiteral("UUID")).toUtf8();
        };
        // An empty optional means the library was refused, which keeps a refusal apart from any
        // text that was written.
        std::optional<QByteArray> viaQt, viaReader;
        try {
            viaQt = written(fromJsonValue<Library>(parseJsonDocument(bytes)));
        } catch (const DecodingError &) {
        }
        try {
            viaReader = written(decodeJson<Library>(bytes));
        } catch (const DecodingError &) {
        }
        EXPECT_TRUE(viaReader == viaQt) << path.toStdString();
        // Finds the first byte that differs and shows about 80 bytes on either side. Near the
        // start, mid() cuts off the part before the text: with the difference at 30 it is asked
        // for 160 bytes from -50 and gives the first 110.
        if (viaReader && viaQt && *viaReader != *viaQt) {
            qsizetype at = 0;
            while (at < viaReader->size() && at < viaQt->size() && viaReader->at(at) == viaQt->at(at))
                ++at;
            ADD_FAILURE() << viaReader->mid(at - 80, 160).toStdString() << "\n----\n" << viaQt->mid(at - 80, 160).toStdString();
        }
    }
}

// A structure's keys looked up in objects of any shape: sorted or not, repeated (the last
// counts), among many unknown keys (past the fields kept in place and past 255), with keys
// that share a length and their first and last letters.
TEST(CodingParity, StructuresFindTheirKeysAsQtsValuesDo)
{
    const QByteArray id = "\"id\": \"6B3F0B6E-1C1D-4B8E-9D7A-3E8B2F6A9C11\"";
    // printJobs has to stay last: the case with a missing required key cuts this text at its last
    // comma, which drops exactly that field.
    const QByteArray required = "\"eventID\": \"5A2F0B6E-1C1D-4B8E-9D7A-3E8B2F6A9C11\", \"createdAt\": 5, \"mode\": \"photo\", "
                                "\"guestName\": \"\", \"directory\": \"/d\", \"output\": \"/d/p.jpg\", \"originals\": [], "
                                "\"paper\": \"strip\", \"demo\": false, \"printJobs\": 1";
    // Every pair ends in a comma, so a real key must follow the result: unknown(2, "k") gives
    // "k0": 0, "k1": 1, and a trailing separator.
    auto unknown = [](int count, const char *prefix) {
        QByteArray keys;
        for (int i = 0; i < count; ++i)
            keys += "\"" + QByteArray(prefix) + QByteArray::number(i) + "\": " + QByteArray::number(i) + ", ";
        return keys;
    };
    // Where a case repeats a key, the first value comes from the required part and the later one
    // should win: printJobs is 1 there, so the case that adds 7 must end with 7.
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"sorted as written", encodeJson(decodeJson<SessionRecord>("{" + id + ", " + required + "}"))},
        {"unsorted", "{" + required + ", " + id + "}"},
        {"a key repeated", "{" + id + ", " + required + ", \"printJobs\": 7, \"guestName\": \"B\"}"},
        {"a repeated key null at the end", "{" + id + ", " + required + ", \"gif\": \"/g\", \"gif\": null}"},
        {"the same bucket", "{" + id + ", " + required + ", \"dxmxo\": 1, \"demo\": true, \"dmmmo\": 2}"},
        {"60 unknown keys", "{" + unknown(60, "k") + id + ", " + required + ", \"printJobs\": 3}"},
        {"300 unknown keys", "{" + unknown(300, "k") + id + ", " + required + ", " + unknown(10, "m") + "\"printJobs\": 4}"},
        {"a required key missing", "{" + id + ", " + required.mid(0, required.lastIndexOf(',')) + "}"},
        {"a wrong type repeated away", "{" + id + ", " + required + ", \"demo\": 1, \"demo\": true}"},
    };
    for (const auto &c : cases) {
        std::optional<QByteArray> viaQt, viaReader;
        try {
            viaQt = encodeJson(fromJsonValue<SessionRecord>(parseJsonDocument(c.text)));
        } catch (const DecodingError &) {
        }
        bool fast = false;
        try {
            // The reader is built separately because decodeJson does not report which parser it
            // used. The flag is set before decoding, so it stays true when the text is sound JSON
            // but the record is refused.
            fast = JsonDocumentReader(c.text).parsedFast();
            viaReader = encodeJson(decodeJson<SessionRecord>(c.text));
        } catch (const DecodingError &) {
        }
        EXPECT_TRUE(fast) << c.name;
        EXPECT_EQ(viaReader.has_value(), viaQt.has_value()) << c.name;
        // The word "refused" replaces a missing result, so two refusals compare equal and a
        // failure message shows which side refused.
        EXPECT_EQ(viaReader.value_or("refused"), viaQt.value_or("refused")) << c.name;
    }
}

// Libraries full of UUIDs (whose groups hold "E-" and digits) and dates are read by the
// fast parser, not handed to Qt's.
TEST(CodingParity, LargeLibrariesAreReadByTheFastParser)
{
    Library library;
    for (int i = 0; i < 300; ++i) {
        const QUuid id = QUuid::createUuid();
        // Uses the first event of a default Library, so this relies on a new library starting with
        // at least one event.
        SessionRecord record(id, library.events[0].id, CaptureMode::photo, QStringLiteral("/d/") + uuidText(id),
                             QStringLiteral("/d/p.jpg"), {QStringLiteral("/d/1.jpg")}, Paper::postcard, std::nullopt,
                             std::nullopt, std::nullopt);
        // The fraction keeps the dates from being written as whole numbers: record 2 gets
        // 788918400.252.
        record.createdAt = Timestamp{1e-3 * i + 788918400.25};
        library.sessions.append(record);
    }
    const QByteArray bytes = encodeJson(library);
    // Checks the premise of the test. Each id has four hyphens, each after a random hex digit that
    // is E once in 16, so among 300 ids a text without "E-" is practically impossible.
    ASSERT_TRUE(bytes.contains("E-")) << "the UUIDs are expected to hold \"E-\"";
    const JsonDocumentReader reader(bytes);
    EXPECT_TRUE(reader.parsedFast());
    EXPECT_EQ(encodeJson(decodeJson<Library>(bytes)), bytes);
    // A number too small for a double in the same text is Qt's to refuse.
    QByteArray tiny = bytes;
    // Inserted before the last closing brace, the pair becomes one more key of the outermost
    // object. 1e-400 lies below the smallest double, about 5e-324.
    tiny.insert(tiny.lastIndexOf('}'), ", \"x\": 1e-400\n");
    // The braces matter: as a statement, JsonDocumentReader(tiny) would declare a new variable
    // called tiny and not read the text.
    EXPECT_THROW(JsonDocumentReader{tiny}, DecodingError);
}

// Doubles are written as they always were (Qt's shortest "%g"): the shortest digits that
// read back, in the plain or the exponent form that "%g" chooses.
TEST(CodingParity, DoublesAreWrittenAsQtWritesThem)
{
    // The list sits around the points where the form changes: 1e-4 is still plain in "%g" while
    // 1e-5 takes an exponent, and 9.2233720368547758e18 is 2^63, the first whole number too large
    // for a qint64.
    QList<double> values{0.1, 0.5, 1.5, -2.25, 1e-4, 1.5e-4, 1e-5, 1.25e-5, 123456.789, 1234567.5, 0.000123,
                         1e21, 1.5e20, 9.2233720368547758e18, 9.3e18, 1e100, -1e-300, 5e-324,
                         std::numeric_limits<double>::max(), 788918400.123456, 1.0 / 3.0, 2.0 / 3.0 * 1e15};
    QRandomGenerator random(7);
    for (int i = 0; i < 20000; ++i) {
        // Random bits reach every exponent a double can have; the NaNs and infinities among them
        // are dropped because JSON has no number for them.
        quint64 bits = random.generate64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d))
            values.append(d);
        // Adds everyday magnitudes, which random bits seldom hit: a fraction below 1 times a power
        // of ten from -12 to 23, as the upper bound is excluded.
        values.append(random.generateDouble() * std::pow(10.0, random.bounded(-12, 24)));
    }
    for (const double d : values) {
        // The form the library files have always had: whole numbers that fit as integers,
        // the others in Qt's shortest "%g".
        const bool whole = d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::trunc(d) == d;
        // The range test comes before the cast because converting a double outside the qint64
        // range is undefined. Negative zero counts as whole and so is expected as 0.
        const QByteArray number = whole ? QByteArray::number(qint64(d)) : QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        const QByteArray expected = "[\n    " + number + "\n]\n";
        JsonContext ctx;
        JsonTextWriter writer(ctx);
        writer.value(QList<double>{d});
        ASSERT_EQ(writer.take(), expected) << d;
    }
}

} // namespace
