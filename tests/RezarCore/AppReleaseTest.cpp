// Release manifest decoding and the version comparison.

#include "RezarCore/AppRelease.h"
#include "RezarCore/ModelsCoding.h"

#include <gtest/gtest.h>

TEST(ReleaseVersion, ComparesPartByPart)
{
    struct Case {
        const char *a, *b;
        bool newer;
    };
    const Case cases[] = {
        {"1.10", "1.9", true},      {"2.0", "2", false},      {"2", "2.0.0", false},
        {"1.2.3.4.9", "1.2.3.4", false}, {"1.3-beta", "1.3", false}, {"v2.0", "1.0", false},
        {"0.2", "dev", true},       {"3rc1", "2", true},      {"1+5", "1.4", true},
        {"1..2", "1.1", true},      {"99999999999999999999", "1", false}, {"١.٢", "0.1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(ReleaseVersion::isNewer(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.newer);
    }
    EXPECT_EQ(ReleaseVersion::parts(QStringLiteral("1.3-beta2.7.8")), (QList<qint64>{1, 3, 0, 7}));
}

TEST(AppRelease, DecodesTheManifestStrictlyAndWritesItInFieldOrder)
{
    const AppRelease release = AppRelease::decode(
        R"({"version":"1.2","notes":"n","downloadURL":"https://x/d","extra":5,"minimumMacOS":"13.0"})");
    EXPECT_EQ(release.version, QStringLiteral("1.2"));
    EXPECT_EQ(release.minimumMacOS, QStringLiteral("13.0"));
    EXPECT_FALSE(release.releasedOn);
    EXPECT_EQ(release.encode(), QByteArray(R"({"version":"1.2","notes":"n","downloadURL":"https://x/d","minimumMacOS":"13.0"})"));
    EXPECT_EQ(AppRelease::decode(release.encode()), release);
    for (const char *bad : {R"({"version":"1","downloadURL":"u"})", R"({"version":1,"notes":"","downloadURL":"u"})",
                            "not json", "[]", R"({"version":"1","notes":"","downloadURL":"u","releasedOn":3})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(AppRelease::decode(bad), DecodingError);
    }
}
