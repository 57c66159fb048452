#pragma once
// The three views of the Wi-Fi gallery:
//  - LocalSharingSettingsCard: the operator's card: local sharing on or off for the current
//    event, the Wi-Fi name guests are told to join, the interface for guest links, the
//    server's status, a look at the newest guest page, and hints;
//  - LocalDownloadInstructions: the guests' short instruction naming the Wi-Fi;
//  - LocalSessionShareCard: one session's Wi-Fi QR code and a button that copies its link.
// They read the store and the sharing services and write only the event's settings; they
// refresh whenever either publishes a change.

#include "Sharing/SharingCoordinator.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class StudioBoundCheckBox;
class StudioBoundTextField;
class StudioPicker;
class StyledButton;

class LocalDownloadInstructions : public QWidget {
    Q_OBJECT
public:
    explicit LocalDownloadInstructions(const QString &wifiName, QWidget *parent = nullptr);
    void setWifiName(const QString &wifiName);
    QString headline() const;
    static QString headlineFor(const QString &wifiName);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_headline;
};

class LocalSharingSettingsCard : public QWidget {
    Q_OBJECT
public:
    LocalSharingSettingsCard(RezarStore *store, SharingCoordinator *sharing, QWidget *parent = nullptr);

    // What the card shows now (tests).
    StudioBoundCheckBox *enabledSwitch() const { return m_enabled; }
    StudioBoundTextField *wifiField() const { return m_wifiName; }
    StudioPicker *interfacePicker() const { return m_interface; }
    StyledButton *previewButton() const { return m_preview; }
    QString statusText() const;
    QString statusSymbol() const { return m_statusSymbolName; }
    QColor statusColor() const;
    QStringList visibleTexts() const;

private:
    void refresh();

    QPointer<RezarStore> m_store;
    QPointer<SharingCoordinator> m_sharing;
    StudioBoundCheckBox *m_enabled;
    QWidget *m_offHint;
    QWidget *m_onPart;
    StudioBoundTextField *m_wifiName;
    StudioPicker *m_interface;
    QLabel *m_statusSymbol;
    QLabel *m_status;
    QString m_statusSymbolName;
    StyledButton *m_preview;
};

class LocalSessionShareCard : public QWidget {
    Q_OBJECT
public:
    LocalSessionShareCard(RezarStore *store, SharingCoordinator *sharing, SessionRecord record,
                          QWidget *parent = nullptr);
    void setRecord(SessionRecord record);
    std::optional<QString> shownLink() const { return m_link; }

private:
    void refresh();

    QPointer<RezarStore> m_store;
    QPointer<SharingCoordinator> m_sharing;
    SessionRecord m_record;
    QVBoxLayout *m_layout;
    std::optional<QString> m_link;
};
