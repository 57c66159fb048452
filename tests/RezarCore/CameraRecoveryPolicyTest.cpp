#include "RezarCore/CameraRecoveryPolicy.h"
#include "RezarCore/CameraSessionLifecycle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Operation = CameraSessionLifecycle::Operation;

TEST(CameraSessionLifecycle, OneOperationAtATime)
{
    CameraSessionLifecycle life;
    EXPECT_FALSE(life.operation());
    const auto first = life.begin(Operation::capture);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->generation, life.generation());
    EXPECT_EQ(life.operation(), Operation::capture);
    for (Operation other : {Operation::scan, Operation::connect, Operation::recover, Operation::settings, Operation::capture})
        EXPECT_FALSE(life.begin(other));
    EXPECT_TRUE(life.isCurrent(*first));
    EXPECT_TRUE(life.finish(*first));
    EXPECT_FALSE(life.finish(*first));
    EXPECT_FALSE(life.isCurrent(*first));
    const auto second = life.begin(Operation::scan);
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, first->id);
}

TEST(CameraSessionLifecycle, InvalidateMakesEveryEarlierTokenStale)
{
    CameraSessionLifecycle life;
    const auto old = life.begin(Operation::connect);
    ASSERT_TRUE(old);
    const QUuid before = life.generation();
    life.invalidate();
    EXPECT_NE(life.generation(), before);
    EXPECT_FALSE(life.operation());
    EXPECT_FALSE(life.isCurrent(*old));

    const auto fresh = life.begin(Operation::connect);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(life.finish(*old));
    EXPECT_EQ(life.operation(), Operation::connect);
    EXPECT_TRUE(life.isCurrent(*fresh));
    // A stale token with the right id and a forged generation is still not current.
    EXPECT_FALSE(life.isCurrent(CameraSessionLifecycle::Token{before, fresh->id}));
}

TEST(CameraSessionLifecycle, OperationRawValues)
{
    EXPECT_EQ(CameraSessionLifecycle::rawValue(Operation::settings), u"settings");
    EXPECT_EQ(CameraSessionLifecycle::operationFromRawValue(QStringLiteral("recover")), Operation::recover);
    EXPECT_FALSE(CameraSessionLifecycle::operationFromRawValue(QStringLiteral("Recover")));
    EXPECT_FALSE(CameraSessionLifecycle::operationFromRawValue(QString()));
}

TEST(CameraRecoveryPolicy, ReconnectAndStallRules)
{
    using namespace CameraRecoveryPolicy;
    EXPECT_FALSE(shouldReconnect(true, 4, 100));
    EXPECT_TRUE(shouldReconnect(true, 5, 5.0));
    EXPECT_FALSE(shouldReconnect(true, 5, 4.99));
    EXPECT_FALSE(shouldReconnect(true, 50, NAN));
    for (int errors : {0, 5})
        for (double seconds : {0.0, 100.0, double(NAN)})
            EXPECT_TRUE(shouldReconnect(false, errors, seconds));
    EXPECT_TRUE(shouldRecoverStalledPreview(15));
    EXPECT_FALSE(shouldRecoverStalledPreview(14.999));
    EXPECT_FALSE(shouldRecoverStalledPreview(NAN));
}

TEST(CameraRecoveryPolicy, RetryDelays)
{
    const std::pair<int, int> table[] = {{-3, 1}, {0, 1}, {1, 2}, {2, 4}, {3, 8}, {50, 8}, {INT_MIN, 1}, {INT_MAX, 8}};
    for (const auto &[attempt, seconds] : table)
        EXPECT_EQ(CameraRecoveryPolicy::retryDelaySeconds(attempt), seconds) << attempt;
}

TEST(CameraRecoveryPolicy, FindsTheRememberedCameraAgain)
{
    using CameraRecoveryPolicy::replacement;
    const SonyDevice a{QStringLiteral("ILCE-7M3 · USB"), QStringLiteral("sdk:0"), QStringLiteral("id-a")};
    const SonyDevice b{QStringLiteral("  ILCE-6400 "), QStringLiteral("sdk:1"), QStringLiteral("id-b")};
    const SonyDevice c{QStringLiteral("ILCE-7M3 · USB"), QStringLiteral("sdk:2"), QStringLiteral("")};

    EXPECT_EQ(replacement({a, b}, QStringLiteral("id-b"), QStringLiteral("ILCE-7M3")), b);
    // An identity nobody carries: none, even with a camera of the remembered model present.
    EXPECT_FALSE(replacement({a, b}, QStringLiteral("id-x"), QStringLiteral("ILCE-7M3")));
    // No identity: the model before the separator; blanks of the listed name do not matter.
    EXPECT_EQ(replacement({a, b}, QString(), QStringLiteral("ILCE-7M3")), a);
    EXPECT_EQ(replacement({a, b}, QString(), QStringLiteral("ILCE-6400")), b);
    EXPECT_FALSE(replacement({a, b}, QString(), QStringLiteral(" ILCE-6400")));
    // Two of the same model: neither.
    EXPECT_FALSE(replacement({a, b, c}, QString(), QStringLiteral("ILCE-7M3")));
    EXPECT_FALSE(replacement({}, QString(), QStringLiteral("ILCE-7M3")));
}

} // namespace
