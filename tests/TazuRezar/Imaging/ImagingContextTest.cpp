#include "ImagingTestSupport.h"

#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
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

TEST(ImagingContext, BorrowedPicturesGiveTheirBufferBackWithTheirLastCopy)
{
    // A size no picture job here asks for.
    const QSize size(1031, 17);
    const std::size_t bytes = std::size_t(size.width()) * 4 * std::size_t(size.height());
    QImage image = Imaging::context().borrowImage(size, QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), size);
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    const uchar *pixels = image.constBits();
    image.fill(Qt::red); // its own pixels, written in place
    EXPECT_EQ(image.constBits(), pixels);
    QImage copy = image;
    image = QImage();
    // Still held by the copy.
    const Imaging::Context::Lease other = Imaging::context().borrow(bytes);
    EXPECT_NE(other.data(), pixels);
    EXPECT_EQ(copy.pixelColor(3, 3), QColor(Qt::red));
    copy = QImage();
    Imaging::Context::Lease again = Imaging::context().borrow(bytes);
    EXPECT_EQ(again.data(), pixels);
    EXPECT_TRUE(Imaging::context().borrowImage(size, QImage::Format_RGB888).isNull()) << "32-bit formats only";
}

TEST(ImagingContext, GradedStillsReuseTheBufferOfTheLastOne)
{
    // A still large enough that the system maps its pages afresh for each new picture.
    QImage photo(2100, 2100, QImage::Format_RGB32);
    photo.fill(QColor(120, 90, 60));
    ColorPreset warm;
    warm.warmth = 7300;
    QImage first = Imaging::colorGrade(photo, warm, {}, true);
    const uchar *pixels = first.constBits();
    const QImage expected = first.copy();
    first = QImage();
    // The heap's own next block of that size lies elsewhere while the kept one waits.
    std::unique_ptr<unsigned char[]> other(new unsigned char[std::size_t(photo.sizeInBytes())]);
    other[0] = 1;
    const QImage second = Imaging::colorGrade(photo, warm, {}, true);
    EXPECT_EQ(second.constBits(), pixels);
    EXPECT_EQ(second, expected);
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
