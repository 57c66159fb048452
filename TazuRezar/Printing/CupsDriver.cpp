#include "Printing/CupsDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <unistd.h>

#include <memory>

void setPrintOption(PrintOptions &options, const QString &name, const QString &value)
{
    for (auto &option : options) {
        if (option.first.compare(name, Qt::CaseInsensitive) == 0) {
            option.second = value;
            return;
        }
    }
    options.append({name, value});
}

void removePrintOption(PrintOptions &options, const QString &name)
{
    options.removeIf([&](const auto &option) { return option.first.compare(name, Qt::CaseInsensitive) == 0; });
}

std::optional<QString> printOption(const PrintOptions &options, const QString &name)
{
    for (const auto &option : options) {
        if (option.first.compare(name, Qt::CaseInsensitive) == 0)
            return option.second;
    }
    return std::nullopt;
}

namespace Cups {
namespace {

struct Dests {
    int count = 0;
    cups_dest_t *dests = nullptr;
    Dests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests); }
    ~Dests() { cupsFreeDests(count, dests); }
    Dests(const Dests &) = delete;
    Dests &operator=(const Dests &) = delete;
};

struct DestDeleter {
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;

struct InfoDeleter {
    void operator()(cups_dinfo_t *info) const { cupsFreeDestInfo(info); }
};
using InfoPtr = std::unique_ptr<cups_dinfo_t, InfoDeleter>;

// The queue's PPD, opened from the temporary copy cupsGetPPD2 makes (removed at once).
struct PPD {
    ppd_file_t *file = nullptr;
    QByteArray text;
    explicit PPD(const QString &queue, bool keepText = false)
    {
        const QByteArray name = queue.toUtf8();
        const char *path = cupsGetPPD2(CUPS_HTTP_DEFAULT, name.constData());
        if (!path)
            return;
        const QString copy = QFile::decodeName(path);
        QFile in(copy);
        if (QFileInfo(copy).size() <= maxPPDBytes && in.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = in.readAll();
            if (bytes.size() <= maxPPDBytes) {
                file = ppdOpenFile(path);
                if (keepText)
                    text = bytes;
            }
        }
        ::unlink(path);
    }
    ~PPD()
    {
        if (file)
            ppdClose(file);
    }
    PPD(const PPD &) = delete;
    PPD &operator=(const PPD &) = delete;
};

DestPtr namedDest(const QString &queue)
{
    const QByteArray name = queue.toUtf8();
    return DestPtr(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr));
}

QString destOption(const cups_dest_t *dest, const char *name)
{
    return QString::fromUtf8(cupsGetOption(name, dest->num_options, dest->options));
}

bool online(const cups_dest_t *dest)
{
    return isOnline(destOption(dest, "printer-state"), destOption(dest, "printer-state-reasons"));
}

// The nominal size of a driver paper name, in points.
std::optional<SizeF> nominalSize(const QString &name)
{
    static const QRegularExpression wh(QStringLiteral("^w(\\d+(?:\\.\\d+)?)h(\\d+(?:\\.\\d+)?)"));
    const QRegularExpressionMatch m = wh.match(name);
    if (m.hasMatch())
        return SizeF{m.captured(1).toDouble(), m.captured(2).toDouble()};
    const QByteArray utf8 = name.toUtf8();
    if (const pwg_media_t *media = pwgMediaForPPD(utf8.constData()))
        return SizeF{media->width * 72.0 / 2540.0, media->length * 72.0 / 2540.0};
    return std::nullopt;
}

DriverInfo readPPDSizes(ppd_file_t *ppd, DriverInfo info)
{
    for (int i = 0; i < ppd->num_sizes; ++i) {
        const ppd_size_t &s = ppd->sizes[i];
        const QString id = QString::fromUtf8(s.name);
        if (id.isEmpty() || id == QLatin1String("Custom")) // the variable size, not a paper
            continue;
        DriverPaper paper;
        paper.page = {s.width, s.length};
        paper.printable = QRectF(QPointF(s.left, s.bottom), QPointF(s.right, s.top));
        const SizeF nominal = nominalSize(id).value_or(paper.page);
        // All four hardware margins, the page against its printable area.
        const bool borderless = std::abs(s.left) < 0.1 && std::abs(s.bottom) < 0.1 && std::abs(s.width - s.right) < 0.1
                                && std::abs(s.length - s.top) < 0.1;
        paper.size = DriverPaperSize{id, nominal.width, nominal.height, borderless};
        info.papers.append(paper);
    }
    return info;
}

DriverInfo readMediaSizes(cups_dest_t *dest, DriverInfo info)
{
    InfoPtr dinfo(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest));
    if (!dinfo)
        return info;
    const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, dinfo.get(), CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i) {
        cups_size_t s{};
        if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, dinfo.get(), i, CUPS_MEDIA_FLAGS_DEFAULT, &s))
            continue;
        DriverPaper paper;
        const QString id = QString::fromUtf8(s.media);
        paper.isMedia = true;
        paper.page = {s.width * 72.0 / 2540.0, s.length * 72.0 / 2540.0};
        paper.printable = QRectF(s.left * 72.0 / 2540.0, s.bottom * 72.0 / 2540.0,
                                 (s.width - s.left - s.right) * 72.0 / 2540.0,
                                 (s.length - s.bottom - s.top) * 72.0 / 2540.0);
        SizeF nominal = paper.page;
        if (const pwg_media_t *media = pwgMediaForPWG(s.media))
            nominal = {media->width * 72.0 / 2540.0, media->length * 72.0 / 2540.0};
        paper.size = DriverPaperSize{id, nominal.width, nominal.height,
                                     s.left == 0 && s.right == 0 && s.top == 0 && s.bottom == 0};
        info.papers.append(paper);
    }
    return info;
}

} // namespace

bool isOnline(const QString &state, const QString &stateReasons)
{
    if (state != QLatin1String("3") && state != QLatin1String("4"))
        return false;
    for (const QString &reason : stateReasons.split(QLatin1Char(','))) {
        const QString r = reason.trimmed();
        if (r.startsWith(QLatin1String("offline-report")) || r.startsWith(QLatin1String("paused")))
            return false;
    }
    return true;
}

QueueListing listQueues()
{
    Dests dests;
    QueueListing listing;
    if (dests.count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        listing.reachable = false;
    for (int i = 0; i < dests.count; ++i) {
        const cups_dest_t *dest = &dests.dests[i];
        if (dest->instance)
            continue;
        listing.queues.append({QString::fromUtf8(dest->name), online(dest), dest->is_default != 0});
    }
    return listing;
}

bool queueExists(const QString &name)
{
    if (name.isEmpty())
        return false;
    return namedDest(name) != nullptr;
}

DriverInfo readDriver(const QString &queue)
{
    DriverInfo info;
    DestPtr dest = namedDest(queue);
    if (!dest)
        return info;
    info.known = true;
    info.model = destOption(dest.get(), "printer-make-and-model");
    PPD ppd(queue);
    if (ppd.file)
        return readPPDSizes(ppd.file, info);
    return readMediaSizes(dest.get(), info);
}

DriverInfo readDriverAtURI(const QString &uri)
{
    DriverInfo info;
    const QByteArray bytes = uri.toUtf8();
    DestPtr dest(cupsGetDestWithURI(nullptr, bytes.constData()));
    if (!dest)
        return info;
    info.known = true;
    info.model = destOption(dest.get(), "printer-make-and-model");
    return readMediaSizes(dest.get(), info);
}

QByteArray ppdText(const QString &queue)
{
    return PPD(queue, true).text;
}

PrintOptions declaredOptions(const QString &queue, const PrintOptions &options)
{
    PrintOptions kept;
    PPD ppd(queue);
    if (ppd.file) {
        for (const auto &[name, value] : options) {
            const QByteArray n = name.toUtf8(), v = value.toUtf8();
            if (ppd_option_t *option = ppdFindOption(ppd.file, n.constData());
                option && ppdFindChoice(option, v.constData()))
                kept.append({name, value});
        }
        return kept;
    }
    DestPtr dest = namedDest(queue);
    if (!dest)
        return kept;
    InfoPtr dinfo(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!dinfo)
        return kept;
    for (const auto &[name, value] : options) {
        const QByteArray n = name.toUtf8(), v = value.toUtf8();
        if (cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest.get(), dinfo.get(), n.constData(), v.constData()))
            kept.append({name, value});
    }
    return kept;
}

QSet<QString> declaredOptionNames(const QString &queue)
{
    QSet<QString> names;
    PPD ppd(queue);
    if (!ppd.file)
        return names;
    for (ppd_option_t *option = ppdFirstOption(ppd.file); option; option = ppdNextOption(ppd.file))
        names.insert(QString::fromUtf8(option->keyword));
    return names;
}

QList<Instance> listInstances()
{
    // cupsGetDests2 reads the server's and the user's lpoptions; refuse oversized files.
    const QString server = qEnvironmentVariable("CUPS_SERVERROOT", QStringLiteral("/etc/cups"));
    for (const QString &path : {server + QStringLiteral("/lpoptions"), QDir::homePath() + QStringLiteral("/.cups/lpoptions")}) {
        if (QFileInfo(path).size() > maxOptionsFileBytes)
            return {};
    }
    Dests dests;
    QList<Instance> instances;
    for (int i = 0; i < dests.count; ++i) {
        const cups_dest_t *dest = &dests.dests[i];
        if (!dest->instance)
            continue;
        const cups_dest_t *base = cupsGetDest(dest->name, nullptr, dests.count, dests.dests);
        Instance instance{QString::fromUtf8(dest->name), QString::fromUtf8(dest->instance), {}};
        for (int k = 0; k < dest->num_options; ++k) {
            const cups_option_t &o = dest->options[k];
            const char *own = base ? cupsGetOption(o.name, base->num_options, base->options) : nullptr;
            if (own && qstrcmp(own, o.value) == 0)
                continue;
            instance.options.append({QString::fromUtf8(o.name), QString::fromUtf8(o.value)});
        }
        instances.append(instance);
    }
    return instances;
}

JobOutcome submit(const JobRequest &request)
{
    JobOutcome outcome;
    DestPtr dest = namedDest(request.queue);
    if (!dest) {
        outcome.error = QString::fromUtf8(cupsLastErrorString());
        return outcome;
    }
    InfoPtr dinfo(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    int count = 0;
    cups_option_t *options = nullptr;
    for (const auto &[name, value] : request.options) {
        const QByteArray n = name.toUtf8(), v = value.toUtf8();
        count = cupsAddOption(n.constData(), v.constData(), count, &options);
    }
    const QByteArray title = request.title.toUtf8();
    int job = 0;
    ipp_status_t status = cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest.get(), dinfo.get(), &job, title.constData(),
                                            count, options);
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE && job > 0) {
        if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest.get(), dinfo.get(), job, title.constData(), CUPS_FORMAT_PDF,
                                  0, nullptr, 1)
            == HTTP_STATUS_CONTINUE) {
            qsizetype sent = 0;
            bool written = true;
            while (written && sent < request.pdf.size()) {
                const qsizetype chunk = std::min<qsizetype>(request.pdf.size() - sent, 1 << 16);
                written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, request.pdf.constData() + sent, size_t(chunk))
                          == HTTP_STATUS_CONTINUE;
                sent += chunk;
            }
            status = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), dinfo.get());
            if (!written && status <= IPP_STATUS_OK_EVENTS_COMPLETE)
                status = IPP_STATUS_ERROR_INTERNAL;
        } else {
            status = cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE ? cupsLastError() : IPP_STATUS_ERROR_INTERNAL;
            cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), job);
        }
    }
    cupsFreeOptions(count, options);
    outcome.accepted = status <= IPP_STATUS_OK_EVENTS_COMPLETE && job > 0;
    outcome.jobID = outcome.accepted ? job : 0;
    if (!outcome.accepted)
        outcome.error = QString::fromUtf8(cupsLastErrorString());
    return outcome;
}

} // namespace Cups
