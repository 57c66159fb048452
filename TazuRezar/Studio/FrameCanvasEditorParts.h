#pragma once
// Small widgets the layered frame editor's regions share: the rounded panel they sit on and
// the plain symbol button of the layer rows.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

namespace FrameCanvasEditorParts {

// A panel on Theme::panel with corner radius 12, optionally outlined in Theme::line.
class Panel : public QWidget {
public:
    explicit Panel(bool outlined, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_outlined;
};

// Gives a scroll area and its viewport the panel's white, so it sits on a Panel unseen.
void paintOnPanel(QWidget *widget);

// A borderless button that shows one symbol in one colour (dimmed while disabled).
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(const QString &symbol, qreal points, const QColor &color, const QString &tooltip,
                 QWidget *parent = nullptr);
    void setSymbol(const QString &symbol, const QColor &color);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_symbol;
    qreal m_points;
    QColor m_color;
};

} // namespace FrameCanvasEditorParts
