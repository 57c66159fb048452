#pragma once
// The kinds of request the booth sends, as the hostile-server tests and the reply-cap
// benchmark send them: a GET, the sign-in POST and a PUT with a JSON body, and the
// self-hosted upload of a session's files.

#include "Sharing/CloudClient.h"
#include "Sharing/GatewayClient.h"
#include "Sharing/NuvoHTTP.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>

#include "support/AwaitTask.h"
#include "support/HostileHTTPServer.h"

// A session of a print and two stills (300 KiB each) for the self-hosted upload.
struct UploadSession {
    UploadSession()
    {
        auto write = [this](const QString &name) {
            const QString path = QDir(dir.path()).filePath(name);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(300 * 1024, 'j'));
            return path;
        };
        const QString output = write(QStringLiteral("output.jpg"));
        record = SessionRecord(QUuid::createUuid(), QUuid::createUuid(), CaptureMode::photo, dir.path(), output,
                               {write(QStringLiteral("shot-0.jpg")), write(QStringLiteral("shot-1.jpg"))},
                               Paper::postcard, std::nullopt, std::nullopt, std::nullopt);
    }
    QTemporaryDir dir;
    SessionRecord record;
};

struct RequestKind {
    const char *name;
    QByteArray method;   // "upload" for the self-hosted upload
};

inline const RequestKind requestKinds[] = {{"GET", "GET"}, {"POST", "POST"}, {"PUT", "PUT"}, {"upload", "upload"}};

// Sends one request of `kind` to `server`; the operator's text of its failure (empty when
// it was answered).
inline QString sendKind(const RequestKind &kind, GatewayClient &client, const HostileHTTPServer &server,
                        UploadSession &session, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    if (kind.method == "upload") {
        try {
            awaitTask(CloudClient::upload(session.record, server.base(), QStringLiteral("k3y"), {}, {}, &client));
            return {};
        } catch (const UploadTransportError &e) {
            return e.text();
        } catch (const CoreError &e) {
            return e.errorDescription();
        }
    }
    GatewayRequest request;
    request.method = kind.method;
    request.url = server.url();
    if (kind.method != "GET")
        request.body = QJsonObject{{QStringLiteral("email"), QStringLiteral("demo@tazu.vn")},
                                   {QStringLiteral("password"), QStringLiteral("mật khẩu")}};
    request.timeout = timeout;
    return awaitTask(client.send(std::move(request))).error.value_or(QString());
}
