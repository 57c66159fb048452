/*
 * Exercises the album upload with gateway answers made up in memory. `run` writes a session to a
 * temporary folder and uploads it through a GatewayClient placed on UploadCaptureNetwork, whose
 * createRequest logs the request and builds the answer from the file name and slug found in it.
 * The returned link thus reflects what was sent, and `run` compares it with one worked out from
 * the record. The log is shared by all instances, so it is cleared before the upload and read
 * afterwards.
 */
#include "Sharing/HTTPSUploadVerification.h"

#include "RezarCore/ModelsEventSettings.h"
#include "Sharing/GatewayClient.h"
#include "Sharing/NuvoHTTP.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <cstdio>

namespace {

// Guards the list behind seenList(), which hands out a bare reference: callers hold this lock
// while they use it.
QMutex seenLock;
QList<UploadCaptureNetwork::Captured> &seenList()
{
    static QList<UploadCaptureNetwork::Captured> list;
    return list;
}

// A finished reply made in memory.
class CapturedReply : public QNetworkReply {
public:
    CapturedReply(const QNetworkRequest &request, QNetworkAccessManager::Operation op, QByteArray body, QObject *parent)
        : QNetworkReply(parent), m_body(std::move(body))
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 201);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QByteArray("Created"));
        setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Deferred to the event loop, because createRequest has not yet returned the reply and its
        // caller could not have connected to the signals. With `this` as context, a reply deleted
        // before then emits nothing.
        QTimer::singleShot(0, this, [this] {
            Q_EMIT metaDataChanged();
            Q_EMIT readyRead();
            setFinished(true);
            Q_EMIT finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return m_body.size() - m_offset + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, qint64(m_body.size()) - m_offset);
        // -1 marks the end of the body; 0 is left for a zero-byte read before the end.
        if (n <= 0)
            return m_offset >= m_body.size() ? -1 : 0;
        memcpy(data, m_body.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }

private:
    QByteArray m_body;
    qint64 m_offset = 0;
};

} // namespace

UploadCaptureNetwork::UploadCaptureNetwork(QObject *parent) : QNetworkAccessManager(parent) {}

QList<UploadCaptureNetwork::Captured> UploadCaptureNetwork::seen()
{
    QMutexLocker locker(&seenLock);
    return seenList();
}

void UploadCaptureNetwork::clearSeen()
{
    QMutexLocker locker(&seenLock);
    seenList().clear();
}

QNetworkReply *UploadCaptureNetwork::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    const QString gatewayHost = QUrl(cloudGatewayBaseURL()).host();
    // Only the host is compared, not scheme or port. An empty host is passed on, so it cannot
    // match an empty gateway host.
    if (request.url().host().isEmpty() || request.url().host() != gatewayHost)
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    QByteArray body;
    if (outgoingData) {
        char buffer[4096];
        while (true) {
            const qint64 n = outgoingData->read(buffer, sizeof buffer);
            // Both 0 and -1 end the copy, so the device must have its whole body ready.
            if (n < 1)
                break;
            body.append(buffer, n);
        }
    }
    {
        QMutexLocker locker(&seenLock);
        seenList().append({request, body});
    }
    const QString text = QString::fromUtf8(body);
    QString filename;
    const qsizetype at = text.indexOf(QStringLiteral("filename=\""));
    if (at >= 0) {
        // 10 is the length of `filename="`. Without a closing quote the rest of the body is taken;
        // without the marker the name stays empty.
        const qsizetype start = at + 10;
        const qsizetype end = text.indexOf(u'"', start);
        filename = text.mid(start, end < 0 ? -1 : end - start);
    }
    // The leading "/" makes part 0 empty, so "/a/b/c/demo-event" gives "demo-event" as part 4; a
    // shorter path gives an empty slug.
    const QString slug = request.url().path().split(u'/').value(4);
    const QJsonObject reply{{QStringLiteral("success"), true},
                            {QStringLiteral("filename"), filename},
                            {QStringLiteral("url"), cloudGatewayBaseURL() + QStringLiteral("/shared/f/")
                                                        + slug + u'/' + filename}};
    return new CapturedReply(request, op, QJsonDocument(reply).toJson(QJsonDocument::Compact), this);
}

namespace HTTPSUploadVerification {

namespace {

// Turns an exception into a text that cannot equal the expected link, so the test prints the
// reason and fails. `record` is taken by value so that the coroutine keeps it while suspended;
// `client` must outlive the task.
QCoro::Task<QString> uploadOrError(SessionRecord record, GatewayClient *client)
{
    try {
        co_return co_await NuvoHTTP::upload(record, QStringLiteral("demo-event"), QStringLiteral("self-test"), client);
    } catch (const std::exception &e) {
        co_return QStringLiteral("ERROR ") + QString::fromUtf8(e.what());
    }
}

} // namespace

int run()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/session");
    QDir().mkpath(folder);
    QImage print(1200, 1800, QImage::Format_RGB32);
    print.fill(QColor(0xB6, 0x4C, 0x2F));
    if (!dir.isValid() || !print.save(folder + QStringLiteral("/print.jpg"), "JPEG", 90)) {
        std::fputs("FAIL: could not write the test session\n", stdout);
        return 1;
    }
    SessionRecord record(QUuid::createUuid(), QUuid::createUuid(), CaptureMode::photo, folder,
                         folder + QStringLiteral("/print.jpg"), {}, Paper::postcard, std::nullopt, std::nullopt,
                         std::nullopt);
    // Declared before the client, so it is destroyed after it.
    UploadCaptureNetwork network;
    GatewayClient client(&network);
    UploadCaptureNetwork::clearSeen();
    // Runs the event loop while waiting, which lets the reply's zero timer fire.
    const QString result = QCoro::waitFor(uploadOrError(record, &client));
    const QString name = NuvoFTP::prefix(record) + QStringLiteral("_print.jpg");
    const QString expected = cloudGatewayBaseURL() + QStringLiteral("/shared/f/demo-event/") + name;
    const QList<UploadCaptureNetwork::Captured> seen = UploadCaptureNetwork::seen();
    // A second request fails the test even when the link is right.
    const bool pass = result == expected && seen.size() == 1
                      && seen[0].body.contains(QByteArray("filename=\"") + name.toUtf8() + '"');
    std::fputs((result + u'\n').toUtf8().constData(), stdout);
    std::fputs(pass ? "PASS\n" : "FAIL\n", stdout);
    std::fflush(stdout);
    return pass ? 0 : 1;
}

std::optional<int> runIfRequested(const QStringList &arguments)
{
    if (!arguments.contains(QStringLiteral("--https-upload-test")))
        return std::nullopt;
    return run();
}

} // namespace HTTPSUploadVerification
