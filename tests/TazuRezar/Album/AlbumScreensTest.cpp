// Screenshots of the album page, the session detail sheet and its PIN sheet, at the
// workspace's size (written under <build>/screenshots/Album/ to be looked at).

#include "TazuRezar/Album/AlbumPageTestSupport.h"

#include "Album/AlbumView.h"
#include "Album/AlbumViewDetail.h"
#include "Album/AlbumViewTile.h"
#include "Album/AlbumViewSlideshow.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Renders the album page and its sheets in chosen states and saves pictures of them; what they
// look like is judged by eye, not by assertions. A test puts sessions and settings into the store
// and then calls shoot() for the page or shootSheet() for a sheet. A picture shows the store as it
// is at that moment, so the order of changes and shots matters. shoot() builds a new page for each
// picture, so a filter or chosen clip does not carry over to the next.
class AlbumScreens : public AlbumTest::AlbumStore {
protected:
    // The page as the workspace hosts it: 28 points of margin in a scroll area.
    void shoot(const QString &name, int width = 1360, const std::function<void(AlbumView &)> &arrange = {})
    {
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        scroll.setFrameShape(QFrame::NoFrame);
        auto *holder = new QWidget;
        QPalette palette = holder->palette();
        palette.setColor(QPalette::Window, Theme::background());
        // The holder paints the theme's background itself, which needs the automatic fill switched
        // on below; otherwise the margin would show the scroll area's own colour.
        holder->setPalette(palette);
        holder->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(28, 28, 28, 28);
        auto *page = new AlbumView(*store, nullptr);
        layout->addWidget(page);
        scroll.setWidget(holder);
        scroll.resize(width, 900);
        scroll.show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Runs after the first layout but before the tiles are updated and their pictures awaited,
        // so the shot shows its effect.
        if (arrange)
            arrange(*page);
        page->grid()->updateVisibleTiles();
        // The result is not checked: if a picture is still loading when the wait gives up, the
        // screenshot is saved all the same.
        waitUntil([&] {
            for (AlbumSessionTile *tile : page->grid()->tiles())
                if (tile->thumbnail()->isLoading())
                    return false;
            return true;
        });
        Screenshot::save(&scroll, u"Album/"_s + name);
    }
    void shootSheet(AlbumSheet *sheet, const QString &name)
    {
        AlbumTest::Backdrop backdrop;
        // Done before the backdrop is shown, so that the sheet appears together with it as its
        // child.
        sheet->setParent(&backdrop);
        backdrop.show();
        // Ten rounds of about 20 ms each give timers and background loads a chance to finish.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
        backdrop.save(name);
        // The sheet belongs to the caller, who keeps it on the stack. Left as a child, it would be
        // deleted by the backdrop's destructor.
        sheet->setParent(nullptr);
    }
    // Covers the kinds of tile side by side: with marks, with a missing print, with a missing
    // clip, and with and without a guest name.
    void fill()
    {
        const SessionRecord printed = addSession(CaptureMode::photo, 0, u"Nguyễn Thị Lan"_s, {true, true});
        changeSession(printed.id, [](SessionRecord &r) {
            r.demo = true;
            r.shareURL = u"https://nuvo.tazu.vn/s/lan"_s;
            r.printJobs = 1;
        });
        addSession(CaptureMode::photo, 1, {}, {true, false, true});
        addSession(CaptureMode::gif, 2, u"Bảo"_s);
        addSession(CaptureMode::boomerang, 3);
        clip = addSession(CaptureMode::video, 4, u"Minh"_s, {true, false, false, QColor(0x20, 0x40, 0xC0)});
        addSession(CaptureMode::guestbook, 5, u"Chú Tư"_s, {false});
        for (int i = 0; i < 4; ++i)
            addSession(CaptureMode::photo, 10 + i, i % 2 ? u"Khách "_s + QString::number(i) : QString(), {true, true});
    }
    // Set by fill() and of no use before it; the page test chooses this clip by its id.
    SessionRecord clip;
};

TEST_F(AlbumScreens, PageStates)
{
    // Has to come before fill(), as the store has no sessions yet.
    shoot(u"album-empty"_s);
    fill();
    shoot(u"album"_s, 1360, [&](AlbumView &page) { page.setClipChosen(clip.id, true); });
    shoot(u"album-1050"_s, 1050);
    // fill() adds one boomerang session, so the filter alone would still show a tile; the search
    // removes it.
    shoot(u"album-no-match"_s, 1360, [](AlbumView &page) {
        page.setFilter(u"boomerang"_s);
        page.setSearch(u"xyz"_s);
    });
}

TEST_F(AlbumScreens, DetailStates)
{
    // Cloud on while the photo has no link yet is the first state. The link is added next, and the
    // cloud is switched off last for a clip that has none.
    changeSettings([](EventSettings &s) {
        s.cloudEnabled = true;
        s.maxCopies = 4;
    });
    const SessionRecord photo = addSession(CaptureMode::photo, 0, u"Nguyễn Thị Lan"_s, {true, true});
    changeSession(photo.id, [](SessionRecord &r) {
        r.demo = true;
        r.printJobs = 2;
    });
    const SessionRecord clipRecord = addSession(CaptureMode::guestbook, 1, u"Minh"_s, {true, false, false, QColor(0x20, 0x40, 0xC0)});
    {
        // Each sheet lives in a block of its own, so it is gone before the store changes for the
        // next picture.
        SessionDetail detail(*store, nullptr, photo.id);
        shootSheet(&detail, u"detail-photo-cloud"_s);
    }
    changeSession(photo.id, [](SessionRecord &r) { r.shareURL = u"https://nuvo.tazu.vn/s/lan"_s; });
    {
        SessionDetail detail(*store, nullptr, photo.id);
        shootSheet(&detail, u"detail-photo-link"_s);
    }
    changeSettings([](EventSettings &s) { s.cloudEnabled = false; });
    {
        SessionDetail detail(*store, nullptr, clipRecord.id);
        shootSheet(&detail, u"detail-clip-neither"_s);
    }
    {
        DeletePINSheet pin;
        QTest::keyClicks(pin.field(), u"12"_s);
        // The message is set directly; no PIN is compared here.
        pin.setError(u"PIN không đúng."_s);
        shootSheet(&pin, u"detail-pin"_s);
    }
}

} // namespace
