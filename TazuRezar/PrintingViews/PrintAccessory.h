#pragma once
// The booth's own page of the print dialog, "Xem trước": how the image sits on the sheet —
// turned to its cell's orientation, a percentage scale or fitting (the whole image, or
// filling the paper), and 1, 2 or 4 copies on each sheet. Every change made through the
// controls updates the five values, emits valuesChanged and calls onConfigurationChanged.

#include "Printing/PrintTicket.h"

#include <QList>
#include <QPair>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

class PreviewPrintAccessoryViewController : public QWidget {
    Q_OBJECT
public:
    PreviewPrintAccessoryViewController(bool autoRotate, bool scaleToFit, bool fillPaper, double scaleFactor,
                                        int copiesPerPage, QWidget *parent = nullptr);

    bool autoRotate() const { return m_autoRotate; }
    bool scaleToFit() const { return m_scaleToFit; }
    bool fillPaper() const { return m_fillPaper; }
    double scaleFactor() const { return m_scaleFactor; }
    int copiesPerPage() const { return m_copiesPerPage; }
    PrintLayout layout() const { return {m_autoRotate, m_scaleToFit, m_fillPaper, m_scaleFactor, m_copiesPerPage}; }

    std::function<void(PreviewPrintAccessoryViewController &)> onConfigurationChanged;

    // The dialog's summary of the page: (name, description) pairs.
    QList<QPair<QString, QString>> localizedSummaryItems() const;
    static QStringList keyPathsForValuesAffectingPreview();

    // The controls (built by the constructor).
    QCheckBox *autoRotateCheckBox = nullptr;
    QRadioButton *scaleRadio = nullptr;
    QLineEdit *scaleTextField = nullptr;
    QRadioButton *scaleToFitRadio = nullptr;
    QRadioButton *fitImageRadio = nullptr;
    QRadioButton *fillPaperRadio = nullptr;
    QComboBox *copiesPopup = nullptr;

    // The controls' actions.
    void autoRotateToggled();
    void scaleRadioSelected();
    void scaleFieldChanged();
    void scaleToFitRadioSelected();
    void fitImageSelected();
    void fillPaperSelected();
    void copiesPopupChanged();

    // A factor as the field shows it: the whole number, fraction dropped, and "%".
    static QString percentText(double factor);

Q_SIGNALS:
    void valuesChanged();

private:
    void loadView();
    void changed();
    void showFitting(bool fitting);

    bool m_autoRotate;
    bool m_scaleToFit;
    bool m_fillPaper;
    double m_scaleFactor;
    int m_copiesPerPage;
};
