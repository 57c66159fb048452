#pragma once
// The QR drawer's body: the receive-mode and connection pickers, the Wi-Fi instructions,
// and either the code of the current QR link (with its captions, the link and a copy
// button) or a card that says why no code can be shown yet. What it shows is a plain
// function of the guest session and the store (`RezarQRDrawer::content`); the widget
// follows every change of either. Texts from data are shown as plain text.

#include "GuestFlow/RezarViewModel.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class LocalDownloadInstructions;
class QAbstractButton;
class QLabel;
class RezarSpinner;
class StudioSegmentedPicker;

class RezarQRDrawer : public QWidget {
    Q_OBJECT
public:
    // The card shown instead of the code.
    struct Card {
        QString icon;
        QString title;
        QColor titleColor;
        QString detail;
        bool spinner = false;
        friend bool operator==(const Card &, const Card &) = default;
    };
    struct Content {
        bool receivePicker = false;
        bool connectionPicker = false;
        std::optional<QString> wifiName;   // the Wi-Fi instructions, with this name
        std::optional<QString> link;       // set with a code
        QImage code;
        QString title;
        QString subtitle;
        std::optional<Card> card;           // set without a code
    };
    static Content content(const RezarViewModel &model);
    // The code stretched to `side` points without smoothing.
    static QImage codeImage(const QImage &code, int side);
    static constexpr int codeSide = 210;

    explicit RezarQRDrawer(RezarViewModel &model, QWidget *parent = nullptr);

    // The regions as shown now (tests).
    StudioSegmentedPicker *receivePicker() const { return m_receive; }
    StudioSegmentedPicker *connectionPicker() const { return m_connection; }
    LocalDownloadInstructions *instructions() const { return m_instructions; }
    QWidget *codeView() const { return m_code; }
    QImage shownCode() const;
    QAbstractButton *copyButton() const { return m_copy; }
    QWidget *card() const { return m_card; }
    std::optional<QString> shownLink() const { return m_link; }
    void refresh();

private:
    RezarViewModel &m_model;
    StudioSegmentedPicker *m_receive;
    QWidget *m_receiveRow;
    StudioSegmentedPicker *m_connection;
    LocalDownloadInstructions *m_instructions;
    QWidget *m_codeBlock;
    QWidget *m_code;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_linkText;
    QAbstractButton *m_copy;
    QWidget *m_card;
    QLabel *m_cardIcon;
    QLabel *m_cardTitle;
    QLabel *m_cardDetail;
    RezarSpinner *m_cardSpinner;
    std::optional<QString> m_link;
};
