#include "RezarCore/ModelsSession.h"

#include <algorithm>

SessionRecord::SessionRecord(const QUuid &id, const QUuid &eventID, CaptureMode mode, QString directory,
                             QString output, QStringList originals, Paper paper,
                             std::optional<bool> pairStrips, std::optional<Paper> pairSheet,
                             std::optional<StripPairSizing> stripPairSizing)
    : id(id), eventID(eventID), createdAt(Timestamp::now()), mode(mode), directory(std::move(directory)),
      output(std::move(output)), originals(std::move(originals)), paper(paper), pairStrips(pairStrips),
      pairSheet(pairSheet), stripPairSizing(stripPairSizing)
{
}

qint64 SessionRecord::cloudRetryDelay(qint64 failureNumber)
{
    // The delay reaches its ceiling at the 7th failure (5 × 2^6 > 300), so the exponent is
    // held there before shifting and never overflows.
    const qint64 exponent = std::clamp<qint64>(failureNumber, 1, 7) - 1;
    return std::min<qint64>(qint64(5) << exponent, maximumRetryDelaySeconds);
}

void SessionRecord::queueForUpload()
{
    cloudPending = true;
    cloudRevision = QUuid::createUuid();
}

void SessionRecord::recordUploadFailure(const QString &errorText, Timestamp now)
{
    const qint64 previous = std::clamp<qint64>(cloudRetryCount.value_or(0), 0, maximumRetryCount);
    const qint64 n = previous + 1;
    shareError = errorText;
    cloudPending = true;
    cloudRetryCount = std::min(n, maximumRetryCount);
    cloudRetryAt = Timestamp{now.sinceReference + double(cloudRetryDelay(n))};
}

void SessionRecord::recordUploadSuccess(const QString &link)
{
    shareURL = link;
    shareError.reset();
    cloudPending = false;
    cloudRetryAt.reset();
    cloudRetryCount = 0;
}
