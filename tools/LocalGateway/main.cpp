// The local cloud gateway as a program, for scripts/run and for tests that want it as a
// child process. Listens on 127.0.0.1 only.
//
//   LocalGateway [--port N] [--account EMAIL:PASSWORD]... [--event EMAIL:SLUG:NAME]...
//                [--manifest VERSION] [--enforce-interval] [--fault PATH=KIND]...
//
// KIND is a status code (503), "notjson", "drop" or "slow:<ms>". One line per request goes
// to standard output ("METHOD path -> status"); a new pairing also prints its user code,
// which is shown on the booth's screen anyway. The first line is "listening <base URL>".

#include "LocalGateway.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LocalGateway gateway;
    gateway.setEcho(true);
    gateway.setEnforcePollInterval(false);
    // Room for an album upload of the booth's largest print (80 MiB) with its form around it.
    gateway.setMaximumBodyBytes(81 * 1024 * 1024);
    const QStringList arguments = app.arguments();
    quint16 port = 0;
    QHash<QString, QJsonArray> events;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const QString value = i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (argument == u"--port") {
            port = quint16(value.toUInt());
            ++i;
        } else if (argument == u"--account") {
            const qsizetype colon = value.indexOf(QLatin1Char(':'));
            if (colon <= 0) {
                std::fprintf(stderr, "--account wants EMAIL:PASSWORD\n");
                return 2;
            }
            gateway.addAccount(value.left(colon), value.mid(colon + 1));
            ++i;
        } else if (argument == u"--event") {
            const QStringList parts = value.split(QLatin1Char(':'));
            if (parts.size() < 3) {
                std::fprintf(stderr, "--event wants EMAIL:SLUG:NAME\n");
                return 2;
            }
            events[parts[0]].append(QJsonObject{{QStringLiteral("slug"), parts[1]},
                                                {QStringLiteral("name"), parts.mid(2).join(QLatin1Char(':'))}});
            ++i;
        } else if (argument == u"--manifest") {
            gateway.setManifest(QJsonObject{{QStringLiteral("version"), value},
                                            {QStringLiteral("notes"), QStringLiteral("Bản thử nghiệm cục bộ.")},
                                            {QStringLiteral("downloadURL"), gateway.baseURL() + QStringLiteral("/downloads/")}});
            ++i;
        } else if (argument == u"--enforce-interval") {
            gateway.setEnforcePollInterval(true);
        } else if (argument == u"--fault") {
            const qsizetype equals = value.indexOf(QLatin1Char('='));
            const QString path = value.left(equals);
            const QString kind = value.mid(equals + 1);
            LocalGateway::Fault fault;
            if (kind == u"notjson")
                fault.answer = LocalGateway::Answer::notJSON(200);
            else if (kind == u"drop")
                fault.answer = LocalGateway::Answer::dropped();
            else if (kind.startsWith(u"slow:"))
                fault.answer = LocalGateway::Answer::slow(kind.mid(5).toInt(), LocalGateway::Answer::json(200, {}));
            else
                fault.answer = LocalGateway::Answer::json(kind.toInt(), QJsonObject{{QStringLiteral("error"), QStringLiteral("Lỗi thử nghiệm.")}});
            gateway.setFault(path, fault);
            ++i;
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", qPrintable(argument));
            return 2;
        }
    }
    if (!gateway.listen(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    for (auto it = events.cbegin(); it != events.cend(); ++it)
        gateway.setEvents(it.key(), it.value());
    QObject::connect(&gateway, &LocalGateway::requestLogged, &gateway, [&gateway](const LocalGateway::LoggedRequest &request) {
        if (request.path == u"/api/auth/device" && request.status == 200) {
            const auto pairings = gateway.pairings();
            QDateTime newest;
            QString code;
            for (const auto &pairing : pairings) {
                if (!newest.isValid() || pairing.expiresAt > newest) {
                    newest = pairing.expiresAt;
                    code = pairing.userCode;
                }
            }
            std::fprintf(stdout, "pairing %s\n", qPrintable(code));
            std::fflush(stdout);
        }
    });
    std::fprintf(stdout, "listening %s\n", qPrintable(gateway.baseURL()));
    std::fflush(stdout);
    return app.exec();
}
