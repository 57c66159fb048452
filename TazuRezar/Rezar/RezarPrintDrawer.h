#pragma once
// The print drawer's body: what was already printed for the session, the paper it prints
// on, warnings of little paper or an offline printer, the copies stepper, the print button
// and the notice of the last queued print. What it shows is a plain function of the guest
// session, the store and the printing service (`RezarPrintDrawer::content`); its buttons
// forward to the model (the stepper, `printDirectly()`).

#include "GuestFlow/RezarViewModel.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class RezarSpinner;
class StyledButton;

class RezarPrintDrawer : public QWidget {
    Q_OBJECT
public:
    struct Banner {
        QString icon;
        QString title;
        QString detail;
        QColor color;
        friend bool operator==(const Banner &, const Banner &) = default;
    };
    struct Content {
        std::optional<Banner> printed;
        QString paperLine;
        std::optional<Banner> paperLeft;
        std::optional<Banner> offline;
        QString heading;
        int copies = 1;
        bool minusEnabled = false;
        bool plusEnabled = false;
        bool sending = false;        // the print button shows the progress
        bool printEnabled = false;
        QString printTitle;
        std::optional<QString> notice;
        std::optional<QString> limitNote;
    };
    static Content content(const RezarViewModel &model);

    explicit RezarPrintDrawer(RezarViewModel &model, QWidget *parent = nullptr);

    StyledButton *minusButton() const { return m_minus; }
    StyledButton *plusButton() const { return m_plus; }
    StyledButton *printButton() const { return m_print; }
    QWidget *printedBanner() const { return m_printed; }
    QWidget *paperLeftBanner() const { return m_paperLeft; }
    QWidget *offlineBanner() const { return m_offline; }
    QWidget *noticeRow() const { return m_notice; }
    QLabel *limitNote() const { return m_limit; }
    void refresh();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void placeSpinner();
    RezarViewModel &m_model;
    QWidget *m_printed;
    QLabel *m_paperLine;
    QWidget *m_paperLeft;
    QWidget *m_offline;
    QLabel *m_heading;
    StyledButton *m_minus;
    QLabel *m_count;
    StyledButton *m_plus;
    StyledButton *m_print;
    RezarSpinner *m_spinner;
    QWidget *m_notice;
    QLabel *m_noticeText;
    QLabel *m_limit;
};
