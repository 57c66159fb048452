// The printers page offscreen against the private cupsd's queues: the printer card with
// its pickers, pill, rescan and presets; the paper card per printer family; the nudge; the
// kiosk card's counter and copies; the test prints and their paper accounting; the saved
// system print ticket made through the real print dialog.
#include "Settings/PrinterSettingsView.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "PrintingViews/PrintDialog.h"
#include "PrintingViews/StripCuttingPreview.h"
#include "Store/RezarStore.h"

#include "../PrintingViews/DialogScript.h"
#include "../Printing/PrivateCups.h"
#include "../Printing/ScriptedPanel.h"
#include "support/AwaitTask.h"
#include "support/Screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Saves the page scrolled so that `widget` is in view.
void saveAt(PrinterSettingsView *page, QWidget *widget, const QString &name)
{
    // Pending events are handled first so that the layout is settled and the widget's position is
    // final before the page scrolls. The 40 pixels keep some space above or below the widget.
    // Without a scroll area the page is saved as it stands.
    if (auto *scroll = page->findChild<QScrollArea *>()) {
        QCoreApplication::processEvents();
        scroll->ensureWidgetVisible(widget, 0, 40);
    }
    Screenshot::save(page, name);
}

// Runs the page's operation to its end.
void finish(QCoro::Task<void> task)
{
    // The lambda captures nothing and takes the task as a parameter, which keeps it alive in the
    // coroutine's own frame. It turns the void task into one with a result that awaitTask can wait
    // for.
    awaitTask([](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

// Gives each test a store in its own temporary folder, a printing system whose print panel is
// scripted, and a list that collects the links the page opens. Tests change settings through
// `edit`, open the page, then compare its controls with the store.
class PrintersPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_CUPS();
        ASSERT_TRUE(root.isValid());
        // The store comes before the install, which fills the services the store owns.
        store = std::make_unique<RezarStore>(root.path(), false, false);
        printing.install(store->services());
    }
    void edit(const std::function<void(EventSettings &)> &change)
    {
        // The settings are copied, changed and written back whole through the store, the way an
        // open page hears of them. Tests check the page right after this call, without running the
        // event loop.
        EventSettings s = store->currentEvent().settings;
        change(s);
        store->setEventField(&RezarEvent::settings, s);
    }
    EventSettings settings() const { return store->currentEvent().settings; }
    std::unique_ptr<PrinterSettingsView> openPage(PrintingSystem &system)
    {
        // Links go to `opened` instead of a browser or viewer. The callback holds `this`, so the
        // page must be gone before the fixture is; the tests keep it in a local variable.
        auto page = std::make_unique<PrinterSettingsView>(*store, system, [this](const QUrl &url) { opened.append(url); });
        page->resize(1360, 900);
        page->show();
        // Lets the show and layout events through, so that tests start from a page that is laid
        // out.
        QCoreApplication::processEvents();
        return page;
    }
    std::unique_ptr<PrinterSettingsView> openPage() { return openPage(printing); }
    // Discovery's state of every queue, read before the page opens.
    void discover() { awaitTask(printing.discovery().devices(true)); }

    // The order of the members matters. `printing` takes the address of `panel`, and the store
    // works in `root`; since destruction runs backwards, the store goes first, then the printing
    // system, the panel and the folder.
    QTemporaryDir root;
    ScriptedPanel panel;
    PrintingSystem printing{&panel};
    std::unique_ptr<RezarStore> store;
    QList<QUrl> opened;
};

TEST_F(PrintersPage, NoPrinter)
{
    // This printing system has its own listing function, which returns an empty listing, so the
    // queues of the private cupsd do not appear.
    PrintingSystem none(nullptr, Async::systemClock(), [] { return Cups::QueueListing{}; });
    none.install(store->services());
    auto page = openPage(none);
    const auto &ui = page->controls();
    EXPECT_EQ(page->activePrinter(), QString());
    EXPECT_EQ(ui.primaryPicker->itemText(0), QStringLiteral("Tự động chọn máy Online: Trống"));
    // The automatic row is there even without devices, so the picker is not empty.
    EXPECT_EQ(ui.primaryPicker->count(), 1);
    EXPECT_EQ(ui.stripPicker->itemText(0), QStringLiteral("Dùng chung máy chính"));
    EXPECT_EQ(ui.statusPill->text(), QStringLiteral("Chưa có máy in nào kết nối vào máy"));
    // With no printer there are no papers to read: the picker is disabled and the explanation says
    // so.
    EXPECT_FALSE(ui.paperPicker->isEnabled());
    EXPECT_TRUE(ui.paperExplanation->text().startsWith(QStringLiteral("Chưa đọc được khổ giấy.")));
    // An unknown printer is of the "other" family: the switch stays, with the bordered note.
    EXPECT_TRUE(ui.borderless->isVisibleTo(page.get()));
    EXPECT_EQ(ui.borderlessNote->text(),
              QStringLiteral("Khổ đang chọn chỉ có chế độ in có viền trong driver. App sẽ dùng đúng chế độ này."));
    EXPECT_FALSE(page->hasCustomPreset());
    Screenshot::save(page.get(), QStringLiteral("Settings/printers-no-printer"));
    // The store outlives the local `none`, so the fixture's services are installed again before
    // the test ends.
    printing.install(store->services());
}

TEST_F(PrintersPage, DyeSubPrimaryWithAPairedStripPrinter)
{
    // Primary and strip printer are two different DNP queues, with strips paired on a postcard
    // sheet. That should bring out the pairing controls, the cutting preview and the strip test,
    // and leave out the borderless switch and the sizing row.
    edit([](EventSettings &s) {
        s.primaryPrinter = QStringLiteral("DNP_DS-RX1");
        s.stripPrinter = QStringLiteral("DNP_DS620");
        s.defaultPaper = Paper::postcard;
        s.pairStrips = true;
        s.pairSheet = Paper::postcard;
    });
    discover();
    auto page = openPage();
    const auto &ui = page->controls();
    EXPECT_EQ(ui.statusPill->text(), QStringLiteral("🟢 Sẵn sàng: DNP_DS-RX1 (Đang cắm cáp & Bật nguồn)"));
    EXPECT_EQ(ui.primaryPicker->currentData().toString(), QStringLiteral("DNP_DS-RX1"));
    EXPECT_EQ(ui.stripPicker->currentData().toString(), QStringLiteral("DNP_DS620"));
    // The row is found by its data, the bare queue name, because the visible text also carries
    // status and default mark. Row 0 is the automatic choice and must stay without the mark,
    // although it may name the same printer.
    const int defaultRow = ui.primaryPicker->findData(QStringLiteral("DNP_DS-RX1"));
    EXPECT_TRUE(ui.primaryPicker->itemText(defaultRow).endsWith(QStringLiteral(" [Mặc định máy]")));
    EXPECT_FALSE(ui.primaryPicker->itemText(0).contains(QStringLiteral("Mặc định")));
    EXPECT_TRUE(ui.familyText->isVisibleTo(page.get()));
    EXPECT_TRUE(ui.familyText->text().startsWith(QStringLiteral("Khổ DNP")));
    EXPECT_FALSE(ui.borderless->isVisibleTo(page.get()));
    EXPECT_TRUE(ui.pairSection->isVisibleTo(page.get()));
    EXPECT_FALSE(ui.sizingRow->isVisibleTo(page.get()));
    EXPECT_TRUE(ui.stripFamilyNote->text().startsWith(QStringLiteral("DNP: hai dải")));
    EXPECT_TRUE(ui.cutting->isVisibleTo(page.get()));
    EXPECT_TRUE(ui.testStrip->isVisibleTo(page.get()));
    EXPECT_FALSE(ui.sharedPrinterWarning->isVisibleTo(page.get())); // a separate strip printer
    EXPECT_TRUE(ui.paperExplanation->text().contains(QStringLiteral("DNP_DS-RX1")));
    Screenshot::save(page.get(), QStringLiteral("Settings/printers-dnp-paired"));
    saveAt(page.get(), ui.testStrip, QStringLiteral("Settings/printers-dnp-paired-strips"));

    // Picking the shared strip printer stores empty text; another paper sheet then warns.
    ui.stripPicker->setCurrentIndex(0);
    // Qt emits `activated` only for a choice made by the user, not for setCurrentIndex, so the
    // test sends it itself. Without it the store would not hear of the new row.
    Q_EMIT ui.stripPicker->activated(0);
    EXPECT_EQ(settings().stripPrinter, QString());
}

TEST_F(PrintersPage, EpsonPrimaryWithTheBorderlessNote)
{
    // Pairing is not set here on purpose: the check further down expects the page to have turned
    // it on for this printer.
    edit([](EventSettings &s) {
        s.primaryPrinter = QStringLiteral("EPSON_L8050_Series");
        s.stripPrinter.clear();
        s.defaultPaper = Paper::postcard;
    });
    discover();
    auto page = openPage();
    const auto &ui = page->controls();
    EXPECT_TRUE(ui.borderless->isVisibleTo(page.get()));
    EXPECT_FALSE(ui.familyText->isVisibleTo(page.get()));
    EXPECT_EQ(ui.borderlessNote->text(), QStringLiteral("In tràn lề có thể cắt bớt nội dung sát mép. Đặt chữ và QR bên "
                                                        "trong vùng an toàn, rồi in thử."));
    // The switch is locked while pairing is on, so the user cannot undo what the printer family
    // calls for.
    EXPECT_FALSE(ui.pairStrips->isEnabled());
    EXPECT_TRUE(settings().pairStrips); // the reconciliation turned pairing on
    EXPECT_TRUE(ui.sizingRow->isVisibleTo(page.get()));
    EXPECT_TRUE(ui.stripFamilyNote->text().startsWith(QStringLiteral("Epson:")));
    saveAt(page.get(), ui.sizingRow, QStringLiteral("Settings/printers-epson-borderless"));

    // A stored paper the printer cannot print shows the placeholder row.
    edit([](EventSettings &s) { s.defaultPaper = Paper::strip; });
    EXPECT_EQ(ui.paperPicker->currentText(), QStringLiteral("Chọn máy in có khổ giấy tương thích"));
}

TEST_F(PrintersPage, PresetDetailsWithThePlainPaperWarning)
{
    // The presets go onto a queue made for this test, so the list read from it holds just the two
    // below.
    PrivateCups::Queue epson(QStringLiteral("EPSON_L8050_Page"), PrivateCups::l8050PPD());
    // A preset is an lpoptions instance, named as queue/instance. The two differ only in
    // MediaType, so the plain paper warning can come from nothing else: "Thuong" with 0 must show
    // it, "Bong" with 41 must not.
    for (const auto &[name, media] : {std::pair{"Thuong", "0"}, std::pair{"Bong", "41"}})
        ASSERT_EQ(PrivateCups::run(QStringLiteral("lpoptions"),
                                   {QStringLiteral("-p"), epson.name() + QLatin1Char('/') + QString::fromUtf8(name),
                                    QStringLiteral("-o"), QStringLiteral("MediaType=") + QString::fromUtf8(media)}),
                  0);
    edit([&](EventSettings &s) { s.primaryPrinter = epson.name(); });
    discover();
    auto page = openPage();
    const auto &ui = page->controls();
    // The instances were made in the opposite order, so this also fixes the order of the list.
    EXPECT_EQ(page->availablePresets(), (QStringList{QStringLiteral("Bong"), QStringLiteral("Thuong")}));
    EXPECT_EQ(ui.presetPicker->currentText(), QStringLiteral("Mặc định của Driver (Không nạp Preset)"));
    // A preset that exists but is not selected shows no details; the box follows the stored
    // choice.
    EXPECT_FALSE(ui.presetDetailsBox->isVisibleTo(page.get()));

    // The row is looked up by the preset's name, since row texts carry a prefix and the driver
    // default has a row too.
    const int row = ui.presetPicker->findData(QStringLiteral("Thuong"));
    ui.presetPicker->setCurrentIndex(row);
    Q_EMIT ui.presetPicker->activated(row);
    EXPECT_EQ(settings().selectedPrintPreset, QStringLiteral("Thuong"));
    EXPECT_TRUE(ui.presetDetailsBox->isVisibleTo(page.get()));
    EXPECT_EQ(ui.presetDetailsTitle->text(), QStringLiteral("Thông số driver nạp từ Preset: Thuong"));
    EXPECT_TRUE(ui.plainPaperWarning->isVisibleTo(page.get()));
    Screenshot::save(page.get(), QStringLiteral("Settings/printers-preset-plain-paper"));

    // This change comes through the store and not the picker; the open page must follow it just
    // the same.
    edit([](EventSettings &s) { s.selectedPrintPreset = QStringLiteral("Bong"); });
    EXPECT_TRUE(ui.presetDetailsBox->isVisibleTo(page.get()));
    EXPECT_FALSE(ui.plainPaperWarning->isVisibleTo(page.get()));
    // The instances are kept by CUPS and not in the temporary folder, so they are deleted by name.
    PrivateCups::run(QStringLiteral("lpoptions"), {QStringLiteral("-x"), epson.name() + QStringLiteral("/Thuong")});
    PrivateCups::run(QStringLiteral("lpoptions"), {QStringLiteral("-x"), epson.name() + QStringLiteral("/Bong")});
}

TEST_F(PrintersPage, PrinterChangesAndRescan)
{
    edit([](EventSettings &s) { s.primaryPrinter = QStringLiteral("DNP_DS-RX1"); });
    discover();
    auto page = openPage();
    const auto &ui = page->controls();
    // The token gets a new value with each refresh of the preset status. Keeping the old one lets
    // the test tell a refresh from a plain update of the controls.
    const QUuid token = page->presetStatusRefresh();
    // Changing the primary printer re-reads the presets and normalises the papers at once.
    PrivateCups::run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), QStringLiteral("DNP_DS620/Mau"),
                                                   QStringLiteral("-o"), QStringLiteral("StpLaminate=Matte")});
    // The preset "Mau" was added after the page opened, so it can only appear in the list if the
    // change of printer reads the presets again.
    const int row = ui.primaryPicker->findData(QStringLiteral("DNP_DS620"));
    ui.primaryPicker->setCurrentIndex(row);
    Q_EMIT ui.primaryPicker->activated(row);
    EXPECT_EQ(settings().primaryPrinter, QStringLiteral("DNP_DS620"));
    EXPECT_EQ(page->availablePresets(), QStringList{QStringLiteral("Mau")});
    EXPECT_EQ(page->presetStatusRefresh(), token); // not a refresh
    // Changing the strip printer leaves the preset list alone.
    PrivateCups::run(QStringLiteral("lpoptions"), {QStringLiteral("-x"), QStringLiteral("DNP_DS620/Mau")});
    // "Mau" has just been deleted from CUPS. If the change of strip printer read the presets
    // again, the list would come back empty; that it still holds "Mau" shows there was no reading.
    const int strip = ui.stripPicker->findData(QStringLiteral("DNP_DS-RX1"));
    ui.stripPicker->setCurrentIndex(strip);
    Q_EMIT ui.stripPicker->activated(strip);
    EXPECT_EQ(settings().stripPrinter, QStringLiteral("DNP_DS-RX1"));
    EXPECT_EQ(page->availablePresets(), QStringList{QStringLiteral("Mau")});

    // The rescan forces discovery: "Đang quét…" and disabled while it runs, then the devices arrive.
    ui.rescan->click();
    // These checks follow the click with no event loop in between, so they see the running state.
    // waitUntil below is what lets discovery finish.
    EXPECT_TRUE(printing.discovery().isRefreshing());
    EXPECT_EQ(ui.rescan->label().text, QStringLiteral("Đang quét…"));
    EXPECT_FALSE(ui.rescan->isEnabled());
    // Unlike the change of printer above, a rescan does renew the token.
    EXPECT_NE(page->presetStatusRefresh(), token);
    ASSERT_TRUE(waitUntil([&] { return !printing.discovery().isRefreshing(); }));
    EXPECT_EQ(ui.rescan->label().text, QStringLiteral("Quét lại thiết bị"));
    EXPECT_TRUE(ui.rescan->isEnabled());

    // The queue's page in the CUPS web interface, the profiles folder.
    ui.utilitiesMenu->actions().value(0)->trigger();
    // The menu items are taken by position: 0 is the queue's web page, 1 the profiles folder. A
    // new item placed before them would shift these indexes.
    ui.utilitiesMenu->actions().value(1)->trigger();
    ASSERT_EQ(opened.size(), 2);
    // The address names the primary printer, not the strip printer chosen last.
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://localhost:631/printers/DNP_DS620")));
    EXPECT_TRUE(opened[1].toLocalFile().endsWith(QStringLiteral("/.local/share/icc")));
}

TEST_F(PrintersPage, CustomPresetMenuItem)
{
    // CUPS does not allow spaces in queue names, so this one cannot be made in the private cupsd
    // and comes from a listing function instead.
    PrintingSystem named(nullptr, Async::systemClock(), [] {
        return Cups::QueueListing{true, {{QStringLiteral("EPSON L8050 Series"), true, false}}};
    });
    named.install(store->services());
    // This is the file name that the model derives from "EPSON L8050 Series". It is written before
    // the page opens, so the page finds the preset at its first look.
    QFile file(root.filePath(QStringLiteral("printer-epson-l8050-series.archive")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto page = openPage(named);
    // No primary printer is stored, so the only listed queue becomes the active one.
    EXPECT_EQ(page->activePrinter(), QStringLiteral("EPSON L8050 Series"));
    EXPECT_TRUE(page->hasCustomPreset());
    // The pointer is used again after the removal: the item is hidden and not deleted, so the
    // positions in the menu stay the same.
    QAction *remove = page->controls().utilitiesMenu->actions().value(2);
    EXPECT_TRUE(remove->isVisible());
    const QUuid token = page->presetStatusRefresh();
    remove->trigger();
    EXPECT_FALSE(file.exists());
    EXPECT_FALSE(remove->isVisible());
    EXPECT_NE(page->presetStatusRefresh(), token);
    EXPECT_EQ(store->notice(), QStringLiteral("Đã xóa cấu hình preset tùy chỉnh của EPSON L8050 Series."));
    // The page is closed before the services change under it. The fixture's own must be back in
    // place when `named` goes, because the store lives on.
    page.reset();
    printing.install(store->services());
}

TEST_F(PrintersPage, NudgeSlidersSummaryAndReset)
{
    // The nudge does not depend on a printer, so no discovery is run first.
    auto page = openPage();
    const auto &ui = page->controls();
    EXPECT_EQ(ui.nudgeLabel->text(), QStringLiteral("Chuẩn tâm (0.0 pt)"));
    EXPECT_FALSE(ui.nudgeContent->isVisibleTo(page.get()));
    ui.nudgeToggle->click();
    EXPECT_TRUE(page->showAdvancedNudge());
    EXPECT_TRUE(ui.nudgeContent->isVisibleTo(page.get()));
    EXPECT_FALSE(ui.nudgeWarning->isVisibleTo(page.get()));
    // The sliders stand in the order inset, x, y. The inset starts at 0, so the page offers no
    // negative one, although the summary can show such a stored value.
    const struct {
        double lower, upper;
    } bounds[] = {{0, 18}, {-18, 18}, {-18, 18}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ui.nudgeSliders[i]->lower(), bounds[i].lower);
        EXPECT_EQ(ui.nudgeSliders[i]->upper(), bounds[i].upper);
        EXPECT_EQ(ui.nudgeSliders[i]->step(), 0.5);
    }
    // Values are held to the bounds and rounded to the nearest half point: -3 becomes 0 for the
    // inset, 25 becomes 18, and 1.3, which is 2.6 steps, goes to 3 steps or 1.5.
    EXPECT_EQ(ui.nudgeSliders[0]->snapped(-3), 0);
    EXPECT_EQ(ui.nudgeSliders[1]->snapped(25), 18);
    EXPECT_EQ(ui.nudgeSliders[2]->snapped(1.3), 1.5);

    // The values arrive through the store while the section is open; label, warning, value texts
    // and sliders must all take them over. Value 0 is then the inset of 3 and slider 1 the x
    // offset of -2.
    edit([](EventSettings &s) {
        s.printOffsetX = -2;
        s.printOffsetY = -0.5;
        s.printInset = 3;
    });
    const QString summary = QStringLiteral("sang trái 2.0 pt, xuống dưới 0.5 pt, thu lề 3.0 pt");
    EXPECT_EQ(ui.nudgeLabel->text(), summary);
    EXPECT_TRUE(ui.nudgeWarning->isVisibleTo(page.get()));
    EXPECT_EQ(ui.nudgeWarningText->text(), QStringLiteral("Đang dịch: ") + summary);
    EXPECT_EQ(ui.nudgeValues[0]->text(), QStringLiteral("3.0 pt"));
    EXPECT_EQ(ui.nudgeSliders[1]->value(), -2);
    saveAt(page.get(), ui.nudgeReset, QStringLiteral("Settings/printers-nudge-open"));
    // One click clears all three values, and with them the warning.
    ui.nudgeReset->click();
    EXPECT_EQ(settings().printInset, 0);
    EXPECT_EQ(settings().printOffsetX, 0);
    EXPECT_EQ(settings().printOffsetY, 0);
    EXPECT_FALSE(ui.nudgeWarning->isVisibleTo(page.get()));
}

TEST_F(PrintersPage, KioskCounterAndCopies)
{
    // A count is stored although tracking is off, to show later that switching it on does not
    // reset the number. The cloud address is deliberately not the gateway's, so its note must stay
    // hidden.
    edit([](EventSettings &s) {
        s.trackPaper = false;
        s.paperRemaining = 1950;
        s.maxCopies = 4;
        s.copies = 3;
        s.cloudURL = QStringLiteral("https://photos.example.org");
    });
    auto page = openPage();
    const auto &ui = page->controls();
    EXPECT_FALSE(ui.counterRow->isVisibleTo(page.get()));
    EXPECT_EQ(ui.trackingText->text(),
              QStringLiteral("Đang tắt: app không đếm giấy, khách in được đến khi máy hết giấy thật."));
    EXPECT_FALSE(ui.cloudNote->isVisibleTo(page.get()));
    saveAt(page.get(), ui.testPreview, QStringLiteral("Settings/printers-tracking-off"));

    ui.trackPaper->click();
    EXPECT_TRUE(settings().trackPaper);
    EXPECT_EQ(settings().paperRemaining, 1950); // the stored count resumes
    EXPECT_TRUE(ui.counterRow->isVisibleTo(page.get()));
    // The range limits the buttons of the stepper and not the stored number, which the refills
    // below take past 2000.
    EXPECT_EQ(ui.counter->maximum(), 2000);
    EXPECT_EQ(ui.counter->minimum(), 0);
    EXPECT_EQ(ui.counter->singleStep(), 10);
    // Two refills add 200 sheets: 1950 becomes 2150.
    ui.refill->click();
    ui.refill->click();
    EXPECT_EQ(settings().paperRemaining, 2150); // beyond the stepper's range
    EXPECT_EQ(ui.counterLabel->text(), QStringLiteral("Còn lại: 2150 tờ"));
    saveAt(page.get(), ui.testPreview, QStringLiteral("Settings/printers-tracking-on"));
    // One step down from a count above the range goes one step down, not to the top.
    EXPECT_FALSE(ui.counter->incrementButton()->isEnabled());
    // 2150 less one step of 10 is 2140. Pulling the count into the range first would have given
    // 2000 and lost the difference.
    ui.counter->decrementButton()->click();
    EXPECT_EQ(settings().paperRemaining, 2140);
    EXPECT_EQ(ui.counterLabel->text(), QStringLiteral("Còn lại: 2140 tờ"));
    ui.zero->click();
    EXPECT_EQ(settings().paperRemaining, 0);
    // At 0 a further step down changes nothing, so the count does not turn negative.
    ui.counter->stepDown();
    EXPECT_EQ(settings().paperRemaining, 0);

    // The upper end of the copies stepper is the stored maximum and moves with it.
    EXPECT_EQ(ui.copies->maximum(), 4);
    // Two steps take the maximum from 4 to 2, and the default of 3 copies must come down with it
    // to stay in range.
    ui.maxCopies->stepDown();
    ui.maxCopies->stepDown();
    EXPECT_EQ(settings().maxCopies, 2);
    EXPECT_EQ(settings().copies, 2);
    EXPECT_EQ(ui.copies->maximum(), 2);
    // Four clicks raise the maximum from 2 to 6; the default stays at 2, since only a lower
    // maximum changes it.
    for (int i = 0; i < 4; ++i)
        ui.maxCopies->incrementButton()->click();
    EXPECT_EQ(settings().copies, 2);
    EXPECT_EQ(ui.copiesLabel->text(), QStringLiteral("Số bản in mặc định trên màn hình khách: 2 bản"));
    EXPECT_EQ(ui.maxCopiesLabel->text(), QStringLiteral("Giới hạn số bản in tối đa khách được chọn: 6 bản"));

    edit([](EventSettings &s) { s.maxCopies = 0; }); // a library edited by hand
    // With a stored maximum of 0 the stepper offers just 1 and not an empty range.
    EXPECT_EQ(ui.copies->minimum(), 1);
    EXPECT_EQ(ui.copies->maximum(), 1);
    // The note belongs to the gateway's own address, so this is the one that brings it out.
    edit([](EventSettings &s) { s.cloudURL = cloudGatewayBaseURL(); });
    EXPECT_TRUE(ui.cloudNote->isVisibleTo(page.get()));
}

// Adds to the page tests a dye-sub queue of its own as primary printer, with tracking on and a
// single sheet left. The tests then compare the stored count and the jobs in cupsd before and
// after a print. Those that need more sheets raise the count first.
class PrintersPageTests : public PrintersPage {
protected:
    void SetUp() override
    {
        // The base makes the store that `edit` writes to, so it runs first.
        PrintersPage::SetUp();
        edit([&](EventSettings &s) {
            s.primaryPrinter = rx1.name();
            s.stripPrinter.clear();
            s.defaultPaper = Paper::postcard;
            s.pairStrips = true;
            s.pairSheet = Paper::postcard;
            s.trackPaper = true;
            s.paperRemaining = 1;
            s.useSystemPrintConfig = true;
        });
        discover();
    }
    // The queue is made with the fixture object, before SetUp runs, so its name is ready for the
    // settings there.
    PrivateCups::Queue rx1{QStringLiteral("PageRX1"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1"))};
};

TEST_F(PrintersPageTests, SilentLoadedPaperTestBooksItsSheet)
{
    auto page = openPage();
    // CUPS numbers its jobs upwards, so a higher last ID means that a job was sent, and an equal
    // one that none was.
    const int before = PrivateCups::lastJobID(rx1.name());
    // `false` prints without the panel. The one sheet is booked, so the count goes from 1 to 0.
    finish(page->testPrintCurrentPaper(false));
    EXPECT_EQ(store->error(), std::nullopt);
    EXPECT_EQ(settings().paperRemaining, 0);
    EXPECT_EQ(store->notice(), QStringLiteral("Đã gửi bản in thử ") + Paper(Paper::postcard).shortTitle() + QStringLiteral(" tới ") + rx1.name() + QStringLiteral(" (ngầm tự động)."));
    EXPECT_GT(PrivateCups::lastJobID(rx1.name()), before);
    EXPECT_EQ(PrivateCups::jobAttributes(PrivateCups::lastJobID(rx1.name())).value(QStringLiteral("copies")),
              QStringLiteral("1"));

    // None left: the print job's own refusal, nothing booked, nothing sent.
    const int sent = PrivateCups::lastJobID(rx1.name());
    // The notice is emptied so that the success text of the first print cannot be taken for one of
    // the second.
    store->setNotice(QString());
    finish(page->testPrintCurrentPaper(false));
    // None are left and one is needed, hence the arguments 0 and 1.
    EXPECT_EQ(store->error(), PrintMessages::sheetsLeft(0, 1));
    EXPECT_EQ(store->notice(), QString());
    EXPECT_EQ(PrivateCups::lastJobID(rx1.name()), sent);
}

TEST_F(PrintersPageTests, StripPairSampleBooksOneSheetAndACancelBooksNothing)
{
    // Five sheets leave room for several prints, so a refusal cannot be mistaken for a cancel.
    edit([](EventSettings &s) { s.paperRemaining = 5; });
    auto page = openPage();
    finish(page->test(Paper::strip));
    EXPECT_EQ(store->error(), std::nullopt);
    // The strip sample goes through the panel, where the silent test does not.
    EXPECT_EQ(panel.shown, 1);
    // Two strips share one sheet, so the pair costs one: 5 becomes 4.
    EXPECT_EQ(settings().paperRemaining, 4);
    EXPECT_TRUE(store->notice().startsWith(QStringLiteral("Đã gửi bản thử ")));

    // The panel cancels from here on until the flag is cleared, so it covers both prints below.
    panel.cancel = true;
    const QUuid token = page->presetStatusRefresh();
    store->setNotice(QString());
    finish(page->testPrintCurrentPaper(true));
    finish(page->test(Paper::strip));
    // The panel was shown for both, 1 before and 2 now, so the prints did get as far as the panel
    // and ended there.
    EXPECT_EQ(panel.shown, 3);
    EXPECT_EQ(settings().paperRemaining, 4);
    // A cancel is neither a success nor a failure: it leaves no notice, no error and no new token.
    EXPECT_EQ(store->notice(), QString());
    EXPECT_EQ(store->error(), std::nullopt);
    EXPECT_EQ(page->presetStatusRefresh(), token);

    // Through the panel the loaded-paper test renews the preset status.
    panel.cancel = false;
    finish(page->testPrintCurrentPaper(true));
    EXPECT_NE(page->presetStatusRefresh(), token);
    EXPECT_TRUE(store->notice().endsWith(QStringLiteral(" (qua hộp thoại in).")));
}

TEST_F(PrintersPageTests, PrintButtonsWaitForTheRunningPrint)
{
    edit([](EventSettings &s) { s.paperRemaining = 5; });
    auto page = openPage();
    // The script is set before the print starts, because the dialog will wait for an answer.
    // Returning false cancels it.
    scriptNextDialog([](PrintDialogWindow &) { return false; });
    PrintDialog dialog(printing.discovery(), printing.worker());
    // The real dialog takes the place of the scripted panel, since only a window that stays open
    // lets the page be watched during a print. The dialog is local, so the fixture's panel must be
    // set again before the test ends.
    printing.printService().setPanel(&dialog);
    bool done = false;
    // `finish` is not used here, so this wrapper marks the end of the task in `done`. The flag is
    // passed by reference and must outlive the task, which the wait below sees to.
    auto wrap = [](QCoro::Task<void> t, bool &d) -> QCoro::Task<void> {
        co_await std::move(t);
        d = true;
    };
    // While the dialog is open the page is live, its print buttons disabled, and a second
    // print is not started.
    QTimer::singleShot(0, [&] {
        // This runs from the event loop while the print started below is still waiting for its
        // dialog.
        EXPECT_TRUE(page->isPrinting());
        EXPECT_FALSE(page->controls().testSilent->isEnabled());
        EXPECT_FALSE(page->controls().saveTicket->isEnabled());
        page->controls().testSilent->click();
    });
    wrap(page->testPrintCurrentPaper(true), done);
    ASSERT_TRUE(waitUntil([&] { return done; }, 15000));
    EXPECT_FALSE(page->isPrinting());
    EXPECT_TRUE(page->controls().testSilent->isEnabled());
    // The dialog was cancelled and the click in between started nothing, so all 5 sheets are still
    // there. Either print would have taken one.
    EXPECT_EQ(settings().paperRemaining, 5);
    printing.printService().setPanel(&panel);
}

TEST_F(PrintersPageTests, SavedTicketThroughTheDialogIsUsedShownAndDeleted)
{
    // Enough sheets for the configuration print and the silent print after it.
    edit([](EventSettings &s) { s.paperRemaining = 10; });
    PrintDialog dialog(printing.discovery(), printing.worker());
    printing.printService().setPanel(&dialog);
    auto page = openPage();
    const auto &ui = page->controls();
    EXPECT_FALSE(ui.savedBadge->isVisibleTo(page.get()));
    EXPECT_FALSE(ui.deleteTicket->isVisibleTo(page.get()));

    scriptNextDialog([](PrintDialogWindow &window) {
        // The laminate is chosen in the dialog and nowhere else, so finding it later in a silent
        // job shows that it came from the saved ticket.
        window.chooseOption(QStringLiteral("StpLaminate"), QStringLiteral("Matte"));
        return true;
    });
    finish(page->openSystemPrintDialogAndSave());
    EXPECT_EQ(store->error(), std::nullopt);
    EXPECT_TRUE(store->notice().startsWith(QStringLiteral("Đã lưu cài đặt in hệ thống thành công!")));
    // Saving the ticket also prints a page, so one sheet is booked: 10 becomes 9.
    EXPECT_EQ(settings().paperRemaining, 9);
    // A ticket consists of two files, and both must be there after saving and gone after deleting.
    EXPECT_TRUE(QFile::exists(root.filePath(SavedPrintTicket::infoFileName())));
    EXPECT_TRUE(QFile::exists(root.filePath(SavedPrintTicket::metadataFileName())));
    EXPECT_TRUE(page->hasSavedSystemConfig());
    EXPECT_TRUE(ui.savedBadge->isVisibleTo(page.get()));
    EXPECT_TRUE(ui.deleteTicket->isVisibleTo(page.get()));
    EXPECT_TRUE(ui.savedTicketLine->isVisibleTo(page.get()));
    EXPECT_TRUE(ui.savedTicketText->text().startsWith(QStringLiteral("Đang in theo cấu hình hệ thống đã lưu: Khổ ")));
    EXPECT_TRUE(ui.savedTicketText->text().endsWith(QStringLiteral(" • Mặc định")));
    Screenshot::save(page.get(), QStringLiteral("Settings/printers-saved-ticket"));

    // A silent print now uses the ticket's options.
    finish(page->testPrintCurrentPaper(false));
    EXPECT_EQ(store->error(), std::nullopt);
    // The option is read back from the job in cupsd, so it is what really reached the queue and
    // not what the page believes it sent.
    EXPECT_EQ(PrivateCups::jobAttributes(PrivateCups::lastJobID(rx1.name())).value(QStringLiteral("StpLaminate")),
              QStringLiteral("Matte"));

    // Deleting takes away both files, and the badge and the ticket line follow at once without the
    // page being opened again.
    ui.deleteTicket->click();
    EXPECT_FALSE(QFile::exists(root.filePath(SavedPrintTicket::infoFileName())));
    EXPECT_FALSE(QFile::exists(root.filePath(SavedPrintTicket::metadataFileName())));
    EXPECT_FALSE(ui.savedBadge->isVisibleTo(page.get()));
    EXPECT_FALSE(ui.savedTicketLine->isVisibleTo(page.get()));
    EXPECT_EQ(store->notice(),
              QStringLiteral("Đã xóa cài đặt in hệ thống đã lưu. Máy sẽ quay về cấu hình in thông thường."));
    // `dialog` ends with this test while `printing` lives on, so the fixture's panel goes back in.
    printing.printService().setPanel(&panel);
}

TEST_F(PrintersPageTests, SaveTicketRefusedWithNoSheetsLeft)
{
    // Saving a ticket prints a page, so it needs a sheet like any other print.
    edit([](EventSettings &s) { s.paperRemaining = 0; });
    auto page = openPage();
    finish(page->openSystemPrintDialogAndSave());
    EXPECT_EQ(store->error(),
              QStringLiteral("Đã hết giấy theo bộ đếm. Nạp giấy và cập nhật số tờ trước khi in bản cấu hình."));
    // The refusal comes before the panel opens, so nobody chooses options in vain.
    EXPECT_EQ(panel.shown, 0);
}

TEST_F(PrintersPageTests, PreviewSampleOpensTheViewer)
{
    // The sample is written as an image file and handed to the callback that the page opens links
    // with, so the test finds its address in `opened`.
    auto page = openPage();
    page->controls().testPreview->click();
    // An ASSERT, because the next line reads the first entry.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(store->notice(), QStringLiteral("Đã mở ảnh mẫu ") + Paper(Paper::postcard).shortTitle()
                                  + QStringLiteral(" trong trình xem ảnh. Nhấn Ctrl+P để mở hộp thoại in của trình xem ảnh."));
    // Looking at the sample prints nothing, so the one sheet stays.
    EXPECT_EQ(settings().paperRemaining, 1);
}

} // namespace

namespace {

TEST_F(PrintersPage, AnotherEventForcesARefresh)
{
    edit([](EventSettings &s) { s.primaryPrinter = QStringLiteral("DNP_DS-RX1"); });
    discover();
    auto page = openPage();
    // A refresh from the opening of the page must be over first, or it could be taken for the one
    // that the change of event starts.
    ASSERT_TRUE(waitUntil([&] { return !printing.discovery().isRefreshing(); }));
    const QUuid token = page->presetStatusRefresh();
    // The second event is a copy of the first with a new ID and another printer. Both the event
    // and its selection go into one copy of the library, so the store changes in a single step.
    Library library = store->library();
    RezarEvent other = library.events.first();
    other.id = QUuid::createUuid();
    other.settings.primaryPrinter = QStringLiteral("EPSON_L8050_Series");
    library.events.append(other);
    library.selectedEventID = other.id;
    store->setLibrary(library);
    // Token, discovery and printer are checked straight after setLibrary, so the page must react
    // within that call.
    EXPECT_NE(page->presetStatusRefresh(), token);
    EXPECT_TRUE(printing.discovery().isRefreshing()); // discovery was asked again
    EXPECT_EQ(page->activePrinter(), QStringLiteral("EPSON_L8050_Series"));
    EXPECT_TRUE(page->controls().borderless->isVisibleTo(page.get()));
    // The discovery started by the change is let finish before the page and the printing system
    // go.
    ASSERT_TRUE(waitUntil([&] { return !printing.discovery().isRefreshing(); }));
}

} // namespace

namespace {

TEST_F(PrintersPage, TicketThatCannotBeRemovedIsReportedNotAnnounced)
{
    // A folder in the ticket's place cannot be removed as a file, not even by root.
    ASSERT_TRUE(QDir(root.path()).mkpath(SavedPrintTicket::infoFileName() + QStringLiteral("/kept")));
    auto page = openPage();
    // The folder counts as a saved ticket because something exists at that path; its kind is not
    // looked at.
    EXPECT_TRUE(page->hasSavedSystemConfig());
    // The notice is emptied so that the check below can tell that the failed deletion announced no
    // success.
    store->setNotice(QString());
    page->deleteSavedSystemPrintConfig();
    // An ASSERT, because the next line reads the error's text.
    ASSERT_TRUE(store->error());
    EXPECT_TRUE(store->error()->startsWith(QStringLiteral("Chưa xóa được cài đặt in đã lưu: ")));
    EXPECT_EQ(store->notice(), QString());
    EXPECT_TRUE(page->hasSavedSystemConfig()); // what stayed is still shown
}

} // namespace
