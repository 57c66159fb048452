#pragma once
// Upload to a self-hosted server: every file of a session, Base64 in one JSON document,
// POSTed to <server>/api/sessions with the access token kept in the secret store; the
// server answers {"url": link}. Only https servers, or plain http on this machine.

#include "RezarCore/ModelsSession.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

class GatewayClient;

namespace CloudClient {

constexpr qint64 maximumSessionBytes = 67'108'864;   // 64 MiB of files

// The server URL when it is accepted; throws the hint otherwise. Not trimmed.
QUrl baseURL(const QString &text);
// The request body (keys sorted; "/" escaped as "\/" as the server's JSON reader expects
// from us) for the given files; throws when they add up to more than 64 MiB or one
// cannot be read.
QByteArray body(const SessionRecord &record, const QString &eventID, const QString &album, const QString &albumURL);
QStringList filePaths(const SessionRecord &record);
QCoro::Task<QString> upload(SessionRecord record, QString base, QString token, QString album, QString tokenURL,
                            GatewayClient *transport);

} // namespace CloudClient
