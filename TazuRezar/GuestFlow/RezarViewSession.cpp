// The next session and the reopening of a stored one: emptying the shown session, the
// starting frame, and the pictures of a session from the album.

#include "GuestFlow/RezarViewModel.h"

#include "Imaging/Imaging.h"
#include "Imaging/ImagingVideo.h"
#include "Store/RezarStore.h"

#include <QDir>
#include <QImageReader>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

// ---- Next session

void RezarViewModel::startNextSession()
{
    if (m_working)
        return;
    const QList<FrameTemplate> frames = m_store.enabledFrames();
    const bool picksFrame = frames.size() >= 2 && settings().showFrameSelector;
    // A capture that would start at once but cannot leaves the shown session as it is,
    // with the reason on the done screen.
    if (!frames.isEmpty() && !picksFrame && !settings().readyScreen) {
        if (const std::optional<QString> refusal = captureRefusal()) {
            setMessage(*refusal);
            return;
        }
    }
    cancelOperation();
    clearSession();

    if (frames.isEmpty()) {
        setStep(Step::welcome);
        setMessage(u"Chưa có khung phù hợp với máy in. Nhờ nhân viên kiểm tra khổ giấy."_s);
        return;
    }
    if (picksFrame) {
        // The guest picks the frame; until then the last session's frame stays.
        setStep(Step::frames);
        return;
    }
    setFrame(startingFrame(frames));
    prepareCapture();
}

FrameTemplate RezarViewModel::startingFrame(const QList<FrameTemplate> &enabled) const
{
    if (const std::optional<QUuid> wanted = settings().defaultFrameID) {
        for (const FrameTemplate &frame : enabled)
            if (frame.id == *wanted)
                return frame;
    }
    return enabled.first();
}

void RezarViewModel::clearSession()
{
    setPhotos({});
    setOriginals({});
    setResult(std::nullopt);
    setOutputImage({});
    setPrintImage({});
    setMessage({});
    setProgressNote({});
    setGuest({});
    m_captureRun->setCountdown(0);
    // The event's look again: the last guest's filter and beauty choices are not kept.
    seedEventLook(true);
    setSessionID(QUuid::createUuid());
    setDirectPrinting(false);
    setPrintSuccessNotice(std::nullopt);
    // Not limited here: the done screen limits it to the event's maximum when it opens.
    setDirectPrintCopies(int(std::clamp<qint64>(settings().copies, INT_MIN, INT_MAX)));
    m_doneDrawers->close();
    // The last guest's pictures are gone: the heap gives their memory back before the next.
    Imaging::releaseFreedMemory();
}

// ---- Reopening a stored session

namespace {

QImage readStored(const QString &path)
{
    if (path.isEmpty())
        return {};
    return Imaging::readPicture(path, RezarViewModel::maximumImportPixels);
}

bool isAnimation(const SessionRecord &session)
{
    if (session.gif && *session.gif == session.output)
        return true;
    return QImageReader::imageFormat(session.output) == "gif";
}

bool isMotion(const SessionRecord &session)
{
    return session.mode.recordsVideo();
}

} // namespace

RezarViewModel::Reopened RezarViewModel::reopen(const SessionRecord &session, bool own)
{
    Reopened shown;
    const bool motion = isMotion(session);
    shown.output = motion ? VideoTools::thumbnail(session.output) : readStored(session.output);
    if (!own || motion)
        return shown;
    QStringList candidates;
    if (session.printPath && !session.printPath->isEmpty())
        candidates << *session.printPath;
    if (!session.directory.isEmpty())
        candidates << QDir(session.directory).filePath(u"print.jpg"_s);
    if (!isAnimation(session))
        candidates << session.output;
    for (const QString &path : std::as_const(candidates)) {
        shown.print = readStored(path);
        if (!shown.print.isNull())
            break;
    }
    return shown;
}

void RezarViewModel::showSession(const SessionRecord &session)
{
    const Reopened shown = reopen(session, session.id == m_sessionID);
    setOutputImage(shown.output);
    setPrintImage(shown.print);
    setPrintPaper(session.paper);
    setResult(session);
    // Copies limited to the event's maximum, notice cleared, the QR drawer on "Ảnh lượt
    // này", the drawer closed, activity noted: what entering the done screen does.
    enterDoneScreen();
    if (m_step == Step::welcome) {
        setShowWelcomeAlbum(false);
        setStep(Step::done);
    }
}

