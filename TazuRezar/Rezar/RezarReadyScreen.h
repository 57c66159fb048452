#pragma once
// The ready screen: the live viewfinder in the shape of the print's photo window, what the
// mode will do, the guest beauty row, the start control with the auto-start line and, for
// a technician without a camera, the import link. The control row breaks into two rows
// when the window is too narrow for one.

#include "Rezar/RezarView.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class RezarViewfinder;
class StyledButton;
class WelcomePressButton;

class RezarReadyScreen : public QWidget {
    Q_OBJECT

public:
    RezarReadyScreen(RezarViewModel &model, const RezarView::Parts &parts, std::function<bool()> available,
                     QWidget *parent = nullptr);
    void refresh();

    QRectF viewfinderBox() const { return m_box; }
    bool twoRows() const { return m_twoRows; }
    RezarViewfinder *viewfinder() const { return m_viewfinder; }
    StyledButton *startButton() const { return m_start; }
    QWidget *importLink() const;
    QString backTitle() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void layoutItems();

    RezarViewModel &m_model;
    const RezarView::Parts &m_parts;
    std::function<bool()> m_available;
    WelcomePressButton *m_back;
    WelcomePressButton *m_fullscreen;
    WelcomePressButton *m_admin;
    WelcomePressButton *m_import;
    StyledButton *m_start;
    QPointer<QWidget> m_beauty;
    RezarViewfinder *m_viewfinder;
    QRectF m_box;
    QRectF m_hintRect;
    QRectF m_autoRect;
    bool m_twoRows = false;
    QImage m_boxShadow;
    QRectF m_boxShadowFor;
};
