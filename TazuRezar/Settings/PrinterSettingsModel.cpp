/*
 * Turns printer settings and the list of detected devices into the texts, choices and links of a
 * settings screen. The functions keep no state: each works from its arguments, and only the custom
 * preset functions touch the disk. activePrinter() settles which printer name counts, and that
 * name is what activeDevice(), statusPill(), the preset functions and printQueueURL() take. An
 * empty name stands for no printer throughout, and each of these handles it.
 */
#include "Settings/PrinterSettingsModel.h"

#include "Imaging/Imaging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PrinterSettingsModel {

QString deviceMark(const PrinterDevice &device)
{
    return device.isOnline ? QStringLiteral("🟢") : QStringLiteral("⚪");
}

// A saved primary printer wins even when it is offline or not in the list. Otherwise the first
// online device is taken, then simply the first one: with A offline and B online the result is B.
// An empty result means that nothing is saved and no device was found.
QString activePrinter(const EventSettings &settings, const QList<PrinterDevice> &devices)
{
    if (!settings.primaryPrinter.isEmpty())
        return settings.primaryPrinter;
    for (const PrinterDevice &device : devices)
        if (device.isOnline)
            return device.name;
    return devices.isEmpty() ? QString() : devices.first().name;
}

// Names must match exactly, and the first match wins. No result is a normal case: a saved printer
// may be absent from the device list.
std::optional<PrinterDevice> activeDevice(const QString &activePrinter, const QList<PrinterDevice> &devices)
{
    for (const PrinterDevice &device : devices)
        if (device.name == activePrinter)
            return device;
    return std::nullopt;
}

QString automaticOptionText(const std::optional<PrinterDevice> &device)
{
    QString text = QStringLiteral("Tự động chọn máy Online: ");
    if (!device)
        return text + QStringLiteral("Trống");
    return text + deviceMark(*device) + QLatin1Char(' ') + device->name + QStringLiteral(" (") + device->statusText
           + QStringLiteral(")");
}

QString deviceOptionText(const PrinterDevice &device)
{
    QString text = deviceMark(device) + QLatin1Char(' ') + device.name + QStringLiteral(" — ") + device.statusText;
    if (device.isDefault)
        text += QStringLiteral(" [Mặc định máy]");
    return text;
}

StatusPill statusPill(const QString &activePrinter, const std::optional<PrinterDevice> &device)
{
    if (activePrinter.isEmpty())
        return {PillState::none, QStringLiteral("Chưa có máy in nào kết nối vào máy")};
    // A name without a device, such as a saved printer that is not listed, falls through to the
    // offline text.
    if (device && device->isOnline)
        return {PillState::ready,
                QStringLiteral("🟢 Sẵn sàng: ") + activePrinter + QStringLiteral(" (Đang cắm cáp & Bật nguồn)")};
    return {PillState::offline,
            QStringLiteral("⚪ Ngoại tuyến: ") + activePrinter + QStringLiteral(" (Vui lòng cắm cáp USB / Bật nguồn)")};
}

QString rescanLabel(bool refreshing)
{
    return refreshing ? QStringLiteral("Đang quét…") : QStringLiteral("Quét lại thiết bị");
}

// Builds one plain file name from the printer's name: "Booth Printer 2" becomes
// "printer-booth-printer-2.archive". A name holding a slash, backslash or null character gives no
// file name at all, since it could not stand as a single path part.
std::optional<QString> customPresetFileName(const QString &activePrinter)
{
    if (activePrinter.isEmpty())
        return std::nullopt;
    QString part = activePrinter.toLower();
    part.replace(QLatin1Char(' '), QLatin1Char('-'));
    if (part.contains(QLatin1Char('/')) || part.contains(QLatin1Char('\\')) || part.contains(QChar(0))
        || part == QLatin1String(".") || part == QLatin1String(".."))
        return std::nullopt;
    return QStringLiteral("printer-") + part + QStringLiteral(".archive");
}

namespace {

// The file's path when it lies directly in the root.
std::optional<QString> customPresetPath(const QString &root, const QString &activePrinter)
{
    const std::optional<QString> name = customPresetFileName(activePrinter);
    // An empty root is refused because QDir reads an empty path as the current directory.
    if (!name || root.isEmpty())
        return std::nullopt;
    const QString path = QDir(root).filePath(*name);
    // canonicalPath() resolves links and dots, so different spellings of one directory compare
    // equal. For a root that does not exist both sides are empty and match; the callers then find
    // no file at the path.
    if (QFileInfo(path).absoluteDir().canonicalPath() != QDir(root).canonicalPath())
        return std::nullopt;
    return path;
}

} // namespace

bool hasCustomPreset(const QString &root, const QString &activePrinter)
{
    const std::optional<QString> path = customPresetPath(root, activePrinter);
    // isFile() keeps a directory of the same name from counting as a preset.
    return path && QFileInfo(*path).isFile();
}

// The result is an error text, so no value means there is nothing to report: the file was removed,
// was not there, or the name gave no path.
std::optional<QString> removeCustomPreset(const QString &root, const QString &activePrinter)
{
    const std::optional<QString> path = customPresetPath(root, activePrinter);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    // Existence is tested first so that a missing file is not reported as a failed removal.
    if (!file.exists() || file.remove())
        return std::nullopt;
    return file.errorString();
}

QString presetOptionText(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("Mặc định của Driver (Không nạp Preset)") : QStringLiteral("🏷️ ") + name;
}

QString savedTicketLine(const SavedSystemPrintMetadata &metadata)
{
    return QStringLiteral("Đang in theo cấu hình hệ thống đã lưu: Khổ ") + metadata.paperName + QStringLiteral(" • ")
           + metadata.orientation + QStringLiteral(" • ")
           + (metadata.presetName.isEmpty() ? QStringLiteral("Mặc định") : metadata.presetName);
}

bool hasPrintNudge(const EventSettings &s)
{
    // Tests the same three fields as nudgeSummary(), so the summary is empty exactly when this is
    // false.
    return s.printInset != 0 || s.printOffsetX != 0 || s.printOffsetY != 0;
}

QString pointsText(double value)
{
    return QString::asprintf("%.1f pt", value);
}

// The sign picks the direction word and the number is shown without it; positive X is right and
// positive Y is up. X = -2, Y = 3 and inset 1.5 give "sang trái 2.0 pt, lên trên 3.0 pt, thu lề
// 1.5 pt".
QString nudgeSummary(const EventSettings &s)
{
    QStringList parts;
    if (s.printOffsetX != 0)
        parts.append((s.printOffsetX > 0 ? QStringLiteral("sang phải ") : QStringLiteral("sang trái "))
                     + pointsText(std::abs(s.printOffsetX)));
    if (s.printOffsetY != 0)
        parts.append((s.printOffsetY > 0 ? QStringLiteral("lên trên ") : QStringLiteral("xuống dưới "))
                     + pointsText(std::abs(s.printOffsetY)));
    if (s.printInset != 0)
        parts.append(QStringLiteral("thu lề ") + pointsText(s.printInset));
    return parts.join(QStringLiteral(", "));
}

// Always returns a frame for the paper: the event's first enabled one, else the first built-in
// default, else a simple one with a single photo slot made on the spot. The defaults are taken
// without looking at their enabled flag.
FrameTemplate sampleFrame(const QList<FrameTemplate> &eventTemplates, Paper paper)
{
    for (const FrameTemplate &frame : eventTemplates)
        if (frame.paper == paper && frame.enabled)
            return frame;
    for (const FrameTemplate &frame : FrameTemplate::defaults())
        if (frame.paper == paper)
            return frame;
    return FrameTemplate(QStringLiteral("Bản in thử"), paper, false, std::nullopt, std::nullopt,
                         QStringLiteral("F3EDE2"), QStringLiteral("292C28"), QStringLiteral("a moment to keep."),
                         {PhotoSlot(0.08, 0.08, 0.84, 0.76)});
}

QImage sampleImage(const FrameTemplate &frame, Paper paper, const QString &prefix)
{
    const QList<QImage> photos{Imaging::demoPhoto(0), Imaging::demoPhoto(1), Imaging::demoPhoto(2),
                               Imaging::demoPhoto(3)};
    const QString eventName = prefix + paper.shortTitle();
    // A frame without a canvas, or with an empty one, goes through the plain composite; the canvas
    // path also needs the output size in pixels, taken from the frame's effective size.
    if (!frame.canvas || frame.canvas->isEmpty())
        return Imaging::composite(frame, photos, {}, eventName, 1, std::nullopt);
    return Imaging::compositeCanvas(frame, *frame.canvas, photos, {}, drawablePixels(frame.effectiveWidth()),
                                    drawablePixels(frame.effectiveHeight()), 1,
                                    std::nullopt, eventName);
}

qint64 copiesUpperBound(qint64 maxCopies)
{
    // Never below 1, so a stored maximum of 0 or less still leaves a valid range.
    return std::max<qint64>(1, maxCopies);
}

// Lowers the copies to the new maximum but never raises them: 5 copies with maximum 3 become 3,
// while 2 stay 2. The settings are passed by value, so the caller must use the returned ones.
EventSettings withMaxCopies(EventSettings settings, qint64 maximum)
{
    settings.copies = std::min(settings.copies, maximum);
    settings.maxCopies = maximum;
    return settings;
}

QList<DriverLink> driverLinks()
{
    return {{QStringLiteral("Driver L8050 ↗"),
             QUrl(QStringLiteral("https://epson.com/Support/Printers/Single-Function-Inkjet-Printers/L-Series/"
                                 "Epson-L8050/s/SPT_C11CK37201"))},
            {QStringLiteral("Driver RX1HS ↗"), QUrl(QStringLiteral("https://dnpphoto.com/en-us/Support/Drivers"))},
            {QStringLiteral("Driver SELPHY ↗"),
             QUrl(QStringLiteral("https://www.usa.canon.com/support/p/selphy-cp1500"))}};
}

QUrl printQueueURL(const QString &activePrinter)
{
    const QString base = QStringLiteral("http://localhost:631/printers/");
    if (activePrinter.isEmpty())
        return QUrl(base);
    // Encoding also covers the slash, so the name stays one path part: "Booth 1/A" becomes
    // "Booth%201%2FA". StrictMode makes the URL take the encoded text as it stands, without trying
    // to correct it.
    return QUrl(base + QString::fromLatin1(QUrl::toPercentEncoding(activePrinter)), QUrl::StrictMode);
}

bool isOpenableLink(const QUrl &url)
{
    // QUrl stores the scheme in lower case, so "HTTPS" passes as well; other schemes, such as
    // file, are refused.
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace PrinterSettingsModel
