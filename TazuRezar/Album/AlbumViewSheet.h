#pragma once
// What the sheets of the events and album pages share: a sheet is one widget, built anew
// each time it is presented, that draws its own panel (the page background) and asks to be closed through
// `closeRequested`. The presenter puts it in a window-modal dialog of the workspace or in
// an overlay of the guest screen and removes it when asked; the sheet keeps only view
// state, so closing it in any way loses nothing.

#include <QFont>
#include <QWidget>

class QDialog;

class AlbumSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 14;

    explicit AlbumSheet(int width, QWidget *parent = nullptr);

Q_SIGNALS:
    // The sheet is done (a button, a pick, a creation); the presenter removes it.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *) override;
};

// Presents `sheet` window-modal over the window of `over` (a sheet of that window where
// the platform has them) and deletes it when it asks to be closed or the operator presses
// Escape. The dialog owns the sheet; it is returned shown.
QDialog *presentSheet(AlbumSheet *sheet, QWidget *over);

// The platform's text styles the sheets use, at this system's sizes.
namespace AlbumFont {
QFont title2();   // 17 pt bold
QFont caption();  // 11 pt
QFont body();     // 13 pt
} // namespace AlbumFont

// An indeterminate progress indicator: a turning arc, animated only while it is shown.
class AlbumSpinner : public QWidget {
    Q_OBJECT
public:
    explicit AlbumSpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    int m_timer = 0;
    int m_angle = 0;
};
