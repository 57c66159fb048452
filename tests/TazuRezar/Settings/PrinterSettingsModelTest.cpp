// What the printers page derives without widgets: the active printer, the picker, pill and
// rescan texts, the custom preset file, the nudge summary, the sample template, the copy
// bounds and the links it opens.
#include "Settings/PrinterSettingsModel.h"

#include <QDir>

#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace M = PrinterSettingsModel;

namespace {

// The status text follows from the online flag, so no case can hold a device whose text
// contradicts its state.
PrinterDevice device(const char *name, bool online, bool isDefault = false)
{
    return {QString::fromUtf8(name), online, online ? PrinterStatusText::ready() : PrinterStatusText::offline(),
            isDefault};
}

TEST(PrinterSettingsModel, ActivePrinterPillAndAutomaticOption)
{
    // Each row gives the stored primary name and the devices, then what follows from them. Without
    // a stored name an online device wins over an offline one listed before it, as B over A in the
    // second row; with all offline the first is taken. A stored name is kept even when no device
    // carries it: "Gone" stays active and reads offline.
    const struct {
        const char *primary;
        QList<PrinterDevice> devices;
        const char *active;
        M::PillState pill;
        const char *pillText;
        const char *automatic;
    } cases[] = {
        {"", {}, "", M::PillState::none, "Chưa có máy in nào kết nối vào máy", "Tự động chọn máy Online: Trống"},
        {"", {device("A", false), device("B", true)}, "B", M::PillState::ready,
         "🟢 Sẵn sàng: B (Đang cắm cáp & Bật nguồn)", "Tự động chọn máy Online: 🟢 B (Sẵn sàng)"},
        {"", {device("A", false), device("B", false)}, "A", M::PillState::offline,
         "⚪ Ngoại tuyến: A (Vui lòng cắm cáp USB / Bật nguồn)", "Tự động chọn máy Online: ⚪ A (Ngoại tuyến)"},
        {"Gone", {device("A", true)}, "Gone", M::PillState::offline,
         "⚪ Ngoại tuyến: Gone (Vui lòng cắm cáp USB / Bật nguồn)", "Tự động chọn máy Online: Trống"},
        {"A", {device("A", true, true)}, "A", M::PillState::ready, "🟢 Sẵn sàng: A (Đang cắm cáp & Bật nguồn)",
         "Tự động chọn máy Online: 🟢 A (Sẵn sàng)"},
    };
    for (const auto &c : cases) {
        EventSettings s;
        s.primaryPrinter = QString::fromUtf8(c.primary);
        const QString active = M::activePrinter(s, c.devices);
        EXPECT_EQ(active, QString::fromUtf8(c.active));
        // The lookup goes by the active name and finds nothing both for an empty list and for
        // "Gone". The pill therefore takes the name too: an empty name gives the none state, a
        // name without a device the offline one.
        const std::optional<PrinterDevice> dev = M::activeDevice(active, c.devices);
        const M::StatusPill pill = M::statusPill(active, dev);
        EXPECT_EQ(pill.state, c.pill) << c.active;
        EXPECT_EQ(pill.text, QString::fromUtf8(c.pillText));
        // The automatic option never carries the default mark.
        EXPECT_EQ(M::automaticOptionText(dev), QString::fromUtf8(c.automatic));
    }
    // The default mark is a suffix of the device rows alone, added after the status text.
    EXPECT_EQ(M::deviceOptionText(device("A", true, true)), QStringLiteral("🟢 A — Sẵn sàng [Mặc định máy]"));
    EXPECT_EQ(M::deviceOptionText(device("B", false)), QStringLiteral("⚪ B — Ngoại tuyến"));
    EXPECT_EQ(M::rescanLabel(true), QStringLiteral("Đang quét…"));
    EXPECT_EQ(M::rescanLabel(false), QStringLiteral("Quét lại thiết bị"));
    // An empty preset name stands for the driver's own settings.
    EXPECT_EQ(M::presetOptionText(QString()), QStringLiteral("Mặc định của Driver (Không nạp Preset)"));
    EXPECT_EQ(M::presetOptionText(QStringLiteral("Ảnh2")), QStringLiteral("🏷️ Ảnh2"));
}

TEST(PrinterSettingsModel, CustomPresetFileStaysDirectlyInTheRoot)
{
    // The name is lowercased, its spaces become hyphens, and it goes between "printer-" and
    // ".archive". A name that is empty, holds a slash or backslash, or is a dot entry gives no
    // file name at all, rather than a repaired one.
    const struct {
        const char *printer;
        std::optional<const char *> file;
    } cases[] = {
        {"EPSON L8050 Series", "printer-epson-l8050-series.archive"},
        {"", std::nullopt},
        {"../x", std::nullopt},
        {"a\\b", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<QString> name = M::customPresetFileName(QString::fromUtf8(c.printer));
        if (c.file)
            EXPECT_EQ(name, QString::fromUtf8(*c.file));
        else
            EXPECT_EQ(name, std::nullopt) << c.printer;
    }
    // The NUL is joined in as a QChar because a C string in the table above would end at it, and
    // the case would test plain "a".
    EXPECT_EQ(M::customPresetFileName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), std::nullopt);

    // The file is left empty below: its presence alone makes a custom preset, whatever it holds.
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("printer-epson-l8050-series.archive"));
    EXPECT_FALSE(M::hasCustomPreset(root.path(), QStringLiteral("EPSON L8050 Series")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(M::hasCustomPreset(root.path(), QStringLiteral("EPSON L8050 Series")));
    // The result is the failure, so nullopt means the preset is gone.
    EXPECT_EQ(M::removeCustomPreset(root.path(), QStringLiteral("EPSON L8050 Series")), std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
    // A missing file is no failure.
    EXPECT_EQ(M::removeCustomPreset(root.path(), QStringLiteral("EPSON L8050 Series")), std::nullopt);
}

TEST(PrinterSettingsModel, CustomPresetThatCannotBeRemovedIsReported)
{
    // Permission bits do not hold root back, so the removal would succeed and the expectation
    // below would fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root removes files in read-only folders";
    QTemporaryDir root;
    QFile file(root.filePath(QStringLiteral("printer-p.archive")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Deleting a file needs write permission on its folder, not on the file. Read and execute
    // stay, so the file can still be found.
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_NE(M::removeCustomPreset(root.path(), QStringLiteral("P")), std::nullopt);
    // Write permission comes back before `root` goes out of scope, or the temporary folder could
    // not delete its contents. The check above is an EXPECT, so this line runs even when it fails.
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(PrinterSettingsModel, NudgeSummary)
{
    // Positive x is right and positive y is up. Zero parts are left out, the others are joined in
    // the order x, y, inset with one decimal. Directions are words, so -2 reads "sang trái 2.0",
    // but the inset keeps its sign: -1 reads "thu lề -1.0".
    const struct {
        double x, y, inset;
        const char *summary;
    } cases[] = {
        {0, 0, 0, ""},
        {1.5, 0, 0, "sang phải 1.5 pt"},
        {-2, -0.5, 3, "sang trái 2.0 pt, xuống dưới 0.5 pt, thu lề 3.0 pt"},
        {0, 18, 0, "lên trên 18.0 pt"},
        {0, 0, -1, "thu lề -1.0 pt"},
    };
    for (const auto &c : cases) {
        EventSettings s;
        s.printOffsetX = c.x;
        s.printOffsetY = c.y;
        s.printInset = c.inset;
        EXPECT_EQ(M::nudgeSummary(s), QString::fromUtf8(c.summary));
        // This looks at the first character of the expected text: an empty summary must go with no
        // nudge.
        EXPECT_EQ(M::hasPrintNudge(s), *c.summary != 0);
    }
}

TEST(PrinterSettingsModel, SampleFrameChoice)
{
    // Both templates are on the same paper and the disabled one is listed first, so a choice that
    // went by paper alone would return the wrong one.
    FrameTemplate disabled;
    disabled.name = QStringLiteral("Tắt");
    disabled.paper = Paper::postcard;
    disabled.enabled = false;
    FrameTemplate enabled = disabled;
    enabled.id = QUuid::createUuid();
    enabled.name = QStringLiteral("Bật");
    enabled.enabled = true;

    EXPECT_EQ(M::sampleFrame({disabled, enabled}, Paper::postcard).name, QStringLiteral("Bật"));
    // None of the event's: the built-in one on that paper, enabled or not.
    const FrameTemplate builtIn = M::sampleFrame({disabled}, Paper::postcard);
    EXPECT_EQ(builtIn.paper, Paper(Paper::postcard));
    // The differing name shows that the disabled template of the event was passed over.
    EXPECT_NE(builtIn.name, QStringLiteral("Tắt"));
    // No built-in template on the paper: the plain sample with one slot.
    Paper none = Paper::postcard;
    // Which papers lack a built-in template depends on the defaults, so one is searched for; if
    // each has one, the checks of the plain sample are left out.
    bool found = false;
    for (const Paper p : Paper::allCases()) {
        bool builtInOnIt = false;
        for (const FrameTemplate &f : FrameTemplate::defaults())
            builtInOnIt = builtInOnIt || f.paper == p;
        if (!builtInOnIt && p != Paper::custom) {
            none = p;
            found = true;
            break;
        }
    }
    if (found) {
        const FrameTemplate plain = M::sampleFrame({}, none);
        EXPECT_EQ(plain.name, QStringLiteral("Bản in thử"));
        EXPECT_FALSE(plain.isLandscape);
        // An ASSERT, because the next lines index the first slot.
        ASSERT_EQ(plain.slots.size(), 1);
        EXPECT_DOUBLE_EQ(plain.slots[0].x, 0.08);
        EXPECT_DOUBLE_EQ(plain.slots[0].height, 0.76);
        EXPECT_EQ(plain.caption, QStringLiteral("a moment to keep."));
        // The image takes its pixel size from the template's effective size.
        const QImage image = M::sampleImage(plain, none, QStringLiteral("BẢN IN THỬ • "));
        EXPECT_EQ(image.size(), QSize(plain.effectiveWidth(), plain.effectiveHeight()));
    }
}

TEST(PrinterSettingsModel, CopiesAndLinks)
{
    // Lowering the maximum from 4 to 2 pulls the default of 3 copies down to 2. Raising it to 6
    // afterwards leaves the 2 alone, so the earlier 3 does not come back.
    EventSettings s;
    s.maxCopies = 4;
    s.copies = 3;
    s = M::withMaxCopies(s, 2);
    EXPECT_EQ(s.copies, 2);
    EXPECT_EQ(s.maxCopies, 2);
    s = M::withMaxCopies(s, 6);
    EXPECT_EQ(s.copies, 2);
    EXPECT_EQ(s.maxCopies, 6);
    // The bound is at least 1, so a range that starts at 1 is never empty.
    EXPECT_EQ(M::copiesUpperBound(0), 1);
    EXPECT_EQ(M::copiesUpperBound(-3), 1);
    EXPECT_EQ(M::copiesUpperBound(7), 7);

    EXPECT_EQ(M::printQueueURL(QString()), QUrl(QStringLiteral("http://localhost:631/printers/")));
    // The queue name must stay one path segment: an unescaped slash would split it and a question
    // mark would start a query. The fully encoded form is compared so that the escapes show.
    EXPECT_EQ(M::printQueueURL(QStringLiteral("EPSON L8050/x?")).toString(QUrl::FullyEncoded),
              QStringLiteral("http://localhost:631/printers/EPSON%20L8050%2Fx%3F"));
    // The page's own links must pass the same test that turns away the file and javascript schemes
    // below.
    for (const M::DriverLink &link : M::driverLinks())
        EXPECT_TRUE(M::isOpenableLink(link.url)) << link.url.toString().toStdString();
    EXPECT_FALSE(M::isOpenableLink(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(M::isOpenableLink(QUrl(QStringLiteral("javascript:alert(1)"))));
}

} // namespace
