#pragma once
// The state and operations of the Colours page, without widgets: the draft preset being
// edited (never stored until "Lưu & áp dụng"), the page's view-local state, the preset
// actions, and every edit of the colour, beauty and makeup controls on the draft.
//
// Settings access: every beauty and makeup control reads S = draft().beautySettings() (the
// defaults when the draft has none), changes it and stores the whole value back, so a
// draft without beauty settings receives a complete set at its first change.
//
// The draft follows the event's preset when the page is made and when the current
// event's id changes; every other library change (an upload result of the sharing loop,
// say) keeps it. The face count of the still photo runs on a worker (the face model's
// first load takes about a second); a count for a photo that is no longer shown is
// dropped. GUI thread only.

#include "RezarCore/ModelsColorPreset.h"

#include <QImage>
#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

class RezarStore;

class ColorsViewModel : public QObject {
    Q_OBJECT

public:
    // ---- Tables of the controls
    // One colour adjustment slider.
    struct ColorSlider {
        QString title;
        double ColorPreset::*field;
        double lower;
        double upper;
    };
    static const QList<ColorSlider> &colorSliders();
    // The value text of a colour slider: no decimals when its upper bound is above 100.
    static QString colorValueText(const ColorSlider &slider, double value);
    // The effect picker's options: (shown, stored).
    static const QList<std::pair<QString, QString>> &effects();

    // The texts of one beauty group tab.
    struct GroupText {
        QString tab;         // the tab label
        QString resetName;   // after "Đặt lại nhóm "
        QString description; // under the sliders
    };
    static GroupText groupText(BeautyFeature::Group group);

    // One colour swatch row of the makeup controls.
    struct Swatch {
        QString name;
        QString hex;
    };
    struct SwatchRow {
        QString title;
        QString BeautySettings::*field;
        QList<Swatch> swatches;
    };
    static const SwatchRow &eyeshadowRow();
    static const SwatchRow &browRow();
    static const SwatchRow &lipRow();
    static const SwatchRow &blushRow();
    static const SwatchRow &irisRow();
    // The swatch row that follows a feature's slider (irisColor, eyeshadow, eyebrow,
    // lipstick, blush), if any.
    static const SwatchRow *swatchRowAfter(BeautyFeature feature);

    // The percentage text of a level or intensity: the nearest whole number of v × 100,
    // halves away from zero, and "%"; "—%" when v is not finite or its percentage is not a
    // 32-bit integer.
    static QString percentText(double value);
    // Where a slider over 0…1 shows a stored value: the value, or the nearer end for a
    // value without a percentage (not finite, or too large).
    static double sliderPosition(double value);

    static constexpr qreal dimmedOpacity = 0.45;

    explicit ColorsViewModel(RezarStore &store, int availableHeight, QObject *parent = nullptr);
    ~ColorsViewModel() override;

    RezarStore &store() const { return m_store; }

    // The inspector's height for an available height: H − 260, clamped to 390…650.
    static int inspectorHeightFor(int availableHeight);

    // ---- View-local state
    const ColorPreset &draft() const { return m_draft; }
    const QImage &photo() const { return m_photo; }
    // A new still photo: the face count runs again.
    void setPhoto(const QImage &photo);
    bool original() const { return m_original; }
    void setOriginal(bool on);
    bool live() const { return m_live; }
    void setLive(bool on);
    bool colorExpanded() const { return m_colorExpanded; }
    void setColorExpanded(bool open);
    bool stylesExpanded() const { return m_stylesExpanded; }
    void setStylesExpanded(bool open);
    int inspectorHeight() const { return m_inspectorHeight; }
    // The window's content height changed: the inspector follows (the page is not rebuilt).
    void setAvailableHeight(int height);
    BeautyFeature::Group beautyGroup() const { return m_beautyGroup; }
    void setBeautyGroup(BeautyFeature::Group group);
    int previewFaces() const { return m_previewFaces; }
    int makeupTarget() const { return m_makeupTarget; }
    void setMakeupTarget(int target);
    // Whether a face count is running.
    bool countingFaces() const { return m_counting; }

    // ---- Name, presets and actions
    void setName(const QString &name);
    // Replaces the draft with a copy of the library preset of that id (nothing when none).
    void loadPreset(const QUuid &id);
    // "Về gốc": the neutral preset, with a new id.
    void reset();
    bool canSave() const;
    QString saveHelp() const;
    // "Lưu & áp dụng": the store applies a copy of the draft (RezarStore::applyPreset: a new
    // id, appended, made the event's preset, saved, the notice), and the draft becomes it.
    void saveAndApply();
    bool canDelete() const;
    QString deleteTitle() const;
    // Deletes the stored preset of the draft's id and reloads the draft from the event.
    void deleteDraftPreset();
    // "Đang áp dụng: " and the event's preset name.
    QString appliedLine() const;

    // ---- Colour adjustments
    void setColorValue(double ColorPreset::*field, double value);
    void setEffect(const QString &effect);

    // ---- Beauty controls
    BeautySettings settings() const { return m_draft.beautySettings(); }
    bool beautyOn() const { return settings().enabled; }
    void setBeautyOn(bool on);
    void setIntensity(double intensity);
    bool canLighten() const;
    bool canStrengthen() const;
    void lighten();   // "Nhẹ hơn"
    void strengthen(); // "Đậm hơn"
    void setMakeupEnabled(bool on);
    void applyStyle(const BeautyStyle &style);
    void setLevel(BeautyFeature feature, double value);
    void setFeatureEnabled(BeautyFeature feature, bool on);
    void resetGroup(BeautyFeature::Group group);
    // A feature row may be used (not a makeup feature, or makeup on).
    bool rowAllowed(BeautyFeature feature) const;
    // The row's own opacity inside the group panel (the panel dims once more while beauty
    // is off).
    qreal rowOpacity(BeautyFeature feature) const;
    qreal panelOpacity() const { return beautyOn() ? 1.0 : dimmedOpacity; }

    // ---- Makeup controls
    // The person choice's options: (-1, "Cả nhóm"), then at most five persons; empty with
    // fewer than two faces.
    QList<std::pair<int, QString>> personOptions() const;
    // The line under the person choice.
    QString personCaption() const;
    bool lookMarked(const BeautyMakeupLook &look) const;
    void pressLook(const BeautyMakeupLook &look);
    QString sharedLookTitle() const;
    bool sharedLookEnabled() const;
    // The chosen person follows the group's makeup again.
    void clearPersonLook();
    bool lookSetEnabled() const { return settings().makeupEnabled; }
    // Whether the extra control after a feature's slider can be used.
    bool extraControlEnabled(BeautyFeature feature) const;
    void setSwatch(QString BeautySettings::*field, const QString &hex);
    void setLipFinish(BeautyLipFinish finish);
    void setLashStyle(BeautyLashStyle style);

    // Replaces the whole beauty settings of the draft (settings access).
    void storeSettings(const BeautySettings &settings);

    // The preset the pane gives the live camera while "Xem ảnh gốc" is on: neutral, one
    // id for the whole run.
    static const ColorPreset &originalLivePreset();
    // The line under the live camera for a face count of the live preview.
    QString liveBeautyStatus(int liveFaceCount) const;

Q_SIGNALS:
    // The draft changed (any field).
    void draftChanged();
    // A field of the view-local state other than the draft changed.
    void stateChanged();
    void photoChanged();
    void previewFacesChanged();

private:
    void setDraft(ColorPreset draft);
    void followEvent();
    QCoro::Task<void> countPreviewFaces();

    RezarStore &m_store;
    ColorPreset m_draft;
    QUuid m_eventID;
    QImage m_photo;
    bool m_original = false;
    bool m_live = false;
    bool m_colorExpanded = false;
    bool m_stylesExpanded = false;
    int m_inspectorHeight = 390;
    BeautyFeature::Group m_beautyGroup = BeautyFeature::Group::skin;
    int m_previewFaces = 1;
    int m_makeupTarget = -1;
    bool m_counting = false;
    quint64 m_countGeneration = 0;
};
