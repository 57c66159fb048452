#include "RezarCore/SlotDetection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Mask {
    qint64 width;
    qint64 height;
    std::vector<std::uint8_t> bytes;

    Mask(qint64 w, qint64 h) : width(w), height(h), bytes(std::size_t(w * h), 0) {}
    Mask &block(qint64 x, qint64 y, qint64 w, qint64 h)
    {
        for (qint64 j = y; j < y + h; ++j)
            for (qint64 i = x; i < x + w; ++i)
                bytes[std::size_t(i + j * width)] = 255;
        return *this;
    }
    Mask &ring(qint64 x, qint64 y, qint64 size)
    {
        for (qint64 k = 0; k < size; ++k) {
            block(x + k, y, 1, 1).block(x + k, y + size - 1, 1, 1);
            block(x, y + k, 1, 1).block(x + size - 1, y + k, 1, 1);
        }
        return *this;
    }
    QList<PhotoSlot> find() const { return SlotDetection::find(bytes, width, height); }
};

std::array<double, 4> rect(const PhotoSlot &s)
{
    return {s.x, s.y, s.width, s.height};
}

TEST(SlotDetection, UnusableInputGivesNothing)
{
    EXPECT_TRUE(SlotDetection::find({}, 0, 10).isEmpty());
    Mask m(100, 100);
    m.block(20, 30, 10, 10);
    std::vector<std::uint8_t> shorter(m.bytes.begin(), m.bytes.end() - 1);
    EXPECT_TRUE(SlotDetection::find(shorter, 100, 100).isEmpty());
    EXPECT_TRUE(SlotDetection::find(m.bytes, 100, -100).isEmpty());
    EXPECT_TRUE(SlotDetection::find(m.bytes, qint64(1) << 40, qint64(1) << 40).isEmpty());
    EXPECT_TRUE(Mask(50, 50).find().isEmpty());
}

TEST(SlotDetection, OneBlock)
{
    const QList<PhotoSlot> slots = Mask(100, 100).block(20, 30, 10, 10).find();
    ASSERT_EQ(slots.size(), 1);
    EXPECT_EQ(rect(slots[0]), (std::array{0.2, 0.3, 0.1, 0.1}));
}

struct KeepCase {
    const char *name;
    Mask mask;
    int expected;
};

class Keeping : public ::testing::TestWithParam<KeepCase> {};

TEST_P(Keeping, Count)
{
    EXPECT_EQ(GetParam().mask.find().size(), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, Keeping, ::testing::Values(
    KeepCase{"touches left edge", Mask(100, 100).block(0, 30, 10, 10), 0},
    KeepCase{"touches bottom edge", Mask(100, 100).block(20, 90, 10, 10), 0},
    KeepCase{"ring fill 0.19", Mask(100, 100).ring(20, 20, 20), 0},
    KeepCase{"6x4 too low", Mask(60, 60).block(10, 10, 6, 4), 0},
    KeepCase{"5x5 too narrow", Mask(60, 60).block(10, 10, 5, 5), 0},
    KeepCase{"6x6 kept", Mask(60, 60).block(10, 10, 6, 6), 1},
    KeepCase{"240 of 2000 kept", Mask(120, 100).block(5, 5, 50, 40).block(70, 60, 12, 20), 2},
    KeepCase{"234 of 2000 dropped", Mask(120, 100).block(5, 5, 50, 40).block(70, 60, 13, 18), 1},
    KeepCase{"below minimum count", Mask(100, 100).block(20, 20, 6, 5), 0}));

Mask grid(int count)
{
    // Blocks of 20 × 20 on a 400 × 400 mask, five to a row.
    Mask m(400, 400);
    for (int i = 0; i < count; ++i)
        m.block(10 + (i % 5) * 60, 10 + (i / 5) * 60, 30, 30);
    return m;
}

TEST(SlotDetection, AtMostTwelveWindows)
{
    EXPECT_EQ(grid(12).find().size(), 12);
    EXPECT_TRUE(grid(13).find().isEmpty());
}

TEST(SlotDetection, ReadingOrder)
{
    // 2 × 2 grid, met by the scan top-right first when the right blocks start higher.
    const QList<PhotoSlot> slots = Mask(200, 200).block(100, 9, 40, 40).block(20, 10, 40, 40)
                                       .block(100, 100, 40, 40).block(20, 101, 40, 40).find();
    ASSERT_EQ(slots.size(), 4);
    EXPECT_EQ(slots[0].x, 0.1);
    EXPECT_EQ(slots[1].x, 0.5);
    EXPECT_EQ(slots[2].x, 0.1);
    EXPECT_EQ(slots[3].x, 0.5);
    EXPECT_LT(slots[1].y, slots[2].y);
}

TEST(SlotDetection, RowTolerance)
{
    // Tops 2 apart, first block 35 high (tolerance 2): one row, left block first.
    QList<PhotoSlot> s = Mask(200, 200).block(100, 20, 30, 35).block(20, 22, 30, 35).find();
    ASSERT_EQ(s.size(), 2);
    EXPECT_LT(s[0].x, s[1].x);
    // Tops 3 apart, first block 24 high (tolerance 24 / 12 = 2): two rows, higher first.
    s = Mask(200, 200).block(100, 20, 30, 24).block(20, 23, 30, 24).find();
    ASSERT_EQ(s.size(), 2);
    EXPECT_GT(s[0].x, s[1].x);
    // 120 high: tolerance 10.
    s = Mask(400, 400).block(200, 20, 60, 120).block(20, 30, 60, 120).find();
    ASSERT_EQ(s.size(), 2);
    EXPECT_LT(s[0].x, s[1].x);
    s = Mask(400, 400).block(200, 20, 60, 120).block(20, 31, 60, 120).find();
    ASSERT_EQ(s.size(), 2);
    EXPECT_GT(s[0].x, s[1].x);
    // 23 high: tolerance 2.
    s = Mask(200, 200).block(100, 20, 30, 23).block(20, 23, 30, 23).find();
    ASSERT_EQ(s.size(), 2);
    EXPECT_GT(s[0].x, s[1].x);
}

TEST(SlotDetection, FreshIdsEveryCall)
{
    const Mask m = Mask(100, 100).block(20, 30, 10, 10);
    const QList<PhotoSlot> a = m.find();
    const QList<PhotoSlot> b = m.find();
    ASSERT_EQ(a.size(), 1);
    ASSERT_EQ(b.size(), 1);
    EXPECT_NE(a[0].id, b[0].id);
    EXPECT_EQ(rect(a[0]), rect(b[0]));
}

TEST(SlotDetection, LargeMaskThresholds)
{
    // 1600 × 1600: minimum box 80 × 53, minimum count 8533.
    Mask m(1600, 1600);
    m.block(100, 100, 80, 107).block(400, 100, 79, 200).block(800, 100, 200, 52);
    const QList<PhotoSlot> slots = m.find();
    ASSERT_EQ(slots.size(), 1);
    EXPECT_EQ(slots[0].x, 100.0 / 1600);
}

} // namespace
