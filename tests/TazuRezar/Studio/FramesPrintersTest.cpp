// The Frames page's paper picker, printer line and paper choice on the private cupsd's
// queues (a DNP and a SELPHY as the primary printer) and on a system without any queue.

#include "Studio/CreativeViewsFrames.h"

#include "Printing/PrintingServices.h"
#include "Store/RezarStore.h"
#include "support/AwaitTask.h"

#include "../Printing/PrivateCups.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// awaitTask is handed a task with a result here, so the void task is wrapped in one that yields a
// dummy 0. The task is moved in because a QCoro task cannot be copied.
QCoro::Task<int> asValue(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return 0;
}

// Tests call build() themselves, since each needs its own queues and primary printer, and may call
// it again after resetting the model and then the printing system.
class FramesPrinters : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_PRIVATE_CUPS(); }

    // The page's model on a printing system whose queues are the private cupsd's, or none.
    void build(bool withQueues, const QString &primary)
    {
        // The listing function given here returns an empty list, so this branch does not depend on
        // the queues of the machine that runs the test.
        printing = withQueues ? std::make_unique<PrintingSystem>()
                              : std::make_unique<PrintingSystem>(nullptr, Async::systemClock(),
                                                                 [] { return Cups::QueueListing{true, {}}; });
        // The services go into the store before the model exists, because building the page
        // already consults them.
        printing->install(store.services());
        Library library = store.library();
        RezarEvent &event = library.events[store.eventIndex()];
        event.settings.primaryPrinter = primary;
        event.settings.stripPrinter.clear();
        // The paper and the template list are set afresh on each build, so nothing a former case
        // chose or imported carries over into the next one.
        event.settings.defaultPaper = Paper::postcard;
        FrameTemplate t = event.templates.first();
        t.paper = Paper::postcard;
        event.templates = {t};
        store.setLibrary(library);
        // The model receives a pointer into the printing system, which therefore has to outlive
        // it.
        model = std::make_unique<FramesViewModel>(store, &printing->papers());
    }
    // Gives an empty string for a paper the picker does not list, so a missing entry shows up as a
    // text mismatch.
    QString title(Paper paper) const
    {
        for (const auto &[p, text] : model->paperEntries()) {
            if (p == paper)
                return text;
        }
        return {};
    }
    // Imports a flat key-colour design of `width` × `height` with one window.
    FrameTemplate importDesign(int width, int height)
    {
        QDir().mkpath(store.root() + QStringLiteral("/Assets"));
        const QString path = store.root() + QStringLiteral("/Assets/design.png");
        QImage design(width, height, QImage::Format_ARGB32);
        design.fill(QColor(90, 40, 30));
        // For 1181 × 1748 the window is 944 × 874 pixels at (118, 174). The temporary painter ends
        // with this statement, before the image is saved.
        QPainter(&design).fillRect(QRect(width / 10, height / 10, width * 8 / 10, height / 2), QColor(0xD3, 0xFF, 0xFF));
        EXPECT_TRUE(design.save(path, "PNG"));
        awaitTask(asValue(model->importDesign(path)));
        // An import appends its template, so the last one is the new one.
        return store.currentEvent().templates.last();
    }

    // Declared first and so destroyed last: the store lives in this directory, and the model uses
    // both the store and the printing system.
    QTemporaryDir dir;
    RezarStore store{dir.path(), false, false, StoreServices{}, QStringList{QStringLiteral("studio-test")}};
    std::unique_ptr<PrintingSystem> printing;
    std::unique_ptr<FramesViewModel> model;
};

// The four possible answers of printerLine(). Only the unsupported and the reload texts come with
// the warning flag; having no printer at all is not a warning.
const QString noPrinterLine =
    QStringLiteral("Có thể chọn mọi khổ để chụp và lưu ảnh. Chọn máy in trong phần Máy in khi cần in.");
const QString fitsLine = QStringLiteral("Khổ này khớp máy in và giấy đang nạp; khách có thể chọn trên Kiosk.");
const QString unsupportedLine =
    QStringLiteral("Vẫn chụp và lưu ảnh được. Máy in hiện tại không hỗ trợ khổ này; chọn máy phù hợp khi cần in.");
const QString reloadLine = QStringLiteral("Vẫn chụp và lưu ảnh được. Để in khung này, cần đổi giấy đang nạp cho đúng khổ.");

TEST_F(FramesPrinters, PickerTitlesAndPrinterLineFollowThePrimaryPrinter)
{
    struct Line {
        Paper paper;
        QString text;
        bool warning;
    };
    struct Case {
        bool withQueues;
        const char *primary;
        QList<std::pair<Paper, QString>> titles;
        QList<Line> lines;
    };
    const QString strip = QStringLiteral("Dải 2 × 6 inch · ghép trên tờ giấy riêng");
    // The same paper gets different answers: postcard fits the DNP queue but is unsupported on the
    // SELPHY one, where postcard100x148 fits instead.
    const Case cases[] = {
        {true, "DNP_DS-RX1",
         {{Paper::strip, strip}, {Paper::postcard, QStringLiteral("4 × 6 inch · 101.6 × 152.4 mm")},
          {Paper::a4, Paper(Paper::a4).shortTitle()}},
         {{Paper::postcard, fitsLine, false}, {Paper::photo15x20, reloadLine, true}, {Paper::a4, unsupportedLine, true}}},
        {true, "Canon_SELPHY_CP1300",
         {{Paper::strip, strip}, {Paper::postcard100x148, QStringLiteral("Khổ P · 100.0 × 148.0 mm")},
          {Paper::postcard, Paper(Paper::postcard).shortTitle()}},
         {{Paper::postcard, unsupportedLine, true}, {Paper::postcard100x148, fitsLine, false},
          {Paper::photo89x119, reloadLine, true}}},
        {false, "",
         {{Paper::strip, strip}, {Paper::postcard, Paper(Paper::postcard).shortTitle()}},
         {{Paper::postcard, noPrinterLine, false}, {Paper::a4, noPrinterLine, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.primary);
        build(c.withQueues, QString::fromUtf8(c.primary));
        // The picker lists every paper whatever the printer is; only titles and the printer line
        // change.
        ASSERT_EQ(model->paperEntries().size(), Paper::allCases().size());
        for (const auto &[paper, text] : c.titles)
            EXPECT_EQ(title(paper).toStdString(), text.toStdString()) << paper.rawValue().toStdString();
        for (const Line &line : c.lines) {
            model->bind(&FrameTemplate::paper).set(line.paper);
            EXPECT_EQ(model->printerLine().text.toStdString(), line.text.toStdString())
                << line.paper.rawValue().toStdString();
            EXPECT_EQ(model->printerLine().warning, line.warning) << line.paper.rawValue().toStdString();
        }
        // The model goes before the printing system it points into; build() would otherwise
        // replace the printing system first, under a living model.
        model.reset();
        printing.reset();
    }
}

TEST_F(FramesPrinters, SelphyTakesAPostcardDesignOnItsOwnPaper)
{
    build(true, QStringLiteral("Canon_SELPHY_CP1300"));
    // 1181 / 1748 is 0.6756, nearer to 100 / 148 = 0.6757 than to the 101.6 / 152.4 = 0.6667 of
    // postcard.
    EXPECT_EQ(importDesign(1181, 1748).paper, Paper::postcard100x148);
    model.reset();
    printing.reset();
    // Without a queue the same pixels fall back to postcard, as postcard100x148 is considered only
    // when the printer offers it.
    build(false, QString());
    EXPECT_EQ(importDesign(1181, 1748).paper, Paper::postcard);
}

} // namespace
