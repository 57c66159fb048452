#pragma once
// The album upload's self-test without network: a network manager that answers every
// request to the gateway host itself, as the gallery service answers a good upload
// (201, {"success": true, "filename": …, "url": "<gateway base URL>/shared/f/<slug>/<file>"}),
// and keeps each request with its body. Requests to other hosts go to the network.
//
// "--https-upload-test" runs one generated session through it to the album "demo-event",
// prints the link and PASS or FAIL, and gives the exit code (0 or 1).

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStringList>

#include <optional>

class UploadCaptureNetwork : public QNetworkAccessManager {
    Q_OBJECT
public:
    struct Captured {
        QNetworkRequest request;
        QByteArray body;
    };

    explicit UploadCaptureNetwork(QObject *parent = nullptr);
    // Every request taken over so far, in arrival order (any thread).
    static QList<Captured> seen();
    static void clearSeen();

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};

namespace HTTPSUploadVerification {

// The upload self-test; writes its report to standard output. 0 on PASS, 1 on FAIL.
int run();
// run() when the arguments hold "--https-upload-test", else none.
std::optional<int> runIfRequested(const QStringList &arguments);

} // namespace HTTPSUploadVerification
