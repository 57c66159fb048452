/*
 * Drives a Sony camera by running the gphoto2 program once per operation and reading back the text
 * it prints or the files it leaves. The coroutine methods note the current command generation,
 * then pass a blocking job to m_queue; the job ends in runOnQueue, the one place that starts a
 * process. A job whose generation is out of date by then throws Async::Cancelled instead of
 * starting gphoto2. Renewing the generation thus drops waiting jobs, while shutdown also stops the
 * running one through m_abort and m_runningPid. Other failures reach the caller as CoreError with
 * a text for the user.
 */
#include "Camera/SonyUSB.h"

#include "Camera/CameraFiles.h"
#include "Imaging/Imaging.h"
#include "RezarCore/ModelsCore.h"
#include "RezarCore/SonyProtocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringDecoder>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(sonyUSBLog, "net.tazu.rezar.camera")

namespace {

// How long a process group may take to end after SIGTERM before SIGKILL follows.
constexpr int killGraceMs = 2000;
constexpr qsizetype outputTailChars = 1400;

// At most this much of a file, and whether there was more.
QByteArray readBounded(const QString &path, qint64 limit, bool *tooLarge)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The one extra byte tells a full file from an overlong one: with a limit of 4, a file of 4
    // bytes passes, while one of 5 sets the flag and is cut to 4. The flag is never cleared here,
    // so one variable can collect the result of several files. A file that cannot be opened reads
    // as empty.
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit) {
        *tooLarge = true;
        bytes.truncate(limit);
    }
    return bytes;
}

bool isTextChar(QChar c)
{
    // U+FFFD is printable but marks bytes that could not be decoded, so it is refused by name. The
    // test sees single UTF-16 units, so a character stored as a surrogate pair does not pass
    // either.
    return c == u'\n' || c == u'\t' || c == u'\r' || (c.isPrint() && c != QChar::ReplacementCharacter);
}

// The lines of `bytes` that are valid UTF-8 text (no control or undecodable characters);
// the others are left out.
QString validLines(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        // A new decoder per line keeps one bad line from marking the next. Stateless makes a
        // sequence cut off at the end of the line an error. The conversion happens on assignment
        // to the QString, so hasError() means something only after it. Bytes "a\n", 0xFF, "\nb"
        // come out as "a\nb".
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder(QByteArrayView(bytes).sliced(start, end - start));
        if (!decoder.hasError() && std::all_of(line.cbegin(), line.cend(), isTextChar)) {
            text += line;
            if (end < bytes.size())
                text += u'\n';
        }
        start = end + 1;
    }
    return text;
}

// The tail of an output for a status line: the text as it stands when all of it is valid,
// else the booth's own sentence.
QString statusTail(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    // The whole text is judged before it is cut, so a bad byte outside the last 1400 characters
    // still replaces all of it.
    if (decoder.hasError() || !std::all_of(text.cbegin(), text.cend(), isTextChar))
        return SonyUSB::unreadableOutputText();
    return text.right(outputTailChars);
}

bool isJPEGName(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == u"jpg" || suffix == u"jpeg";
}

// A private folder of its own (mode 0700) in the temporary folder, named after `prefix`.
std::unique_ptr<QTemporaryDir> privateFolder(const QString &prefix)
{
    // Qt replaces the X characters to get an unused name. The folder goes when the returned object
    // is destroyed, so callers must hold on to it until they have read their files.
    auto dir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(prefix + QStringLiteral("XXXXXX")));
    if (!dir->isValid())
        throw CoreError::message(QStringLiteral("Không tạo được thư mục tạm cho gphoto2: ") + dir->errorString());
    return dir;
}

// The folder beside `destination` that receives the camera's files: "<name>-sony", or
// "<name>-sony-2", "-3"… when that exists already, so a retake never finds the last shot.
QString freshCaptureFolder(const QString &destination)
{
    const QFileInfo info(destination);
    // Only the last suffix is dropped: "012.jpg" gives "012-sony" and "a.b.jpg" gives "a.b-sony".
    const QString base = info.dir().filePath(info.completeBaseName() + QStringLiteral("-sony"));
    QString folder = base;
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = base + u'-' + QString::number(n);
    if (!QDir().mkpath(folder))
        throw CoreError::message(QStringLiteral("Không tạo được thư mục ảnh gốc: ") + folder);
    return folder;
}

} // namespace

SonyUSB::SonyUSB(QString program) : m_program(std::move(program)) {}

SonyUSB::~SonyUSB()
{
    // Runs before the members are destroyed, so the flag, generation and pid it touches still
    // exist.
    shutdown();
}

QString SonyUSB::notInstalledText()
{
    return QStringLiteral("Chưa cài gphoto2. Cài bằng lệnh: sudo apt install gphoto2, rồi mở lại ứng dụng.");
}

QString SonyUSB::commandFailedText()
{
    return QStringLiteral("Sony USB chưa hoàn thành lệnh. Kiểm tra PC Remote, cáp USB và đóng ứng dụng khác đang giữ "
                          "máy ảnh (trình theo dõi máy ảnh của máy: systemctl --user stop "
                          "gvfs-gphoto2-volume-monitor).\n");
}

QString SonyUSB::noJPEGText(const QStringList &names)
{
    return QStringLiteral("Máy chưa trả JPEG (tìm thấy: ") + names.join(QStringLiteral(", "))
        + QStringLiteral("). Chọn JPEG hoặc RAW+JPEG trên Sony và PC Save Image Size = Original, rồi chụp lại.");
}

QString SonyUSB::choiceRefusedText()
{
    return QStringLiteral("Giá trị này không được máy ảnh cho phép.");
}

QString SonyUSB::noPreviewText()
{
    return QStringLiteral("Sony chưa trả ảnh live view.");
}

QString SonyUSB::outputTooLargeText()
{
    return QStringLiteral("gphoto2 trả về quá nhiều dữ liệu (trên 4 MB) nên lệnh đã bị dừng. Kiểm tra máy ảnh và cáp "
                          "USB rồi thử lại.");
}

QString SonyUSB::unreadableOutputText()
{
    return QStringLiteral("(gphoto2 báo lỗi bằng dữ liệu không đọc được.)");
}

QList<CameraProperty> SonyUSB::cameraProperties(const QString &output)
{
    // A configuration path is a "/"-separated list of plain names; anything else that
    // begins with "/" is not one of the camera's settings.
    static const QRegularExpression configPath(QStringLiteral("^(/[A-Za-z0-9_.\\-]+)+$"));
    QList<CameraProperty> properties = SonyProtocol::properties(output);
    // "/main/imgsettings/iso" passes; "/main//iso" and a lone "/" do not. set() writes a key in
    // front of "=" in an argument, and a key that passed here holds no "=" of its own.
    properties.removeIf([](const CameraProperty &p) { return !configPath.match(p.key).hasMatch(); });
    return properties;
}

std::optional<QString> SonyUSB::executable()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("gphoto2"));
    if (!onPath.isEmpty())
        return onPath;
    for (const QString &path : {QStringLiteral("/opt/homebrew/bin/gphoto2"), QStringLiteral("/usr/local/bin/gphoto2")}) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return path;
    }
    return std::nullopt;
}

QString SonyUSB::program() const
{
    // A program given to the constructor is used without checking that it exists. Otherwise the
    // search is repeated on each call, and an empty result means that gphoto2 was not found.
    if (!m_program.isEmpty())
        return m_program;
    return executable().value_or(QString());
}

void SonyUSB::renewCommandGeneration()
{
    // Affects only jobs that have not started their process: runOnQueue compares the number once,
    // at its beginning, so a running command goes on to its end.
    m_generation.advance();
}

void SonyUSB::shutdown()
{
    // The flag is set before the signal. If a process has started but its pid is not stored yet,
    // no signal is sent here, and the wait loop in runOnQueue stops it when it next sees the flag.
    // The test for a positive pid matters because kill with 0 would signal the booth's own process
    // group.
    m_abort = true;
    m_generation.advance();
    if (const qint64 pid = m_runningPid.load(); pid > 0)
        ::kill(-pid_t(pid), SIGTERM);
}

// Runs gphoto2 once and blocks until it has ended. Output goes to files instead of pipes, so its
// size can be checked while the command runs and the child cannot stall on a full pipe. Only a
// normal exit with code 0 returns a result.
SonyUSB::CommandResult SonyUSB::runOnQueue(const QStringList &arguments, double timeoutSeconds, quint64 generation)
{
    if (!m_generation.isCurrent(generation) || m_abort)
        throw Async::Cancelled();
    const QString gphoto2 = program();
    if (gphoto2.isEmpty())
        throw CoreError::message(notInstalledText());

    const auto folder = privateFolder(QStringLiteral("tazu-process-"));
    const QString outPath = folder->filePath(QStringLiteral("stdout"));
    const QString errPath = folder->filePath(QStringLiteral("stderr"));

    QProcess process;
    process.setProgram(gphoto2);
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The C locale keeps gphoto2's messages untranslated for the parsing in SonyProtocol; LC_ALL
    // overrides any other locale variable the booth inherited.
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    // A question from gphoto2 meets end of file at once instead of waiting for an answer nobody
    // can give.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(outPath);
    process.setStandardErrorFile(errPath);
    // The child leads a process group of its own, so that its helpers are signalled with
    // it, and dies with the thread that started it, whatever ends the program.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process.start();
    if (!process.waitForStarted(-1))
        throw CoreError::message(QStringLiteral("Không chạy được gphoto2: ") + process.errorString());
    // The child made itself group leader before gphoto2 was loaded, so its pid is also the group's
    // number, and the negative value in the kill calls reaches its helpers too.
    const pid_t group = pid_t(process.processId());
    m_runningPid = group;

    QElapsedTimer clock;
    clock.start();
    const qint64 timeoutMs = qint64(timeoutSeconds * 1000);
    bool flooded = false;
    auto outputSize = [&] { return QFileInfo(outPath).size() + QFileInfo(errPath).size(); };
    while (!process.waitForFinished(50)) {
        // waitForFinished also returns false for a process that has already ended, not just after
        // 50 ms, so the state has to be asked separately.
        if (process.state() == QProcess::NotRunning)
            break;
        flooded = outputSize() > maximumOutputBytes;
        // Too much output is answered with SIGKILL at once; an abort or timeout sends SIGTERM
        // first and allows 2000 ms. A timeout has no message of its own: it ends in the general
        // failure text below unless gphoto2 still exits with 0.
        if (flooded || m_abort || clock.elapsed() >= timeoutMs) {
            ::kill(-group, flooded ? SIGKILL : SIGTERM);
            if (!process.waitForFinished(killGraceMs)) {
                ::kill(-group, SIGKILL);
                process.waitForFinished(-1);
            }
            break;
        }
    }
    // Nothing the command started outlives it.
    ::kill(-group, SIGKILL);
    // Cleared so that shutdown() does not signal a number the system may since have given to
    // another process.
    m_runningPid = 0;

    bool tooLarge = flooded;
    const QByteArray out = readBounded(outPath, maximumOutputBytes, &tooLarge);
    const QByteArray err = readBounded(errPath, maximumOutputBytes, &tooLarge);
    // Checked again because output can grow between the last poll and the exit. The sum counts
    // too: two files at two thirds of the limit each pass readBounded but are refused here.
    if (tooLarge || out.size() + err.size() > maximumOutputBytes) {
        qCWarning(sonyUSBLog) << "gphoto2" << arguments.value(arguments.size() - 1) << "wrote more than"
                              << maximumOutputBytes << "bytes; refused";
        throw CoreError::message(outputTooLargeText());
    }
    CommandResult result{validLines(out), validLines(err)};
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return result;
    // Standard output is quoted only when standard error is completely empty. The raw bytes are
    // passed, so statusTail decides on the whole text and not on lines already filtered.
    throw CoreError::message(commandFailedText() + statusTail(err.isEmpty() ? out : err));
}

QCoro::Task<SonyUSB::CommandResult> SonyUSB::command(QStringList arguments, double timeoutSeconds)
{
    // Taken before the job is queued. Read inside the job, it would always be the current number,
    // and a renewal would cancel nothing.
    const quint64 generation = m_generation.current();
    // Jobs are named before the co_await: GCC 12 destroys temporaries of a co_await
    // expression twice when they own captured values.
    auto job = [this, arguments, timeoutSeconds, generation] { return runOnQueue(arguments, timeoutSeconds, generation); };
    co_return co_await m_queue.run(std::move(job));
}

// Waits by queuing an empty job, relying on the queue to run jobs in order. It carries no
// generation, so a renewal does not cancel it, and a cancellation by the queue itself counts as
// finished.
QCoro::Task<void> SonyUSB::drain()
{
    try {
        auto job = [] {};
        co_await m_queue.run(std::move(job));
    } catch (const Async::Cancelled &) {
    }
}

// Shoots into a folder of its own, decodes the first JPEG found and only then replaces the
// destination, so a failed shot leaves an earlier picture there untouched. The folder beside the
// destination stays in either case, with any RAW file the camera sent.
QImage SonyUSB::captureOnQueue(const SonyDevice &device, const std::optional<QString> &destination, quint64 generation)
{
    if (!m_generation.isCurrent(generation) || m_abort)
        throw Async::Cancelled();   // before any folder is made
    // Without a destination the files go to a private folder of this job, removed when it ends.
    std::unique_ptr<QTemporaryDir> scratch;
    QString folder;
    if (destination) {
        folder = freshCaptureFolder(*destination);
    } else {
        scratch = privateFolder(QStringLiteral("tazu-sony-test-"));
        folder = scratch->path();
    }
    // gphoto2 fills in a three-digit number for %03n and the file's suffix for %C, so the two
    // files of a RAW+JPEG shot get separate names.
    runOnQueue(SonyProtocol::captureArguments(device, folder + QStringLiteral("/camera-%03n.%C")), 45, generation);
    if (!QDir(folder).exists())
        throw CoreError::message(QStringLiteral("Không đọc được thư mục ảnh của máy: ") + folder);
    // Only the camera's own regular files count; a link is never followed.
    const QStringList names = CameraFiles::regularFiles(folder);
    QImage image;
    QByteArray jpeg;
    for (const QString &name : names) {
        // The search ends at the first JPEG name even if that file cannot be read or decoded. The
        // error then lists every name found, which shows when only RAW arrived.
        if (isJPEGName(name)) {
            jpeg = CameraFiles::readRegularFile(folder, name, CameraFiles::maximumCameraFileBytes).value_or(QByteArray());
            image = Imaging::readJPEGData(jpeg);
            break;
        }
    }
    if (image.isNull())
        throw CoreError::message(noJPEGText(names));
    // Saves the bytes the camera sent, not the decoded image encoded again, so quality and
    // metadata are kept.
    if (destination)
        CameraFiles::replaceWithBytes(jpeg, *destination);
    return image;
}

// Parameters are taken by value because the coroutine can outlast the caller's own variables; the
// job copies them again for the queue.
QCoro::Task<QImage> SonyUSB::capture(SonyDevice device, std::optional<QString> saveOriginalTo)
{
    const quint64 generation = m_generation.current();
    auto job = [this, device, saveOriginalTo, generation] { return captureOnQueue(device, saveOriginalTo, generation); };
    co_return co_await m_queue.run(std::move(job));
}

QCoro::Task<QList<CameraProperty>> SonyUSB::properties(SonyDevice device)
{
    // (Argument lists are built before the co_await: GCC 12 mishandles braced lists inside it.)
    const QStringList arguments{QStringLiteral("--camera"), device.model, QStringLiteral("--port"), device.port,
                                QStringLiteral("--list-all-config")};
    // Read and parsed on the queue: only the result reaches the caller's thread.
    const quint64 generation = m_generation.current();
    auto job = [this, arguments, generation] { return cameraProperties(runOnQueue(arguments, 25, generation).output); };
    co_return co_await m_queue.run(std::move(job));
}

// The one command without a camera and port: its output supplies the model and port that the other
// commands pass back to gphoto2.
QCoro::Task<QList<SonyDevice>> SonyUSB::detect()
{
    const quint64 generation = m_generation.current();
    auto job = [this, generation] {
        return SonyProtocol::devices(runOnQueue({QStringLiteral("--auto-detect")}, 15, generation).output);
    };
    co_return co_await m_queue.run(std::move(job));
}

QCoro::Task<void> SonyUSB::set(CameraProperty property, qint64 choice, SonyDevice device)
{
    // The choice is compared with each entry's index, not its position in the list: with indexes 0
    // and 2, a choice of 1 is refused. An empty list refuses everything. The refusal comes before
    // anything is queued, so no process starts.
    const bool allowed = !property.readOnly
        && std::any_of(property.choices.cbegin(), property.choices.cend(),
                       [choice](const CameraChoice &c) { return c.index == choice; });
    if (!allowed)
        throw CoreError::message(choiceRefusedText());
    const QStringList arguments{QStringLiteral("--camera"), device.model, QStringLiteral("--port"), device.port,
                                QStringLiteral("--set-config-index"), property.key + u'=' + QString::number(choice)};
    // Awaited for its failure only: the output is dropped and the new value is not read back from
    // the camera.
    co_await command(arguments, 15);
}

QImage SonyUSB::previewOnQueue(const SonyDevice &device, quint64 generation)
{
    const auto folder = privateFolder(QStringLiteral("tazu-preview-"));
    runOnQueue({QStringLiteral("--camera"), device.model, QStringLiteral("--port"), device.port,
                QStringLiteral("--capture-preview"), QStringLiteral("--filename"),
                folder->filePath(QStringLiteral("preview.jpg")), QStringLiteral("--force-overwrite")},
               5, generation);
    QImage image;
    // The folder is listed instead of opening preview.jpg directly, so a prefix that gphoto2 puts
    // before the name does not matter.
    for (const QString &name : CameraFiles::regularFiles(folder->path())) {
        if (isJPEGName(name)) {
            const std::optional<QByteArray> bytes =
                CameraFiles::readRegularFile(folder->path(), name, CameraFiles::maximumCameraFileBytes);
            image = bytes ? Imaging::readJPEGData(*bytes) : QImage();
            break;
        }
    }
    if (image.isNull())
        throw CoreError::message(noPreviewText());
    return image;
}

// Each frame costs a complete gphoto2 run on the same queue as shots and settings, so a slow
// preview, limited to 5 seconds, can hold those back.
QCoro::Task<QImage> SonyUSB::preview(SonyDevice device)
{
    const quint64 generation = m_generation.current();
    auto job = [this, device, generation] { return previewOnQueue(device, generation); };
    co_return co_await m_queue.run(std::move(job));
}
