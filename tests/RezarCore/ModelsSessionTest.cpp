#include "RezarCore/ModelsSession.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

SessionRecord freshRecord(Paper paper = Paper::postcard)
{
    return SessionRecord(QUuid::createUuid(), QUuid::createUuid(), CaptureMode::photo, QStringLiteral("/s"),
                         QStringLiteral("/s/print.jpg"), {QStringLiteral("/s/original-01.jpg")}, paper,
                         std::nullopt, std::nullopt, std::nullopt);
}

const QStringList requiredKeys{
    QStringLiteral("createdAt"), QStringLiteral("demo"),     QStringLiteral("directory"), QStringLiteral("eventID"),
    QStringLiteral("guestName"), QStringLiteral("id"),       QStringLiteral("mode"),      QStringLiteral("originals"),
    QStringLiteral("output"),    QStringLiteral("paper"),    QStringLiteral("printJobs")};

// A record with every optional field present.
SessionRecord fullRecord()
{
    SessionRecord r(QUuid::createUuid(), QUuid::createUuid(), CaptureMode::boomerang, QStringLiteral("/s"),
                    QStringLiteral("/s/boomerang.gif"), {QStringLiteral("/s/original-01.jpg")}, Paper::strip, true,
                    Paper::photo9x13, StripPairSizing::actualSize);
    r.printPath = QStringLiteral("/s/print-qr.jpg");
    r.unframedPhotos = QStringList{QStringLiteral("/s/photo-01.jpg")};
    r.gif = QStringLiteral("/s/boomerang.gif");
    r.shareURL = QStringLiteral("https://x/s/1");
    r.shareError = QStringLiteral("Lỗi");
    r.localShareToken = QString(64, QLatin1Char('a'));
    r.cloudPending = false;
    r.cloudRetryCount = 3;
    r.cloudRetryAt = Timestamp{1000.5};
    r.cloudRevision = QUuid::createUuid();
    r.guestName = QStringLiteral("Lan");
    r.demo = true;
    r.printJobs = 2;
    return r;
}

TEST(SessionRecord, FreshRecordWritesExactlyTheRequiredKeys)
{
    const SessionRecord r = freshRecord();
    QStringList keys = toJsonValue(r).toObject().keys();
    EXPECT_EQ(keys, requiredKeys);
    const SessionRecord back = fromJsonValue<SessionRecord>(toJsonValue(r));
    EXPECT_EQ(toJsonValue(back), toJsonValue(r));
    EXPECT_EQ(back.printPath, std::nullopt);
    EXPECT_EQ(back.cloudRetryAt, std::nullopt);
    EXPECT_TRUE(r.guestName.isEmpty());
    EXPECT_FALSE(r.demo);
    EXPECT_EQ(r.printJobs, 0);
}

TEST(SessionRecord, FullRecordRoundTrips)
{
    const SessionRecord r = fullRecord();
    const QJsonObject object = toJsonValue(r).toObject();
    EXPECT_EQ(object.size(), 24);
    EXPECT_EQ(object.value(QStringLiteral("pairSheet")), QStringLiteral("photo9x13"));
    EXPECT_EQ(object.value(QStringLiteral("stripPairSizing")), QStringLiteral("actualSize"));
    EXPECT_EQ(toJsonValue(fromJsonValue<SessionRecord>(object)), QJsonValue(object));
}

TEST(SessionRecord, StrictReading)
{
    const QJsonObject object = toJsonValue(fullRecord()).toObject();
    for (const QString &key : object.keys()) {
        QJsonObject missing = object;
        missing.remove(key);
        if (requiredKeys.contains(key)) {
            EXPECT_THROW(fromJsonValue<SessionRecord>(missing), DecodingError) << key.toStdString();
        } else {
            EXPECT_NO_THROW(fromJsonValue<SessionRecord>(missing)) << key.toStdString();
            QJsonObject null = object;
            null.insert(key, QJsonValue::Null);
            EXPECT_EQ(toJsonValue(fromJsonValue<SessionRecord>(null)), QJsonValue(missing)) << key.toStdString();
        }
    }
    struct Case {
        const char *key;
        QJsonValue value;
        bool fails;
    };
    const Case cases[] = {
        {"mode", QStringLiteral("gif"), false},      {"mode", QStringLiteral("Gif"), true},
        {"paper", QStringLiteral("4x6"), false},     {"paper", QStringLiteral("bogus"), false},
        {"paper", 4, true},                          {"pairSheet", QStringLiteral("2x6"), false},
        {"printJobs", 1.5, true},                    {"cloudRetryCount", QStringLiteral("1"), true},
        {"cloudRetryAt", QStringLiteral("2024-05-01T10:00:00Z"), false},
        {"cloudRetryAt", QStringLiteral("soon"), true},
        {"stripPairSizing", QStringLiteral("ActualSize"), true},
        {"originals", QJsonArray{1}, true},          {"demo", QStringLiteral("false"), true},
        {"unframedPhotos", QStringLiteral("/s/photo-01.jpg"), true},
    };
    for (const Case &c : cases) {
        QJsonObject edited = object;
        edited.insert(QLatin1StringView(c.key), c.value);
        if (c.fails)
            EXPECT_THROW(fromJsonValue<SessionRecord>(edited), DecodingError) << c.key;
        else
            EXPECT_NO_THROW(fromJsonValue<SessionRecord>(edited)) << c.key;
    }
    QJsonObject alias = object;
    alias.insert(QStringLiteral("paper"), QStringLiteral("4x6"));
    alias.insert(QStringLiteral("pairSheet"), QStringLiteral("bogus"));
    const SessionRecord r = fromJsonValue<SessionRecord>(alias);
    EXPECT_EQ(r.paper, Paper::postcard);
    EXPECT_EQ(r.pairSheet, Paper(Paper::postcard));
}

TEST(SessionRecord, PrintImagePath)
{
    SessionRecord r = freshRecord();
    EXPECT_EQ(r.printImagePath(), QStringLiteral("/s/print.jpg"));
    r.printPath = QStringLiteral("/s/print-qr.jpg");
    EXPECT_EQ(r.printImagePath(), QStringLiteral("/s/print-qr.jpg"));
    r.printPath = QString();
    EXPECT_EQ(r.printImagePath(), QString());
}

TEST(SessionRecord, RetryDelay)
{
    const std::pair<qint64, qint64> table[] = {
        {1, 5}, {2, 10}, {3, 20}, {4, 40}, {5, 80}, {6, 160}, {7, 300}, {8, 300}, {64, 300}, {65, 300},
        {100, 300}, {std::numeric_limits<qint64>::max(), 300}, {0, 5}, {-3, 5},
    };
    for (const auto &[n, delay] : table)
        EXPECT_EQ(SessionRecord::cloudRetryDelay(n), delay) << n;
}

TEST(SessionRecord, ShareStateTransitions)
{
    SessionRecord r = freshRecord();
    r.queueForUpload();
    EXPECT_EQ(r.cloudPending, true);
    ASSERT_TRUE(r.cloudRevision.has_value());
    const QUuid first = *r.cloudRevision;
    r.queueForUpload();
    EXPECT_NE(*r.cloudRevision, first);

    const Timestamp now{5000};
    for (int n = 1; n <= 120; ++n) {
        r.recordUploadFailure(QStringLiteral("Chưa kết nối được máy chủ."), now);
        EXPECT_EQ(r.cloudRetryCount, std::min(n, 100)) << n;
        EXPECT_EQ(r.cloudRetryAt, (Timestamp{5000.0 + double(SessionRecord::cloudRetryDelay(n))})) << n;
    }
    EXPECT_EQ(r.cloudRetryAt, Timestamp{5300});
    EXPECT_EQ(r.shareError, QStringLiteral("Chưa kết nối được máy chủ."));
    EXPECT_EQ(r.cloudPending, true);

    // A stored count out of range does not overflow or run backwards.
    r.cloudRetryCount = std::numeric_limits<qint64>::max();
    r.recordUploadFailure(QStringLiteral("x"), now);
    EXPECT_EQ(r.cloudRetryCount, 100);

    r.recordUploadSuccess(QStringLiteral("https://x/s/1"));
    EXPECT_EQ(r.shareURL, QStringLiteral("https://x/s/1"));
    EXPECT_EQ(r.shareError, std::nullopt);
    EXPECT_EQ(r.cloudPending, false);
    EXPECT_EQ(r.cloudRetryCount, 0);
    EXPECT_EQ(r.cloudRetryAt, std::nullopt);
}

TEST(StripPairSizing, NamesAndTitles)
{
    EXPECT_EQ(StripPairSizing::allCases().size(), 2);
    EXPECT_EQ(StripPairSizing(StripPairSizing::fillHeight).title(), QStringLiteral("Phóng theo chiều dài giấy"));
    EXPECT_EQ(StripPairSizing(StripPairSizing::actualSize).title(), QStringLiteral("Giữ đúng dải 2 × 6 inch (5 × 15 cm)"));
    EXPECT_EQ(toJsonValue(StripPairSizing(StripPairSizing::actualSize)), QJsonValue(QStringLiteral("actualSize")));
}

} // namespace
