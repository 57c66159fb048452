#pragma once
// The drawers of the done screen, without widgets: the one open (at most one), the QR
// drawer's tab ("Ảnh lượt này" or the event's album) and its choice between the Internet link
// and the booth's Wi-Fi, and the event album's code shown large over the screen. The guest
// model owns it; the done screen's buttons open and close its drawers.

#include "GuestFlow/RezarAssign.h"

#include <QObject>

class RezarDoneDrawers : public QObject {
    Q_OBJECT

public:
    enum class Drawer { none, qr, print, album, nextConfirm };
    Q_ENUM(Drawer)

    explicit RezarDoneDrawers(QObject *parent = nullptr) : QObject(parent) {}

    Drawer active() const { return m_active; }
    // 0: this session's picture, 1: the event's album.
    int qrTab() const { return m_qrTab; }
    bool qrUsesInternet() const { return m_qrUsesInternet; }
    bool showsMasterQR() const { return m_showMasterQR; }

    // `drawer` opens in place of the open one (none: the open one closes).
    void open(Drawer drawer) { rezarAssign(this, m_active, drawer, &RezarDoneDrawers::activeChanged); }
    void close() { open(Drawer::none); }
    void chooseQrTab(int tab) { rezarAssign(this, m_qrTab, tab, &RezarDoneDrawers::qrTabChanged); }
    void chooseQrNetwork(bool internet)
    {
        rezarAssign(this, m_qrUsesInternet, internet, &RezarDoneDrawers::qrUsesInternetChanged);
    }
    void openMasterQR() { rezarAssign(this, m_showMasterQR, true, &RezarDoneDrawers::showMasterQRChanged); }
    void closeMasterQR() { rezarAssign(this, m_showMasterQR, false, &RezarDoneDrawers::showMasterQRChanged); }

Q_SIGNALS:
    void activeChanged();
    void qrTabChanged();
    void qrUsesInternetChanged();
    void showMasterQRChanged();

private:
    Drawer m_active = Drawer::none;
    int m_qrTab = 0;
    bool m_qrUsesInternet = false;
    bool m_showMasterQR = false;
};
