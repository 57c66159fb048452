/*
 * Gives the tests print queues on a CUPS server and a way to look at the jobs sent to them. Queues
 * are made and removed by running lpadmin, with a Queue object tying each one to its own lifetime.
 * Job questions go through the CUPS library: the newest job number of a queue is looked up first,
 * then its attributes are read or polled until the job ends. Several paths are built from a folder
 * named in the environment.
 */
#include "PrivateCups.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <cups/cups.h>

namespace PrivateCups {

QString folder()
{
    // An unset variable gives an empty string, and the paths built from it would then start at the
    // file system root.
    return qEnvironmentVariable("TAZU_CUPS_DIR");
}

// A file that cannot be opened gives an empty string. Trimming removes the line end that may
// follow the address.
QString ippeveURI()
{
    QFile file(folder() + QStringLiteral("/ippeve.uri"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString gutenprintPPD(const QString &name)
{
    return folder() + QLatin1Char('/') + name + QStringLiteral(".ppd");
}

QString l8050PPD()
{
    return QStringLiteral(TAZU_SOURCE_DIR "/tests/support/cups/epson-l8050.ppd");
}

// Returns the exit code, or -1 when the program could not be started, ran longer than 30 seconds
// or crashed. Output is optional and receives standard error first, then standard output; it is
// left untouched if the wait fails.
int run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Eight hexadecimal digits of a fresh UUID follow the stem, so tests using the same stem do not
// collide. The output path is built from m_name, which must therefore be declared before m_output.
Queue::Queue(const QString &stem, const QString &ppd)
    : m_name(stem + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(8)),
      m_output(folder() + QStringLiteral("/out/") + m_name + QStringLiteral(".out"))
{
    QString log;
    // Placed after -p, the -E option enables the queue and lets it accept jobs. Printed data goes
    // to the file named by -v.
    const int status = run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), m_name, QStringLiteral("-E"), QStringLiteral("-v"),
                                                       QStringLiteral("file://") + m_output, QStringLiteral("-P"), ppd},
                           &log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

Queue::~Queue()
{
    run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), m_name});
}

QMap<QString, QString> jobAttributes(int jobID)
{
    QMap<QString, QString> values;
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobID);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    // cupsDoRequest frees the request itself, so only the response is released here.
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        return values;
    for (ipp_attribute_t *a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        // Attributes without a name merely separate groups, and those outside the job group
        // describe the reply, not the job.
        if (!ippGetName(a) || ippGetGroupTag(a) != IPP_TAG_JOB)
            continue;
        char text[4096];
        ippAttributeString(a, text, sizeof text);
        values.insert(QString::fromUtf8(ippGetName(a)), QString::fromUtf8(text));
    }
    ippDelete(response);
    return values;
}

bool waitForJobEnd(int jobID, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // The state is compared as text because ippAttributeString writes the enum by its keyword.
        // If the query fails, the value is empty and polling goes on until the time runs out.
        const QString state = jobAttributes(jobID).value(QStringLiteral("job-state"));
        if (state == QLatin1String("completed") || state == QLatin1String("aborted")
            || state == QLatin1String("canceled"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

int lastJobID(const QString &queue)
{
    cups_job_t *jobs = nullptr;
    const QByteArray name = queue.toUtf8();
    // The 1 limits the list to the current user's jobs, and finished jobs are included. The result
    // is 0 when there are none or the query fails.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 1, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < count; ++i)
        newest = std::max(newest, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return newest;
}

QString editedL8050PPD(const QByteArray &from, const QByteArray &to)
{
    // Static, so the edited copies exist until the program ends and the returned paths stay valid
    // after the call.
    static QTemporaryDir folder;
    QFile in(l8050PPD());
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QByteArray text = in.readAll();
    text.replace(from, to);
    const QString path = folder.filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".ppd"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        return QString();
    return path;
}

void useOwnHome()
{
    // Static for the same reason: HOME must go on naming an existing folder for the rest of the
    // run, including for programs started later.
    static QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QDir(home.path()).mkpath(QStringLiteral(".cups"));
}

} // namespace PrivateCups
