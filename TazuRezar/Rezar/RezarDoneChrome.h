#pragma once
// The done screen's chrome: what the status chips and the toolbar buttons show, as plain
// functions of the guest session and the store (recomputed on every redraw, they keep no
// state), the widgets that draw them, the drawers' titles and card sizes, and the drawer
// spring that every opening, switch and closing of a drawer runs in.

#include "GuestFlow/RezarViewModel.h"

#include <QColor>
#include <QEasingCurve>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class WelcomePressButton;

namespace RezarDone {

using DoneDrawer = RezarViewModel::DoneDrawer;

// One status chip.
struct Chip {
    QString symbol;
    QString text;
    QColor color;
    friend bool operator==(const Chip &, const Chip &) = default;
};
// The chips left to right: saved; printed or not printed; the upload or Wi-Fi state.
QList<Chip> chips(const RezarViewModel &model);

// One toolbar button.
struct ToolbarItem {
    DoneDrawer drawer = DoneDrawer::none;
    QString symbol;
    QString title;
    std::optional<QString> badge;
    bool success = false;
    bool active = false;
    friend bool operator==(const ToolbarItem &, const ToolbarItem &) = default;
};
// The buttons in order; a button whose condition fails is absent.
QList<ToolbarItem> toolbar(const RezarViewModel &model);
// The drawer left open after a press of `pressed`'s button: its own drawer closes, any
// other opens in place of the open one.
DoneDrawer toggled(DoneDrawer open, DoneDrawer pressed);

// A drawer's header.
struct DrawerHeader {
    QString symbol;
    QString title;
};
DrawerHeader header(DoneDrawer drawer);

// Landscape when the width is at least the height (a square counts as landscape).
bool isLandscape(const QSizeF &area);
// Where the preview card is centred: the area less the room of the toolbar.
QRectF previewArea(const QSizeF &area);
// The drawer card of an open drawer in the done area (empty for none).
QRectF drawerCard(const QSizeF &area, DoneDrawer drawer);

// The drawer spring: response 0.35 s, damping fraction 0.8, no blend; as an easing curve
// over `springMilliseconds` (by then it has settled to within a thousandth).
inline constexpr qreal springResponse = 0.35;
inline constexpr qreal springDamping = 0.8;
inline constexpr int springMilliseconds = 500;
QEasingCurve drawerSpring();

} // namespace RezarDone

// The status strip: the chips in one row, 10 points apart, drawn with room for their
// shadows (`shadowMargin` on every side, outside the chips).
class RezarDoneStatusStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int shadowMargin = 10;
    explicit RezarDoneStatusStrip(RezarViewModel &model, QWidget *parent = nullptr);
    const QList<RezarDone::Chip> &chips() const { return m_chips; }
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    RezarViewModel &m_model;
    QList<RezarDone::Chip> m_chips;
};

// A 76-point wide toolbar button: the round symbol, its success mark or badge, the title.
class RezarToolbarButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 76;
    static constexpr int circle = 58;
    static constexpr int markRoom = 6;   // above the circle, for the mark
    RezarToolbarButton(std::function<void()> onPress, QWidget *parent = nullptr);
    void setItem(const RezarDone::ToolbarItem &item, const QColor &accent);
    const RezarDone::ToolbarItem &item() const { return m_item; }
    QAbstractButton *button() const;
    static int height();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    RezarDone::ToolbarItem m_item;
    QColor m_accent;
    WelcomePressButton *m_button;
};

// A small indeterminate progress indicator that turns while it is shown.
class RezarSpinner : public QWidget {
public:
    explicit RezarSpinner(int side, QColor color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void timerEvent(QTimerEvent *) override;

private:
    QColor m_color;
    int m_step = 0;
    int m_timer = 0;
};

// A box filled with a colour in a continuous rounded rectangle, optionally outlined (the
// drawers' banners, notices and cards).
class RezarTintedBox : public QWidget {
public:
    RezarTintedBox(QColor fill, qreal radius, QWidget *parent = nullptr, QColor outline = {}, qreal outlineWidth = 0);
    void setFill(const QColor &fill)
    {
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_fill;
    qreal m_radius;
    QColor m_outline;
    qreal m_outlineWidth;
};

// The system grey of the drawers' light fills.
const QColor &rezarSystemGrey();
