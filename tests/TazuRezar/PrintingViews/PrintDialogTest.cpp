// The print dialog and its "Xem trước" page: the page's radio, field and pop-up rules and
// its summary; the dialog's printers, papers and driver options read from the private
// cupsd's queues, its live preview, and what "In" and "Hủy" hand to the print job.
#include "PrintingViews/PrintDialog.h"
#include "Printing/PrintingServices.h"

#include "DialogScript.h"
#include "TazuRezar/Printing/PrivateCups.h"
#include "support/AwaitTask.h"
#include "support/Screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Accessory = PreviewPrintAccessoryViewController;

// One accessory starts in fitting mode and one in scaling mode. The constructor takes auto rotate,
// scale to fit, fill paper, scale factor and copies per page, in the same order as PrintLayout.
TEST(PrintAccessory, ControlsStartFromTheValues)
{
    Accessory fitting(true, true, true, 100, 2);
    EXPECT_EQ(fitting.windowTitle(), QStringLiteral("Xem trước"));
    EXPECT_TRUE(fitting.autoRotateCheckBox->isChecked());
    EXPECT_TRUE(fitting.scaleToFitRadio->isChecked());
    EXPECT_FALSE(fitting.scaleRadio->isChecked());
    EXPECT_FALSE(fitting.scaleTextField->isEnabled());
    EXPECT_TRUE(fitting.fillPaperRadio->isChecked());
    EXPECT_FALSE(fitting.fitImageRadio->isChecked());
    EXPECT_EQ(fitting.copiesPopup->currentText(), QStringLiteral("2"));
    EXPECT_GE(fitting.minimumWidth(), 380);

    // The percentage loses its fraction and is not rounded: 87.9 is shown as "87%". With scaling
    // chosen and fillPaper false, neither fit radio starts checked.
    Accessory scaled(false, false, false, 87.9, 1);
    EXPECT_FALSE(scaled.autoRotateCheckBox->isChecked());
    EXPECT_TRUE(scaled.scaleRadio->isChecked());
    EXPECT_TRUE(scaled.scaleTextField->isEnabled());
    EXPECT_EQ(scaled.scaleTextField->text(), QStringLiteral("87%"));
    EXPECT_FALSE(scaled.fitImageRadio->isEnabled());
    EXPECT_FALSE(scaled.fitImageRadio->isChecked());
    EXPECT_FALSE(scaled.fillPaperRadio->isChecked());
    EXPECT_EQ(Accessory::keyPathsForValuesAffectingPreview().size(), 5);
}

// The second row depends on the mode: fitting names the kind of fit under "Chia tỷ lệ", scaling
// gives the percentage under "Tỷ lệ". The third case has fillPaper true as well, which must not
// show while scaleToFit is false.
TEST(PrintAccessory, SummaryItems)
{
    using Items = QList<QPair<QString, QString>>;
    const struct {
        Accessory *accessory;
        Items items;
    } cases[] = {
        {new Accessory(true, true, true, 100, 1),
         {{QStringLiteral("Tự động Xoay"), QStringLiteral("Bật")},
          {QStringLiteral("Chia tỷ lệ"), QStringLiteral("Lấp đầy Toàn bộ Giấy")},
          {QStringLiteral("Số bản sao trên mỗi trang"), QStringLiteral("1")}}},
        {new Accessory(false, true, false, 100, 4),
         {{QStringLiteral("Tự động Xoay"), QStringLiteral("Tắt")},
          {QStringLiteral("Chia tỷ lệ"), QStringLiteral("In Toàn bộ Hình ảnh")},
          {QStringLiteral("Số bản sao trên mỗi trang"), QStringLiteral("4")}}},
        {new Accessory(true, false, true, 87.9, 2),
         {{QStringLiteral("Tự động Xoay"), QStringLiteral("Bật")},
          {QStringLiteral("Tỷ lệ"), QStringLiteral("87%")},
          {QStringLiteral("Số bản sao trên mỗi trang"), QStringLiteral("2")}}},
    };
    // The table holds raw pointers. EXPECT_EQ does not leave the loop on a mismatch, so the delete
    // after it is still reached for each accessory.
    for (const auto &c : cases) {
        EXPECT_EQ(c.accessory->localizedSummaryItems(), c.items);
        delete c.accessory;
    }
}

// All cases run on one accessory in order, so a refused entry must fall back to the last accepted
// factor: "abc" after "85 %" stays at 85, and "inf" after "120.7%" stays at 120.7.
TEST(PrintAccessory, ScaleFieldKeepsOnlyPositiveNumbers)
{
    Accessory accessory(true, false, true, 100, 1);
    int calls = 0;
    accessory.onConfigurationChanged = [&](Accessory &) { ++calls; };
    // The factor keeps its fraction while the field drops it: 120.7 is stored and "120%" shown.
    // Being finite is not enough, since 1e300 is refused, but 2e18 is accepted and written out in
    // full, not in exponent form.
    const struct {
        const char *typed;
        double factor;
        const char *shown;
    } cases[] = {
        {"85 %", 85, "85%"}, {"abc", 85, "85%"}, {"0", 85, "85%"}, {"-5", 85, "85%"},
        {" 120.7% ", 120.7, "120%"}, {"inf", 120.7, "120%"}, {"1e300", 120.7, "120%"}, {"2e18", 2e18, "2000000000000000000%"},
    };
    int expected = 0;
    for (const auto &c : cases) {
        accessory.scaleTextField->setText(QString::fromUtf8(c.typed));
        accessory.scaleFieldChanged();
        EXPECT_DOUBLE_EQ(accessory.scaleFactor(), c.factor) << c.typed;
        EXPECT_EQ(accessory.scaleTextField->text(), QString::fromUtf8(c.shown)) << c.typed;
        // The callback runs once per call even when the entry was refused and the factor did not
        // change.
        EXPECT_EQ(calls, ++expected);
    }
}

TEST(PrintAccessory, RadioRules)
{
    // Choosing fitting when neither fit radio is on turns on filling.
    Accessory accessory(true, false, false, 90, 1);
    EXPECT_FALSE(accessory.fitImageRadio->isChecked());
    EXPECT_FALSE(accessory.fillPaperRadio->isChecked());
    // Starts from scaling at 90 with both fit radios off, so choosing to fit has to pick one of
    // them for the user.
    accessory.scaleToFitRadio->click();
    EXPECT_TRUE(accessory.scaleToFit());
    EXPECT_TRUE(accessory.fillPaper());
    EXPECT_TRUE(accessory.fillPaperRadio->isChecked());
    EXPECT_FALSE(accessory.scaleRadio->isChecked());
    EXPECT_FALSE(accessory.scaleTextField->isEnabled());

    accessory.fitImageRadio->click();
    EXPECT_FALSE(accessory.fillPaper());
    EXPECT_TRUE(accessory.fitImageRadio->isChecked());
    EXPECT_FALSE(accessory.fillPaperRadio->isChecked());

    // "Tỷ lệ:" disables both fit radios but keeps their states and fillPaper.
    accessory.scaleRadio->click();
    EXPECT_FALSE(accessory.scaleToFit());
    EXPECT_FALSE(accessory.fillPaper());
    EXPECT_TRUE(accessory.fitImageRadio->isChecked());
    EXPECT_FALSE(accessory.fitImageRadio->isEnabled());
    EXPECT_FALSE(accessory.fillPaperRadio->isEnabled());
    EXPECT_TRUE(accessory.scaleTextField->isEnabled());
    EXPECT_FALSE(accessory.scaleToFitRadio->isChecked());

    // click() does nothing on a disabled button, and scaling mode has just disabled this one.
    // Enabling it by hand lets the test check that a click on a fit radio alone leads back from
    // scaling to fitting.
    accessory.fillPaperRadio->setEnabled(true);
    accessory.fillPaperRadio->click();
    EXPECT_TRUE(accessory.scaleToFit());
    EXPECT_TRUE(accessory.fillPaper());
    EXPECT_FALSE(accessory.fitImageRadio->isChecked());

    accessory.autoRotateCheckBox->click();
    EXPECT_FALSE(accessory.autoRotate());
}

// The pop-up has no item for 3 copies, so a stored 3 leaves the index at -1 instead of jumping to
// a neighbour. The value must survive until a real item is chosen; the one at index 2 stands for 4
// copies.
TEST(PrintAccessory, CopiesFromAnOldTicketSelectNoItemUntilOneIsChosen)
{
    Accessory accessory(true, true, true, 100, 3);
    EXPECT_EQ(accessory.copiesPopup->currentIndex(), -1);
    int calls = 0;
    accessory.onConfigurationChanged = [&](Accessory &) { ++calls; };
    accessory.copiesPopupChanged(); // nothing selected: the value stays, the callback runs
    EXPECT_EQ(accessory.copiesPerPage(), 3);
    EXPECT_EQ(calls, 1);
    // Setting the index from code does not reach the accessory by itself, so the handler is called
    // by hand. The count going from 1 to 2 shows that the pair of calls notifies once.
    accessory.copiesPopup->setCurrentIndex(2);
    accessory.copiesPopupChanged();
    EXPECT_EQ(accessory.copiesPerPage(), 4);
    EXPECT_EQ(calls, 2);
}

// ---- The dialog on the private cupsd

QImage sample()
{
    // A 2:3 portrait picture, 1200 by 1800. The white block covers a third of each side in the top
    // left corner only, so a turned or mirrored page can be told from an upright one in the
    // preview.
    QImage image(1200, 1800, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0xB6, 0x4C, 0x2F));
    p.fillRect(0, 0, 400, 600, Qt::white);
    return image;
}

// Fixture for the tests that need real queues. Tests that only build a PrintDialogWindow leave the
// print service alone; those that print call SetUpPanel() first, so that the service asks through
// `dialog`.
class PrintDialogOnCups : public ::testing::Test {
protected:
    // The macro fails fatally, and googletest does not run a test body after a fatal failure in
    // SetUp, so the tests can rely on the cupsd being there.
    void SetUp() override { REQUIRE_PRIVATE_CUPS(); }

    EventSettings settingsFor(const QString &queue)
    {
        EventSettings s;
        s.primaryPrinter = queue;
        s.defaultPaper = Paper::postcard;
        s.useSystemPrintConfig = false;
        return s;
    }
    std::optional<PrintPlan> print(const EventSettings &s)
    {
        // Waiting inside the same expression keeps the temporary image and `s` alive until the
        // task has ended. The result is empty when the dialog was cancelled.
        return awaitTask(printing.printService().printPhoto(sample(), Paper::postcard, 1, s, root.path(), true,
                                                            std::nullopt));
    }

    QTemporaryDir root;
    // `dialog` is built from parts of `printing`, so `printing` has to be declared before it:
    // members are built in this order and destroyed in reverse.
    PrintingSystem printing;
    PrintDialog dialog{printing.discovery(), printing.worker()};
    void SetUpPanel() { printing.printService().setPanel(&dialog); }
};

TEST_F(PrintDialogOnCups, ListsTheDyeSubDriversOptionsAsItsPPDGroupsThem)
{
    PrivateCups::Queue rx1(QStringLiteral("DialogRX1"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    const PrinterChoices choices = readPrinterChoices(rx1.name());
    ASSERT_FALSE(choices.groups.isEmpty());
    QStringList keys;
    // Points into `choices`, which is const and lives to the end of the test, so the pointer stays
    // valid after the loops.
    const Cups::DriverOption *laminate = nullptr;
    for (const Cups::DriverOptionGroup &group : choices.groups)
        for (const Cups::DriverOption &option : group.options) {
            keys.append(option.key);
            if (option.key == QLatin1String("StpLaminate"))
                laminate = &option;
        }
    // The paper has a box of its own in the dialog. Listing the PPD's two paper options among the
    // driver options too would offer the same choice twice.
    EXPECT_FALSE(keys.contains(QStringLiteral("PageSize")));
    EXPECT_FALSE(keys.contains(QStringLiteral("PageRegion")));
    EXPECT_TRUE(keys.contains(QStringLiteral("ColorModel")));
    ASSERT_TRUE(laminate);
    EXPECT_EQ(laminate->text, QStringLiteral("Overcoat Pattern"));
    EXPECT_EQ(laminate->defaultChoice, QStringLiteral("Glossy"));
    EXPECT_TRUE(laminate->choices.contains(Cups::DriverChoice{QStringLiteral("Matte"), QStringLiteral("Matte")}));

    // The dialog shows them, one editor each, the papers of the driver, and a preview.
    QImage image = sample();
    // The page is 297.6 by 460.8 points, that is 4.13 by 6.4 inches at 72 points per inch:
    // slightly larger than the 4 by 6 inches of w288h432 (288 / 72 and 432 / 72).
    PrintCanvas canvas(image, {297.6, 460.8}, QRectF(0, 0, 297.6, 460.8), 0, {}, true, true, true, 100, 1);
    // With nullptr as the third argument the queue has been read by the time the constructor
    // returns, so the boxes and editors can be checked without running an event loop.
    PrintDialogWindow window({rx1.name(), QStringLiteral("w288h432"), {}, &canvas}, printing.discovery().snapshot(true),
                             nullptr, readPrinterChoices);
    EXPECT_FALSE(window.isLoading());
    EXPECT_EQ(window.paperBox()->currentData().toString(), QStringLiteral("w288h432"));
    EXPECT_GT(window.paperBox()->count(), 1);
    auto *editor = qobject_cast<QComboBox *>(window.optionEditor(QStringLiteral("StpLaminate")));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->currentData().toString(), QStringLiteral("Glossy"));
    EXPECT_EQ(window.tabs()->tabText(1), QStringLiteral("Xem trước"));
    // The entry starts with a status mark. Either mark is accepted, because the test does not
    // control which state the new queue is shown in.
    EXPECT_TRUE(window.printerBox()->findText(QStringLiteral("⚪ ") + rx1.name()) >= 0
                || window.printerBox()->findText(QStringLiteral("🟢 ") + rx1.name()) >= 0);
    // Nothing moved off its default: only what was asked for goes back.
    EXPECT_TRUE(window.result().options.isEmpty());
}

TEST_F(PrintDialogOnCups, PresetOptionsStartSelectedAndEveryChangeRedrawsThePreview)
{
    PrivateCups::Queue rx1(QStringLiteral("DialogPreset"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    QImage image = sample();
    PrintCanvas canvas(image, {297.6, 460.8}, QRectF(0, 0, 297.6, 460.8), 0, {}, true, true, true, 100, 1);
    const PrintOptions preset{{QStringLiteral("StpLaminate"), QStringLiteral("Matte")}};
    // The printer list is empty here: the request names the queue, and its papers and options are
    // read through readPrinterChoices.
    PrintDialogWindow window({rx1.name(), QStringLiteral("w288h432"), preset, &canvas}, {}, nullptr,
                             readPrinterChoices);
    window.resize(1360, 900);
    window.show();
    auto *editor = qobject_cast<QComboBox *>(window.optionEditor(QStringLiteral("StpLaminate")));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->currentData().toString(), QStringLiteral("Matte"));
    // Matte differs from the driver's default, Glossy, so it has to be handed back although the
    // operator touched nothing.
    EXPECT_EQ(window.result().options, preset);

    // The counts are compared with "greater than", so one change may cost more than one render
    // without failing the test.
    const int before = window.preview()->renders();
    window.accessory()->fitImageRadio->click();
    EXPECT_GT(window.preview()->renders(), before);
    const int afterFit = window.preview()->renders();
    window.orientationBox()->setCurrentIndex(1);
    // QComboBox emits activated() only for a choice made by the user, not for setCurrentIndex(),
    // so the test emits it to stand in for the operator.
    Q_EMIT window.orientationBox()->activated(1);
    EXPECT_GT(window.preview()->renders(), afterFit);
    EXPECT_GT(window.preview()->page().width(), window.preview()->page().height()); // turned
    EXPECT_TRUE(window.summaryLabel()->text().contains(QStringLiteral("In Toàn bộ Hình ảnh")));
    EXPECT_EQ(canvas.fillPaper, true); // the job's own canvas only changes through the answer
    // Only the third value, fillPaper, differs from the canvas: it turned false with the click on
    // fitImageRadio.
    EXPECT_EQ(window.result().layout, (PrintLayout{true, true, false, 100, 1}));
    EXPECT_TRUE(window.result().landscape);

    window.orientationBox()->setCurrentIndex(0);
    Q_EMIT window.orientationBox()->activated(0);
    Screenshot::save(&window, QStringLiteral("Printing/print-dialog"));
    window.tabs()->setCurrentIndex(1);
    Screenshot::save(&window, QStringLiteral("Printing/print-dialog-preview-page"));
}

TEST_F(PrintDialogOnCups, ChosenPaperAndOptionReachTheJob)
{
    SetUpPanel();
    PrivateCups::Queue rx1(QStringLiteral("DialogJob"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    auto seen = std::make_shared<int>(0);
    QString chosenPaper;
    // Has to be armed before print(), which does not return until its dialog is answered. The
    // script's timer goes on polling while the dialog runs and then clicks for the operator.
    scriptNextDialog(
        [&](PrintDialogWindow &window) {
            window.chooseOption(QStringLiteral("StpLaminate"), QStringLiteral("Matte"));
            // Another paper of the driver than the booth's own.
            for (int i = 0; i < window.paperBox()->count(); ++i) {
                // Takes the first paper that is not the one the dialog opened with. The item's
                // data is the driver's paper name, which is what the job's PageSize is compared
                // with; the visible text may differ.
                if (window.paperBox()->itemData(i).toString() != QLatin1String("w288h432")) {
                    window.paperBox()->setCurrentIndex(i);
                    Q_EMIT window.paperBox()->activated(i);
                    chosenPaper = window.paperBox()->itemData(i).toString();
                    break;
                }
            }
            window.accessory()->copiesPopup->setCurrentIndex(1);
            window.accessory()->copiesPopupChanged();
            return true;
        },
        seen);
    const std::optional<PrintPlan> plan = print(settingsFor(rx1.name()));
    ASSERT_TRUE(plan);
    EXPECT_EQ(*seen, 1);
    // Reading the job back from the cupsd checks what the scheduler received, not just what the
    // plan says.
    const QMap<QString, QString> job = PrivateCups::jobAttributes(PrivateCups::lastJobID(rx1.name()));
    EXPECT_EQ(job.value(QStringLiteral("StpLaminate")), QStringLiteral("Matte"));
    EXPECT_EQ(job.value(QStringLiteral("PageSize")), chosenPaper);
    EXPECT_EQ(job.value(QStringLiteral("copies")), QStringLiteral("1")); // sheets come from the plan
}

TEST_F(PrintDialogOnCups, CancelPrintsNothing)
{
    SetUpPanel();
    PrivateCups::Queue rx1(QStringLiteral("DialogCancel"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    // Comparing the newest job before and after works whether or not the queue already had jobs;
    // with none, both are 0.
    const int before = PrivateCups::lastJobID(rx1.name());
    auto seen = std::make_shared<int>(0);
    scriptNextDialog([](PrintDialogWindow &) { return false; }, seen);
    EXPECT_EQ(print(settingsFor(rx1.name())), std::nullopt);
    // Shows that the dialog did come up, so the empty result stems from "Hủy" and not from a
    // failure before it.
    EXPECT_EQ(*seen, 1);
    EXPECT_EQ(PrivateCups::lastJobID(rx1.name()), before);
}

TEST_F(PrintDialogOnCups, IPPPrinterOffersItsMediaAndJobAttributes)
{
    // IPP_Photo is not created by this test; it has to exist on the private cupsd already.
    const PrinterChoices choices = readPrinterChoices(QStringLiteral("IPP_Photo"));
    EXPECT_FALSE(choices.driver.papers.isEmpty());
    EXPECT_FALSE(choices.groups.isEmpty());

    // A raw queue (no PPD, and cupsd states no media for it): nothing to choose, nothing to confirm.
    const QString raw = QStringLiteral("RawIPP_Dialog");
    // lpadmin gets a device but neither a model nor a PPD, which is what makes the queue raw. The
    // check is fatal because the rest of the test needs the queue.
    ASSERT_EQ(PrivateCups::run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), raw, QStringLiteral("-E"),
                                                           QStringLiteral("-v"), PrivateCups::ippeveURI()}),
              0);
    const PrinterChoices direct = readPrinterChoices(raw);
    QImage image = sample();
    PrintCanvas canvas(image, {288, 432}, QRectF(0, 0, 288, 432), 0, {}, true, true, true, 100, 1);
    PrintDialogWindow window({raw, QStringLiteral("4x6"), {}, &canvas}, {}, nullptr, readPrinterChoices);
    // This queue is not a PrivateCups::Queue, so no destructor removes it. It can go before the
    // checks, since `direct` and the window have already read what they need.
    PrivateCups::run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), raw});
    EXPECT_TRUE(direct.driver.papers.isEmpty());
    EXPECT_TRUE(direct.groups.isEmpty());
    EXPECT_FALSE(window.printButton()->isEnabled());
    EXPECT_FALSE(window.paperBox()->isEnabled());
}

} // namespace
