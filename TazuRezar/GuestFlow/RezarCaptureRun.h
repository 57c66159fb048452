#pragma once
// The capture run of a guest session, without widgets: the countdown, the shot being taken,
// the camera flash and the shot being retaken. The guest model owns it and is the only one
// that changes it (its capture, retake and import tasks); the capture screen follows it.

#include "GuestFlow/RezarAssign.h"

#include <QObject>

#include <optional>

class RezarCaptureRun : public QObject {
    Q_OBJECT

public:
    explicit RezarCaptureRun(QObject *parent = nullptr) : QObject(parent) {}

    // The seconds left before the next shot (0: none counting).
    int countdown() const { return m_countdown; }
    // The shot being taken, from 0.
    int shot() const { return m_shot; }
    // The white flash of a shot being taken.
    bool flash() const { return m_flash; }
    // The shot being taken again on the edit step, if any.
    std::optional<int> retakingIndex() const { return m_retakingIndex; }

Q_SIGNALS:
    void countdownChanged();
    void shotChanged();
    void flashChanged();
    void retakingIndexChanged();

private:
    friend class RezarViewModel;
    void setCountdown(int value) { rezarAssign(this, m_countdown, value, &RezarCaptureRun::countdownChanged); }
    void setShot(int value) { rezarAssign(this, m_shot, value, &RezarCaptureRun::shotChanged); }
    void setFlash(bool value) { rezarAssign(this, m_flash, value, &RezarCaptureRun::flashChanged); }
    void setRetakingIndex(std::optional<int> index)
    {
        rezarAssign(this, m_retakingIndex, index, &RezarCaptureRun::retakingIndexChanged);
    }

    int m_countdown = 0;
    int m_shot = 0;
    bool m_flash = false;
    std::optional<int> m_retakingIndex;
};
