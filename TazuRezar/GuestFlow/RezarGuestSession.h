#pragma once
// What one guest session holds, without widgets: its capture mode, its frame, the shots and
// their camera files, where each photo sits in the frame and which slot is selected, its
// colour look, the guest's name, its id, and once finished its record and pictures. The
// guest model owns it and fills it through its tasks (capture, retake, import, finishing,
// the next session); the screens observe it and ask the model's operations for changes.

#include "GuestFlow/RezarAssign.h"
#include "Imaging/Imaging.h"
#include "RezarCore/Models.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class RezarGuestSession : public QObject {
    Q_OBJECT

public:
    explicit RezarGuestSession(QObject *parent = nullptr) : QObject(parent) {}

    CaptureMode mode() const { return m_mode; }
    const FrameTemplate &frame() const { return m_frame; }
    // The shots as taken (processed for the edit step), in order.
    const QList<QImage> &photos() const { return m_photos; }
    // The camera file of each shot.
    const QStringList &originals() const { return m_originals; }
    // Where each slot's photo sits (zoom, rotation, offsets, mirroring).
    const QList<Placement> &placements() const { return m_placements; }
    int selectedSlot() const { return m_selectedSlot; }
    const ColorPreset &preset() const { return m_preset; }
    QString guest() const { return m_guest; }
    QUuid sessionID() const { return m_sessionID; }
    // The finished session as the library stores it, or a stored one opened again.
    const std::optional<SessionRecord> &result() const { return m_result; }
    // What the done screen shows, and what it prints on which paper.
    const QImage &outputImage() const { return m_outputImage; }
    const QImage &printImage() const { return m_printImage; }
    Paper printPaper() const { return m_printPaper; }

    // What the done screen shows and prints for a stored session opened again. Motion
    // sessions show their video's first frame and never print; the print of the guest's own
    // session is `printPath`, else the session folder's "print.jpg", else `output` (never a
    // GIF's first frame); other sessions print nothing.
    struct Reopened {
        QImage output;
        QImage print;
    };
    static Reopened reopen(const SessionRecord &session, bool own);

    // The engine's setters (the model's tasks and the finishing pipeline); the screens never
    // call them, which the guest model's surface check in CI holds them to.
    void setMode(CaptureMode mode) { rezarAssign(this, m_mode, mode, &RezarGuestSession::modeChanged); }
    void setFrame(const FrameTemplate &frame) { send(m_frame, frame, &RezarGuestSession::frameChanged); }
    void setPhotos(const QList<QImage> &photos) { send(m_photos, photos, &RezarGuestSession::photosChanged); }
    void setOriginals(const QStringList &originals)
    {
        rezarAssign(this, m_originals, originals, &RezarGuestSession::originalsChanged);
    }
    void setPlacements(const QList<Placement> &placements)
    {
        rezarAssign(this, m_placements, placements, &RezarGuestSession::placementsChanged);
    }
    void setSelectedSlot(int slot) { rezarAssign(this, m_selectedSlot, slot, &RezarGuestSession::selectedSlotChanged); }
    void setPreset(const ColorPreset &preset) { rezarAssign(this, m_preset, preset, &RezarGuestSession::presetChanged); }
    void setGuest(const QString &guest) { rezarAssign(this, m_guest, guest, &RezarGuestSession::guestChanged); }
    void setSessionID(const QUuid &id) { rezarAssign(this, m_sessionID, id, &RezarGuestSession::sessionIDChanged); }
    void setResult(std::optional<SessionRecord> record)
    {
        send(m_result, std::move(record), &RezarGuestSession::resultChanged);
    }
    void setOutputImage(const QImage &image) { send(m_outputImage, image, &RezarGuestSession::outputImageChanged); }
    void setPrintImage(const QImage &image) { send(m_printImage, image, &RezarGuestSession::printImageChanged); }
    void setPrintPaper(Paper paper) { rezarAssign(this, m_printPaper, paper, &RezarGuestSession::printPaperChanged); }
    // A shot taken: its camera file and its picture go after the others.
    void appendShot(const QString &original, const QImage &photo)
    {
        m_originals.append(original);
        Q_EMIT originalsChanged();
        m_photos.append(photo);
        Q_EMIT photosChanged();
    }
    // Shot `index` taken again (0 ≤ index < the number of photos): its picture and camera file
    // replaced; a camera file the session did not have yet is added after the others.
    void replaceShot(int index, const QString &original, const QImage &photo)
    {
        m_photos[index] = photo;
        Q_EMIT photosChanged();
        if (index < m_originals.size())
            m_originals[index] = original;
        else
            m_originals.append(original);
        Q_EMIT originalsChanged();
    }

Q_SIGNALS:
    void modeChanged();
    void frameChanged();
    void photosChanged();
    void originalsChanged();
    void placementsChanged();
    void selectedSlotChanged();
    void presetChanged();
    void guestChanged();
    void sessionIDChanged();
    void resultChanged();
    void outputImageChanged();
    void printImageChanged();
    void printPaperChanged();

private:
    // Pictures, frames and records are signalled on every set: comparing them costs more
    // than a redraw.
    template<class T, class V, class S>
    void send(T &field, V &&value, S signal)
    {
        field = std::forward<V>(value);
        Q_EMIT(this->*signal)();
    }

    CaptureMode m_mode = CaptureMode::photo;
    FrameTemplate m_frame = FrameTemplate::defaults().first();
    QList<QImage> m_photos;
    QStringList m_originals;
    QList<Placement> m_placements;
    int m_selectedSlot = 0;
    ColorPreset m_preset;
    QString m_guest;
    QUuid m_sessionID = QUuid::createUuid();
    std::optional<SessionRecord> m_result;
    QImage m_outputImage;
    QImage m_printImage;
    Paper m_printPaper = Paper::postcard;
};
