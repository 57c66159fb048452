#pragma once
// The kiosk frame around the frame picker, the guest name and the edit step: the header
// (home, the mode's numbered step track, the simulation badge and event name, full screen)
// on top, the step's content in the middle, the footer (administration, camera status or
// the working note) at the bottom. The header is compact below 1180 points of width.

#include "Rezar/RezarView.h"

#include <QPointer>
#include <QWidget>

class Pill;
class QAbstractButton;
class WelcomePressButton;

// The numbered steps of the current mode, in a white capsule.
class RezarStepTrack : public QWidget {
    Q_OBJECT

public:
    RezarStepTrack(RezarViewModel &model, QWidget *parent = nullptr);
    void setCurrent(int current, bool compact);
    int current() const { return m_current; }
    bool compact() const { return m_compact; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    struct Item {
        QRectF pill, chevron;
        QString title;
    };
    QList<Item> items() const;

    RezarViewModel &m_model;
    int m_current = 0;
    bool m_compact = false;
};

class RezarKioskHeader : public QWidget {
    Q_OBJECT

public:
    RezarKioskHeader(RezarViewModel &model, QWidget *parent = nullptr);
    bool compact() const;
    void refresh();
    RezarStepTrack *stepTrack() const { return m_track; }
    QWidget *homeButton() const;
    QWidget *badge() const;
    // The event name as drawn (cut in the middle), empty when hidden.
    QString shownEventName() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void layoutItems();

    RezarViewModel &m_model;
    WelcomePressButton *m_home;
    WelcomePressButton *m_fullscreen;
    RezarStepTrack *m_track;
    Pill *m_badge;
    QRectF m_nameRect;
};

class RezarKioskFooter : public QWidget {
    Q_OBJECT

public:
    RezarKioskFooter(RezarViewModel &model, std::function<bool()> connected, QWidget *parent = nullptr);
    void refresh();
    QString statusText() const;
    QAbstractButton *administrationButton() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    RezarViewModel &m_model;
    std::function<bool()> m_connected;
    WelcomePressButton *m_admin;
    int m_spin = 0;
};

class RezarKioskFrame : public QWidget {
    Q_OBJECT

public:
    RezarKioskFrame(RezarViewModel &model, std::function<bool()> connected, QWidget *parent = nullptr);
    // Replaces the content (the old one is deleted).
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    RezarKioskHeader *header() const { return m_header; }
    RezarKioskFooter *footer() const { return m_footer; }
    void refresh();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void layoutParts();

    RezarViewModel &m_model;
    RezarKioskHeader *m_header;
    RezarKioskFooter *m_footer;
    QPointer<QWidget> m_content;
};
