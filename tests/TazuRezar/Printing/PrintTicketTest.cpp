// The saved system print ticket: its two files, their strict reading, the writer's all-or-
// nothing save, the deletion, and the configuration through the print panel.
#include "Printing/Output.h"
#include "Printing/PrintingServices.h"

#include "support/AwaitTask.h"
#include "PrivateCups.h"
#include "ScriptedPanel.h"
#include "support/CommaLocale.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A missing file and an empty one both come back as an empty array, so a before-and-after
// comparison proves something only when an earlier save is known to have written the file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not the
// calling test. The file is closed when f goes out of scope, so the bytes are on disk before the
// caller reads them.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A ticket whose printable area covers the whole sheet. The sizes are fractional points, so a
// codec that rounded them would fail the round trip: 297.6 must come back as 297.6, not 298. The
// two flags mediaOption and landscape are left as PrintTicket sets them.
PrintTicket sampleTicket()
{
    PrintTicket t;
    t.printer = QStringLiteral("DNP_DS-RX1");
    t.paperName = QStringLiteral("w288h432");
    t.paperSize = {297.6, 460.8};
    t.nominalSize = t.paperSize;
    t.imageableRect = QRectF(0, 0, 297.6, 460.8);
    t.options = {{QStringLiteral("StpLaminate"), QStringLiteral("Matte")}};
    return t;
}

TEST(SavedTicket, TicketRoundTripsAndIsReadStrictly)
{
    const PrintTicket t = sampleTicket();
    const std::optional<PrintTicket> back = SavedPrintTicket::decodeTicket(SavedPrintTicket::encodeTicket(t));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
    PrintTicket media = t;
    // The sample sets neither flag, so a codec that lost them could still pass the first
    // comparison. This second round trip turns both on.
    media.mediaOption = true;
    media.landscape = true;
    EXPECT_EQ(*SavedPrintTicket::decodeTicket(SavedPrintTicket::encodeTicket(media)), media);
    // Each entry breaks one rule and must give no ticket at all, not a partly filled one: no
    // content, an array at the top level, missing keys, text that is not JSON, an unknown
    // orientation word, a width given as a string, an option pair with one element, and an option
    // with an empty name.
    for (const char *bad : {"", "[]", "{\"printer\":\"A\"}", "bplist00 not json",
                            R"({"printer":"A","PageSize":"x","orientation":"sideways","paperWidthPt":1,"paperHeightPt":1,"options":[]})",
                            R"({"printer":"A","PageSize":"x","orientation":"portrait","paperWidthPt":"1","paperHeightPt":1,"options":[]})",
                            R"({"printer":"A","PageSize":"x","orientation":"portrait","paperWidthPt":1,"paperHeightPt":1,"options":[["a"]]})",
                            R"({"printer":"A","PageSize":"x","orientation":"portrait","paperWidthPt":1,"paperHeightPt":1,"options":[["",""]]})"})
        EXPECT_FALSE(SavedPrintTicket::decodeTicket(QByteArray(bad))) << bad;
}

TEST(SavedTicket, MetadataDefaultsAndSummary)
{
    CommaLocale comma;
    PrintTicket t = sampleTicket();
    const QDateTime now(QDate(2026, 12, 26), QTime(10, 0), Qt::UTC);
    // The second flag of the layout selects the whole-image wording, and the scale of 100 is then
    // not mentioned in the summary.
    const SavedSystemPrintMetadata fit = SavedPrintTicket::describe(t, PrintLayout{true, true, false, 100, 1}, QStringLiteral("Ảnh2"), now);
    EXPECT_EQ(fit.summary, QStringLiteral("Máy in: DNP_DS-RX1 • Khổ: w288h432 • Hướng: Dọc (Portrait) • In Toàn bộ Hình ảnh"));
    t.landscape = true;
    // Without a paper name the description is built from the sheet size, width first, each side
    // rounded to whole points: 297.6 gives 298 and 460.8 gives 461. The landscape flag does not
    // swap the two numbers.
    t.paperName.clear();
    const SavedSystemPrintMetadata percent = SavedPrintTicket::describe(t, PrintLayout{true, false, true, 87.6, 2}, QString(), now);
    EXPECT_EQ(percent.paperName, QStringLiteral("298 × 461 pt"));
    // The scale is cut to a whole number, not rounded: 87.6 is shown as 87%, unlike the paper
    // sides above, which are rounded.
    EXPECT_EQ(percent.summary, QStringLiteral("Máy in: DNP_DS-RX1 • Khổ: 298 × 461 pt • Hướng: Ngang (Landscape) • Tỷ lệ 87%"));
    // With no layout the summary ends in the fill-the-paper wording.
    EXPECT_TRUE(SavedPrintTicket::describe(t, std::nullopt, QString(), now).summary.endsWith(QStringLiteral("Lấp đầy Toàn bộ Giấy")));

    // The round trip covers the layout as well as the text, so the exact 87.6 has to survive
    // although the summary shows only 87.
    const std::optional<SavedSystemPrintMetadata> back = SavedPrintTicket::decodeMetadata(SavedPrintTicket::encodeMetadata(percent));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, percent);
    // savedDate counts seconds from 2001-01-01.
    const QByteArray bare = R"j({"savedDate":0,"printerName":"A","paperName":"4x6","paperWidthPt":288,"paperHeightPt":432,)j"
                            R"j("orientation":"Dọc (Portrait)","presetName":"","summary":"s"})j";
    // None of the layout keys is present here, and that is allowed: they fall back to a default
    // PrintLayout. A savedDate of 0 lands exactly on the reference date, midnight UTC on 1 January
    // 2001.
    const std::optional<SavedSystemPrintMetadata> defaults = SavedPrintTicket::decodeMetadata(bare);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->layout, PrintLayout());
    EXPECT_EQ(defaults->savedDate, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // The printer name has no default, so removing it from an otherwise accepted document must
    // refuse the whole document.
    QByteArray missingPrinter = bare;
    missingPrinter.replace("\"printerName\":\"A\",", "");
    EXPECT_FALSE(SavedPrintTicket::decodeMetadata(missingPrinter));
    QByteArray wrongLayout = bare;
    // A layout key may be absent but not of the wrong type. The string "2" where a number belongs
    // refuses the document instead of being converted or replaced by the default.
    wrongLayout.replace("\"summary\":\"s\"", "\"summary\":\"s\",\"copiesPerPage\":\"2\"");
    EXPECT_FALSE(SavedPrintTicket::decodeMetadata(wrongLayout));
}

TEST(SavedTicket, SavingWritesBothFilesOrNeither)
{
    QTemporaryDir root;
    const PrintTicket t = sampleTicket();
    // An empty result means success, and a text in the result is the failure. That is why success
    // is compared with nullopt here and failure is tested with has_value further down.
    ASSERT_EQ(PrintService::saveSystemPrintInfo(t, PrintLayout{true, false, true, 120, 4}, QStringLiteral("Ảnh2"), root.path()),
              std::nullopt);
    EXPECT_EQ(SavedPrintTicket::readTicket(root.path()), t);
    const std::optional<SavedSystemPrintMetadata> metadata = SavedPrintTicket::readMetadata(root.path());
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->presetName, QStringLiteral("Ảnh2"));
    EXPECT_EQ(metadata->layout, (PrintLayout{true, false, true, 120, 4}));
    // A preset option carried by the ticket names its preset.
    PrintTicket named = t;
    // The preset name passed to the save below is empty, so the name read back can only have come
    // from this option.
    named.options.append({QStringLiteral("preset-name"), QStringLiteral("Khách VIP")});
    ASSERT_EQ(PrintService::saveSystemPrintInfo(named, std::nullopt, QString(), root.path()), std::nullopt);
    EXPECT_EQ(SavedPrintTicket::readMetadata(root.path())->presetName, QStringLiteral("Khách VIP"));

    // The second file cannot be written: neither file changes.
    const QByteArray infoBefore = readAll(root.filePath(SavedPrintTicket::infoFileName()));
    const QByteArray metaBefore = readAll(root.filePath(SavedPrintTicket::metadataFileName()));
    // A folder sitting on the temporary name of the metadata file makes that write fail, while the
    // ticket file's own temporary name stays free. The test depends on the writer's .saving
    // suffix: if the suffix changes there, it must change here too, or the save will simply
    // succeed.
    ASSERT_TRUE(QDir(root.path()).mkdir(SavedPrintTicket::metadataFileName() + QStringLiteral(".saving")));
    PrintTicket other = t;
    // A different printer makes the new ticket's bytes differ from the stored ones, so a ticket
    // file replaced too early would show up in the comparison below.
    other.printer = QStringLiteral("Other");
    EXPECT_TRUE(PrintService::saveSystemPrintInfo(other, std::nullopt, QString(), root.path()).has_value());
    EXPECT_EQ(readAll(root.filePath(SavedPrintTicket::infoFileName())), infoBefore);
    EXPECT_EQ(readAll(root.filePath(SavedPrintTicket::metadataFileName())), metaBefore);
    // The temporary copy of the ticket must also be gone after the failure, not only the final
    // file left unchanged.
    EXPECT_FALSE(QFile::exists(root.filePath(SavedPrintTicket::infoFileName() + QStringLiteral(".saving"))));
    // A root that is not a folder.
    EXPECT_TRUE(PrintService::saveSystemPrintInfo(t, std::nullopt, QString(), root.filePath(SavedPrintTicket::infoFileName())));
}

TEST(SavedTicket, ReadingIsSizeChecked)
{
    QTemporaryDir root;
    ASSERT_EQ(PrintService::saveSystemPrintInfo(sampleTicket(), std::nullopt, QString(), root.path()), std::nullopt);
    QByteArray huge = SavedPrintTicket::encodeTicket(sampleTicket());
    // The spaces go in after the opening brace, where JSON allows them, so the document stays well
    // formed and only its length can be the reason for refusal. The padding alone equals the
    // limit, and the ticket's own bytes push the total past it.
    huge.insert(1, QByteArray(int(SavedPrintTicket::maxFileBytes), ' '));
    writeAll(root.filePath(SavedPrintTicket::infoFileName()), huge);
    EXPECT_FALSE(SavedPrintTicket::readTicket(root.path()));
}

TEST(SavedTicket, DeletionReportsOnlyRealFailures)
{
    QTemporaryDir root;
    EXPECT_EQ(PrintService::deleteSavedSystemPrintInfo(root.path()), std::nullopt); // nothing to delete
    ASSERT_EQ(PrintService::saveSystemPrintInfo(sampleTicket(), std::nullopt, QString(), root.path()), std::nullopt);
    EXPECT_EQ(PrintService::deleteSavedSystemPrintInfo(root.path()), std::nullopt);
    EXPECT_FALSE(QFile::exists(root.filePath(SavedPrintTicket::infoFileName())));
    EXPECT_FALSE(QFile::exists(root.filePath(SavedPrintTicket::metadataFileName())));
    // A folder in the ticket's place cannot be removed as a file; the other file still goes.
    ASSERT_EQ(PrintService::saveSystemPrintInfo(sampleTicket(), std::nullopt, QString(), root.path()), std::nullopt);
    QFile::remove(root.filePath(SavedPrintTicket::infoFileName()));
    // The folder is given a child so that it is not empty, and therefore cannot be removed by a
    // plain directory removal either.
    ASSERT_TRUE(QDir(root.path()).mkpath(SavedPrintTicket::infoFileName() + QStringLiteral("/inside")));
    const std::optional<QString> failure = PrintService::deleteSavedSystemPrintInfo(root.path());
    ASSERT_TRUE(failure);
    // The failure text begins with the name of the file that could not be removed, which tells the
    // user which of the two is left.
    EXPECT_TRUE(failure->startsWith(SavedPrintTicket::infoFileName())) << failure->toStdString();
    EXPECT_FALSE(QFile::exists(root.filePath(SavedPrintTicket::metadataFileName())));
}

TEST(SavedTicket, PreviewGoesIntoAPrivateFolder)
{
    QImage image(120, 180, QImage::Format_RGB32);
    image.fill(Qt::red);
    QList<QUrl> opened;
    // The opener is passed in, so the test records the address instead of starting a viewer. The
    // returned path and the opened address must name the same file, and it must be opened exactly
    // once.
    const QString path = PrintService::openInPreview(image, Paper::postcard, [&](const QUrl &url) { opened.append(url); });
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    EXPECT_TRUE(path.endsWith(QStringLiteral("/TAZU_REZAR_IN_THU_10_x_15_cm.jpg"))) << path.toStdString();
    // The inner QFileInfo yields the folder of the picture and the outer one reads that folder's
    // permissions. Group and others may not list it, and others may not enter it.
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_EQ(QImage(path).size(), QSize(120, 180));
}

// Runs the configuration flow against real queues with a scripted panel in place of a dialog. A
// test sets the panel's answer, calls configure, and then inspects both the returned result and
// the files under root.
class SystemPrintConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_CUPS();
        panel.answerLayout = PrintLayout{true, false, false, 87.6, 1};
    }
    // Waits for the asynchronous configuration and returns its result, so tests read as plain
    // calls. The sample is 1200 by 1800 pixels, a ratio of 2 to 3, and is printed for postcard
    // paper whatever paper the settings declare.
    SystemPrintConfiguration configure(const EventSettings &s)
    {
        QImage sample(1200, 1800, QImage::Format_RGB32);
        sample.fill(Qt::darkGreen);
        return awaitTask(service.configureAndSaveSystemPrint(sample, Paper::postcard, s, root.path()));
    }
    QTemporaryDir root;
    // The printing system is given the address of this panel, and the two references below point
    // into the printing system. The members must therefore stay in this order: construction runs
    // downwards and destruction upwards.
    ScriptedPanel panel;
    PrintingSystem printing{&panel};
    PrinterPaperService &papers = printing.papers();
    PrintService &service = printing.printService();
};

TEST_F(SystemPrintConfig, CancelKeepsTheTicketConfirmSavesThePanelsChoice)
{
    PrivateCups::Queue a(QStringLiteral("ConfigA"), PrivateCups::l8050PPD());
    // Both queues use the same PPD, so they differ in name alone and a saved ticket shows clearly
    // which one was chosen.
    PrivateCups::Queue b(QStringLiteral("ConfigB"), PrivateCups::l8050PPD());
    EventSettings s;
    s.primaryPrinter = a.name();
    s.defaultPaper = Paper::postcard;

    const SystemPrintConfiguration first = configure(s);
    ASSERT_TRUE(first.saved) << first.message.toStdString();
    EXPECT_EQ(first.message, QStringLiteral("Đã lưu cài đặt in hệ thống thành công! Toàn bộ lượt in sau sẽ tự động in theo cấu hình này."));
    ASSERT_TRUE(first.metadata);
    EXPECT_EQ(first.metadata->printerName, a.name());
    EXPECT_TRUE(first.metadata->summary.endsWith(QStringLiteral("Tỷ lệ 87%")));
    // Confirming also sends a job to the chosen queue, and the job is recognised here by its
    // title.
    EXPECT_EQ(PrivateCups::jobAttributes(PrivateCups::lastJobID(a.name())).value(QStringLiteral("job-name")),
              QStringLiteral("TAZU REZAR • Cài đặt Hệ thống"));

    const QByteArray saved = readAll(root.filePath(SavedPrintTicket::infoFileName()));
    panel.cancel = true;
    const SystemPrintConfiguration cancelled = configure(s);
    EXPECT_FALSE(cancelled.saved);
    EXPECT_EQ(cancelled.message, QStringLiteral("Bạn đã hủy thao tác cài đặt in."));
    EXPECT_EQ(readAll(root.filePath(SavedPrintTicket::infoFileName())), saved);

    // Another printer chosen in the panel: the ticket is saved for it.
    panel.cancel = false;
    // The settings still name the first queue as primary, so a ticket for the second proves that
    // the panel's choice wins over the settings.
    panel.choosePrinter = b.name();
    ASSERT_TRUE(configure(s).saved);
    EXPECT_EQ(SavedPrintTicket::readTicket(root.path())->printer, b.name());
}

TEST_F(SystemPrintConfig, RefusalsBeforeThePanel)
{
    EventSettings s;
    s.primaryPrinter = QStringLiteral("No_Such_Queue");
    EXPECT_EQ(configure(s).message, QStringLiteral("Chưa tìm thấy máy in. Chọn máy trong phần Máy in trước."));
    s.primaryPrinter = QStringLiteral("DNP_DS-RX1");
    // The queue is now a known one, but the declared paper is A4 while configure prints for a
    // postcard, so the paper check is what refuses.
    s.defaultPaper = Paper::a4;
    const SystemPrintConfiguration mismatch = configure(s);
    EXPECT_FALSE(mismatch.saved);
    EXPECT_TRUE(mismatch.message.startsWith(QStringLiteral("Máy chính đang khai báo giấy "))) << mismatch.message.toStdString();
    PrivateCups::Queue stopped(QStringLiteral("ConfigStopped"), PrivateCups::l8050PPD());
    ASSERT_EQ(PrivateCups::run(QStringLiteral("cupsdisable"), {stopped.name()}), 0);
    s.primaryPrinter = stopped.name();
    // The paper is set back to match the sample; otherwise the mismatch message could appear in
    // place of the offline one.
    s.defaultPaper = Paper::postcard;
    EXPECT_EQ(configure(s).message, QStringLiteral("Máy in ") + stopped.name()
                                        + QStringLiteral(" đang ngoại tuyến. Bật máy hoặc kiểm tra kết nối trước khi cấu hình."));
    // None of the three refusals may leave a ticket behind.
    EXPECT_FALSE(QFile::exists(root.filePath(SavedPrintTicket::infoFileName())));
}

} // namespace
