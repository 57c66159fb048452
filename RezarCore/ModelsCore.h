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

    // What a session of the mode does.
    // A clip from the live feed (video, guestbook), never retouched.
    constexpr bool recordsVideo() const { return traits().video; }
    // The microphone is switched on before recording (guestbook).
    constexpr bool asksForMicrophone() const { return traits().microphone; }
    // An animated GIF is the session's output (GIF, boomerang).
    constexpr bool makesGif() const { return traits().gif; }
    // Stills counted down one by one into the chosen frame, which is printed (photo, GIF).
    constexpr bool printsFrame() const { return traits().frame; }
    // Captures from the live feed rather than as stills (boomerang, video, guestbook).
    constexpr bool usesLiveFeed() const { return traits().liveFeed; }
    // The guest's face retouching applies.
    constexpr bool retouchesFaces() const { return !recordsVideo(); }

private:
    struct Traits {
        bool video, microphone, gif, frame, liveFeed;
    };
    constexpr Traits traits() const
    {
        switch (value()) {
        case photo: return {false, false, false, true, false};
        case gif: return {false, false, true, true, false};
        case boomerang: return {false, false, true, false, true};
        case video: return {true, false, false, false, true};
        case guestbook: return {true, true, false, false, true};
        }
        return {};
    }
};
