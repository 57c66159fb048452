// A stand-in for the gphoto2 program, driven by a scenario folder named in the environment
// variable TAZU_FAKE_GPHOTO2_SCENARIO. Every run:
// - records its argv (entries separated by NUL bytes) in calls/<n>.argv, and its LANG,
//   LC_ALL, standard input, working folder and process id in calls/<n>.env;
// - takes its action from the first known option ("auto-detect", "summary",
//   "list-all-config", "capture-preview", "capture-image-and-download", "set-config-index");
// - takes the next line of <action>.outcomes ("ok", "fail <code>", "hang", "hang-ignore-term",
//   "hang-with-grandchild" (a helper process that ignores TERM, its pid in grandchild.pid),
//   "flood <bytes>" (<action>.stdout repeated to that size); "ok" when the file is missing
//   or used up);
// - on "ok" prints <action>.stdout and <action>.stderr (recorded outputs of the real
//   program) and writes the picture files: a preview JPEG at --filename, or for a capture
//   one file per line of capture.files ("JPG", "ARW", "BADJPG" …) named by the --filename
//   pattern (%03n the file's number from 1, %C its extension), JPEGs of capture.size
//   ("WxH", default 640x480) with the shot's number drawn in; "LINK <path>" makes that file
//   a symbolic link to <path> (for a preview: the file preview.link names the target);
// - on "fail" prints the same two outputs and exits with the code.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

QString scenario;

QByteArray readFile(const QString &name)
{
    QFile file(QDir(scenario).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// The next outcome of `action`; the file keeps the lines not used yet.
QString nextOutcome(const QString &action)
{
    const QString path = QDir(scenario).filePath(action + QStringLiteral(".outcomes"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("ok");
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    if (lines.isEmpty())
        return QStringLiteral("ok");
    const QString outcome = QString::fromUtf8(lines.takeFirst().trimmed());
    writeFile(path, lines.join('\n'));
    return outcome;
}

int counterValue(const QString &name)
{
    const int value = readFile(name).trimmed().toInt() + 1;
    writeFile(QDir(scenario).filePath(name), QByteArray::number(value));
    return value;
}

QImage picture(QSize size, const QString &label, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(std::max(12, size.height() / 6));
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, label);
    return image;
}

QString argumentAfter(const QStringList &args, const QString &option)
{
    const qsizetype i = args.indexOf(option);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

void record(const QStringList &args)
{
    QDir(scenario).mkpath(QStringLiteral("calls"));
    const int n = counterValue(QStringLiteral("calls/count"));
    QByteArray argv;
    for (const QString &arg : args)
        argv += arg.toUtf8() + '\0';
    const QString base = QDir(scenario).filePath(QStringLiteral("calls/%1").arg(n, 3, 10, QLatin1Char('0')));
    writeFile(base + QStringLiteral(".argv"), argv);
    char stdinTarget[512] = {};
    const ssize_t length = ::readlink("/proc/self/fd/0", stdinTarget, sizeof stdinTarget - 1);
    QByteArray env = "LANG=" + qgetenv("LANG") + "\nLC_ALL=" + qgetenv("LC_ALL") + "\nstdin="
        + QByteArray(stdinTarget, length > 0 ? length : 0) + "\ncwd=" + QDir::currentPath().toUtf8()
        + "\npid=" + QByteArray::number(::getpid()) + "\n";
    writeFile(base + QStringLiteral(".env"), env);
}

void writeCapture(const QStringList &args)
{
    const QString pattern = argumentAfter(args, QStringLiteral("--filename"));
    const int shot = counterValue(QStringLiteral("shots"));
    QSize size(640, 480);
    const QList<QByteArray> dims = readFile(QStringLiteral("capture.size")).trimmed().split('x');
    if (dims.size() == 2)
        size = QSize(dims[0].toInt(), dims[1].toInt());
    QList<QByteArray> kinds = readFile(QStringLiteral("capture.files")).split('\n');
    kinds.removeIf([](const QByteArray &k) { return k.trimmed().isEmpty(); });
    if (kinds.isEmpty())
        kinds = {"JPG"};
    for (int i = 0; i < kinds.size(); ++i) {
        const QString kind = QString::fromUtf8(kinds[i].trimmed());
        const bool link = kind.startsWith(QStringLiteral("LINK "));
        const QString extension = kind == u"BADJPG" || link ? QStringLiteral("JPG") : kind;
        QString name = pattern;
        name.replace(QStringLiteral("%03n"), QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')));
        name.replace(QStringLiteral("%C"), extension);
        const QString lower = extension.toLower();
        if (link)
            QFile::link(kind.mid(5), name);
        else if (kind == u"BADJPG")
            writeFile(name, "not a picture");
        else if (lower == u"jpg" || lower == u"jpeg")
            picture(size, QStringLiteral("shot %1").arg(shot), QColor(40, 90, 160)).save(name, "JPEG", 90);
        else
            writeFile(name, "RAW DATA " + QByteArray::number(shot));
    }
}

} // namespace

int main(int argc, char **argv)
{
    scenario = qEnvironmentVariable("TAZU_FAKE_GPHOTO2_SCENARIO");
    if (scenario.isEmpty()) {
        std::fputs("fake gphoto2: TAZU_FAKE_GPHOTO2_SCENARIO is not set\n", stderr);
        return 2;
    }
    // Qt's runtime folder inside the scenario, never in the caller's temporary folder.
    const QString runtime = QDir(scenario).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromUtf8(argv[i]);
    record(args);

    static const QStringList actions{QStringLiteral("auto-detect"), QStringLiteral("summary"),
                                     QStringLiteral("list-all-config"), QStringLiteral("capture-preview"),
                                     QStringLiteral("capture-image-and-download"), QStringLiteral("set-config-index")};
    QString action;
    for (const QString &arg : args) {
        if (arg.startsWith(QStringLiteral("--")) && actions.contains(arg.mid(2))) {
            action = arg.mid(2);
            break;
        }
    }
    if (action.isEmpty()) {
        std::fputs("fake gphoto2: no action\n", stderr);
        return 1;
    }

    const QString outcome = nextOutcome(action);
    if (outcome == u"hang-with-grandchild") {
        // A helper of its own that ignores TERM, its process id in grandchild.pid.
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGTERM, SIG_IGN);
            for (;;)
                ::pause();
        }
        writeFile(QDir(scenario).filePath(QStringLiteral("grandchild.pid")), QByteArray::number(child));
        for (;;)
            ::pause();
    }
    if (outcome.startsWith(QStringLiteral("flood "))) {
        // <bytes> of <action>.stdout repeated, then a normal end.
        const qint64 total = outcome.section(u' ', 1, 1).toLongLong();
        QByteArray chunk = readFile(action + QStringLiteral(".stdout"));
        if (chunk.isEmpty())
            chunk = "x\n";
        while (chunk.size() < 65536)
            chunk += chunk;
        for (qint64 written = 0; written < total; written += chunk.size())
            std::fwrite(chunk.constData(), 1, size_t(std::min<qint64>(chunk.size(), total - written)), stdout);
        return 0;
    }
    if (outcome.startsWith(QStringLiteral("hang"))) {
        if (outcome == u"hang-ignore-term")
            std::signal(SIGTERM, SIG_IGN);
        for (;;)
            ::pause();
    }
    const QByteArray out = readFile(action + QStringLiteral(".stdout"));
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    const QByteArray err = readFile(action + QStringLiteral(".stderr"));
    std::fwrite(err.constData(), 1, size_t(err.size()), stderr);
    if (outcome.startsWith(QStringLiteral("fail")))
        return outcome.section(u' ', 1, 1).toInt() ?: 1;
    if (action == u"capture-preview" && !readFile(QStringLiteral("preview.link")).isEmpty()) {
        QFile::link(QString::fromUtf8(readFile(QStringLiteral("preview.link")).trimmed()),
                    argumentAfter(args, QStringLiteral("--filename")));
    } else if (action == u"capture-preview") {
        const int frame = counterValue(QStringLiteral("previews"));
        picture(QSize(640, 424), QStringLiteral("preview %1").arg(frame), QColor(30, 120, 80))
            .save(argumentAfter(args, QStringLiteral("--filename")), "JPEG", 85);
    } else if (action == u"capture-image-and-download") {
        writeCapture(args);
    }
    return 0;
}
