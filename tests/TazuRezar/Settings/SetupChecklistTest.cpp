// The readiness checklist built from a real store in a temporary storage root.

#include "Settings/SetupChecklist.h"

#include "RezarCore/ModelsEventSettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds readiness checklists from a real store kept in a temporary folder and checks which steps
// count as done, what their details say and which step comes next. The tests change the store
// through the helpers, which copy the library, alter the current event and set the copy back, then
// build a new checklist to see the effect. The folder is declared before the store, so it is
// created first and outlives it.
struct SetupChecklistTest : ::testing::Test {
    QTemporaryDir root;
    RezarStore store{root.path(), false, std::nullopt, StoreServices{}, QStringList()};

    void edit(const std::function<void(RezarEvent &)> &change)
    {
        Library library = store.library();
        change(library.events[store.eventIndex()]);
        store.setLibrary(library);
    }
    void withoutFrames()
    {
        edit([](RezarEvent &event) {
            for (FrameTemplate &frame : event.templates)
                frame.enabled = false;
        });
    }
};

TEST_F(SetupChecklistTest, AlbumLinkDependsOnTheServer)
{
    struct Case {
        const char *name;
        QString server, slug, album;
        bool linked;
    };
    const QString gateway = cloudGatewayBaseURL();
    // On the gateway only a slug links the album: whitespace counts as none, and an album address
    // does not replace it. On another server the album address is enough, even with spaces around
    // it.
    const Case cases[] = {
        {"spaces only", gateway, QStringLiteral("  \n"), QString(), false},
        {"gateway, album address only", gateway, QString(), QStringLiteral("https://x/a"), false},
        {"gateway with slug", gateway, QStringLiteral("tiec"), QString(), true},
        {"other server, album only", QStringLiteral("https://photos.example.org"), QString(), QStringLiteral(" https://x/a "), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All three fields are set each time, so no case inherits a value from the one before.
        edit([&](RezarEvent &event) {
            event.settings.cloudURL = c.server;
            event.settings.slug = c.slug;
            event.settings.cloudAlbumURL = c.album;
        });
        const SetupChecklist checklist(store, {});
        EXPECT_EQ(checklist.steps()[0].done, c.linked);
        EXPECT_EQ(SetupChecklist::albumLinked(store), c.linked);
        if (!c.linked)
            EXPECT_EQ(checklist.steps()[0].detail,
                      QStringLiteral("Chưa có album — ảnh chỉ nằm trên máy tính này và mã QR chưa dẫn về đâu"));
        else
            EXPECT_EQ(checklist.steps()[0].detail, RezarStore::masterAlbumURL(store.currentEvent()));
    }
}

TEST_F(SetupChecklistTest, FramesAndCameraStepsAndTheirCounts)
{
    const SetupChecklist fresh(store, {});
    const qsizetype frames = store.enabledFrames().size();
    ASSERT_GT(frames, 0);
    EXPECT_EQ(fresh.steps()[1].detail, QString::number(frames) + QStringLiteral(" khung đang bật"));
    EXPECT_EQ(fresh.steps()[2].detail, QStringLiteral("Chưa thấy máy ảnh nào"));
    // The album and the camera are open; the enabled frames already satisfy their step.
    EXPECT_EQ(fresh.remaining(), 2);
    ASSERT_TRUE(fresh.next());
    EXPECT_EQ(fresh.next()->id, 1);   // list order, not severity

    const SetupChecklist connected(store, {true, QStringLiteral("Sony A7 IV đã nối")});
    EXPECT_TRUE(connected.steps()[2].done);
    EXPECT_EQ(connected.steps()[2].detail, QStringLiteral("Sony A7 IV đã nối"));
    store.setDemo(true);
    // Demo mode takes precedence over the connected camera's own text.
    const SetupChecklist simulated(store, {true, QStringLiteral("Sony A7 IV đã nối")});
    EXPECT_EQ(simulated.steps()[2].detail, QStringLiteral("Đang dùng chế độ mô phỏng"));

    withoutFrames();
    const SetupChecklist none(store, {});
    EXPECT_FALSE(none.steps()[1].done);
    EXPECT_EQ(none.steps()[1].detail, QStringLiteral("Chưa bật khung nào nên khách không có gì để chọn"));
    EXPECT_EQ(none.steps()[1].page, RezarStore::Page::frames);

    // Indexing the first template relies on the earlier assertion that the event had enabled
    // frames.
    edit([](RezarEvent &event) {
        event.settings.slug = QStringLiteral("tiec");
        event.templates[0].enabled = true;
    });
    // Demo mode is still on here, so the camera step counts as done although no camera is passed.
    const SetupChecklist ready(store, {});
    EXPECT_EQ(ready.remaining(), 0);
    EXPECT_FALSE(ready.next());
    store.setDemo(false);
    const SetupChecklist cameraMissing(store, {});
    EXPECT_EQ(cameraMissing.remaining(), 1);
    // Ids start at 1 while the list index starts at 0, so the camera step at index 2 has id 3.
    EXPECT_EQ(cameraMissing.next()->id, 3);
}

} // namespace
