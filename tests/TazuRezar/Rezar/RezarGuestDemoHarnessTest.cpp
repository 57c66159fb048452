// The whole guest road in demo mode, driven through the screens' own controls with the fake
// print and upload services: welcome → mode → frame → capture → edit (assign, zoom, filter,
// beauty) → finish → done, each drawer, a direct print, the album and the next session. One
// PNG per step in <build>/screenshots/Rezar/harness-a/, the done screen and its drawers at
// both kiosk sizes; the QR drawer's Wi-Fi code is read back with zbar.

#include "Rezar/RezarAlbumDrawer.h"
#include "GuestFlow/RezarDoneLinks.h"
#include "Rezar/RezarDoneScreen.h"
#include "Rezar/RezarEditLook.h"
#include "Rezar/RezarEditScreen.h"
#include "Rezar/RezarFramesScreen.h"
#include "Rezar/RezarNextSession.h"
#include "Rezar/RezarPrintDrawer.h"
#include "Rezar/RezarQRDrawer.h"
#include "Rezar/RezarReadyScreen.h"
#include "Rezar/RezarSlotTuning.h"

#include "RezarScreensBench.h"
#include "TazuRezar/Imaging/ImagingTestSupport.h"
#include "support/Screenshot.h"

#include "DesignSystem/StudioDesignButtons.h"

namespace {

using Step = RezarViewModel::Step;
using DoneDrawer = RezarViewModel::DoneDrawer;
using namespace Qt::StringLiterals;

class RezarGuestDemoHarness : public RezarTest::ViewBench {
protected:
    void SetUp() override
    {
        RezarTest::ViewBench::SetUp();
        store->setDemo(true);
        camera->connectedValue = false;
        sharing->localBase = u"http://192.168.1.20:8788"_s;
        editEvent([](RezarEvent &e) {
            e.name = u"Tiệc cưới Minh Anh & Quốc Bảo"_s;
            e.templates = FrameTemplate::defaults().mid(0, 2);
            e.settings.showFrameSelector = true;
            e.settings.readyScreen = true;
            e.settings.countdown = 1;
            e.settings.review = true;
            e.settings.allowGuestBeauty = true;
            e.settings.localSharingEnabled = true;
            e.settings.localWiFiName = u"Booth-Guest"_s;
            e.settings.copies = 1;
            e.settings.maxCopies = 4;
        });
        buildView(QSize(1920, 1080));
    }
    void shot(const QString &name)
    {
        QCoreApplication::processEvents();
        EXPECT_FALSE(Screenshot::save(view.get(), u"Rezar/harness-a/"_s + name).isEmpty()) << name.toStdString();
    }
    // The done screen (and the open drawer) at both kiosk sizes.
    void shotBothSizes(const QString &name)
    {
        for (const QSize size : {QSize(1920, 1080), QSize(1080, 1920)}) {
            view->resize(size);
            settle(60);   // the drawer spring
            shot(name + u"-"_s + QString::number(size.width()) + u"x"_s + QString::number(size.height()));
        }
        view->resize(1920, 1080);
        settle(30);
    }
    RezarDoneScreen *done() const { return view->stepScreen()->findChild<RezarDoneScreen *>(); }
    template<class T>
    T *inDrawer() const
    {
        QWidget *body = done() ? done()->drawerBody() : nullptr;
        if (!body)
            return nullptr;
        if (auto *drawer = qobject_cast<T *>(body))
            return drawer;
        return body->findChild<T *>();
    }
    void openDrawer(DoneDrawer drawer)
    {
        m->doneDrawers().open(drawer);
        settle(60);
    }
};

TEST_F(RezarGuestDemoHarness, OneGuestFromWelcomeToTheNextSession)
{
    shot(u"01-welcome"_s);

    // Mode and frame.
    m->session().setMode(CaptureMode::photo);
    m->choose(m->session().mode());
    ASSERT_EQ(m->step(), Step::frames);
    auto *frames = screen<RezarFramesScreen>();
    ASSERT_TRUE(frames);
    frames->cards().first()->click();
    shot(u"02-frame"_s);
    frames->continueButton()->click();
    ASSERT_EQ(m->step(), Step::ready);
    shot(u"03-ready"_s);

    // Capture with the demo's sample shots.
    screen<RezarReadyScreen>()->startButton()->click();
    ASSERT_EQ(m->step(), Step::capture);
    ASSERT_TRUE(runUntil([&] { return m->captureRun().countdown() == 1; }, 10, 20000));
    shot(u"04-capture"_s);
    ASSERT_TRUE(runUntil([&] { return m->step() == Step::edit && !m->status().working(); }, 20, 120000));
    ASSERT_EQ(m->session().photos().size(), m->totalShots());
    ASSERT_TRUE(runUntil([&] { return !m->renderer().busy(); }, 20, 60000));
    shot(u"05-edit"_s);

    // Edit: the second shot into the first slot, a zoom, a filter and a beauty level.
    auto *edit = screen<RezarEditScreen>();
    ASSERT_TRUE(edit);
    m->session().setSelectedSlot(0);
    ASSERT_GE(edit->photoPicker()->shotButtons().size(), 2);
    edit->photoPicker()->shotButtons()[1]->click();
    EXPECT_EQ(m->session().placements()[0].photo, 1);
    shot(u"06-edit-assigned"_s);
    auto *tuning = edit->slotTuningSection()->findChild<RezarSlotTuningSection *>();
    if (!tuning)
        tuning = qobject_cast<RezarSlotTuningSection *>(edit->slotTuningSection());
    ASSERT_TRUE(tuning);
    tuning->button(RezarViewModel::SlotAdjustment::zoomIn)->click();
    EXPECT_GT(m->session().placements()[0].zoom, 1.0);
    shot(u"07-edit-zoomed"_s);
    ASSERT_GE(edit->filterSection()->chips().size(), 2);
    const QString before = m->session().preset().name;
    edit->filterSection()->chips()[1]->click();
    EXPECT_NE(m->session().preset().name, before);
    ASSERT_TRUE(runUntil([&] { return !m->renderer().busy(); }, 20, 60000));
    shot(u"08-edit-filter"_s);
    m->guestBeauty().chooseLevel(RezarViewModel::BeautyLevel::medium);
    ASSERT_TRUE(m->session().preset().beauty && m->session().preset().beauty->enabled);
    ASSERT_TRUE(runUntil([&] { return !m->renderer().busy(); }, 20, 60000));
    shot(u"09-edit-beauty"_s);

    // Finish from the edit step's own button.
    edit->actionBar()->finishButton()->click();
    ASSERT_TRUE(runUntil([&] { return m->step() == Step::done && !m->status().working(); }, 20, 120000)) << m->status().message().toStdString();
    ASSERT_TRUE(m->session().result());
    EXPECT_TRUE(m->session().result()->demo);
    EXPECT_TRUE(printing->jobs.isEmpty());   // demo: no automatic print
    ASSERT_TRUE(done());
    shotBothSizes(u"10-done"_s);

    // The QR drawer: the Wi-Fi link of this session, read back from the screen.
    openDrawer(DoneDrawer::qr);
    auto *qr = inDrawer<RezarQRDrawer>();
    ASSERT_TRUE(qr);
    const std::optional<QString> link = RezarDoneLinks::currentQRLink(*m);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->startsWith(*sharing->localBase + u"/s/"_s)) << link->toStdString();
    const std::vector<std::string> codes = imagingtest::decodeQR(qr->codeView()->grab().toImage());
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(QString::fromStdString(codes.front()), *link);
    shotBothSizes(u"11-drawer-qr"_s);

    // A direct print of two copies.
    openDrawer(DoneDrawer::print);
    auto *print = inDrawer<RezarPrintDrawer>();
    ASSERT_TRUE(print);
    print->plusButton()->click();
    EXPECT_EQ(m->directPrint().copies(), 2);
    shotBothSizes(u"12-drawer-print"_s);
    print->printButton()->click();
    ASSERT_TRUE(runUntil([&] { return m->directPrint().notice().has_value(); }, 20, 20000)) << m->status().message().toStdString();
    ASSERT_EQ(printing->jobs.size(), 1);
    EXPECT_EQ(printing->jobs.first().copies, 2);
    // Two strips share one sheet; other papers take a sheet a copy.
    const bool paired = m->session().printPaper() == Paper::strip && m->settings().pairStrips;
    EXPECT_EQ(RezarDoneLinks::printedSheets(*m), paired ? 1 : 2);
    shot(u"13-printed"_s);

    // The album of the event, holding this session.
    openDrawer(DoneDrawer::album);
    ASSERT_TRUE(inDrawer<RezarAlbumDrawerBody>());
    EXPECT_EQ(store->sessions().size(), 1);
    shotBothSizes(u"14-drawer-album"_s);

    // The next session.
    openDrawer(DoneDrawer::nextConfirm);
    auto *next = inDrawer<RezarNextSessionDrawer>();
    ASSERT_TRUE(next);
    shotBothSizes(u"15-drawer-next"_s);
    const QUuid finished = m->session().result()->id;
    next->startButton()->click();
    settle(60);
    EXPECT_EQ(m->step(), Step::frames);
    EXPECT_NE(m->session().sessionID(), finished);
    EXPECT_TRUE(m->session().photos().isEmpty());
    EXPECT_FALSE(m->directPrint().notice());
    shot(u"16-next-session"_s);
}

} // namespace
