#include "ImagingTestSupport.h"

#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

using namespace imagingtest;

TEST(ImagingContext, OneContextForEveryThread)
{
    const QList<int> seeds{0, 1, 2, 3, 4, 5, 6, 7};
    const QList<quintptr> seen = QtConcurrent::blockingMapped(seeds, [](int) {
        return quintptr(&Imaging::context());
    });
    EXPECT_EQ(std::set<quintptr>(seen.begin(), seen.end()).size(), 1u);
}

TEST(ImagingContext, ParallelForRunsEveryIndexOnceEvenNested)
{
    std::vector<std::atomic<int>> hits(64);
    Imaging::context().parallelFor(8, [&](int outer) {
        Imaging::context().parallelFor(8, [&](int inner) { hits[std::size_t(outer * 8 + inner)]++; });
    });
    for (const auto &h : hits)
        EXPECT_EQ(h.load(), 1);
    EXPECT_THROW(Imaging::context().parallelFor(5, [](int i) {
        if (i == 3)
            throw std::runtime_error("boom");
    }), std::runtime_error);
}

TEST(ImagingContext, BuffersComeBackForReuse)
{
    // A size no picture job here asks for, so no other kept buffer fits it.
    const std::size_t bytes = (std::size_t(50) << 20) + 7;
    const unsigned char *first = nullptr;
    {
        Imaging::Context::Lease lease = Imaging::context().borrow(bytes);
        ASSERT_GE(lease.size(), bytes);
        first = lease.data();
    }
    Imaging::Context::Lease again = Imaging::context().borrow(bytes);
    EXPECT_EQ(again.data(), first);
}

// Grading and composing from many threads at once gives what one thread gives.
TEST(ImagingContext, PicturesMadeOnManyThreadsAtOnceAgree)
{
    ColorPreset grade;
    grade.warmth = 7300;
    grade.contrast = 1.06;
    grade.vignette = 0.38;
    grade.softness = 0.3;
    const QImage photo(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png"));
    const FrameTemplate frame = FrameTemplate::defaults()[3];
    const QImage expectedGrade = Imaging::colorGrade(photo, grade);
    const QImage expectedPrint = Imaging::composite(frame, {photo}, {}, QStringLiteral("An"), 0.25, std::nullopt, &grade);
    QList<int> jobs;
    for (int i = 0; i < 16; ++i)
        jobs.append(i);
    const QList<bool> same = QtConcurrent::blockingMapped(jobs, [&](int i) {
        if (i % 2)
            return Imaging::colorGrade(photo, grade) == expectedGrade;
        return Imaging::composite(frame, {photo}, {}, QStringLiteral("An"), 0.25, std::nullopt, &grade) == expectedPrint;
    });
    EXPECT_FALSE(same.contains(false));
}

// Work started in the background runs every index once, whether a worker or the starting
// thread takes it; waiting rethrows a body's error once all have run; a batch ended without
// waiting drops what no one has taken and waits for what runs.
TEST(ImagingContext, BatchRunsInTheBackgroundAndEndsCleanly)
{
    {
        std::vector<std::atomic<int>> hits(200);
        Imaging::Context::Batch batch = Imaging::context().start(200, [&](int i) { hits[std::size_t(i)]++; });
        int here = 0;
        while (batch.runOne())
            ++here;
        batch.wait();
        for (const auto &h : hits)
            EXPECT_EQ(h.load(), 1);
        EXPECT_LE(here, 200);
    }
    {
        std::atomic<int> ran{0};
        Imaging::Context::Batch batch = Imaging::context().start(6, [&](int i) {
            ran++;
            if (i == 2)
                throw std::runtime_error("boom");
        });
        EXPECT_THROW(batch.wait(), std::runtime_error);
        EXPECT_EQ(ran.load(), 6);
    }
    {
        std::atomic<int> started{0}, finished{0};
        {
            Imaging::Context::Batch batch = Imaging::context().start(10'000, [&](int) {
                started++;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                finished++;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(started.load(), finished.load());
        EXPECT_LT(started.load(), 10'000);
        const int after = started.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(started.load(), after);
    }
}
