#pragma once
// The program's one error type and the five kinds of guest session.

#include "RezarCore/ModelsCoding.h"

#include <QByteArray>
#include <QString>

#include <exception>

// A failure worded for the operator or the guest: one complete Vietnamese sentence,
// which is also its description.
class CoreError : public std::exception {
public:
    static CoreError message(const QString &sentence) { return CoreError(sentence); }
    explicit CoreError(const QString &sentence) : m_message(sentence), m_utf8(sentence.toUtf8()) {}

    QString errorDescription() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

class CaptureMode {
public:
    enum Value { photo, gif, boomerang, video, guestbook };
    static constexpr std::array rawValues{"photo", "gif", "boomerang", "video", "guestbook"};
    REZAR_RAW_ENUM(CaptureMode)

    QString title() const;
    QString symbol() const;
};
