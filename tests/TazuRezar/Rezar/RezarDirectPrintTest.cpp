// The print drawer and the direct print against the real store and the fake printer:
// refusals, queued prints and their booking, one print at a time, and what the drawer shows.

#include "GuestFlow/RezarDoneLinks.h"
#include "Rezar/RezarPrintDrawer.h"

#include "RezarDoneBench.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "Store/RezarStore.h"

#include <QTest>

namespace {

using namespace Qt::StringLiterals;
using RezarTest::DoneBench;

// Adds what the print tests share: the record as the store holds it, a paper count, and a wait for
// the end of a print. Printing goes to the bench's fake printer, which lists its jobs and can be
// told to be slow, offline or failing.
class RezarDirectPrint : public DoneBench {
protected:
    // The stored record of a session.
    std::optional<SessionRecord> stored(const QUuid &id) const
    {
        // Looks in the store's library and not at the session's own copy, since a booking has to
        // reach both. Returns nothing when the id is unknown.
        for (const SessionRecord &record : store->library().sessions)
            if (record.id == id)
                return record;
        return std::nullopt;
    }
    void countPaper(qint64 sheets)
    {
        // Sets the tracking as well as the number. Without tracking the number is ignored: the
        // banner test has 0 sheets untracked and expects no warning.
        edit([sheets](EventSettings &s) {
            s.trackPaper = true;
            s.paperRemaining = sheets;
        });
    }
    // Waits for both states. The flag is what the current guest's screen shows, while running()
    // tells whether a print task is still under way; a reset clears the first but not the second.
    bool printed() { return runUntil([&] { return !model->directPrint().flagged() && !model->directPrint().running(); }, 20); }
};

TEST_F(RezarDirectPrint, RefusalsSayWhyAndChangeNothingElse)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString message;
    };
    // The arrange steps run later, inside the loop, after a finished session exists. With 2 sheets
    // and 3 copies the message must name both numbers; with 0 sheets the single default copy is
    // already one too many.
    const QList<Case> cases = {
        {"no print", [&] { model->session().setPrintImage({}); },
         u"Lượt này không có bản in (video và lời chúc chỉ tải về bằng mã QR)."_s},
        {"paper short", [&] { countPaper(2); model->directPrint().setCopies(3); },
         u"Chỉ còn 2 tờ giấy nhưng lệnh này cần 3 tờ. Nhờ nhân viên nạp thêm giấy nhé."_s},
        {"no paper", [&] { countPaper(0); },
         u"Chỉ còn 0 tờ giấy nhưng lệnh này cần 1 tờ. Nhờ nhân viên nạp thêm giấy nhé."_s},
        {"offline", [&] { printing->offline = u"DS-RX1"_s; },
         u"Máy in DS-RX1 đang ngoại tuyến. Nhờ nhân viên kiểm tra nguồn và dây cáp rồi in lại — ảnh của bạn đã được lưu."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case arranged, the paper count and the offline printer, so each
        // refusal has a single cause. The limit of 5 leaves room for the 3 copies.
        edit([](EventSettings &s) {
            s.trackPaper = false;
            s.maxCopies = 5;
        });
        printing->offline.reset();
        finish(CaptureMode::photo, model.get());
        // Plants the notice of an earlier print, to show that a refusal does not remove it.
        model->directPrint().setNotice(u"Đã xếp hàng 1 bản khổ 10 × 15 cm. Kiểm tra máy in để nhận ảnh."_s);
        c.arrange();
        model->directPrint().print();
        // Read straight after the call without any waiting: a refusal is decided before a task is
        // started.
        EXPECT_EQ(model->status().message(), c.message);
        EXPECT_FALSE(model->directPrint().flagged());
        // A refusal after a queued print leaves that print's notice.
        EXPECT_TRUE(model->directPrint().notice().has_value());
        // Gives a wrongly started print the time to reach the printer, so an empty job list means
        // something.
        settle(20);
        time.advance(Async::Duration(500));
        EXPECT_TRUE(printing->jobs.isEmpty());
    }
}

TEST_F(RezarDirectPrint, AQueuedPrintIsBookedOnItsSessionAndNoticed)
{
    struct Case {
        const char *name;
        Paper paper;
        bool pair;
        int copies;
        qint64 sheets;
        QString notice;
    };
    // The sheets differ from the copies only for paired strips. Two strips share a sheet, so 3
    // copies need 2 sheets and yield 4 strips. The postcard case also has pairing on and still
    // uses 3 sheets, because pairing concerns strips only.
    const QList<Case> cases = {
        {"postcard", Paper::postcard, true, 3, 3,
         u"Đã xếp hàng 3 bản khổ "_s + Paper(Paper::postcard).shortTitle() + u". Kiểm tra máy in để nhận ảnh."_s},
        {"paired strips", Paper::strip, true, 3, 2, u"Đã xếp hàng 2 tờ (4 dải 2 × 6). Kiểm tra máy in để nhận ảnh."_s},
        {"single strips", Paper::strip, false, 3, 3,
         u"Đã xếp hàng 3 bản khổ "_s + Paper(Paper::strip).shortTitle() + u". Kiểm tra máy in để nhận ảnh."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->reset();
        // Sets the count back to 50 for each case, so the sums below do not depend on the cases
        // before.
        countPaper(50);
        edit([&](EventSettings &s) {
            s.maxCopies = 5;
            s.pairStrips = c.pair;
        });
        const SessionRecord record = finish(CaptureMode::photo, model.get(), c.paper);
        model->directPrint().setCopies(c.copies);
        // A message left from an earlier attempt, which a successful print has to clear.
        model->status().setMessage(u"Chưa thể in: trước đó"_s);
        // The fake printer keeps its jobs through all cases, so the new one is counted from here.
        const int jobs = int(printing->jobs.size());
        model->directPrint().print();
        // Sent as a task: nothing is printed yet, the drawer shows the print going out.
        EXPECT_TRUE(model->directPrint().flagged());
        EXPECT_EQ(printing->jobs.size(), jobs);
        EXPECT_EQ(RezarPrintDrawer::content(*model).printTitle, u"ĐANG IN…"_s);
        ASSERT_TRUE(printed());
        ASSERT_EQ(printing->jobs.size(), jobs + 1);
        // The job carries the copies the guest asked for, 3 even for paired strips; the sheets are
        // used for the booking only.
        EXPECT_EQ(printing->jobs.last().copies, c.copies);
        EXPECT_FALSE(printing->jobs.last().dialog);
        // The printer is told the count from before this print, not the one left after it.
        EXPECT_EQ(printing->jobs.last().availableSheets, std::optional<qint64>(50));
        EXPECT_EQ(model->directPrint().notice(), c.notice);
        EXPECT_EQ(model->status().message(), QString());
        // The same number of sheets goes to the stored record and to the session's copy, and comes
        // off the paper: paired strips leave 50 - 2 = 48.
        EXPECT_EQ(stored(record.id)->printJobs, c.sheets);
        EXPECT_EQ(model->session().result()->printJobs, c.sheets);
        EXPECT_EQ(store->paperLeft(), std::optional<qint64>(50 - c.sheets));
        // The drawer now tells what went out and still offers the same range.
        const RezarPrintDrawer::Content drawer = RezarPrintDrawer::content(*model);
        EXPECT_EQ(drawer.heading, u"IN THÊM SỐ BẢN:"_s);
        ASSERT_TRUE(drawer.printed);
        EXPECT_EQ(drawer.printed->title, u"Lượt này đã gửi in "_s + QString::number(c.sheets) + u" tờ"_s);
        // 3 copies are still below the limit of 5. What was already printed does not reduce what
        // can be chosen next.
        EXPECT_TRUE(drawer.plusEnabled);
    }
}

TEST_F(RezarDirectPrint, AFailedPrintTellsTheServicesSentenceAndBooksNothing)
{
    countPaper(20);
    const SessionRecord record = finish(CaptureMode::photo, model.get());
    // A refusal keeps an old notice, but a print that was started and then failed removes it;
    // otherwise the guest would read of a success next to the error.
    model->directPrint().setNotice(u"Đã xếp hàng 1 bản khổ 10 × 15 cm. Kiểm tra máy in để nhận ảnh."_s);
    printing->failure = u"Chưa tìm thấy máy in khả dụng. Kết nối máy in qua USB/Wi-Fi trong Cài đặt hệ thống → Máy in & máy quét."_s;
    model->directPrint().print();
    ASSERT_TRUE(printed());
    EXPECT_EQ(model->status().message(), u"Chưa thể in: "_s + *printing->failure);
    EXPECT_FALSE(model->directPrint().notice());
    // The booking follows only after the printer has accepted the job, so record and paper stay as
    // they were.
    EXPECT_EQ(stored(record.id)->printJobs, 0);
    EXPECT_EQ(store->paperLeft(), std::optional<qint64>(20));
    EXPECT_FALSE(model->directPrint().flagged());
}

TEST_F(RezarDirectPrint, ASessionMissingFromTheLibraryStillPrintsAndUsesPaper)
{
    countPaper(10);
    finish(CaptureMode::photo, model.get());
    // A copy of the result under a new id, so that the search in the library finds nothing to book
    // on.
    SessionRecord own = *model->session().result();
    own.id = QUuid::createUuid();
    model->session().setResult(own);
    model->directPrint().print();
    ASSERT_TRUE(printed());
    EXPECT_EQ(printing->jobs.size(), 1);
    // The paper is used up whether or not a record is found, so 10 becomes 9, while the session's
    // own count stays at 0.
    EXPECT_EQ(store->paperLeft(), std::optional<qint64>(9));
    EXPECT_EQ(model->session().result()->printJobs, 0);
    EXPECT_EQ(model->session().result()->id, own.id);
    EXPECT_TRUE(model->directPrint().notice());
}

TEST_F(RezarDirectPrint, OnePrintAtATimeAlsoAcrossTheNextSession)
{
    countPaper(30);
    // Two seconds on the bench's clock keep the first print under way while the next session is
    // finished.
    printing->milliseconds = 2000;
    const SessionRecord first = finish(CaptureMode::photo, model.get());
    model->directPrint().print();
    ASSERT_TRUE(model->directPrint().flagged());
    // A second press while the first is sent does nothing.
    model->directPrint().print();
    EXPECT_FALSE(model->directPrint().available());

    // The next session clears the flag, but the first print is still on its way.
    model->reset();
    EXPECT_FALSE(model->directPrint().flagged());
    EXPECT_TRUE(model->directPrint().running());
    const SessionRecord second = finish(CaptureMode::photo, model.get());
    model->directPrint().print();
    // The second guest's press is dropped without raising the flag, and the drawer disables its
    // button for the same reason: only one task may run, whoever started it.
    EXPECT_FALSE(model->directPrint().flagged());
    EXPECT_FALSE(RezarPrintDrawer::content(*model).printEnabled);

    ASSERT_TRUE(runUntil([&] { return !model->directPrint().running(); }, 100));
    settle(20);
    // Longer than the 2000 milliseconds of a print, so a second job that had been queued by
    // mistake would show up by now.
    time.advance(Async::Duration(3000));
    settle(20);
    // Exactly one job, booked on the session it was started for.
    EXPECT_EQ(printing->jobs.size(), 1);
    // The booking goes by the id the print started with, not by the session that is open when it
    // ends.
    EXPECT_EQ(stored(first.id)->printJobs, 1);
    EXPECT_EQ(stored(second.id)->printJobs, 0);
    EXPECT_EQ(model->session().result()->id, second.id);
    EXPECT_EQ(model->session().result()->printJobs, 0);
    // The second guest sees no notice of the first guest's print.
    EXPECT_FALSE(model->directPrint().notice());
    EXPECT_EQ(store->paperLeft(), std::optional<qint64>(29));

    // Once it is out, the second session prints.
    printing->milliseconds = 0;
    model->directPrint().print();
    ASSERT_TRUE(printed());
    EXPECT_EQ(stored(second.id)->printJobs, 1);
}

TEST_F(RezarDirectPrint, NoDirectPrintWhileTheAutomaticPrintWorks)
{
    finish(CaptureMode::photo, model.get());
    // Sets by hand the working state that an automatic print would hold. A press then does
    // nothing, and the button follows the state without any other change.
    model->status().setWorking(true);
    model->directPrint().print();
    EXPECT_FALSE(model->directPrint().flagged());
    EXPECT_FALSE(RezarPrintDrawer::content(*model).printEnabled);
    model->status().setWorking(false);
    EXPECT_TRUE(RezarPrintDrawer::content(*model).printEnabled);
}

TEST_F(RezarDirectPrint, AnAcceptedJobIsBookedEvenAfterTheGuestScreenWentAway)
{
    countPaper(8);
    printing->milliseconds = 1000;
    const SessionRecord record = finish(CaptureMode::photo, model.get());
    model->directPrint().setCopies(2);
    model->directPrint().print();
    time.advance(Async::Duration(100));   // past the short pause: inside the print service now
    settle(20);
    // Proves that the print is still open when the model goes away. If the job were already
    // listed, the test would not cover the case it is about.
    ASSERT_TRUE(printing->jobs.isEmpty());
    // Destroys the view model in the middle of the print. Everything that follows, the job, the
    // booking and the paper, must work through the store without touching it.
    model.reset();
    time.advance(Async::Duration(2000));
    settle(30);
    ASSERT_EQ(printing->jobs.size(), 1);
    EXPECT_EQ(stored(record.id)->printJobs, 2);
    EXPECT_EQ(store->paperLeft(), std::optional<qint64>(6));
    // The booking was saved.
    RezarStore reread(root.path(), false, false);
    // Without this flag the loop would also pass when the record is missing from the saved
    // library.
    bool found = false;
    for (const SessionRecord &s : reread.library().sessions)
        if (s.id == record.id) {
            found = true;
            EXPECT_EQ(s.printJobs, 2);
        }
    EXPECT_TRUE(found);
}

TEST_F(RezarDirectPrint, TheStepperKeepsTheCopiesWithinTheEventsLimit)
{
    // The event's default of 3 copies lies above its limit of 1, so the drawer has to start at 1,
    // with both step buttons disabled.
    edit([](EventSettings &s) {
        s.maxCopies = 1;
        s.copies = 3;
    });
    finish(CaptureMode::photo, model.get());
    RezarPrintDrawer::Content c = RezarPrintDrawer::content(*model);
    EXPECT_EQ(c.copies, 1);
    EXPECT_FALSE(c.minusEnabled);
    EXPECT_FALSE(c.plusEnabled);
    EXPECT_EQ(c.printTitle, u"IN ẢNH NGAY"_s);
    EXPECT_EQ(c.limitNote, u"Đã đạt giới hạn tối đa 1 bản in cho mỗi lượt chụp."_s);
    EXPECT_EQ(c.heading, u"CHỌN SỐ LƯỢNG BẢN IN:"_s);

    edit([](EventSettings &s) { s.maxCopies = 5; });
    // The copies are taken from the settings on entering the done screen. With the limit at 5 the
    // default of 3 now fits.
    model->enterDoneScreen();
    EXPECT_EQ(model->directPrint().copies(), 3);
    c = RezarPrintDrawer::content(*model);
    EXPECT_EQ(c.printTitle, u"IN 3 BẢN ẢNH"_s);
    EXPECT_FALSE(c.limitNote);
    // From 3 the steps give 4 and 5, and the third press stops at the limit.
    model->directPrint().raiseCopies();
    model->directPrint().raiseCopies();
    model->directPrint().raiseCopies();
    EXPECT_EQ(model->directPrint().copies(), 5);
    EXPECT_TRUE(RezarPrintDrawer::content(*model).limitNote);
    // A step clears a shown notice at once.
    model->directPrint().setNotice(u"Đã xếp hàng"_s);
    model->directPrint().lowerCopies();
    EXPECT_EQ(model->directPrint().copies(), 4);
    EXPECT_FALSE(model->directPrint().notice());
    // Six steps down from 4 would reach -2; the count stops at 1.
    for (int i = 0; i < 6; ++i)
        model->directPrint().lowerCopies();
    EXPECT_EQ(model->directPrint().copies(), 1);
    // Frozen while a print is sent.
    model->directPrint().setFlagged(true);
    model->directPrint().raiseCopies();
    EXPECT_EQ(model->directPrint().copies(), 1);
    c = RezarPrintDrawer::content(*model);
    EXPECT_FALSE(c.plusEnabled);
    EXPECT_FALSE(c.printEnabled);
}

TEST_F(RezarDirectPrint, TheDrawersBannersAndPaperLine)
{
    finish(CaptureMode::photo, model.get(), Paper::strip);
    struct Case {
        const char *name;
        std::function<void(EventSettings &)> settings;
        std::optional<QString> paperTitle;
        QString paperLine;
    };
    const QString strip = Paper(Paper::strip).shortTitle();
    // The counts sit on the edges of the rule: 13 sheets give no warning, 12 do, and 0 has its own
    // text. The paper line follows the pairing: a paired strip also names the postcard sheet it is
    // printed on.
    const QList<Case> cases = {
        {"13 left", [](EventSettings &s) { s.trackPaper = true; s.paperRemaining = 13; s.pairStrips = true; },
         std::nullopt, u"Dải 2 × 6 inch · tờ ghép "_s + Paper(Paper::postcard).shortTitle()},
        {"12 left", [](EventSettings &s) { s.trackPaper = true; s.paperRemaining = 12; s.pairStrips = false; },
         u"Chỉ còn 12 tờ giấy"_s, u"Khổ ảnh: "_s + strip},
        {"none left", [](EventSettings &s) { s.trackPaper = true; s.paperRemaining = 0; s.pairStrips = false; },
         u"Máy in đã hết giấy"_s, u"Khổ ảnh: "_s + strip},
        {"not counted", [](EventSettings &s) { s.trackPaper = false; s.paperRemaining = 0; s.pairStrips = false; },
         std::nullopt, u"Khổ ảnh: "_s + strip},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        edit(c.settings);
        // The content is built afresh from the model on each call, so one finished session serves
        // all cases while only the settings change.
        const RezarPrintDrawer::Content content = RezarPrintDrawer::content(*model);
        // Reduces the optional banner to its title, so a missing banner compares as an empty value
        // instead of being dereferenced.
        EXPECT_EQ(content.paperLeft ? std::optional<QString>(content.paperLeft->title) : std::nullopt, c.paperTitle);
        EXPECT_EQ(content.paperLine, c.paperLine);
        EXPECT_FALSE(content.offline);
        EXPECT_FALSE(content.printed);
    }
    printing->offline = u"DS-RX1"_s;
    const RezarPrintDrawer::Content content = RezarPrintDrawer::content(*model);
    ASSERT_TRUE(content.offline);
    EXPECT_EQ(content.offline->title, u"Máy in DS-RX1 đang ngoại tuyến"_s);
    EXPECT_EQ(content.offline->detail, u"Ảnh của bạn đã được lưu. Nhờ nhân viên bật máy in giúp."_s);
}

// The drawer's buttons forward to the model; the print button is disabled while sending.
TEST_F(RezarDirectPrint, TheDrawersButtons)
{
    edit([](EventSettings &s) { s.maxCopies = 3; });
    // Builds the guest view with its own model, m. From here on the test uses m, not the bare
    // model of the other tests.
    buildView();
    finish(CaptureMode::photo);
    m->doneDrawers().open(RezarViewModel::DoneDrawer::print);
    QCoreApplication::processEvents();
    // The drawer's body is fetched after opening and cast to its type, so the test stops here if
    // another drawer was opened.
    auto *drawer = qobject_cast<RezarPrintDrawer *>(doneScreen()->drawerBody());
    ASSERT_TRUE(drawer);
    // The count starts at 1, so there is nothing to take away; one press on plus makes it 2 and
    // enables minus.
    EXPECT_FALSE(drawer->minusButton()->isEnabled());
    QTest::mouseClick(drawer->plusButton(), Qt::LeftButton);
    EXPECT_EQ(m->directPrint().copies(), 2);
    EXPECT_TRUE(drawer->minusButton()->isEnabled());
    // Keeps the print going long enough to see the sending state and take its picture before the
    // wait below ends it.
    printing->milliseconds = 500;
    QTest::mouseClick(drawer->printButton(), Qt::LeftButton);
    EXPECT_TRUE(m->directPrint().flagged());
    EXPECT_FALSE(drawer->printButton()->isEnabled());
    EXPECT_FALSE(drawer->plusButton()->isEnabled());
    EXPECT_EQ(drawer->printButton()->label().text, u"ĐANG IN…"_s);
    shot(u"print-drawer-sending"_s);
    ASSERT_TRUE(runUntil([&] { return !m->directPrint().flagged(); }, 50));
    // Lets the widgets take up the finished print before their visibility is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(drawer->noticeRow()->isVisible());
    EXPECT_TRUE(drawer->printedBanner()->isVisible());
    EXPECT_TRUE(drawer->printButton()->isEnabled());
}

} // namespace
