#pragma once
// The guest's beauty choices over the event's base look, without widgets: the level, makeup,
// a look for all faces or one per face, and the face the next look is for (-1: all). The
// guest model owns it, makes its base from the session's look, and puts the retouch these
// choices give into the session's look whenever the guest changes one (`choicesChanged`).

#include "GuestFlow/RezarAssign.h"
#include "RezarCore/Models.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

class RezarViewModel;

class RezarGuestBeauty : public QObject {
    Q_OBJECT

public:
    // The guest's beauty level; stored by its raw text.
    enum class Level { off, light, medium, strong };
    Q_ENUM(Level)
    static constexpr std::array allLevels{Level::off, Level::light, Level::medium, Level::strong};
    static QString rawValue(Level level);
    static std::optional<Level> levelFromRawValue(const QString &raw);
    static QString title(Level level);
    static double factor(Level level);

    // The choices and the rules that need only them.
    struct State {
        Level level = Level::off;
        BeautySettings base;
        bool makeup = true;
        std::optional<QString> look;
        QMap<int, QString> faceLooks;
        int lookTarget = -1;

        // The retouch these choices give: the base with the look, then the faces' own looks,
        // scaled by the level (off: disabled), with makeup as chosen.
        BeautySettings settings() const;
        // The face the next look is for, among `faceCount` faces (-1: all).
        int activeTarget(int faceCount) const { return lookTarget < faceCount ? lookTarget : -1; }
        // The named look that `base` already is, if any.
        static std::optional<QString> lookOf(const BeautySettings &base);
    };

    // `model` is the session whose look the choices retouch; its renderer counts the faces of
    // the shown photos (the faces a look can be for).
    explicit RezarGuestBeauty(RezarViewModel &model, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    Level level() const { return m_state.level; }
    const BeautySettings &base() const { return m_state.base; }
    bool makeup() const { return m_state.makeup; }
    const std::optional<QString> &look() const { return m_state.look; }
    const QMap<int, QString> &faceLooks() const { return m_state.faceLooks; }
    int lookTarget() const { return m_state.lookTarget; }
    // The face the next look is for among the faces found now (-1: all).
    int activeTarget() const;

    // The guest's buttons: a level, makeup on or off (either applies the choices again), the
    // face the next look is for, and a look for that face or, for all faces, for the whole
    // group (which drops every face's own look; then the choices apply again).
    void chooseLevel(Level level);
    void chooseMakeup(bool on);
    void chooseLookTarget(int face);
    void chooseLook(const QString &name);

    // A new base: `source` activated (the natural look when there is none). With
    // `resetLevel` the choices start again from it: medium when the source retouches, else
    // off; its makeup; the look it already is; no face's own look; all faces.
    void rebase(const std::optional<BeautySettings> &source, bool resetLevel);
    // The event's look seeded into the session: the store's preset becomes the session's look
    // and the base is made again from it; `resetLevel` also brings back the level, makeup and
    // looks the event starts with (a new session, the screen coming on screen), while a mode
    // choice keeps the guest's own.
    void seedEventLook(bool resetLevel);
    // The base made again from `from`'s beauty (the store's look's when it has none).
    void rebaseOn(const ColorPreset &from, bool resetLevel);
    // The retouch of the choices put into the session's look (when the event lets guests
    // choose); done on every choice.
    void apply();
    // Whether the live view shows the guest's retouch: the event lets guests choose and the
    // mode retouches faces.
    bool canPreview() const;
    // The session's look as the live view shows it (no retouch for modes that do not
    // retouch faces).
    ColorPreset livePreset() const;

    // The looks set as they are (the choices do not apply again until the next choice).
    void setLook(std::optional<QString> look);
    void setFaceLooks(const QMap<int, QString> &looks);

Q_SIGNALS:
    void levelChanged();
    void baseChanged();
    void makeupChanged();
    void lookChanged();
    void faceLooksChanged();
    void lookTargetChanged();
    // The guest changed a choice that changes the retouch (sent even when the value stayed).
    void choicesChanged();

private:
    RezarViewModel &m_model;
    State m_state;
};
