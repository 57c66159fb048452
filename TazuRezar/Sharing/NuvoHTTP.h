#pragma once
// Album upload to the cloud gallery service: the framed print of a session as one
// multipart form ("file") to <gateway>/api/rezar/albums/<slug>/upload with the account's
// session token, and a strict check of the reply (success, the name echoed, a link at the
// gateway's own scheme, host and port under /shared/f/<slug>/<name>: https for the cloud,
// http only when the gateway itself is plain http on this machine). A redirect is never followed: a 3xx
// is refused like any other status. Failures are thrown as CoreError with the operator's
// text; a transport failure as UploadTransportError.

#include "RezarCore/ModelsSession.h"
#include "Sharing/NuvoFTP.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <exception>

class GatewayClient;

// A request that got no answer (network down, time-out, refused, TLS), with the network
// layer's error kind.
class UploadTransportError : public std::exception {
public:
    UploadTransportError(int networkError, QString text)
        : m_networkError(networkError), m_text(std::move(text)), m_utf8(m_text.toUtf8())
    {
    }
    int networkError() const { return m_networkError; }
    QString text() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    int m_networkError;
    QString m_text;
    QByteArray m_utf8;
};

namespace NuvoHTTP {

constexpr qint64 maximumFileBytes = 83'886'080;   // 80 MiB

struct Request {
    QUrl url;
    QString boundary;
    QByteArray body;
    QByteArray contentType;   // "multipart/form-data; boundary=…"
};

// Checks and builds one upload; throws CoreError.
Request request(const NuvoFTP::Upload &file, const QString &slug, const QString &token);
// Uploads the session's print and returns the link as the service sent it.
QCoro::Task<QString> upload(SessionRecord record, QString slug, QString token, GatewayClient *transport);

} // namespace NuvoHTTP
