#pragma once
// Small pieces of the edit step's guest controls: the option tile (slot and filter chips),
// the section heading and a small spinner.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QTimer>

// A guest option tile: a continuous rounded rectangle, filled with the accent colour with
// white text and an accent outline when selected, white with Theme::ink text and a
// Theme::line outline otherwise. A symbol may be shown beside the title while selected.
class RezarOptionTile : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        qreal radius = 16;
        qreal outline = 2;
        QMarginsF padding{26, 16, 26, 16};
        QFont font;           // not selected
        QFont selectedFont;   // selected
        QString symbol;       // shown while selected
        qreal symbolPoints = 17;
        bool symbolLeading = false;
        qreal spacing = 8;
        bool shadow = false;  // black at 6 %, radius 6, 3 down
    };

    RezarOptionTile(Look look, const QString &title, QWidget *parent = nullptr);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    QColor accent() const { return m_accent; }
    void setAccent(const QColor &accent);
    // Room around the tile for its shadow (0 without).
    int shadowMargin() const { return m_look.shadow ? 6 : 0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Look m_look;
    bool m_selected = false;
    QColor m_accent;
};

namespace RezarEditWidgets {
// An edit-step section heading: plain text, system font 14 points bold, letter spacing 2,
// Theme::muted.
QLabel *heading(const QString &text, QWidget *parent = nullptr);
// A plain-text label in one font and colour.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
} // namespace RezarEditWidgets

// A small turning progress indicator.
class RezarSpinner : public QWidget {
    Q_OBJECT

public:
    explicit RezarSpinner(QColor color, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }

private:
    QColor m_color;
    QTimer m_timer;
    int m_spin = 0;
};
