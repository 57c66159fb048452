#pragma once
// The print drawer's direct print, without widgets: the number of copies, whether a print is
// flagged for the shown session or still being sent, and the notice of the queued job. The
// guest model owns it; the print drawer's buttons ask for its operations.

#include "GuestFlow/RezarAssign.h"
#include "RezarCore/Models.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

class RezarViewModel;

class RezarDirectPrint : public QObject {
    Q_OBJECT

public:
    // `model` is the session whose print this sends.
    explicit RezarDirectPrint(RezarViewModel &model, QObject *parent = nullptr);

    int copies() const { return m_copies; }
    // A print flagged for the shown session; the next session clears it.
    bool flagged() const { return m_flagged; }
    // A print task is under way. Unlike `flagged`, the next session does not clear it: a
    // second print never starts while the first one is still being sent.
    bool running() const { return m_running; }
    // "Đã xếp hàng …": the job the printer queued, until the copies change or a print fails.
    const std::optional<QString> &notice() const { return m_notice; }

    // No print is flagged or being sent.
    bool idle() const { return !m_flagged && !m_running; }
    // Whether a print may start now: none running, none flagged, and no task of the guest
    // screen working (the automatic print).
    bool available() const;
    // The largest number of copies of one print (the event's maxCopies, at least 1).
    int copiesLimit() const;
    bool canLowerCopies() const { return !m_flagged && m_copies >= 2; }
    bool canRaiseCopies() const { return !m_flagged && m_copies < copiesLimit(); }

    // The print button. Refuses at once, with the reason in the model's message, when the
    // session has no print, the counted paper is short or the printer is known to be
    // offline; does nothing while a print runs; else prints the shown session's print as a
    // task of its own (not the model's operation; nothing cancels it), which books the
    // sheets on that session's record and reports the queued job in `notice`.
    void print();
    // The copies stepper: one copy less (from 2 up) or more (up to the limit); either clears
    // the notice. Nothing while a print is flagged.
    void lowerCopies();
    void raiseCopies();

    // The engine's setters (the automatic print, the next session); never the screens'.
    void setCopies(int copies) { rezarAssign(this, m_copies, copies, &RezarDirectPrint::copiesChanged); }
    void setFlagged(bool flagged) { rezarAssign(this, m_flagged, flagged, &RezarDirectPrint::flaggedChanged); }
    void setNotice(std::optional<QString> notice) { rezarAssign(this, m_notice, notice, &RezarDirectPrint::noticeChanged); }

Q_SIGNALS:
    void copiesChanged();
    void flaggedChanged();
    void runningChanged();
    void noticeChanged();

private:
    void setRunning(bool running) { rezarAssign(this, m_running, running, &RezarDirectPrint::runningChanged); }
    QCoro::Task<void> printTask(QImage image, Paper paper, int copies, EventSettings settings,
                                std::optional<QUuid> sessionID);
    // The session the done screen shows: the result's id, else the guest's own session.
    QUuid shownSessionKey() const;

    RezarViewModel &m_model;
    int m_copies = 1;
    bool m_flagged = false;
    bool m_running = false;
    std::optional<QString> m_notice;
};
