#pragma once
// The edit step's fine tuning of the selected photo slot: zoom in or out (1.0…3.0 on
// tenths, in steps of 0.2), rotate (−30…30 degrees in steps of 5), mirror, or reset. Each
// press changes one field of the selected slot's placement and replaces the session's
// placements at once; nothing is rendered again (the edit step recomposes its preview from
// the placements).

#include "GuestFlow/RezarSlotAdjust.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class RezarOptionTileButton;

namespace RezarTuning {

// "TINH CHỈNH Ô 2:" for slot index 1.
QString heading(int slot);
// 1.2 → "120%"; 7.5 → "7°" (both truncated to whole numbers).
QString zoomText(double zoom);
QString rotationText(double rotation);
// The section is shown while the selected slot is an index into the placements.
bool shown(const RezarViewModel &model);

} // namespace RezarTuning

class RezarSlotTuningSection : public QWidget {
    Q_OBJECT
public:
    explicit RezarSlotTuningSection(RezarViewModel &model, QWidget *parent = nullptr);

    QLabel *heading() const { return m_heading; }
    QLabel *zoomValue() const { return m_zoomValue; }
    QLabel *rotationValue() const { return m_rotationValue; }
    QAbstractButton *button(RezarTuning::Adjustment adjustment) const;
    // The mirror tile's label now ("Lật gương" or "Đang lật").
    QString mirrorTitle() const;
    bool mirrorTinted() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void refresh();
    RezarViewModel &m_model;
    QLabel *m_heading;
    QLabel *m_zoomValue;
    QLabel *m_rotationValue;
    QList<QAbstractButton *> m_buttons;   // by Adjustment
    QWidget *m_row;
    bool m_selfHidden = false;
};
