#pragma once
// The event's album over the welcome screen: a dimmed backdrop (a tap on it closes) and a
// card with the title, a close button and the album body in a scroll view.

#include "Rezar/RezarView.h"

#include <QWidget>

class QScrollArea;
class QAbstractButton;
class WelcomePressButton;

class RezarWelcomeAlbumOverlay : public QWidget {
    Q_OBJECT

public:
    RezarWelcomeAlbumOverlay(RezarViewModel &model, const RezarView::Parts &parts, QWidget *parent = nullptr);
    QRectF card() const { return m_card; }
    QAbstractButton *closeButton() const;
    QWidget *body() const { return m_body; }
    // Closing: activity, then the overlay is hidden.
    void close();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    RezarViewModel &m_model;
    WelcomePressButton *m_close;
    QScrollArea *m_scroll;
    QWidget *m_body = nullptr;
    QRectF m_card;
    QImage m_shadow;
    QSizeF m_shadowFor;
};
