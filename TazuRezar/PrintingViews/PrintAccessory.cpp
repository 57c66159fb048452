/*
 * Shows the layout settings of a print and keeps them in step with the operator's choices. The m_
 * fields hold the values and the widgets only display them: loadView() builds the widgets from the
 * fields, and each user action goes to a handler that updates its field, corrects the dependent
 * widgets and ends in changed(). The handlers hang on signals that user actions emit, not on state
 * changes, so setting a widget from code does not start another round.
 */
#include "PrintingViews/PrintAccessory.h"

#include "DesignSystem/StudioDesignTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>

PreviewPrintAccessoryViewController::PreviewPrintAccessoryViewController(bool autoRotate, bool scaleToFit,
                                                                         bool fillPaper, double scaleFactor,
                                                                         int copiesPerPage, QWidget *parent)
    : QWidget(parent), m_autoRotate(autoRotate), m_scaleToFit(scaleToFit), m_fillPaper(fillPaper),
      m_scaleFactor(scaleFactor), m_copiesPerPage(copiesPerPage)
{
    setWindowTitle(QStringLiteral("Xem trước"));
    // Comes after the fields are initialised, because the widgets take their first state from
    // them.
    loadView();
}

QString PreviewPrintAccessoryViewController::percentText(double factor)
{
    // Cuts the fraction off instead of rounding: 99.9 gives "99%". The factor must fit a qint64, a
    // limit scaleFieldChanged() keeps for typed values.
    return QString::number(static_cast<qint64>(std::trunc(factor))) + QStringLiteral("%");
}

void PreviewPrintAccessoryViewController::loadView()
{
    const QFont font = StudioFont::system(13);
    setMinimumSize(380, 152);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(14, 6, 14, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 176);

    autoRotateCheckBox = new QCheckBox(QStringLiteral("Tự động Xoay"), this);
    autoRotateCheckBox->setChecked(m_autoRotate);
    scaleRadio = new QRadioButton(QStringLiteral("Tỷ lệ:"), this);
    scaleTextField = new QLineEdit(percentText(m_scaleFactor), this);
    scaleTextField->setAlignment(Qt::AlignRight);
    scaleTextField->setFixedWidth(65);
    scaleToFitRadio = new QRadioButton(QStringLiteral("Chia tỷ lệ để Vừa:"), this);
    fitImageRadio = new QRadioButton(QStringLiteral("In Toàn bộ Hình ảnh"), this);
    fillPaperRadio = new QRadioButton(QStringLiteral("Lấp đầy Toàn bộ Giấy"), this);
    auto *copiesLabel = new QLabel(QStringLiteral("Số bản sao trên mỗi trang:"), this);
    copiesPopup = new QComboBox(this);
    copiesPopup->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")});
    copiesPopup->setFixedWidth(65);
    // A count that is not in the list, such as 3, gives index -1: the box shows no choice while
    // m_copiesPerPage keeps the 3.
    copiesPopup->setCurrentIndex(copiesPopup->findText(QString::number(m_copiesPerPage)));

    // Each radio answers on its own; the actions set the states.
    for (QRadioButton *radio : {scaleRadio, scaleToFitRadio, fitImageRadio, fillPaperRadio})
        radio->setAutoExclusive(false);
    scaleRadio->setChecked(!m_scaleToFit);
    scaleToFitRadio->setChecked(m_scaleToFit);
    // Both sub-choices start unchecked when a fixed scale is in use, whatever m_fillPaper holds;
    // scaleToFitRadioSelected() deals with that case.
    fitImageRadio->setChecked(m_scaleToFit && !m_fillPaper);
    fillPaperRadio->setChecked(m_scaleToFit && m_fillPaper);
    scaleTextField->setEnabled(!m_scaleToFit);
    fitImageRadio->setEnabled(m_scaleToFit);
    fillPaperRadio->setEnabled(m_scaleToFit);

    // The list type is spelled out because the pointers are of different widget classes and no
    // common type would be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{autoRotateCheckBox, scaleRadio, scaleTextField, scaleToFitRadio,
                                                       fitImageRadio, fillPaperRadio, copiesLabel, copiesPopup})
        w->setFont(font);

    grid->addWidget(autoRotateCheckBox, 0, 0, 1, 2);
    grid->addWidget(scaleRadio, 1, 0);
    grid->addWidget(scaleTextField, 1, 1, Qt::AlignLeft);
    grid->addWidget(scaleToFitRadio, 2, 0);
    grid->addWidget(fitImageRadio, 2, 1);
    grid->addWidget(fillPaperRadio, 3, 1);
    grid->addWidget(copiesLabel, 4, 0);
    grid->addWidget(copiesPopup, 4, 1, Qt::AlignLeft);
    grid->setRowStretch(5, 1);

    connect(autoRotateCheckBox, &QCheckBox::clicked, this, [this] { autoRotateToggled(); });
    connect(scaleRadio, &QRadioButton::clicked, this, [this] { scaleRadioSelected(); });
    connect(scaleTextField, &QLineEdit::editingFinished, this, [this] { scaleFieldChanged(); });
    connect(scaleToFitRadio, &QRadioButton::clicked, this, [this] { scaleToFitRadioSelected(); });
    connect(fitImageRadio, &QRadioButton::clicked, this, [this] { fitImageSelected(); });
    connect(fillPaperRadio, &QRadioButton::clicked, this, [this] { fillPaperSelected(); });
    connect(copiesPopup, &QComboBox::activated, this, [this] { copiesPopupChanged(); });
}

QList<QPair<QString, QString>> PreviewPrintAccessoryViewController::localizedSummaryItems() const
{
    QList<QPair<QString, QString>> items;
    items.append({QStringLiteral("Tự động Xoay"), m_autoRotate ? QStringLiteral("Bật") : QStringLiteral("Tắt")});
    // Only the active mode is listed: fitting names the fit or fill choice, a fixed scale gives
    // its percentage. With fitting on, the stored scale factor does not appear.
    if (m_scaleToFit)
        items.append({QStringLiteral("Chia tỷ lệ"),
                      m_fillPaper ? QStringLiteral("Lấp đầy Toàn bộ Giấy") : QStringLiteral("In Toàn bộ Hình ảnh")});
    else
        items.append({QStringLiteral("Tỷ lệ"), percentText(m_scaleFactor)});
    items.append({QStringLiteral("Số bản sao trên mỗi trang"), QString::number(m_copiesPerPage)});
    return items;
}

QStringList PreviewPrintAccessoryViewController::keyPathsForValuesAffectingPreview()
{
    return {QStringLiteral("autoRotate"), QStringLiteral("scaleToFit"), QStringLiteral("fillPaper"),
            QStringLiteral("scaleFactor"), QStringLiteral("copiesPerPage")};
}

// Handlers call this last, once fields and widgets agree, because listeners may read the values at
// once. Directly connected slots run before the optional callback.
void PreviewPrintAccessoryViewController::changed()
{
    Q_EMIT valuesChanged();
    if (onConfigurationChanged)
        onConfigurationChanged(*this);
}

void PreviewPrintAccessoryViewController::showFitting(bool fitting)
{
    // Sets the clicked radio as well: without auto-exclusion, a click on a radio that is already
    // checked unchecks it, and this checks it again. The fit and fill radios are only enabled or
    // disabled here, so their last choice survives a switch to a fixed scale and back.
    scaleRadio->setChecked(!fitting);
    scaleToFitRadio->setChecked(fitting);
    scaleTextField->setEnabled(!fitting);
    fitImageRadio->setEnabled(fitting);
    fillPaperRadio->setEnabled(fitting);
}

void PreviewPrintAccessoryViewController::autoRotateToggled()
{
    m_autoRotate = autoRotateCheckBox->isChecked();
    changed();
}

void PreviewPrintAccessoryViewController::scaleRadioSelected()
{
    m_scaleToFit = false;
    showFitting(false);
    changed();
}

void PreviewPrintAccessoryViewController::scaleToFitRadioSelected()
{
    m_scaleToFit = true;
    showFitting(true);
    // Happens when the panel opened with a fixed scale, so neither sub-choice was ever checked.
    // Filling the paper becomes the choice, and m_fillPaper follows so that field and radio agree.
    if (!fitImageRadio->isChecked() && !fillPaperRadio->isChecked()) {
        fillPaperRadio->setChecked(true);
        m_fillPaper = true;
    }
    changed();
}

void PreviewPrintAccessoryViewController::fitImageSelected()
{
    m_scaleToFit = true;
    m_fillPaper = false;
    showFitting(true);
    // Checked explicitly for the same reason as in showFitting(): a second click would otherwise
    // leave it unchecked.
    fitImageRadio->setChecked(true);
    fillPaperRadio->setChecked(false);
    changed();
}

void PreviewPrintAccessoryViewController::fillPaperSelected()
{
    m_scaleToFit = true;
    // Both fields are set, since m_fillPaper has an effect only while m_scaleToFit is true.
    m_fillPaper = true;
    showFitting(true);
    fillPaperRadio->setChecked(true);
    fitImageRadio->setChecked(false);
    changed();
}

void PreviewPrintAccessoryViewController::scaleFieldChanged()
{
    QString text = scaleTextField->text();
    // The percent sign is optional: "150" and "150%" read the same.
    text.remove(QLatin1Char('%'));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // The upper bound is 2^63, the first value percentText() could not convert to a qint64. Empty
    // text, zero, negative numbers and a decimal comma as in "12,5" are refused, and the previous
    // factor stays.
    if (ok && std::isfinite(value) && value > 0 && value < 9223372036854775808.0)
        m_scaleFactor = value;
    // Rewrites the field in either case: refused text gives way to the last good value, and
    // "150.7" is stored as 150.7 but shown as "150%".
    scaleTextField->setText(percentText(m_scaleFactor));
    changed();
}

void PreviewPrintAccessoryViewController::copiesPopupChanged()
{
    // With no entry selected, or text that is not a number, the previous count stays; listeners
    // are told all the same.
    if (copiesPopup->currentIndex() >= 0) {
        bool ok = false;
        const int copies = copiesPopup->currentText().toInt(&ok);
        if (ok)
            m_copiesPerPage = copies;
    }
    changed();
}
