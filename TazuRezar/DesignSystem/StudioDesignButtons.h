#pragma once
// The button styles of the kit and the one button widget that draws them.
//
// Operator workspace (every style but the sidebar rows draws through StudioButtonSurface):
//   PrimaryStyle, SecondaryStyle, StudioIconStyle, StudioTabStyle, StudioMenuChrome,
//   StudioNavigationStyle (the dark sidebar's rows, through NavigationFeedback).
// Guest screens: TouchPrimaryStyle, TouchSecondaryStyle, TouchRoundButtonStyle.
//
// A StyledButton is a QAbstractButton: its pressed state is isDown(), its enabled state
// isEnabled() (a disabled parent disables it too), its keyboard focus hasFocus(), its
// hover the pointer being over it. setDestructive() gives it the destructive role.

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QVariantAnimation>

#include <optional>
#include <variant>


enum class StudioControlSize { regular, compact };

struct StudioControlMetrics {
    qreal fontSize;
    qreal padding;   // horizontal, each side
    qreal minHeight;
    qreal radius;

    static StudioControlMetrics of(StudioControlSize size);
};

// The one rule set of fill, text colour, border, focus ring and hover of Studio buttons.
struct StudioButtonSurface {
    bool enabled = true;
    bool focused = false;
    bool hovered = false;
    bool filled = false;
    bool selected = false;
    bool destructive = false;
    bool plain = false;
    bool pressed = false;
    qreal radius = 10;

    static constexpr qreal ringOutset = 3;
    static constexpr qreal ringWidth = 2;

    QColor textColor() const;
    QColor fillColor() const;
    QColor borderColor() const;
    qreal borderWidth() const;
    QColor ringColor() const;
    // The fill with the hover feedback `hoverProgress` of the way in (0 = not hovered,
    // 1 = hovered; it moves during the 0.12 s hover animation).
    QColor fillColor(qreal hoverProgress) const;

    // Fill and border, in the control's rectangle.
    void paint(QPainter &painter, const QRectF &rect, qreal hoverProgress) const;
    // The focus ring, 3 points outside `rect` (drawn in an OutsetLayer).
    void paintRing(QPainter &painter, const QRectF &rect) const;
};

struct PrimaryStyle {
    StudioControlSize size = StudioControlSize::regular;
    bool expands = false;
};
struct SecondaryStyle {
    StudioControlSize size = StudioControlSize::regular;
    bool expands = false;
};
struct StudioIconStyle {
    qreal size = 30; // side of the square button
};
struct StudioTabStyle {
    bool selected = false;
    bool compact = false;
    bool expands = false;
};
// A menu drawn like a secondary button; the StyledButton opens its menu() on a click.
struct StudioMenuChrome {
    StudioControlSize size = StudioControlSize::regular;
};
// A row of the dark sidebar. Font and padding come from the caller: the button's font()
// and contentsMargins().
struct StudioNavigationStyle {
    bool selected = false;

    // The row's feedback: label colour, fill and focus border.
    struct NavigationFeedback {
        bool focused = false;
        bool hovered = false;
        bool selected = false;
        bool pressed = false;

        static constexpr qreal radius = 11;
        QColor labelColor() const;
        QColor fillColor() const;
        QColor borderColor() const;
        void paint(QPainter &painter, const QRectF &rect) const;
    };
};

// The guest screens' large touch buttons.
struct TouchPrimaryStyle {
    std::optional<QColor> color; // absent: Theme::accent()
    qreal minHeight = 56;
};
struct TouchSecondaryStyle {
    qreal minHeight = 56;
};
struct TouchRoundButtonStyle {
    qreal size = 56;
    QColor bg = Qt::white;
    QColor fg = QColor(0x49, 0x35, 0x2F);
};

using ButtonStyle = std::variant<PrimaryStyle, SecondaryStyle, StudioIconStyle, StudioTabStyle, StudioMenuChrome,
                                 StudioNavigationStyle, TouchPrimaryStyle, TouchSecondaryStyle, TouchRoundButtonStyle>;

// What a style is given to draw one frame of a button.
struct ButtonState {
    bool enabled = true;
    bool focused = false;
    bool hovered = false;
    bool pressed = false;
    bool destructive = false;
    bool reduceMotion = false;
    qreal hoverProgress = 0; // 0..1, animated over 0.12 s unless motion is reduced
    qreal pressProgress = 0; // 0..1 (a spring may overshoot), touch styles only
};

class StyledButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StyledButton(ButtonStyle style, ButtonLabel label = {}, QWidget *parent = nullptr);
    StyledButton(ButtonStyle style, const QString &text, QWidget *parent = nullptr);

    const ButtonStyle &buttonStyle() const { return m_style; }
    void setButtonStyle(ButtonStyle style);

    const ButtonLabel &label() const { return m_label; }
    void setLabel(ButtonLabel label);
    void setSymbol(const QString &symbol);

    // The destructive button role (only that role changes the look).
    bool isDestructive() const { return m_destructive; }
    void setDestructive(bool destructive);

    // The menu opened by a StudioMenuChrome button.
    void setMenu(QMenu *menu);
    QMenu *menu() const { return m_menu; }

    // The state the next frame is drawn with.
    ButtonState state() const;
    // The Studio surface of this button (for the Studio styles), as the next frame draws it.
    std::optional<StudioButtonSurface> surface() const;
    bool isHovered() const { return m_hovered; }
    qreal hoverProgress() const { return m_hoverProgress; }
    qreal pressProgress() const { return m_pressProgress; }
    // The scale the label and fill are drawn at (touch styles while pressed).
    qreal pressScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void changeEvent(QEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    bool hitButton(const QPoint &pos) const override;
    void nextCheckState() override {}

private:
    void setUp();
    void rebuildLayers();
    void applySizePolicy();
    void setHovered(bool hovered);
    void onDownChanged();
    void refresh();
    void paintBelow(QPainter &painter, const QRectF &rect) const;
    void paintAbove(QPainter &painter, const QRectF &rect) const;
    QFont labelFont() const;

    ButtonStyle m_style;
    ButtonLabel m_label;
    bool m_destructive = false;
    bool m_hovered = false;
    bool m_lastDown = false;
    qreal m_hoverProgress = 0;
    qreal m_pressProgress = 0;
    QVariantAnimation m_hoverAnimation;
    QVariantAnimation m_pressAnimation;
    QPointer<OutsetLayer> m_below;
    QPointer<OutsetLayer> m_above;
    QPointer<QMenu> m_menu;
};
