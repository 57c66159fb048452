#pragma once
// The record of one guest session: its event, time, capture mode, files, the paper and
// strip pairing it was made for, printing count and sharing state.
//
// JSON: read strictly (the 11 required keys must be present); the 13 optional fields are
// written only when present, and a missing key or null leaves them absent. Records define
// no equality; code that matches them compares ids. All paths are absolute.

#include "RezarCore/ModelsCore.h"
#include "RezarCore/ModelsPaper.h"
#include "RezarCore/StripPairLayout.h"

#include <QUuid>

#include <optional>

struct SessionRecord {
    static constexpr qint64 maximumRetryCount = 100;
    static constexpr qint64 maximumRetryDelaySeconds = 300;

    QUuid id;
    QUuid eventID;
    std::optional<QString> printPath;   // "print-qr.jpg" when the print was composed again with a QR link
    Timestamp createdAt;
    CaptureMode mode;
    QString guestName;                  // empty when none was asked
    QString directory;                  // the session folder
    QString output;                     // print, GIF or movie
    QStringList originals;              // camera files in shot order
    std::optional<QStringList> unframedPhotos;
    std::optional<QString> gif;
    Paper paper = Paper::postcard;
    // Strip pairing in force when a strip session was made; all three absent otherwise.
    std::optional<bool> pairStrips;
    std::optional<Paper> pairSheet;
    std::optional<StripPairSizing> stripPairSizing;
    bool demo = false;                  // made with the simulated camera
    qint64 printJobs = 0;               // sheets printed so far
    // Sharing state.
    std::optional<QString> shareURL;
    std::optional<QString> shareError;       // operator text of the last failed upload
    std::optional<QString> localShareToken;  // 64 lower-case hex digits
    std::optional<bool> cloudPending;
    std::optional<qint64> cloudRetryCount;   // 0 … 100
    std::optional<Timestamp> cloudRetryAt;   // earliest next attempt
    std::optional<QUuid> cloudRevision;      // stamp of the pending upload

    // An empty record, the starting point of the reader. Programs make records with the
    // initialiser below.
    SessionRecord() = default;
    // A record made now: empty guest name, not demo, nothing printed, no sharing state.
    SessionRecord(const QUuid &id, const QUuid &eventID, CaptureMode mode, QString directory, QString output,
                  QStringList originals, Paper paper, std::optional<bool> pairStrips,
                  std::optional<Paper> pairSheet, std::optional<StripPairSizing> stripPairSizing);

    // The picture to print: `printPath` when present (even empty), else `output`.
    QString printImagePath() const { return printPath.value_or(output); }

    // Sharing transitions. Queued: pending with a fresh revision stamp.
    void queueForUpload();
    // The n-th failed attempt (n = the previous count + 1): pending, the count raised (at
    // most 100), the next attempt after the retry delay, the error text kept.
    void recordUploadFailure(const QString &errorText, Timestamp now);
    // Uploaded: the link kept, the queue fields cleared.
    void recordUploadSuccess(const QString &link);
    // Seconds before the next attempt after failure number n: 5 × 2^(n−1), at most 300.
    static qint64 cloudRetryDelay(qint64 failureNumber);

    static constexpr JsonReading jsonReading = JsonReading::strict;
    static void jsonFields(auto &self, auto &v)
    {
        v("id", self.id)("eventID", self.eventID)("printPath", self.printPath)("createdAt", self.createdAt)
         ("mode", self.mode)("guestName", self.guestName)("directory", self.directory)("output", self.output)
         ("originals", self.originals)("unframedPhotos", self.unframedPhotos)("gif", self.gif)
         ("paper", self.paper)("pairStrips", self.pairStrips)("pairSheet", self.pairSheet)
         ("stripPairSizing", self.stripPairSizing)("demo", self.demo)("printJobs", self.printJobs)
         ("shareURL", self.shareURL)("shareError", self.shareError)("localShareToken", self.localShareToken)
         ("cloudPending", self.cloudPending)("cloudRetryCount", self.cloudRetryCount)
         ("cloudRetryAt", self.cloudRetryAt)("cloudRevision", self.cloudRevision);
    }
};
