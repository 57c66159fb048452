#pragma once
// The edit step's beauty section: the guest's beauty level, the makeup switch, the makeup
// look for the whole group or, when the shots show two or more faces, for one person
// (numbered from the left), and a line that says in words what will be applied. Every
// choice goes through the guest engine (setBeautyLevel, setGuestMakeup, setGuestLookTarget,
// chooseGuestLook), which folds it into the session's look; the section keeps no state.
// Shown only while the event offers guest beauty.

#include "GuestFlow/RezarViewModel.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class RezarOptionTileButton;

namespace RezarBeautyChoices {

using BeautyLevel = RezarViewModel::BeautyLevel;

// The hint line, first matching case: beauty off, no face found (faceCount 0; -1 means
// "not counted" and reads as the normal texts), makeup with a group look, makeup by face,
// no makeup.
QString hint(BeautyLevel level, int faceCount, bool makeup, const std::optional<QString> &look);
QString hint(const RezarViewModel &model);
// The hint warns in the accent colour: beauty is on but no face was found.
bool hintWarns(const RezarViewModel &model);
// The look block reacts: a level other than off, with makeup on.
bool makeupAvailable(const RezarViewModel &model);

struct TargetChip {
    int face;   // -1 = the whole group
    QString title;
    friend bool operator==(const TargetChip &, const TargetChip &) = default;
};
// "Cả nhóm" and one chip per face, at most five; none below two faces.
QList<TargetChip> targetChips(int faceCount);
// The line under the chips for the active target.
QString targetLine(int activeTarget);
// Whether the look `name` is the choice of the active target.
bool lookSelected(const RezarViewModel &model, const QString &name);
// The looks shown: two rows of at most three.
QList<QList<BeautyMakeupLook>> lookRows();

} // namespace RezarBeautyChoices

class RezarBeautySection : public QWidget {
    Q_OBJECT
public:
    explicit RezarBeautySection(RezarViewModel &model, QWidget *parent = nullptr);

    QList<QAbstractButton *> levelButtons() const { return m_levels; }
    QAbstractButton *makeupSwitch() const { return m_makeup; }
    // The makeup-look block (dimmed and disabled while makeup is not available).
    QWidget *looksBlock() const { return m_looks; }
    qreal looksOpacity() const;
    // The target chips shown now, in order.
    QList<QAbstractButton *> shownTargetChips() const;
    QLabel *targetLine() const { return m_targetLine; }
    QList<QAbstractButton *> lookButtons() const { return m_lookButtons; }
    QLabel *hintLabel() const { return m_hint; }

private:
    void refresh();
    RezarViewModel &m_model;
    QList<QAbstractButton *> m_levels;
    QAbstractButton *m_makeup;
    QWidget *m_looks;
    QWidget *m_chipRow;
    QList<QAbstractButton *> m_chips;   // "Cả nhóm", then "Người 1"…"Người 5"
    QLabel *m_targetLine;
    QList<QAbstractButton *> m_lookButtons;
    QLabel *m_hint;
    bool m_selfHidden = false;
};
