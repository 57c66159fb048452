#pragma once
// The edit step: a large preview of the print as the guest's choices compose it with the
// slot chooser under it, and a column of sections (the photo of the selected slot with the
// retake of one shot, beauty, colour filters, fine tuning of the slot, frame change) above
// the action bar (retake everything, finish). Every view reads the session model and
// forwards taps to it; the preview's picture and the moments it is rendered belong to one
// RezarEditPreview.

#include "Rezar/RezarView.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class RezarOptionTileButton;
class StyledButton;
class WelcomePressButton;

// The preview's picture and its renders while the edit step is shown. On creation it asks
// for a render; afterwards a render is asked for when the session's look changes to a new
// value, and a filter chosen through it renders once. The picture is composed again (at
// 0.55 of the print) whenever the renderer publishes images or the placements, the frame
// or the event change; it is never rendered for those.
class RezarEditPreview : public QObject {
    Q_OBJECT

public:
    explicit RezarEditPreview(RezarViewModel &model, QObject *parent = nullptr);

    const QImage &image() const { return m_image; }
    // How often the picture was composed (for tests).
    int compositions() const { return m_compositions; }
    // A filter chip: the model's filter choice, which renders once.
    void chooseFilter(const ColorPreset &preset);

Q_SIGNALS:
    void imageChanged();

private:
    void render();
    void presetChanged();
    void compose();

    RezarViewModel &m_model;
    ColorPreset m_rendered;   // the look of the last render asked for
    bool m_choosing = false;
    QImage m_image;
    int m_compositions = 0;
};

// The preview image: fitted, at most 780 points high, in a rounded white-outlined frame.
class RezarEditPreviewView : public QWidget {
    Q_OBJECT

public:
    explicit RezarEditPreviewView(RezarEditPreview &preview, QWidget *parent = nullptr);
    // The picture's rectangle inside the view.
    QRectF pictureRect() const;
    static constexpr int maximumHeight = 780;
    // Room around the picture for its shadow (the view is larger than the picture).
    static constexpr int shadowRoom = 90;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    RezarEditPreview &m_preview;
};

// "CHẠM VÀO Ô ĐỂ CHỈNH:" and one chip per photo slot of the frame.
class RezarSlotChooser : public QWidget {
    Q_OBJECT

public:
    explicit RezarSlotChooser(RezarViewModel &model, QWidget *parent = nullptr);
    QList<RezarOptionTileButton *> chips() const { return m_chips; }

private:
    void rebuild();
    void refresh();
    RezarViewModel &m_model;
    QWidget *m_row;
    QList<RezarOptionTileButton *> m_chips;
};

// The photo of the selected slot: a strip of the shots, and one retake button per shot in
// photo and GIF sessions.
class RezarPhotoPickerSection : public QWidget {
    Q_OBJECT

public:
    explicit RezarPhotoPickerSection(RezarViewModel &model, QWidget *parent = nullptr);
    QString headerText() const;
    QList<QAbstractButton *> shotButtons() const { return m_shots; }
    QList<QAbstractButton *> retakeButtons() const { return m_retakes; }
    QWidget *retakeRow() const { return m_retakeRow; }
    // Whether the shot button at `index` shows as selected.
    bool shotSelected(int index) const;

private:
    void rebuild();
    void refresh();
    RezarViewModel &m_model;
    QLabel *m_header;
    QLabel *m_hint;
    QWidget *m_strip;
    QWidget *m_retakeRow;
    QWidget *m_retakeStrip;
    QList<QAbstractButton *> m_shots;
    QList<QAbstractButton *> m_retakes;
    QList<QImage> m_thumbnails;
};

// "BỘ LỌC MÀU:" and one chip per colour preset of the library.
class RezarFilterPresetsSection : public QWidget {
    Q_OBJECT

public:
    RezarFilterPresetsSection(RezarViewModel &model, RezarEditPreview &preview, QWidget *parent = nullptr);
    QList<RezarOptionTileButton *> chips() const { return m_chips; }

private:
    void rebuild();
    void refresh();
    RezarViewModel &m_model;
    RezarEditPreview &m_preview;
    QWidget *m_row;
    QList<RezarOptionTileButton *> m_chips;
    QList<ColorPreset> m_presets;
};

// The change-frame menu: "Đổi khung ảnh (Hiện tại: …)" opening the enabled frames.
class RezarChangeFrameSection : public QWidget {
    Q_OBJECT

public:
    explicit RezarChangeFrameSection(RezarViewModel &model, QWidget *parent = nullptr);
    QString title() const;
    // The menu's items, one per enabled frame (rebuilt when it opens).
    QMenu *menu();
    QAbstractButton *button() const;
    // Whether the edit step shows the menu: at least two enabled frames and the event's
    // frame selector on.
    static bool shown(const RezarViewModel &model);

private:
    RezarViewModel &m_model;
    WelcomePressButton *m_button;
    QMenu *m_menu;
};

// "Chụp lại" and "HOÀN TẤT & IN ẢNH".
class RezarEditorActionBar : public QWidget {
    Q_OBJECT

public:
    explicit RezarEditorActionBar(RezarViewModel &model, QWidget *parent = nullptr);
    StyledButton *retakeButton() const { return m_retake; }
    StyledButton *finishButton() const { return m_finish; }
    bool showsWorking() const;

private:
    void refresh();
    RezarViewModel &m_model;
    StyledButton *m_retake;
    StyledButton *m_finish;
};

class RezarEditScreen : public QWidget {
    Q_OBJECT

public:
    RezarEditScreen(RezarViewModel &model, RezarView::Piece slotTuningSection, RezarView::Piece beautySection,
                    QWidget *parent = nullptr);

    RezarEditPreview &preview() const { return *m_preview; }
    RezarEditPreviewView *previewView() const { return m_previewView; }
    RezarSlotChooser *slotChooser() const { return m_chooser; }
    RezarPhotoPickerSection *photoPicker() const { return m_picker; }
    QWidget *beautySection() const { return m_beauty; }
    RezarFilterPresetsSection *filterSection() const { return m_filters; }
    QWidget *slotTuningSection() const { return m_tuning; }
    RezarChangeFrameSection *frameSection() const { return m_frames; }
    RezarEditorActionBar *actionBar() const { return m_actions; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void refreshSections();
    void layoutColumns();

    RezarViewModel &m_model;
    RezarEditPreview *m_preview;
    RezarEditPreviewView *m_previewView;
    RezarSlotChooser *m_chooser;
    QWidget *m_right;
    QScrollArea *m_scroll;
    RezarPhotoPickerSection *m_picker;
    QWidget *m_beauty;
    RezarFilterPresetsSection *m_filters;
    QWidget *m_tuning;
    RezarChangeFrameSection *m_frames;
    RezarEditorActionBar *m_actions;
};
