#pragma once
// The cutting card of paired strips: a to-scale drawing of the sheet with the two strips and
// the dashed cut lines, beside the written cutting instruction. It draws the very layout the
// print uses (StripPairLayout).

#include "RezarCore/StripPairLayout.h"

#include <QWidget>

class QLabel;

class StripCuttingPreview : public QWidget {
    Q_OBJECT
public:
    StripCuttingPreview(Paper sheet, StripPairSizing sizing, QWidget *parent = nullptr);

    Paper sheet() const { return m_sheet; }
    StripPairSizing sizing() const { return m_sizing; }
    void setSheet(Paper sheet);
    void setSizing(StripPairSizing sizing);

    // The drawing's cut lines in points of the drawing: vertical x positions, then the
    // horizontal y positions (none when the strips run the full length).
    QList<double> verticalCuts() const;
    QList<double> horizontalCuts() const;
    QSizeF drawingSize() const;
    bool showsFullLengthHint() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Drawing;
    void refresh();

    Paper m_sheet;
    StripPairSizing m_sizing;
    Drawing *m_drawing;
    QLabel *m_title;
    QLabel *m_description;
    QLabel *m_hint;
};
