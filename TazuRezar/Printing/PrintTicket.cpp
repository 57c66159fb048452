/*
 * Keeps a print ticket and a readable description of it as two JSON files in one folder. The
 * encoders and decoders convert between structs and bytes, and the read functions add a size limit
 * and yield nothing if a file is missing or malformed. describe() derives the metadata from a
 * ticket, and write() stores the pair through temporary files that are renamed only after both are
 * complete. The write and remove functions return an error text on failure and nothing on success.
 */
#include "Printing/PrintTicket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace SavedPrintTicket {
namespace {

// Reference date of the metadata's savedDate: seconds since 2001-01-01 00:00:00 UTC.
const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    // A missing file reports size 0 and then fails to open, so it ends up here as well.
    if (QFileInfo(path).size() > maxFileBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than the limit is requested, which tells a file of exactly the limit from one
    // that grew after the size check.
    QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes)
        return std::nullopt;
    return bytes;
}

// Arrays are valid JSON documents too, but only an object at the top level is accepted.
std::optional<QJsonObject> parseObject(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

// Whole numbers count as doubles in Qt's JSON. A number stored as a string is rejected, not
// converted.
std::optional<double> number(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    return v.isDouble() && std::isfinite(v.toDouble()) ? std::optional(v.toDouble()) : std::nullopt;
}

} // namespace

QByteArray encodeTicket(const PrintTicket &t)
{
    // Options are stored as an array of pairs, not as an object, because an object would lose
    // their order and repeated names.
    QJsonArray options;
    for (const auto &[name, value] : t.options)
        options.append(QJsonArray{name, value});
    // The flag mediaOption has no field of its own: the name of the paper's key carries it, and
    // decodeTicket() reads it back from there.
    const QJsonObject o{
        {QStringLiteral("printer"), t.printer},
        {t.mediaOption ? QStringLiteral("media") : QStringLiteral("PageSize"), t.paperName},
        {QStringLiteral("orientation"), t.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")},
        {QStringLiteral("paperWidthPt"), t.paperSize.width},
        {QStringLiteral("paperHeightPt"), t.paperSize.height},
        {QStringLiteral("options"), options},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<PrintTicket> decodeTicket(const QByteArray &json)
{
    const std::optional<QJsonObject> o = parseObject(json);
    if (!o)
        return std::nullopt;
    PrintTicket t;
    const std::optional<QString> printer = text(*o, "printer"), orientation = text(*o, "orientation");
    const std::optional<QString> pageSize = text(*o, "PageSize"), media = text(*o, "media");
    const std::optional<double> width = number(*o, "paperWidthPt"), height = number(*o, "paperHeightPt");
    const QJsonValue options = o->value(QStringLiteral("options"));
    // These fields are required, and one missing or wrongly typed field rejects the whole ticket.
    // The options array has to be there but may be empty.
    if (!printer || !orientation || (!pageSize && !media) || !width || !height || !options.isArray())
        return std::nullopt;
    if (*orientation != QLatin1String("portrait") && *orientation != QLatin1String("landscape"))
        return std::nullopt;
    t.printer = *printer;
    // PageSize wins if both keys are present.
    t.mediaOption = !pageSize;
    t.paperName = pageSize ? *pageSize : *media;
    t.landscape = *orientation == QLatin1String("landscape");
    t.paperSize = {*width, *height};
    // Nominal size and imageable rectangle aren't stored. They are rebuilt from the paper size, so
    // a 288 × 432 ticket comes back with an imageable area covering the full page.
    t.nominalSize = t.paperSize;
    t.imageableRect = QRectF(0, 0, *width, *height);
    for (const QJsonValue &pair : options.toArray()) {
        const QJsonArray p = pair.toArray();
        // One malformed pair rejects the ticket, so a job never runs with part of its options. An
        // empty value is allowed, an empty name isn't.
        if (!pair.isArray() || p.size() != 2 || !p[0].isString() || !p[1].isString() || p[0].toString().isEmpty())
            return std::nullopt;
        t.options.append({p[0].toString(), p[1].toString()});
    }
    return t;
}

QByteArray encodeMetadata(const SavedSystemPrintMetadata &m)
{
    // The date is written as seconds with a millisecond fraction: 2001-01-02 00:00:00 UTC is
    // stored as 86400.
    const QJsonObject o{
        {QStringLiteral("savedDate"), double(referenceDate().msecsTo(m.savedDate)) / 1000.0},
        {QStringLiteral("printerName"), m.printerName},
        {QStringLiteral("paperName"), m.paperName},
        {QStringLiteral("paperWidthPt"), m.paperWidthPt},
        {QStringLiteral("paperHeightPt"), m.paperHeightPt},
        {QStringLiteral("orientation"), m.orientation},
        {QStringLiteral("presetName"), m.presetName},
        {QStringLiteral("summary"), m.summary},
        {QStringLiteral("autoRotate"), m.layout.autoRotate},
        {QStringLiteral("scaleToFit"), m.layout.scaleToFit},
        {QStringLiteral("fillPaper"), m.layout.fillPaper},
        {QStringLiteral("scaleFactor"), m.layout.scaleFactor},
        {QStringLiteral("copiesPerPage"), m.layout.copiesPerPage},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The descriptive texts and the paper size are required, while the date and the layout values may
// be absent. A value that is present with the wrong type rejects the metadata.
std::optional<SavedSystemPrintMetadata> decodeMetadata(const QByteArray &json)
{
    const std::optional<QJsonObject> o = parseObject(json);
    if (!o)
        return std::nullopt;
    SavedSystemPrintMetadata m;
    const auto printer = text(*o, "printerName"), paper = text(*o, "paperName"), orientation = text(*o, "orientation"),
               preset = text(*o, "presetName"), summary = text(*o, "summary");
    const auto width = number(*o, "paperWidthPt"), height = number(*o, "paperHeightPt");
    if (!printer || !paper || !orientation || !preset || !summary || !width || !height)
        return std::nullopt;
    m.printerName = *printer;
    m.paperName = *paper;
    m.orientation = *orientation;
    m.presetName = *preset;
    m.summary = *summary;
    m.paperWidthPt = *width;
    m.paperHeightPt = *height;
    // A missing date becomes the current time, but a JSON null is not undefined and is rejected.
    // Rounding to whole milliseconds undoes small floating-point errors: 86400.5 becomes 86400500
    // ms.
    const QJsonValue date = o->value(QStringLiteral("savedDate"));
    if (date.isUndefined())
        m.savedDate = QDateTime::currentDateTimeUtc();
    else if (date.isDouble())
        m.savedDate = referenceDate().addMSecs(qint64(std::llround(date.toDouble() * 1000)));
    else
        return std::nullopt;
    // Returns false only for a wrong type. A missing key counts as success and leaves the field at
    // its default.
    auto flag = [&](const char *key, bool &field) {
        const QJsonValue v = o->value(QLatin1StringView(key));
        if (v.isUndefined())
            return true;
        if (!v.isBool())
            return false;
        field = v.toBool();
        return true;
    };
    if (!flag("autoRotate", m.layout.autoRotate) || !flag("scaleToFit", m.layout.scaleToFit)
        || !flag("fillPaper", m.layout.fillPaper))
        return std::nullopt;
    const QJsonValue factor = o->value(QStringLiteral("scaleFactor")), copies = o->value(QStringLiteral("copiesPerPage"));
    if (!factor.isUndefined()) {
        if (!factor.isDouble())
            return std::nullopt;
        m.layout.scaleFactor = factor.toDouble();
    }
    if (!copies.isUndefined()) {
        // JSON has no integer type, so a fraction is detected by truncation: 2 passes, 2.5 is
        // rejected.
        if (!copies.isDouble() || copies.toDouble() != std::trunc(copies.toDouble()))
            return std::nullopt;
        m.layout.copiesPerPage = copies.toInt();
    }
    return m;
}

std::optional<PrintTicket> readTicket(const QString &root)
{
    const std::optional<QByteArray> bytes = readSmallFile(root + QLatin1Char('/') + infoFileName());
    return bytes ? decodeTicket(*bytes) : std::nullopt;
}

std::optional<SavedSystemPrintMetadata> readMetadata(const QString &root)
{
    const std::optional<QByteArray> bytes = readSmallFile(root + QLatin1Char('/') + metadataFileName());
    return bytes ? decodeMetadata(*bytes) : std::nullopt;
}

// Takes the time from the caller and builds the summary line from the fields it has just filled,
// so both show the same wording.
SavedSystemPrintMetadata describe(const PrintTicket &ticket, const std::optional<PrintLayout> &layout,
                                  const QString &presetName, const QDateTime &now)
{
    SavedSystemPrintMetadata m;
    m.savedDate = now;
    m.printerName = ticket.printer;
    // A ticket without a paper name is described by its rounded size: 297.6 × 460.8 reads "298 ×
    // 461 pt".
    m.paperName = ticket.paperName.isEmpty()
                      ? QString::asprintf("%.0f × %.0f pt", ticket.paperSize.width, ticket.paperSize.height)
                      : ticket.paperName;
    m.paperWidthPt = ticket.paperSize.width;
    m.paperHeightPt = ticket.paperSize.height;
    m.orientation = ticket.landscape ? QStringLiteral("Ngang (Landscape)") : QStringLiteral("Dọc (Portrait)");
    m.presetName = presetName;
    m.layout = layout.value_or(PrintLayout());
    QString scaling;
    // Follows the order of PrintCanvas::drawCopy(): fillPaper counts only together with
    // scaleToFit, and otherwise the percentage applies. It is truncated for display, so 99.9 reads
    // 99%.
    if (m.layout.scaleToFit && m.layout.fillPaper)
        scaling = QStringLiteral("Lấp đầy Toàn bộ Giấy");
    else if (m.layout.scaleToFit)
        scaling = QStringLiteral("In Toàn bộ Hình ảnh");
    else
        scaling = QStringLiteral("Tỷ lệ ") + QString::number(qint64(std::trunc(m.layout.scaleFactor))) + QLatin1Char('%');
    m.summary = QStringLiteral("Máy in: ") + m.printerName + QStringLiteral(" • Khổ: ") + m.paperName
                + QStringLiteral(" • Hướng: ") + m.orientation + QStringLiteral(" • ") + scaling;
    return m;
}

std::optional<QString> write(const QString &root, const PrintTicket &ticket, const SavedSystemPrintMetadata &metadata)
{
    const QString info = root + QLatin1Char('/') + infoFileName();
    const QString meta = root + QLatin1Char('/') + metadataFileName();
    // The temporary files sit beside their targets because rename(2) can't move a file to another
    // file system.
    const QString infoTemp = info + QStringLiteral(".saving"), metaTemp = meta + QStringLiteral(".saving");
    auto writeTemp = [](const QString &path, const QByteArray &bytes) -> std::optional<QString> {
        QFile file(path);
        // Unbuffered, so that a full disk shows up in write() and not only when the file is
        // closed.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return file.errorString();
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            // The text is taken first because close() and remove() can reset the file's error.
            const QString error = file.errorString();
            file.close();
            file.remove();
            return error;
        }
        file.close();
        return std::nullopt;
    };
    if (auto error = writeTemp(infoTemp, encodeTicket(ticket)))
        return error;
    // Neither target has been touched yet, so a failure here leaves the earlier pair as it was.
    if (auto error = writeTemp(metaTemp, encodeMetadata(metadata))) {
        QFile::remove(infoTemp);
        return error;
    }
    // rename(2) replaces an existing file in one step.
    if (std::rename(QFile::encodeName(infoTemp).constData(), QFile::encodeName(info).constData()) != 0) {
        // errno has to be read before the removals below, whose own system calls may change it.
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(infoTemp);
        QFile::remove(metaTemp);
        return error;
    }
    // The ticket is already in place at this point and stays there if this step fails; only the
    // metadata's temporary file is cleaned up.
    if (std::rename(QFile::encodeName(metaTemp).constData(), QFile::encodeName(meta).constData()) != 0) {
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(metaTemp);
        return error;
    }
    return std::nullopt;
}

// Files that don't exist count as removed, so a second call succeeds too.
std::optional<QString> remove(const QString &root)
{
    std::optional<QString> failure;
    for (const QString &name : {infoFileName(), metadataFileName()}) {
        QFile file(root + QLatin1Char('/') + name);
        if (!file.exists())
            continue;
        // The loop goes on after a failure so that the other file is still tried; the first error
        // is the one reported.
        if (!file.remove() && !failure)
            failure = name + QStringLiteral(": ") + file.errorString();
    }
    return failure;
}

} // namespace SavedPrintTicket
