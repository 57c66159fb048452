#pragma once
// The done screen's next-session drawer: a last reminder to take the photos away, then a
// new session in the same capture mode ("BẮT ĐẦU CHỤP MỚI"), the welcome screen, or back
// to the photos. The drawer only closes itself and forwards to the model
// (startNextSession, reset); the done screen's container hosts it.

#include <QWidget>

class QAbstractButton;
class QLabel;
class RezarViewModel;

class RezarNextSessionDrawer : public QWidget {
    Q_OBJECT
public:
    explicit RezarNextSessionDrawer(RezarViewModel &model, QWidget *parent = nullptr);

    QAbstractButton *startButton() const { return m_start; }
    QAbstractButton *welcomeButton() const { return m_welcome; }
    QAbstractButton *stayButton() const { return m_stay; }

private:
    void refresh();

    RezarViewModel &m_model;
    QAbstractButton *m_start;
    QAbstractButton *m_welcome;
    QAbstractButton *m_stay;
};
