#include "Printing/CupsDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>
#include <utility>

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

// ---- Deadlines

namespace {

using SteadyClock = std::chrono::steady_clock;

thread_local Limits t_limits;
thread_local DeadlineScope *t_scope = nullptr;

// How often a waiting call looks at its deadline and the stop flag.
constexpr double pollSeconds = 0.1;

} // namespace

void setThreadLimits(const Limits &limits)
{
    t_limits = limits;
}

const Limits &threadLimits()
{
    return t_limits;
}

TimePoint deadlineIn(std::chrono::milliseconds duration)
{
    return SteadyClock::now() + duration;
}

DeadlineScope::DeadlineScope(TimePoint deadline) : m_deadline(deadline), m_outer(t_scope)
{
    if (m_outer && m_outer->m_deadline < m_deadline)
        m_deadline = m_outer->m_deadline;
    t_scope = this;
}

DeadlineScope::~DeadlineScope()
{
    if (m_outer && m_timedOut)
        m_outer->m_timedOut = true;
    t_scope = m_outer;
}

QString notAnsweringText()
{
    return QStringLiteral("Máy chủ in không trả lời. Ảnh vẫn được lưu; kiểm tra dịch vụ in (CUPS) rồi in lại từ Album.");
}

// One connection to cupsd (or, for a printer known by its URI, to the printer) for the
// calls of one operation, ended at the deadline: every wait inside libcups polls, and the
// poll gives up once the deadline has passed or the program quits. Without a connection
// (refused, or no time left) the operation fails without calling libcups, which would
// otherwise fall back to its default connection without any limit.
class Connection {
public:
    Connection() : m_stop(t_limits.stop)
    {
        m_deadline = SteadyClock::now() + t_limits.request;
        if (t_scope && t_scope->m_deadline < m_deadline)
            m_deadline = t_scope->m_deadline;
        if (!timeLeft())
            return;
        // The thread's connection to cupsd is kept between calls (as libcups keeps its own);
        // a call that gave up or failed leaves none behind.
        if (t_kept.http && (t_kept.server != cupsServer() || !idleAndOpen(httpGetFd(t_kept.http))))
            httpClose(std::exchange(t_kept.http, nullptr));
        if (t_kept.http) {
            m_http = std::exchange(t_kept.http, nullptr);
            m_kept = true;
            m_reused = true;
        } else {
            m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connectMs(), nullptr);
            m_kept = m_http != nullptr;
        }
        prepare();
    }
    explicit Connection(cups_dest_t *dest, char *resource, size_t resourceSize) : m_stop(t_limits.stop)
    {
        m_deadline = SteadyClock::now() + t_limits.request;
        if (t_scope && t_scope->m_deadline < m_deadline)
            m_deadline = t_scope->m_deadline;
        if (!timeLeft())
            return;
        m_http = cupsConnectDest(dest, CUPS_DEST_FLAGS_DEVICE, connectMs(), nullptr, resource, resourceSize, nullptr,
                                 nullptr);
        prepare();
    }
    ~Connection()
    {
        if (!m_http)
            return;
        if (m_kept && !m_gaveUp && httpError(m_http) == 0 && !(m_stop && m_stop->load()) && !t_kept.http) {
            httpSetTimeout(m_http, 0, nullptr, nullptr);
            t_kept.http = m_http;
            t_kept.server = cupsServer();
            return;
        }
        httpClose(m_http);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    explicit operator bool() const { return m_http != nullptr && !m_gaveUp; }
    http_t *get() const { return m_http; }

    // A connection kept from an earlier call may have been closed or broken since (cupsd
    // restarted, or dropped the idle connection). When its first request fails, the
    // connection is opened afresh, once, within the same deadline; false when it was a new
    // connection already or cannot be opened again.
    bool renewKept()
    {
        if (!m_reused || !m_http || m_gaveUp)
            return false;
        m_reused = false;
        if (!timeLeft())
            return false;
        if (httpReconnect2(m_http, connectMs(), nullptr) != 0) {
            httpClose(std::exchange(m_http, nullptr));
            return false;
        }
        prepare();
        return true;
    }

private:
    int connectMs() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - SteadyClock::now());
        return int(std::clamp<qint64>(left.count(), 1, 60000));
    }

    void prepare()
    {
        if (!m_http) {
            // Refused at once is cupsd being down; running out of time is it not answering.
            if (SteadyClock::now() >= m_deadline)
                giveUp();
            return;
        }
        httpSetTimeout(m_http, pollSeconds, &Connection::keepWaiting, this);
        // A blocking send() waits for room for all of its bytes; bounded, it returns what it
        // wrote and the poll above decides whether to go on.
        const timeval step{0, long(pollSeconds * 1e6)};
        ::setsockopt(httpGetFd(m_http), SOL_SOCKET, SO_SNDTIMEO, &step, sizeof step);
    }

    bool timeLeft()
    {
        if ((m_stop && m_stop->load()) || SteadyClock::now() >= m_deadline) {
            giveUp();
            return false;
        }
        return true;
    }

    void giveUp()
    {
        m_gaveUp = true;
        for (DeadlineScope *scope = t_scope; scope; scope = scope->m_outer)
            scope->m_timedOut = true;
    }

    // An idle connection has nothing to read: a closed one reads its end, a broken one an
    // error.
    static bool idleAndOpen(int fd)
    {
        if (fd < 0)
            return false;
        pollfd entry{fd, POLLIN | POLLRDHUP, 0};
        return ::poll(&entry, 1, 0) == 0;
    }

    static int keepWaiting(http_t *, void *data)
    {
        return static_cast<Connection *>(data)->timeLeft() ? 1 : 0;
    }

    struct Kept {
        http_t *http = nullptr;
        QByteArray server;   // the cupsd it talks to
        ~Kept()
        {
            if (http)
                httpClose(http);
        }
    };
    static thread_local Kept t_kept;

    http_t *m_http = nullptr;
    bool m_kept = false;     // a connection to cupsd, kept for the thread's next call
    bool m_reused = false;   // taken over from the thread's earlier call
    TimePoint m_deadline;
    std::shared_ptr<std::atomic_bool> m_stop;
    bool m_gaveUp = false;
};

thread_local Connection::Kept Connection::t_kept;

namespace {

struct Dests {
    int count = 0;
    cups_dest_t *dests = nullptr;
    explicit Dests(const Connection &http)
    {
        if (http)
            count = cupsGetDests2(http.get(), &dests);
    }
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
    PPD(const Connection &http, const QString &queue, bool keepText = false)
    {
        if (!http)
            return;
        const QByteArray name = queue.toUtf8();
        const char *path = cupsGetPPD2(http.get(), name.constData());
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

// What one Get-Printer-Attributes on `http` answered of a queue: the queue as a
// destination, or why there is none.
struct PrinterAnswer {
    DestPtr dest;
    bool notFound = false;   // cupsd answered that it has no such queue
    bool online = false;     // printer-state and printer-state-reasons say it prints
};

// The queue as a destination, asked for with one Get-Printer-Attributes on `http`
// (cupsGetNamedDest would also ask for the default printer on libcups's own connection,
// which has no deadline). A request that fails on a connection kept from an earlier call
// is asked once more on a fresh one.
PrinterAnswer askPrinter(Connection &http, const QString &queue)
{
    PrinterAnswer answer;
    if (!http || queue.isEmpty())
        return answer;
    const QByteArray name = queue.toUtf8();
    char uri[1024];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                         name.constData())
        != HTTP_URI_STATUS_OK) {
        answer.notFound = true;
        return answer;
    }
    static const char *const wanted[] = {"printer-name",          "printer-uri-supported", "printer-make-and-model",
                                         "printer-state",         "printer-state-reasons", "printer-type",
                                         "printer-is-accepting-jobs", "device-uri",        "printer-info",
                                         "printer-location"};
    using Response = std::unique_ptr<ipp_t, void (*)(ipp_t *)>;
    auto ask = [&]() -> Response {
        ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                      nullptr, wanted);
        return Response(cupsDoRequest(http.get(), request, "/"), ippDelete);
    };
    Response response = ask();
    const auto failed = [&] { return !response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE; };
    if (failed() && !(response && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) && http.renewKept())
        response = ask();
    if (failed()) {
        answer.notFound = response && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
        return answer;
    }
    ipp_attribute_t *printerName = ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
    if (!printerName) {
        answer.notFound = true;
        return answer;
    }
    // Made by libcups, so that cupsFreeDests frees its strings (they come from libcups's own
    // string pool; a name of ours would be left behind).
    cups_dest_t *dest = nullptr;
    const int made = cupsAddDest(ippGetString(printerName, 0, nullptr), nullptr, 0, &dest);
    if (made != 1 || !dest) {
        cupsFreeDests(made, dest);
        return answer;
    }
    for (ipp_attribute_t *a = ippFirstAttribute(response.get()); a; a = ippNextAttribute(response.get())) {
        const char *attribute = ippGetName(a);
        if (!attribute || ippGetGroupTag(a) != IPP_TAG_PRINTER || qstrcmp(attribute, "printer-name") == 0)
            continue;
        char value[2048];
        ippAttributeString(a, value, sizeof value);
        dest->num_options = cupsAddOption(attribute, value, dest->num_options, &dest->options);
    }
    answer.dest = DestPtr(dest);
    // The state as a number (the text form above names it: "idle", "stopped").
    ipp_attribute_t *state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
    answer.online = state && isOnline(QString::number(ippGetInteger(state, 0)),
                                      QString::fromUtf8(cupsGetOption("printer-state-reasons", dest->num_options,
                                                                      dest->options)));
    return answer;
}

DestPtr namedDest(Connection &http, const QString &queue)
{
    return askPrinter(http, queue).dest;
}

InfoPtr destInfo(const Connection &http, cups_dest_t *dest)
{
    if (!http)
        return nullptr;
    return InfoPtr(cupsCopyDestInfo(http.get(), dest));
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

DriverInfo readMediaSizes(const Connection &http, cups_dest_t *dest, DriverInfo info)
{
    InfoPtr dinfo = destInfo(http, dest);
    if (!dinfo)
        return info;
    const int count = cupsGetDestMediaCount(http.get(), dest, dinfo.get(), CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i) {
        cups_size_t s{};
        if (!cupsGetDestMediaByIndex(http.get(), dest, dinfo.get(), i, CUPS_MEDIA_FLAGS_DEFAULT, &s))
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

bool isSoundPage(const DriverPaper &paper)
{
    const double w = paper.page.width, h = paper.page.height;
    const double nw = paper.size.width, nh = paper.size.height;
    const QRectF r = paper.printable;
    auto finitePositive = [](double v) { return std::isfinite(v) && v > 0; };
    if (!finitePositive(w) || !finitePositive(h) || !finitePositive(nw) || !finitePositive(nh))
        return false;
    // Dye-sub drivers add a bleed of a few percent, and lay a smaller paper (a strip, B7)
    // on the sheet they print on, up to about twice its size; a page smaller than its paper
    // or many times larger is not that paper.
    auto near = [](double value, double nominal) {
        return value >= nominal - std::max(18.0, 0.1 * nominal) && value <= 3 * nominal;
    };
    if (!near(w, nw) || !near(h, nh))
        return false;
    constexpr double slack = 0.5;
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) && std::isfinite(r.bottom())
           && r.width() > 0 && r.height() > 0 && r.left() >= -slack && r.top() >= -slack && r.right() <= w + slack
           && r.bottom() <= h + slack;
}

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

namespace {

// Jobs created whose document never arrived whole (the call gave up in the middle of the
// upload): cupsd would keep them as incoming for ever. Each is cancelled by the next call
// that finds cupsd answering.
struct UnfinishedJob {
    QByteArray server;
    int job = 0;
};
std::mutex unfinishedMutex;
std::vector<UnfinishedJob> unfinishedJobs;

void rememberUnfinished(int job)
{
    std::lock_guard lock(unfinishedMutex);
    unfinishedJobs.push_back({QByteArray(cupsServer()), job});
}

void cancelUnfinished(Connection &http)
{
    std::vector<UnfinishedJob> pending;
    {
        std::lock_guard lock(unfinishedMutex);
        pending.swap(unfinishedJobs);
    }
    std::vector<UnfinishedJob> left;
    for (const UnfinishedJob &unfinished : pending) {
        bool answered = false;
        if (http && unfinished.server == cupsServer()) {
            ipp_t *request = ippNewRequest(IPP_OP_CANCEL_JOB);
            char uri[256];
            std::snprintf(uri, sizeof uri, "ipp://localhost/jobs/%d", unfinished.job);
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
            ippAddBoolean(request, IPP_TAG_OPERATION, "purge-job", 0);
            // Any answer of cupsd ends it: cancelled, or already gone or finished.
            ipp_t *response = cupsDoRequest(http.get(), request, "/jobs/");
            answered = response != nullptr;
            ippDelete(response);
        }
        if (!answered)
            left.push_back(unfinished);
    }
    std::lock_guard lock(unfinishedMutex);
    unfinishedJobs.insert(unfinishedJobs.end(), left.begin(), left.end());
}

} // namespace

QueueListing listQueues()
{
    Connection http;
    cancelUnfinished(http);
    Dests dests(http);
    QueueListing listing;
    if (!http || (dests.count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE))
        listing.reachable = false;
    for (int i = 0; i < dests.count; ++i) {
        const cups_dest_t *dest = &dests.dests[i];
        if (dest->instance)
            continue;
        listing.queues.append({QString::fromUtf8(dest->name), online(dest), dest->is_default != 0});
    }
    return listing;
}

QueueState queueState(const QString &name)
{
    if (name.isEmpty())
        return QueueState::missing;
    Connection http;
    const PrinterAnswer answer = askPrinter(http, name);
    if (!answer.dest)
        return answer.notFound ? QueueState::missing : QueueState::unanswered;
    // A queue that rejects jobs is not stopped: its refusal of the job says so.
    return answer.online ? QueueState::ready : QueueState::stopped;
}

DriverInfo readDriver(const QString &queue)
{
    DriverInfo info;
    Connection http;
    DestPtr dest = namedDest(http, queue);
    if (!dest)
        return info;
    info.known = true;
    info.model = destOption(dest.get(), "printer-make-and-model");
    PPD ppd(http, queue);
    if (ppd.file)
        return readPPDSizes(ppd.file, info);
    return readMediaSizes(http, dest.get(), info);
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
    char resource[1024];
    const Connection http(dest.get(), resource, sizeof resource);
    return readMediaSizes(http, dest.get(), info);
}

QString driverIdentity(const QString &queue)
{
    if (queue.isEmpty() || queue.contains(u'/') || queue.startsWith(u'.'))
        return QString();
    const QString server = qEnvironmentVariable("CUPS_SERVERROOT", QStringLiteral("/etc/cups"));
    struct stat info {};
    if (::stat(QFile::encodeName(server + QStringLiteral("/ppd/") + queue + QStringLiteral(".ppd")).constData(), &info) != 0)
        return QString();
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(quint64(info.st_dev))
        .arg(quint64(info.st_ino))
        .arg(qint64(info.st_size))
        .arg(qint64(info.st_mtim.tv_sec))
        .arg(qint64(info.st_mtim.tv_nsec));
}

QByteArray ppdText(const QString &queue)
{
    Connection http;
    return PPD(http, queue, true).text;
}

PrintOptions declaredOptions(const QString &queue, const PrintOptions &options)
{
    PrintOptions kept;
    Connection http;
    PPD ppd(http, queue);
    if (ppd.file) {
        for (const auto &[name, value] : options) {
            const QByteArray n = name.toUtf8(), v = value.toUtf8();
            if (ppd_option_t *option = ppdFindOption(ppd.file, n.constData());
                option && ppdFindChoice(option, v.constData()))
                kept.append({name, value});
        }
        return kept;
    }
    DestPtr dest = namedDest(http, queue);
    if (!dest)
        return kept;
    InfoPtr dinfo = destInfo(http, dest.get());
    if (!dinfo)
        return kept;
    for (const auto &[name, value] : options) {
        const QByteArray n = name.toUtf8(), v = value.toUtf8();
        if (cupsCheckDestSupported(http.get(), dest.get(), dinfo.get(), n.constData(), v.constData()))
            kept.append({name, value});
    }
    return kept;
}

namespace {

QString uiText(const char *text, const char *fallback)
{
    return QString::fromUtf8(text && *text ? text : fallback);
}

void addPPDGroup(ppd_group_t *group, QList<DriverOptionGroup> &groups)
{
    DriverOptionGroup out{uiText(group->text, group->name), {}};
    for (int i = 0; i < group->num_options; ++i) {
        const ppd_option_t &o = group->options[i];
        const QString key = QString::fromUtf8(o.keyword);
        if (key == QLatin1String("PageSize") || key == QLatin1String("PageRegion") || o.ui == PPD_UI_PICKMANY
            || o.num_choices < 1)
            continue;
        DriverOption option{key, uiText(o.text, o.keyword), o.ui == PPD_UI_BOOLEAN, {},
                            QString::fromUtf8(o.defchoice)};
        for (int c = 0; c < o.num_choices; ++c)
            option.choices.append({QString::fromUtf8(o.choices[c].choice), uiText(o.choices[c].text, o.choices[c].choice)});
        out.options.append(option);
    }
    if (!out.options.isEmpty())
        groups.append(out);
    for (int s = 0; s < group->num_subgroups; ++s)
        addPPDGroup(&group->subgroups[s], groups);
}

QString ippValue(ipp_attribute_t *attr, int index)
{
    switch (ippGetValueTag(attr)) {
    case IPP_TAG_ENUM:
    case IPP_TAG_INTEGER:
        return QString::number(ippGetInteger(attr, index));
    default:
        return QString::fromUtf8(ippGetString(attr, index, nullptr));
    }
}

} // namespace

QList<DriverOptionGroup> readDriverOptions(const QString &queue)
{
    QList<DriverOptionGroup> groups;
    Connection http;
    PPD ppd(http, queue);
    if (ppd.file) {
        for (int g = 0; g < ppd.file->num_groups; ++g)
            addPPDGroup(&ppd.file->groups[g], groups);
        return groups;
    }
    DestPtr dest = namedDest(http, queue);
    if (!dest)
        return groups;
    InfoPtr dinfo = destInfo(http, dest.get());
    if (!dinfo)
        return groups;
    // The job attributes an IPP printer states it supports, besides paper, copies and scaling.
    static const char *const names[] = {"print-color-mode", "print-quality", "media-type", "media-source",
                                        "sides", "output-bin", "print-content-optimize"};
    DriverOptionGroup group{QStringLiteral("IPP"), {}};
    for (const char *name : names) {
        ipp_attribute_t *supported = cupsFindDestSupported(http.get(), dest.get(), dinfo.get(), name);
        if (!supported || ippGetCount(supported) < 2)
            continue;
        DriverOption option{QString::fromUtf8(name), QString::fromUtf8(name), false, {}, {}};
        for (int i = 0; i < ippGetCount(supported); ++i) {
            const QString value = ippValue(supported, i);
            option.choices.append({value, value});
        }
        if (ipp_attribute_t *def = cupsFindDestDefault(http.get(), dest.get(), dinfo.get(), name))
            option.defaultChoice = ippValue(def, 0);
        group.options.append(option);
    }
    if (!group.options.isEmpty())
        groups.append(group);
    return groups;
}

QSet<QString> declaredOptionNames(const QString &queue)
{
    QSet<QString> names;
    Connection http;
    PPD ppd(http, queue);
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
    Connection http;
    Dests dests(http);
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

namespace {

// The destination information of the queues jobs went to, kept by the thread between jobs.
// Of it a job's requests take only the printer's URI, its resource and IPP version, which
// stay the same for a queue, while asking for it (cupsCopyDestInfo, every job-template and
// printer-description attribute) is the slowest request of a hand-off. Kept under the
// server, the queue and the URI its destination has now; a job that was not accepted drops
// its queue's, so that the next one asks afresh.
struct KeptInfo {
    QByteArray server;
    QByteArray queue;
    QByteArray uri;
    InfoPtr info;
};
thread_local std::vector<KeptInfo> t_keptInfos;

void forgetJobInfo(const QByteArray &queue)
{
    const QByteArray server(cupsServer());
    std::erase_if(t_keptInfos, [&](const KeptInfo &kept) { return kept.server == server && kept.queue == queue; });
}

cups_dinfo_t *jobInfo(const Connection &http, cups_dest_t *dest)
{
    if (!http)
        return nullptr;
    const QByteArray server(cupsServer()), queue(dest->name);
    const QByteArray uri(cupsGetOption("printer-uri-supported", dest->num_options, dest->options));
    for (const KeptInfo &kept : t_keptInfos) {
        if (kept.server == server && kept.queue == queue && kept.uri == uri)
            return kept.info.get();
    }
    InfoPtr info = destInfo(http, dest);
    if (!info)
        return nullptr;
    forgetJobInfo(queue);
    t_keptInfos.push_back({server, queue, uri, std::move(info)});
    return t_keptInfos.back().info.get();
}

} // namespace

JobOutcome submit(const JobRequest &request)
{
    JobOutcome outcome;
    Connection http;
    cancelUnfinished(http);
    DestPtr dest = namedDest(http, request.queue);
    if (!dest) {
        outcome.error = http ? QString::fromUtf8(cupsLastErrorString()) : notAnsweringText();
        return outcome;
    }
    cups_dinfo_t *dinfo = jobInfo(http, dest.get());
    int count = 0;
    cups_option_t *options = nullptr;
    for (const auto &[name, value] : request.options) {
        const QByteArray n = name.toUtf8(), v = value.toUtf8();
        count = cupsAddOption(n.constData(), v.constData(), count, &options);
    }
    const QByteArray title = request.title.toUtf8();
    int job = 0;
    ipp_status_t status = cupsCreateDestJob(http.get(), dest.get(), dinfo, &job, title.constData(),
                                            count, options);
    QByteArray drawn;
    const QByteArray *pdf = &request.pdf;
    QString pageFailure;
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE && job > 0 && request.document) {
        try {
            drawn = request.document();
            pdf = &drawn;
        } catch (const std::exception &e) {
            pageFailure = QStringLiteral("the page could not be made: ") + QString::fromUtf8(e.what());
        }
        if (!pageFailure.isEmpty()) {
            cupsCancelDestJob(http.get(), dest.get(), job);
            status = IPP_STATUS_ERROR_INTERNAL;
        }
    }
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE && job > 0) {
        if (cupsStartDestDocument(http.get(), dest.get(), dinfo, job, title.constData(), CUPS_FORMAT_PDF,
                                  0, nullptr, 1)
            == HTTP_STATUS_CONTINUE) {
            qsizetype sent = 0;
            bool written = true;
            while (written && sent < pdf->size()) {
                const qsizetype chunk = std::min<qsizetype>(pdf->size() - sent, 1 << 16);
                written = cupsWriteRequestData(http.get(), pdf->constData() + sent, size_t(chunk))
                          == HTTP_STATUS_CONTINUE;
                sent += chunk;
            }
            status = cupsFinishDestDocument(http.get(), dest.get(), dinfo);
            if (!written && status <= IPP_STATUS_OK_EVENTS_COMPLETE)
                status = IPP_STATUS_ERROR_INTERNAL;
        } else {
            status = cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE ? cupsLastError() : IPP_STATUS_ERROR_INTERNAL;
            cupsCancelDestJob(http.get(), dest.get(), job);
        }
    }
    cupsFreeOptions(count, options);
    outcome.accepted = status <= IPP_STATUS_OK_EVENTS_COMPLETE && job > 0;
    outcome.jobID = outcome.accepted ? job : 0;
    if (!outcome.accepted && job > 0)
        rememberUnfinished(job);
    if (!outcome.accepted) {
        outcome.error = pageFailure.isEmpty() ? QString::fromUtf8(cupsLastErrorString()) : pageFailure;
        forgetJobInfo(dest->name);
    }
    return outcome;
}

} // namespace Cups
