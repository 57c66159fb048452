/*
 * Shows the camera's settings as a list of rows and sends the operator's picks back to the camera
 * service. Service signals lead to SonyPropertiesView::refresh, which filters the properties and
 * then either updates the existing rows or builds new ones. Each row shows a slider, a menu or a
 * plain value, depending on its choices. A pick travels from the row's callback by key to the
 * view, which looks the property up again before calling the service. Rows do not adopt a picked
 * value themselves: they show what the camera last reported, except during a drag.
 */
#include "Settings/SettingsViewsSony.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Settings/SettingsViewsLayout.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace L = SettingsLayout;

// ---------------------------------------------------------------------------------------
const QStringList &CameraPropertyRow::sliderKeys()
{
    // Compared whole and case-sensitively, so a key such as "ISO" does not match and that row gets
    // the menu.
    static const QStringList keys{QStringLiteral("fnumber"), QStringLiteral("shutter"), QStringLiteral("iso"),
                                  QStringLiteral("exposure")};
    return keys;
}

bool CameraPropertyRow::showsSlider(const CameraProperty &property)
{
    // A slider needs at least three choices: with two the row shows the menu, with three a slider
    // from 0 to 2.
    return sliderKeys().contains(property.key) && property.choices.size() > 2;
}

bool CameraPropertyRow::showsSlider() const { return showsSlider(m_property); }

// Returns a position in choices, not the index value the camera uses. With choice indexes 100,
// 200, 400 and current value 400 the result is 2. The title is compared when no index matches, and
// 0 is the last resort, also for an empty list, so a caller must check the list before using the
// result as a subscript.
qsizetype CameraPropertyRow::currentIndex(const CameraProperty &property)
{
    for (qsizetype i = 0; i < property.choices.size(); ++i) {
        if (property.choices[i].index == property.currentValue)
            return i;
    }
    for (qsizetype i = 0; i < property.choices.size(); ++i) {
        if (property.choices[i].title == property.current)
            return i;
    }
    return 0;
}

QList<CameraChoice> CameraPropertyRow::pickerChoices(const CameraProperty &property)
{
    for (const CameraChoice &choice : property.choices) {
        if (choice.index == property.currentValue)
            return property.choices;
    }
    // The current value is not among the choices, so it is put in front to give the menu an entry
    // to show: value 7 with choices 1 and 2 gives 7, 1, 2. Picking that entry sends nothing, since
    // it equals the current value.
    QList<CameraChoice> choices{CameraChoice{property.currentValue, property.current}};
    choices += property.choices;
    return choices;
}

QString CameraPropertyRow::shownTitle() const
{
    // During a drag the title under the thumb is shown: position 1.6 rounds to 2 and gives the
    // third choice. The range is checked before the subscript because a reload can shorten the
    // list in mid-drag; outside it the camera's own text is shown.
    if (m_dragging) {
        const double rounded = std::round(m_position);   // halves away from zero
        if (rounded >= 0 && rounded < double(m_property.choices.size()))
            return m_property.choices[qsizetype(rounded)].title;
    }
    return m_property.current;
}

CameraPropertyRow::CameraPropertyRow(CameraProperty property, bool busy, Pick onPick, QWidget *parent)
    : QWidget(parent), m_property(std::move(property)), m_busy(busy), m_onPick(std::move(onPick))
{
    // The order matters: refresh writes into the widgets that build creates.
    build();
    refresh();
}

void CameraPropertyRow::build()
{
    QVBoxLayout *column = L::column(this, 4);
    auto [header, headerRow] = L::rowWidget(12, this);
    m_title = StudioText::label(QString(), StudioFont::system(13, QFont::DemiBold), Theme::ink(), false, header);
    headerRow->addWidget(m_title, 0, Qt::AlignBaseline);
    headerRow->addStretch(1);
    m_value = StudioText::label(QString(), StudioFont::rounded(15, QFont::Bold), Theme::ink(), false, header);
    headerRow->addWidget(m_value, 0, Qt::AlignBaseline);

    // The menu: a pick of another value is sent at once.
    Pick pick = m_onPick;
    CameraPropertyRow *self = this;
    // The binding reads m_property through the row at each call, so it sees values set later by
    // setProperty. Capturing the row is sound because the picker is its child and goes with it.
    const Binding<qint64> value{[self] { return qint64(self->m_property.currentValue); },
                                [self](const qint64 &index) {
                                    // Choosing the value already in force sends nothing to the
                                    // camera, and an empty callback is allowed.
                                    if (index != self->m_property.currentValue && self->m_onPick)
                                        self->m_onPick(index);
                                }};
    m_picker = new StudioPicker(value, StudioRefresh(), {}, header);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    headerRow->addWidget(m_picker);
    column->addWidget(header);

    m_noChoices = L::note(QStringLiteral("Thân máy không cho đổi giá trị này qua PC Remote."), this);
    column->addWidget(m_noChoices);

    auto [sliderRow, sliderLayout] = L::rowWidget(10, this);
    m_sliderRow = sliderRow;
    m_first = StudioText::label(QString(), StudioFont::system(11), Theme::muted(), false, sliderRow);
    m_first->setFixedWidth(64);
    m_first->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The range 0 to 1 is a placeholder. A row that shows its slider has at least three choices,
    // so its upper end is 2 or more and refresh replaces this slider before using it.
    m_slider = new StudioSlider(QString(), 0, 1, 1.0, sliderRow);
    m_last = StudioText::label(QString(), StudioFont::system(11), Theme::muted(), false, sliderRow);
    m_last->setFixedWidth(64);
    m_last->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderLayout->addWidget(m_first);
    sliderLayout->addWidget(m_slider, 1);
    sliderLayout->addWidget(m_last);
    column->addWidget(sliderRow);
    connect(m_slider, &StudioSlider::pressed, this, &CameraPropertyRow::dragStarted);
    connect(m_slider, &StudioSlider::valueChanged, this, &CameraPropertyRow::dragMoved);
    connect(m_slider, &StudioSlider::released, this, &CameraPropertyRow::dragEnded);
}

void CameraPropertyRow::setProperty(const CameraProperty &property)
{
    // An equal property changes nothing, so repeated camera reports do not touch the widgets.
    if (m_property == property)
        return;
    m_property = property;
    refresh();
}

void CameraPropertyRow::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    refresh();
}

void CameraPropertyRow::refresh()
{
    const CameraProperty &p = m_property;
    const bool slider = showsSlider();
    const bool noChoices = p.choices.isEmpty();
    m_title->setText(p.label);
    // The value label is for the slider and for the row without choices; with a menu, the menu
    // shows the value itself. The three forms exclude each other, since a slider needs choices.
    m_value->setVisible(slider || noChoices);
    m_value->setText(shownTitle());
    StudioText::setColor(m_value, p.readOnly ? Theme::muted() : Theme::ink());
    m_picker->setVisible(!slider && !noChoices);
    if (!slider && !noChoices) {
        QList<StudioSegment> options;
        for (const CameraChoice &choice : pickerChoices(p))
            options.append(StudioSegment::of(qint64(choice.index), choice.title));
        // The items are replaced when a value or title differs, not on every refresh. The sizes
        // are compared first, which keeps the subscript inside both lists.
        if (options.size() != m_picker->options().size() || [&] {
                for (qsizetype i = 0; i < options.size(); ++i) {
                    if (options[i].value != m_picker->options()[i].value || options[i].title != m_picker->options()[i].title)
                        return true;
                }
                return false;
            }())
            m_picker->setOptions(options);
        // Needed even when the items stayed the same, because the current value may have moved to
        // another of them.
        m_picker->refresh();
    }
    m_picker->setEnabled(!p.readOnly && !m_busy);
    m_noChoices->setVisible(noChoices);
    m_sliderRow->setVisible(slider);
    if (slider) {
        m_first->setText(p.choices.first().title);
        m_last->setText(p.choices.last().title);
        m_slider->setAccessibleName(p.label);
        m_slider->setValueLabel(shownTitle());
        // The slider's range is the positions of the choices; a new range needs a new slider.
        if (m_slider->upper() != double(p.choices.size() - 1)) {
            // Positions run from 0 to the count less one, so 5 choices give a range of 0 to 4 in
            // steps of 1.
            auto *replacement = new StudioSlider(p.label, 0, double(p.choices.size() - 1), 1.0, m_sliderRow);
            // replaceWidget hands back the old layout item, which the caller owns, hence the
            // delete. The old slider widget is a separate object; it is hidden at once and deleted
            // later, as one of its signals may still be running.
            delete m_sliderRow->layout()->replaceWidget(m_slider, replacement);
            m_slider->hide();
            m_slider->deleteLater();
            m_slider = replacement;
            m_slider->setAccessibleName(p.label);
            m_slider->setValueLabel(shownTitle());
            // The connections belonged to the old slider, so the new one needs the same three as
            // in build; without them dragging would send nothing.
            connect(m_slider, &StudioSlider::pressed, this, &CameraPropertyRow::dragStarted);
            connect(m_slider, &StudioSlider::valueChanged, this, &CameraPropertyRow::dragMoved);
            connect(m_slider, &StudioSlider::released, this, &CameraPropertyRow::dragEnded);
        }
        // A reload during a drag must not pull the thumb away from the operator's hand; dragEnded
        // puts the slider back in line afterwards.
        if (!m_dragging)
            m_slider->setValue(double(currentIndex()));
    }
    m_sliderRow->setEnabled(!p.readOnly && !m_busy);
    if (p.readOnly) {
        // An effect already in place is reused, so repeated refreshes of a locked row do not
        // create new ones. The widget owns its effect, and setting null below deletes it when the
        // row is unlocked.
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(0.55);
    } else if (graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
}

void CameraPropertyRow::dragStarted()
{
    // The position is set before the flag, because shownTitle starts using it once m_dragging is
    // true and would otherwise show where the last drag ended.
    m_position = double(currentIndex());
    m_dragging = true;
    m_value->setText(shownTitle());
    m_slider->setValueLabel(shownTitle());
}

void CameraPropertyRow::dragMoved(double value)
{
    // Dragging changes the texts and sends nothing. Outside a drag the stored position has no
    // effect, since shownTitle ignores it.
    m_position = value;
    m_value->setText(shownTitle());
    m_slider->setValueLabel(shownTitle());
}

void CameraPropertyRow::dragEnded()
{
    // The flag is dropped first, so the texts below return to the camera's value. The pick is
    // still taken from m_position: released at 3.4, it rounds to 3 and the fourth choice is sent.
    m_dragging = false;
    const double rounded = std::round(m_position);
    m_value->setText(shownTitle());
    m_slider->setValueLabel(shownTitle());
    if (rounded >= 0 && rounded < double(m_property.choices.size())) {
        // The index is copied out before the callback runs, because the callback may lead to a new
        // property being set on this row.
        const qint64 index = m_property.choices[qsizetype(rounded)].index;
        if (index != m_property.currentValue && m_onPick)
            m_onPick(index);
    }
    // Until the camera answers, the slider shows the camera's value.
    m_slider->setValue(double(currentIndex()));
}

// ---------------------------------------------------------------------------------------
QList<CameraProperty> SonyPropertiesView::properties(CameraService::Source source, const QList<CameraProperty> &all)
{
    // With the Sony source the list passes unfiltered, including entries without choices, which
    // the row then shows as plain values.
    if (source == CameraService::Source::sony)
        return all;
    static const QStringList words{QStringLiteral("iso"),           QStringLiteral("shutter"),
                                   QStringLiteral("aperture"),      QStringLiteral("f-number"),
                                   QStringLiteral("whitebalance"),  QStringLiteral("imageformat"),
                                   QStringLiteral("capturetarget"), QStringLiteral("exposurecompensation")};
    QList<CameraProperty> shown;
    QStringList keys;
    for (const CameraProperty &p : all) {
        // Entries without choices and repeated keys are skipped, so the first of each key wins.
        // Keys are compared exactly as given here, while the word search below uses the lower-case
        // form.
        if (p.choices.isEmpty() || keys.contains(p.key))
            continue;
        const QString key = p.key.toLower();
        // A word may stand anywhere in the key: "ISOSpeed" becomes "isospeed", contains "iso" and
        // is shown.
        if (std::any_of(words.begin(), words.end(), [&](const QString &w) { return key.contains(w); })) {
            shown.append(p);
            keys.append(p.key);
        }
    }
    return shown;
}

QString SonyPropertiesView::emptyText()
{
    return QStringLiteral("Kết nối máy Sony để đọc thông số thực tế. Chỉ hiển thị các giá trị firmware/driver cho phép; chuyển "
                          "sang chế độ M trên máy nếu thông số bị khóa.");
}

SonyPropertiesView::SonyPropertiesView(CameraService &camera, QWidget *parent) : QWidget(parent), m_camera(&camera)
{
    QVBoxLayout *column = L::column(this, 12);
    auto [header, headerRow] = L::rowWidget(8, this);
    headerRow->addWidget(L::headlineLabel(QStringLiteral("Thông số Sony trả về"), header), 1);
    m_reload = new StyledButton(SecondaryStyle{}, QStringLiteral("Đọc lại thông số"), header);
    headerRow->addWidget(m_reload);
    column->addWidget(header);
    m_empty = L::note(emptyText(), this);
    column->addWidget(m_empty);
    m_sdkNote = L::note(QStringLiteral("Thông số đọc thẳng từ thân máy qua PC Remote. Mục nào mờ là thân máy đang tự quyết — "
                                       "xoay bánh xe sang M để mở khóa khẩu, tốc độ và ISO."),
                        this);
    column->addWidget(m_sdkNote);
    m_rowBox = new QWidget(this);
    m_rowLayout = L::column(m_rowBox, 12);
    column->addWidget(m_rowBox);
    m_previewStatus = L::note(QString(), this);
    column->addWidget(m_previewStatus);

    connect(m_reload, &QAbstractButton::clicked, this, [this] {
        if (m_camera)
            m_camera->reloadSonyProperties();
    });
    // Any of these changes can affect the rows, the notes or the reload button, so all lead to the
    // same full refresh. The pointers can share one list because the signals have the same
    // signature.
    for (auto signal : {&CameraService::sonyPropertiesChanged, &CameraService::sonyBusyChanged,
                        &CameraService::connectedChanged, &CameraService::sourceChanged,
                        &CameraService::sonyPreviewStatusChanged})
        connect(&camera, signal, this, &SonyPropertiesView::refresh);
    refresh();
}

void SonyPropertiesView::pick(const QString &key, qint64 index)
{
    if (!m_camera)
        return;
    // The row passes its key and not its copy of the property, so the service receives the entry
    // from its present list. A key that has gone in the meantime ends the loop without a match,
    // and the pick is dropped.
    for (const CameraProperty &p : m_camera->sonyProperties()) {
        if (p.key == key) {
            m_camera->setSonyProperty(p, index);
            return;
        }
    }
}

void SonyPropertiesView::refresh()
{
    if (!m_camera)
        return;
    const CameraService &camera = *m_camera;
    const QList<CameraProperty> shown = properties(camera.source(), camera.sonyProperties());
    const bool busy = camera.sonyBusy();
    m_reload->setEnabled(camera.connected() && !busy);
    m_empty->setVisible(shown.isEmpty());
    m_sdkNote->setVisible(camera.source() == CameraService::Source::sony && !shown.isEmpty());
    m_previewStatus->setText(camera.sonyPreviewStatus());
    m_previewStatus->setVisible(!camera.sonyPreviewStatus().isEmpty());

    // Rows of the same settings in the same order are updated in place (a drag survives a
    // reload); any other list is drawn anew.
    bool same = shown.size() == m_rows.size();
    // Keys are compared by position, so the same settings in another order count as a different
    // list. The test of same in the loop condition stops at the first difference and keeps the
    // subscript valid when the sizes differ.
    for (qsizetype i = 0; same && i < shown.size(); ++i)
        same = m_rows[i]->property().key == shown[i].key;
    if (same) {
        for (qsizetype i = 0; i < shown.size(); ++i) {
            m_rows[i]->setProperty(shown[i]);
            m_rows[i]->setBusy(busy);
        }
        return;
    }
    for (CameraPropertyRow *row : std::as_const(m_rows)) {
        // Hidden at once because deletion waits for the event loop and old rows would otherwise
        // stand beside the new ones. It has to wait, since this refresh may have been reached from
        // a row's own pick callback.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (const CameraProperty &p : shown) {
        // Copied for the lambda, which outlives both the loop variable and the filtered list.
        const QString key = p.key;
        auto *row = new CameraPropertyRow(p, busy, [this, key](qint64 index) { pick(key, index); }, m_rowBox);
        m_rowLayout->addWidget(row);
        m_rows.append(row);
    }
}
