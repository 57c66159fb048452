#pragma once
// Tests that lock, stop or kill the secret service run in a keyring of their own: a fresh
// set of test services (scripts/with-services) started for one test of this program, so
// that the other tests sharing the session's keyring are not disturbed. The outer test
// calls `runInOwnServices` with the inner test's name; the inner test (DISABLED_, so that
// it runs only when asked) starts with `insideOwnServices()`.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace PrivateKeyring {

inline const char *const innerVariable = "TAZU_PRIVATE_KEYRING_TEST";

// Runs the tests matching `filter` of this program in services of their own and expects
// them to pass.
inline void runInOwnServices(const QString &filter, int timeoutMs = 240000)
{
    QProcess inner;
    inner.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(innerVariable), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    inner.start(QStringLiteral(TAZU_SOURCE_DIR "/scripts/with-services"),
                {QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + filter,
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    const bool finished = inner.waitForFinished(timeoutMs);
    if (!finished) {
        inner.kill();
        inner.waitForFinished(10000);
    }
    const QByteArray output = inner.readAll();
    ASSERT_TRUE(finished) << "timed out:\n" << output.toStdString();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

inline bool insideOwnServices()
{
    return qEnvironmentVariable(innerVariable) == QStringLiteral("1");
}

// Runs one of the keyring commands that scripts/with-services provides (TAZU_KEYRING_LOCK,
// TAZU_KEYRING_UNLOCK).
inline void runCommand(const char *variable)
{
    const QString command = qEnvironmentVariable(variable);
    ASSERT_FALSE(command.isEmpty()) << variable << " is not set: run the tests through scripts/with-services";
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());   // the restarted daemon keeps it open
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(process.waitForFinished(30000)) << variable;
    ASSERT_EQ(process.exitCode(), 0) << variable;
}

// The process id of the daemon that owns the Secret Service's name, 0 when none does.
inline qint64 daemonPid()
{
    const QDBusReply<uint> pid =
        QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    return pid.isValid() ? qint64(pid.value()) : 0;
}

// Sends `signal` to the daemon (SIGSTOP: it hangs; SIGCONT: it goes on; SIGKILL: gone).
inline void signalDaemon(int signal)
{
    const qint64 pid = daemonPid();
    ASSERT_GT(pid, 0) << "no Secret Service daemon";
    ASSERT_EQ(::kill(pid_t(pid), signal), 0);
}

// Calls a method of the Secret Service itself; the reply.
inline QDBusMessage callService(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

// Points the Secret Service's "default" alias at a collection ("login", "session").
inline void setDefaultCollection(const QString &name)
{
    const QDBusMessage reply =
        callService(QStringLiteral("SetAlias"),
                    {QStringLiteral("default"),
                     QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/") + name))});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

} // namespace PrivateKeyring
