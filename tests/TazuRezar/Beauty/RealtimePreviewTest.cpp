#include "Render/RealtimeBeauty.h"

#include "Beauty/Beauty.h"

#include "RezarCore/Async.h"
#include "SyntheticFace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

double ms(Async::TimePoint t, Async::TimePoint origin)
{
    return std::chrono::duration<double, std::milli>(t - origin).count();
}

// A render that records when it starts and, for the renders asked to, waits until released.
struct ScriptedRender {
    Async::VirtualTime &time;
    Async::TimePoint origin;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<double> starts;
    std::vector<int> widths;
    std::vector<ColorPreset> presets;
    int holdRenders = 1; // how many of the first renders wait for release()
    int released = 0;

    explicit ScriptedRender(Async::VirtualTime &t) : time(t), origin(t.now()) {}

    RealtimePreviewProcessor::Render function()
    {
        return [this](const QImage &img, const ColorPreset &preset) {
            std::unique_lock lock(mutex);
            const int index = int(starts.size());
            starts.push_back(ms(time.now(), origin));
            widths.push_back(img.width());
            presets.push_back(preset);
            changed.notify_all();
            if (index < holdRenders)
                changed.wait(lock, [&] { return released > index; });
            return LivePreviewFrame{img, 0, 0};
        };
    }
    void release()
    {
        std::lock_guard guard(mutex);
        ++released;
        changed.notify_all();
    }
    std::size_t count()
    {
        std::lock_guard guard(mutex);
        return starts.size();
    }
};

// Runs posted events until `done` holds (real time, at most two seconds).
template <typename Pred>
bool waitFor(Async::VirtualTime &time, Pred done, int milliseconds = 2000)
{
    for (int i = 0; i < milliseconds; ++i) {
        time.settle();
        if (done())
            return true;
        QThread::msleep(1);
    }
    return false;
}

ColorPreset look(double exposure = 0.3)
{
    ColorPreset p;
    p.exposure = exposure;
    return p;
}

QImage frame(int width)
{
    QImage img(width, 10, QImage::Format_RGB32);
    img.fill(Qt::gray);
    return img;
}

struct Fixture {
    Async::VirtualTime time;
    ScriptedRender render{time};
    QObject context;
    std::unique_ptr<RealtimePreviewProcessor> processor;
    std::vector<int> delivered;

    Fixture()
    {
        processor = std::make_unique<RealtimePreviewProcessor>(render.function(), &context, &time, &time);
        processor->configure(look(), false);
    }
    RealtimePreviewProcessor::Delivery deliver(int tag)
    {
        return [this, tag](const LivePreviewFrame &) { delivered.push_back(tag); };
    }
};

} // namespace

TEST(RealtimePreview, AFastRenderWaitsForTheRestOfItsSlot)
{
    Fixture f;
    f.processor->submit(frame(1), f.deliver(1));
    ASSERT_TRUE(waitFor(f.time, [&] { return f.render.count() == 1; }));
    f.time.advance(10ms);
    f.processor->submit(frame(2), f.deliver(2));
    f.render.release();
    ASSERT_TRUE(waitFor(f.time, [&] { return f.time.sleeperCount() == 1; }));
    f.time.advance(31ms);
    QThread::msleep(20);
    f.time.settle();
    EXPECT_EQ(f.render.count(), 1u);
    f.time.advance(1ms);
    ASSERT_TRUE(waitFor(f.time, [&] { return f.render.count() == 2; }));
    EXPECT_NEAR(f.render.starts[1], 41.7, 0.5);
}

TEST(RealtimePreview, ASlowRenderIsFollowedAtOnce)
{
    Fixture f;
    f.processor->submit(frame(1), f.deliver(1));
    ASSERT_TRUE(waitFor(f.time, [&] { return f.render.count() == 1; }));
    f.time.advance(60ms);
    f.processor->submit(frame(2), f.deliver(2));
    f.render.release();
    ASSERT_TRUE(waitFor(f.time, [&] { return f.render.count() == 2; }));
    EXPECT_DOUBLE_EQ(f.render.starts[1], 60);
}

TEST(RealtimePreview, TenQueuedFramesGiveOneMoreRenderOfTheLast)
{
    Fixture f;
    f.processor->submit(frame(1), f.deliver(1));
    ASSERT_TRUE(waitFor(f.time, [&] { return f.render.count() == 1; }));
    for (int i = 2; i <= 11; ++i)
        f.processor->submit(frame(i), f.deliver(i));
    f.render.release();
    ASSERT_TRUE(waitFor(f.time, [&] { return f.time.sleeperCount() == 1; }));
    f.time.advance(100ms);
    ASSERT_TRUE(waitFor(f.time, [&] { return f.render.count() == 2; }));
    f.time.advance(200ms);
    QThread::msleep(20);
    f.time.settle();
    EXPECT_EQ(f.render.count(), 2u);
    EXPECT_EQ(f.render.widths[1], 11);
    waitFor(f.time, [&] { return f.delivered.size() == 2; });
    EXPECT_EQ(f.delivered, (std::vector<int>{1, 11}));
}

TEST(RealtimePreview, OldFramesAreDroppedAtDelivery)
{
    for (auto [wait, shown] : {std::pair{800, false}, std::pair{500, true}}) {
        Fixture f;
        f.processor->submit(frame(1), f.deliver(1));
        ASSERT_TRUE(waitFor(f.time, [&] { return f.render.count() == 1; }));
        f.time.advance(std::chrono::milliseconds(wait));
        f.render.release();
        waitFor(f.time, [&] { return !f.delivered.empty(); }, shown ? 2000 : 100);
        EXPECT_EQ(f.delivered.size(), shown ? 1u : 0u) << wait;
    }
}

TEST(RealtimePreview, ConfigureKeepsOrStartsGenerations)
{
    ColorPreset beauty = look();
    BeautySettings b = BeautySettings::natural();
    beauty.beauty = b;

    struct Case {
        const char *name;
        std::function<void(ColorPreset &)> change;
        bool keeps;
    };
    const std::vector<Case> cases{
        {"a beauty level", [](ColorPreset &p) { p.beauty->smoothing = 0.9; }, true},
        {"the intensity", [](ColorPreset &p) { p.beauty->intensity = 0.5; }, false},
        {"a makeup colour", [](ColorPreset &p) { p.beauty->lipColor = QStringLiteral("112233"); }, false},
        {"the exposure", [](ColorPreset &p) { p.exposure = 0.7; }, false},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.processor->configure(beauty, false);
        const quint64 g = f.processor->generation();
        f.processor->submit(frame(1), f.deliver(1));
        ASSERT_TRUE(waitFor(f.time, [&] { return f.render.count() == 1; }));
        f.processor->submit(frame(2), f.deliver(2)); // waits while the first renders
        ColorPreset next = beauty;
        c.change(next);
        f.processor->configure(next, false);
        EXPECT_EQ(f.processor->generation() == g, c.keeps) << c.name;
        f.render.release();
        waitFor(f.time, [&] { return !f.delivered.empty(); }, c.keeps ? 2000 : 100);
        f.time.advance(50ms);
        if (c.keeps) {
            // The frame being rendered is still shown; the waiting one renders with the new levels.
            ASSERT_TRUE(waitFor(f.time, [&] { return f.render.count() == 2; })) << c.name;
            EXPECT_EQ(f.render.presets[1], next) << c.name;
            ASSERT_FALSE(f.delivered.empty());
            EXPECT_EQ(f.delivered[0], 1) << c.name;
        } else {
            EXPECT_TRUE(f.delivered.empty()) << c.name;
            EXPECT_EQ(f.render.count(), 1u) << c.name;
        }
    }
}

TEST(RealtimePreview, SamePresetResetAndPresetsThatChangeNothing)
{
    Fixture f;
    const quint64 g = f.processor->generation();
    f.processor->configure(f.processor->preset(), false);
    EXPECT_EQ(f.processor->generation(), g);
    ColorPreset copy = *f.processor->preset();
    f.processor->configure(copy, false);
    EXPECT_EQ(f.processor->generation(), g);
    f.processor->configure(f.processor->preset(), true);
    EXPECT_EQ(f.processor->generation(), g + 1);
    // A neutral preset counts as none: frames are dropped and never rendered.
    f.processor->configure(ColorPreset(), false);
    EXPECT_FALSE(f.processor->preset().has_value());
    f.processor->submit(frame(1), f.deliver(1));
    QThread::msleep(20);
    f.time.advance(100ms);
    EXPECT_EQ(f.render.count(), 0u);
    EXPECT_TRUE(f.delivered.empty());
    // invalidate() drops what was submitted before it.
    f.processor->configure(look(), false);
    f.processor->submit(frame(2), f.deliver(2));
    ASSERT_TRUE(waitFor(f.time, [&] { return f.render.count() == 1; }));
    f.processor->invalidate();
    f.render.release();
    QThread::msleep(20);
    f.time.advance(100ms);
    EXPECT_TRUE(f.delivered.empty());
}

TEST(RealtimePreview, DestroyedWhileWorkIsQueued)
{
    Async::VirtualTime time;
    ScriptedRender render{time};
    render.holdRenders = 0;
    std::vector<int> delivered;
    {
        QObject context;
        RealtimePreviewProcessor p(render.function(), &context, &time, &time);
        p.configure(look(), false);
        p.submit(frame(1), [&](const LivePreviewFrame &) { delivered.push_back(1); });
        waitFor(time, [&] { return render.count() == 1; });
        p.submit(frame(2), [&](const LivePreviewFrame &) { delivered.push_back(2); });
    }
    time.advance(200ms);
    EXPECT_LE(delivered.size(), 1u);
}

TEST(LiveFaceStabilizer, BlendsOnlyWellMatchedFaces)
{
    const QSize size(400, 400);
    const BeautyFace base = synthetic::face(size, 0.5, 0.5, 0.3);
    auto moved = [&](double dx) {
        BeautyFace f = base;
        f.bounds.translate(dx, 0);
        for (auto list : {&BeautyFace::contour, &BeautyFace::leftEye, &BeautyFace::rightEye, &BeautyFace::leftBrow,
                          &BeautyFace::rightBrow, &BeautyFace::nose, &BeautyFace::noseCrest, &BeautyFace::medianLine,
                          &BeautyFace::outerLips, &BeautyFace::innerLips})
            for (QPointF &p : f.*list)
                p.rx() += dx;
        return f;
    };
    {
        LiveFaceStabilizer s;
        s.update({base});
        const BeautyFace sideways = moved(0.2 * base.bounds.width()); // overlap 0.67
        EXPECT_EQ(s.update({sideways}), QList<BeautyFace>{sideways});
    }
    {
        LiveFaceStabilizer s;
        s.update({base});
        const double dx = 0.01 * base.bounds.width();
        BeautyFace near = moved(dx);
        near.innerLips.removeLast(); // a list whose count changed keeps its new points
        const auto out = s.update({near});
        ASSERT_EQ(out.size(), 1);
        EXPECT_NEAR(out[0].leftEye[0].x(), 0.75 * near.leftEye[0].x() + 0.25 * base.leftEye[0].x(), 1e-12);
        EXPECT_EQ(out[0].innerLips, near.innerLips);
        EXPECT_EQ(out[0].bounds, near.bounds);
    }
    {
        LiveFaceStabilizer s;
        s.update({base});
        const BeautyFace a = moved(0.005 * base.bounds.width()), b = moved(0.006 * base.bounds.width());
        const auto out = s.update({a, b});
        EXPECT_NE(out[0].leftEye, a.leftEye); // blended with the previous face
        EXPECT_EQ(out[1], b);                  // nothing left to blend with
    }
}

TEST(LiveBeautyRenderer, SizeAndFaceCountByBeauty)
{
    LiveBeautyRenderer renderer;
    QImage big(1920, 1080, QImage::Format_RGB32);
    big.fill(QColor(120, 100, 90));
    const LivePreviewFrame plain = renderer.render(big, look());
    EXPECT_EQ(plain.image.width(), 1280);
    EXPECT_EQ(plain.faceCount, -1);
    ColorPreset beauty = look();
    beauty.beauty = BeautySettings::natural();
    const LivePreviewFrame retouched = renderer.render(big, beauty);
    EXPECT_EQ(retouched.image.width(), 960);
    EXPECT_EQ(retouched.faceCount, 0);
    EXPECT_GE(retouched.renderSeconds, 0);
}

// The landmark model is not read while no look asks for faces: a booth without beauty does
// not carry it. Run in a process of its own, where nothing else has asked for it yet.
TEST(RealtimePreviewDeathTest, TheFaceModelIsReadOnlyWhenALookAsksForFaces)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (BeautyEngine::faceModelRequested())
                std::_Exit(2);
            RealtimePreviewProcessor processor;
            ColorPreset plain = look();
            processor.configure(plain, false);
            if (BeautyEngine::faceModelRequested())
                std::_Exit(3);
            ColorPreset beauty = look();
            beauty.beauty = BeautySettings::natural();
            processor.configure(beauty, false);
            std::_Exit(BeautyEngine::faceModelRequested() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

// The built-in renderer works in two stages on two queues: every frame handed on went
// through both, in the order the frames were offered, and a frame of a look given up while
// it was between the stages is not handed on.
TEST(RealtimePreview, TheBuiltInStagesHandOnFramesInOrder)
{
    QObject context;
    RealtimePreviewProcessor processor(RealtimePreviewProcessor::Render(), &context);
    processor.configure(look(0), false);   // exposure 0: the grade below is the only change
    ColorPreset brighter = look(1);
    processor.configure(brighter, false);
    QList<int> handed;   // the width of each frame handed on
    QList<QColor> colours;
    for (int width = 200; width < 260; width += 4) {
        QImage offered(width, 40, QImage::Format_RGB32);
        offered.fill(QColor(60, 60, 60));
        processor.submit(offered, [&](const LivePreviewFrame &f) {
            handed.append(f.image.width());
            colours.append(f.image.pixelColor(1, 1));
        });
        QThread::msleep(15);
        QCoreApplication::processEvents();
    }
    for (int i = 0; i < 200 && (handed.isEmpty() || handed.last() != 256); ++i) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(handed.isEmpty());
    EXPECT_EQ(handed.last(), 256) << "the newest frame is always handed on";
    EXPECT_TRUE(std::is_sorted(handed.begin(), handed.end())) << "in the order offered";
    EXPECT_EQ(std::adjacent_find(handed.begin(), handed.end()), handed.end()) << "each frame once";
    for (const QColor &c : colours)
        EXPECT_GT(c.red(), 75) << "graded (brighter than the 60 offered): the second stage ran";

    // A look given up: nothing of the old look is handed on afterwards.
    QImage offered(300, 40, QImage::Format_RGB32);
    offered.fill(QColor(60, 60, 60));
    const qsizetype before = handed.size();
    processor.submit(offered, [&](const LivePreviewFrame &f) { handed.append(f.image.width()); });
    processor.invalidate();
    for (int i = 0; i < 40; ++i) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(handed.size(), before);
}

// A second stage slower than the frames: at most one prepared frame waits for it, the
// first stage keeps the newest frame offered meanwhile, and that one is handed on next,
// instead of every frame taken while the second stage was busy, each later than the last.
TEST(RealtimePreview, AtMostOneFrameWaitsForABusySecondStage)
{
    QObject context;
    RealtimePreviewProcessor processor(RealtimePreviewProcessor::Render(), &context);
    processor.configure(look(1), false);
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int secondStages = 0;
    processor.setSecondStageHookForTesting([&] {
        std::unique_lock lock(mutex);
        ++secondStages;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    QList<int> handed;
    auto offer = [&](int width) {
        QImage offered(width, 40, QImage::Format_RGB32);
        offered.fill(QColor(60, 60, 60));
        processor.submit(offered, [&](const LivePreviewFrame &f) { handed.append(f.image.width()); });
    };
    offer(200);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 2s, [&] { return secondStages == 1; })) << "the second stage never ran";
    }
    // Ten more frames over a third of a second, while the second stage is held.
    for (int width = 204; width < 244; width += 4) {
        offer(width);
        QThread::msleep(30);
        QCoreApplication::processEvents();
    }
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    for (int i = 0; i < 400 && (handed.isEmpty() || handed.last() != 240); ++i) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(handed.isEmpty());
    EXPECT_EQ(handed.last(), 240) << "the newest frame is handed on";
    EXPECT_TRUE(std::is_sorted(handed.begin(), handed.end()));
    std::lock_guard lock(mutex);
    // The held frame, the one that waited, and the newest, taken once the wait was over.
    EXPECT_LE(secondStages, 3);
    EXPECT_LE(handed.size(), 3);
}

// The first stage does not prepare a frame that would only wait behind the one in the
// second stage: it starts when that one is about to be done, on the newest frame offered by
// then, and at once when the second stage is free sooner than it took before. Time is the
// test's: the second stage is held while it moves.
TEST(RealtimePreview, AFrameIsNotPreparedOnlyToWaitForTheSecondStage)
{
    Async::VirtualTime time;
    QObject context;
    RealtimePreviewProcessor processor(RealtimePreviewProcessor::Render(), &context, &time, &time);
    processor.configure(look(1), false);
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0, released = 0; // second stages begun, and let go on
    processor.setSecondStageHookForTesting([&] {
        std::unique_lock lock(mutex);
        const int index = entered++;
        changed.notify_all();
        changed.wait(lock, [&] { return released > index; });
    });
    auto secondStages = [&] {
        std::lock_guard lock(mutex);
        return entered;
    };
    auto release = [&](int upTo) {
        std::lock_guard lock(mutex);
        released = upTo;
        changed.notify_all();
    };
    QList<int> handed;
    auto offer = [&](int width) {
        processor.submit(frame(width), [&](const LivePreviewFrame &f) { handed.append(f.image.width()); });
    };

    // The first frame's second stage takes 100 ms.
    offer(1);
    ASSERT_TRUE(waitFor(time, [&] { return secondStages() == 1; }));
    time.advance(100ms);
    release(1);
    ASSERT_TRUE(waitFor(time, [&] { return handed.size() == 1; }));

    // The second frame goes to the second stage at once; the third is offered meanwhile.
    offer(2);
    ASSERT_TRUE(waitFor(time, [&] { return secondStages() == 2 && time.sleeperCount() == 1; }));
    offer(3);
    // The end of the pacing slot: the second stage should be busy for some 60 ms more.
    time.advance(42ms);
    ASSERT_TRUE(waitFor(time, [&] { return time.sleeperCount() == 1; }));
    offer(4);
    // The second stage is done early: the first stage takes the newest frame at once.
    release(2);
    ASSERT_TRUE(waitFor(time, [&] { return secondStages() == 3; })) << "the first stage waited on";
    release(100);
    ASSERT_TRUE(waitFor(time, [&] { return handed.size() == 3; }));
    EXPECT_EQ(handed, (QList<int>{1, 2, 4})) << "the third frame was prepared only to wait";

    // Nothing is left held: a frame offered later goes through.
    time.advance(200ms);
    offer(5);
    ASSERT_TRUE(waitFor(time, [&] { return handed.size() == 4; }));
    EXPECT_EQ(handed.last(), 5);
}
