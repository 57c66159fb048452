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
    if (m_status->working())
        return;
    const QList<FrameTemplate> frames = m_store.enabledFrames();
    const bool picksFrame = frames.size() >= 2 && settings().showFrameSelector;
    // A capture that would start at once but cannot leaves the shown session as it is,
    // with the reason on the done screen.
    if (!frames.isEmpty() && !picksFrame && !settings().readyScreen) {
        if (const std::optional<QString> refusal = captureRefusal()) {
            m_status->setMessage(*refusal);
            return;
        }
    }
    m_status->cancelOperation();
    clearSession();

    if (frames.isEmpty()) {
        setStep(Step::welcome);
        m_status->setMessage(u"Chưa có khung phù hợp với máy in. Nhờ nhân viên kiểm tra khổ giấy."_s);
        return;
    }
    if (picksFrame) {
        // The guest picks the frame; until then the last session's frame stays.
        setStep(Step::frames);
        return;
    }
    m_session->setFrame(startingFrame(frames));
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
    m_session->setPhotos({});
    m_session->setOriginals({});
    m_session->setResult(std::nullopt);
    m_session->setOutputImage({});
    m_session->setPrintImage({});
    m_status->setMessage({});
    m_status->setProgressNote({});
    m_session->setGuest({});
    m_captureRun->setCountdown(0);
    // The event's look again: the last guest's filter and beauty choices are not kept.
    m_guestBeauty->seedEventLook(true);
    m_session->setSessionID(QUuid::createUuid());
    m_directPrint->setFlagged(false);
    m_directPrint->setNotice(std::nullopt);
    // Not limited here: the done screen limits it to the event's maximum when it opens.
    m_directPrint->setCopies(int(std::clamp<qint64>(settings().copies, INT_MIN, INT_MAX)));
    m_doneDrawers->close();
    // The last guest's pictures are gone: the heap gives their memory back before the next.
    Imaging::releaseFreedMemory();
}

// ---- Reopening a stored session

void RezarViewModel::showSession(const SessionRecord &session)
{
    const RezarGuestSession::Reopened shown = RezarGuestSession::reopen(session, session.id == m_session->sessionID());
    m_session->setOutputImage(shown.output);
    m_session->setPrintImage(shown.print);
    m_session->setPrintPaper(session.paper);
    m_session->setResult(session);
    // Copies limited to the event's maximum, notice cleared, the QR drawer on "Ảnh lượt
    // này", the drawer closed, activity noted: what entering the done screen does.
    enterDoneScreen();
    if (m_step == Step::welcome) {
        m_activity->setShowWelcomeAlbum(false);
        setStep(Step::done);
    }
}

