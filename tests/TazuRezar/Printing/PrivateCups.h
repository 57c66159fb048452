#pragma once
// The private cupsd that scripts/with-services starts for the tests: where it is, its IPP
// Everywhere printer, throw-away queues of a test's own, and a job's attributes read back as
// its owner.

#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace PrivateCups {

// $TAZU_CUPS_DIR, empty when the tests do not run under scripts/with-services.
QString folder();
// Fails the current test when the private cupsd is not there.
#define REQUIRE_PRIVATE_CUPS()                                                                                  \
    do {                                                                                                        \
        if (PrivateCups::folder().isEmpty())                                                                    \
            FAIL() << "no private cupsd: run the tests under scripts/with-services";                             \
    } while (false)

QString ippeveURI();
// The Gutenprint PPDs with-services wrote: "dsrx1", "ds620", "cp1300".
QString gutenprintPPD(const QString &name);
QString l8050PPD();

// Runs a CUPS command line tool; its exit status (stderr into `output` when given).
int run(const QString &program, const QStringList &arguments, QString *output = nullptr);

// A queue of the test's own on a file: device, removed by the destructor.
class Queue {
public:
    Queue(const QString &stem, const QString &ppd);
    ~Queue();
    Queue(const Queue &) = delete;
    Queue &operator=(const Queue &) = delete;
    const QString &name() const { return m_name; }
    const QString &output() const { return m_output; }

private:
    QString m_name;
    QString m_output;
};

// Job attributes as text values (several values joined with ","), read with
// Get-Job-Attributes as the calling user.
QMap<QString, QString> jobAttributes(int jobID);
// Waits until the job is completed (or aborted, cancelled); false after `timeoutMs`.
bool waitForJobEnd(int jobID, int timeoutMs = 15000);

// The newest job of the calling user on a queue, 0 when none.
int lastJobID(const QString &queue);
// A copy of the test L8050 PPD with `from` replaced by `to` everywhere, in a file that lives
// as long as the process.
QString editedL8050PPD(const QByteArray &from, const QByteArray &to);

// Gives this test process a HOME of its own (its user lpoptions), before any CUPS call.
void useOwnHome();

} // namespace PrivateCups
