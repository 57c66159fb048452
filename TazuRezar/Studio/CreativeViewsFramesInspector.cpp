// The Frames page's classic inspector: name, paper and orientation, visibility for guests,
// caption and colours, the overlay, the conversion to layers, the photo slots and the
// detection tolerance.

#include "Studio/CreativeViewsFramesView.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"
#include "Store/RezarStore.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace {

// Builds the inspector's widgets once in buildInspector and buildPaperSection, then refills them
// from the model whenever refreshInspector runs. Edits go the other way: bound fields and sliders
// write through bindings, while the plain buttons call a model method directly. The widgets that
// need later updates are kept in members or in m_ui, so both build methods have to run before the
// first refreshInspector. Labels and pickers whose content depends on the frame start out empty
// and get it in that pass.
constexpr int inspectorWidth = 310;

QLabel *mutedText(const QString &text, qreal points = 12)
{
    return StudioText::label(text, StudioFont::system(points), Theme::muted());
}

using StudioLayout::divider;

// Takes the binding by value so it can be moved into the field. The field has no parent yet; it
// gets one when the caller adds it to a layout.
QLineEdit *hexField(Binding<QString> binding, const StudioRefresh &refresh)
{
    auto *field = new StudioBoundTextField(std::move(binding), refresh);
    field->setPlaceholderText(QStringLiteral("HEX"));
    return field;
}

} // namespace

// Stacks the sections top to bottom in one fixed-width column and returns the finished card
// without a parent, so the caller has to place it. Nothing here depends on the current frame:
// visibility, enabled states and counts are set in refreshInspector.
QWidget *FramesView::buildInspector()
{
    // The bound editors in this method all share this one handle on FramesView::refreshed, so a
    // single notification from the view reaches every one of them and none needs a connection of
    // its own here.
    const StudioRefresh refreshed(this, &FramesView::refreshed);
    auto *content = new QWidget;
    content->setFixedWidth(inspectorWidth);
    auto *column = StudioLayout::column(content, 14);

    // 1 Name
    auto *name = new StudioBoundTextField(m_model.bind(&FrameTemplate::name), refreshed);
    name->setPlaceholderText(QStringLiteral("Tên khung"));
    name->setAccessibleName(QStringLiteral("Tên khung"));
    column->addWidget(name);
    // 2 Paper and orientation
    column->addWidget(buildPaperSection());
    // 3 Visibility for guests
    auto *visible = new StudioSwitch(QStringLiteral("Hiển thị cho khách"),
                                     Binding<bool>{[this] { return m_model.frame().enabled; },
                                                   [this](const bool &on) { m_model.setFrameEnabled(on); }},
                                     refreshed);
    visible->setFont(StudioFont::system(13, QFont::DemiBold));
    column->addWidget(visible);
    // Left blank because its sentence depends on whether the frame is enabled; refreshInspector
    // writes it.
    m_visibilityLine = mutedText(QString(), 10);
    column->addWidget(m_visibilityLine);
    // 4 Caption
    auto *captionField = new StudioBoundTextField(m_model.bind(&FrameTemplate::caption), refreshed);
    captionField->setPlaceholderText(QStringLiteral("Dòng chữ trên khung"));
    captionField->setAccessibleName(QStringLiteral("Dòng chữ trên khung"));
    column->addWidget(captionField);
    // 5 Colours
    auto *colours = new QWidget;
    auto *colourRow = StudioLayout::row(colours, 6);
    colourRow->addWidget(mutedText(QStringLiteral("Nền #")));
    colourRow->addWidget(hexField(m_model.bind(&FrameTemplate::background), refreshed), 1);
    colourRow->addWidget(mutedText(QStringLiteral("Chữ #")));
    colourRow->addWidget(hexField(m_model.bind(&FrameTemplate::ink), refreshed), 1);
    column->addWidget(colours);
    // 6 Overlay
    m_ui.removeOverlay = new StyledButton(SecondaryStyle{}, QStringLiteral("Bỏ overlay, dùng nền màu"));
    // The model does the work and the view's next refresh hides this button, since its visibility
    // follows the presence of an overlay path.
    connect(m_ui.removeOverlay, &StyledButton::clicked, this, [this] { m_model.removeOverlay(); });
    column->addWidget(m_ui.removeOverlay, 0, Qt::AlignLeft);
    column->addWidget(divider());
    // 8 Conversion
    auto *conversion = new QWidget;
    auto *conversionColumn = StudioLayout::column(conversion, 7);
    auto *convert = new StyledButton(PrimaryStyle{}, ButtonLabel{QStringLiteral("Mở canvas thiết kế"),
                                                                 QStringLiteral("square.3.layers.3d")});
    connect(convert, &StyledButton::clicked, this, [this] { m_model.convertToLayers(); });
    conversionColumn->addWidget(convert, 0, Qt::AlignLeft);
    conversionColumn->addWidget(mutedText(QStringLiteral(
        "Mở canvas để thêm QR, kéo vị trí và chỉnh kích thước ngay trên khung. Ô ảnh, chữ và overlay hiện tại được "
        "giữ lại. Bấm “Quay lại khung PNG” là hoàn nguyên, không mất gì.")));
    column->addWidget(conversion);
    column->addWidget(divider());
    // 10 Slot header
    auto *slotHeader = new QWidget;
    auto *slotHeaderRow = StudioLayout::row(slotHeader, 8);
    m_slotHeader = StudioText::label(QString(), StudioFont::system(15, QFont::DemiBold), Theme::ink(), false);
    m_addSlot = new StyledButton(StudioIconStyle{}, ButtonLabel{QString(), QStringLiteral("plus")});
    m_addSlot->setAccessibleName(QStringLiteral("Thêm ô ảnh"));
    connect(m_addSlot, &StyledButton::clicked, this, [this] { m_model.addSlot(); });
    slotHeaderRow->addWidget(m_slotHeader);
    slotHeaderRow->addStretch(1);
    slotHeaderRow->addWidget(m_addSlot);
    column->addWidget(slotHeader);
    // 11 Re-detection
    auto *detection = new QWidget;
    // The re-detection button must stay a direct child of this row's widget: refreshInspector
    // hides the whole row through redetect->parentWidget(). Wrapping the button in another
    // container would hide only that container and leave the undo button showing.
    auto *detectionRow = StudioLayout::row(detection, 8);
    m_ui.redetect = new StyledButton(PrimaryStyle{}, ButtonLabel{QStringLiteral("Dò lại ô ảnh"), QStringLiteral("viewfinder")});
    m_ui.undoDetection = new StyledButton(SecondaryStyle{}, QStringLiteral("Hoàn tác nhận diện"));
    connect(m_ui.redetect, &StyledButton::clicked, this, [this] { m_model.redetect(); });
    connect(m_ui.undoDetection, &StyledButton::clicked, this, [this] { m_model.undoRedetect(); });
    detectionRow->addWidget(m_ui.redetect);
    detectionRow->addWidget(m_ui.undoDetection);
    detectionRow->addStretch(1);
    column->addWidget(detection);
    // 12 Selected slot
    m_slotPicker = new StudioPicker(Binding<int>{[this] { return m_model.slotIndex(); },
                                                 [this](const int &i) { m_model.setSlotIndex(i); }},
                                    refreshed);
    // The picker has no options at this point. Its values are zero-based slot indexes, the same
    // numbers that slotIndex() and setSlotIndex() exchange in the binding above.
    m_slotPicker->setAccessibleName(QStringLiteral("Ô đang chọn"));
    auto *pickerRow = new QWidget;
    auto *pickerLayout = StudioLayout::row(pickerRow, 8);
    pickerLayout->addWidget(mutedText(QStringLiteral("Ô đang chọn")));
    pickerLayout->addWidget(m_slotPicker, 1);
    column->addWidget(pickerRow);
    // 13 Slot sliders and buttons
    m_slotRows = new QWidget;
    auto *slotColumn = StudioLayout::column(m_slotRows, 8);
    // The order x, y, width, height is a contract with refreshInspector, which fills the rows from
    // an array in the same order. Reordering these pairs without reordering that array would print
    // one coordinate's number beside another's slider.
    const std::pair<const char *, double PhotoSlot::*> keys[] = {
        {"X", &PhotoSlot::x}, {"Y", &PhotoSlot::y}, {"Rộng", &PhotoSlot::width}, {"Cao", &PhotoSlot::height}};
    for (const auto &[label, key] : keys) {
        auto *line = new QWidget;
        auto *layout = StudioLayout::row(line, 6);
        // The labels are narrow strings with Vietnamese letters, so they are decoded as UTF-8
        // explicitly. A Latin-1 conversion would garble "Rộng".
        auto *title = mutedText(QString::fromUtf8(label));
        title->setFixedWidth(40);
        // The range 0 to 1 fits because slot coordinates are fractions of the page, not pixels:
        // 0.5 for x puts the slot's left edge at mid-page whatever the paper size.
        auto *slider = new StudioSlider(QStringLiteral("Vị trí ô ảnh: ") + QString::fromUtf8(label),
                                        m_model.slotValue(key), refreshed, 0, 1);
        auto *side = mutedText(QString());
        // A monospaced font with a fixed width and right alignment keeps the digits in place while
        // a slider moves, so the slider beside them does not change length.
        side->setFont(QFont(Imaging::monospacedFontFamily(), 12));
        side->setFixedWidth(36);
        side->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(title);
        layout->addWidget(slider, 1);
        layout->addWidget(side);
        slotColumn->addWidget(line);
        // Slider and side label are appended together, which gives them the same index in both
        // lists. The refresh relies on that and reads positions 0 to 3 from both.
        m_ui.slotSliders.append(slider);
        m_slotSideLabels.append(side);
    }
    auto *slotButtons = new QWidget;
    auto *slotButtonRow = StudioLayout::row(slotButtons, 8);
    auto *equalize = new StyledButton(SecondaryStyle{}, QStringLiteral("Làm đều dọc"));
    m_deleteSlot = new StyledButton(SecondaryStyle{}, QStringLiteral("Xóa ô"));
    // Equalizing and deleting pass no index; which slot is meant is left to the model, so the
    // picker and the preview must have stored the selection there first.
    connect(equalize, &StyledButton::clicked, this, [this] { m_model.equalize(); });
    connect(m_deleteSlot, &StyledButton::clicked, this, [this] { m_model.deleteSlot(); });
    slotButtonRow->addWidget(equalize);
    slotButtonRow->addWidget(m_deleteSlot);
    slotButtonRow->addStretch(1);
    slotColumn->addWidget(slotButtons);
    column->addWidget(m_slotRows);
    column->addWidget(divider());
    // 15–17 Detection tolerance
    m_toleranceText = mutedText(QString());
    column->addWidget(m_toleranceText);
    // The slider covers 5 to 70. Its value is a double, while the text above it and its value
    // label show whole numbers cut in refreshInspector.
    m_tolerance = new StudioSlider(QStringLiteral("Dung sai dò màu"),
                                   Binding<double>{[this] { return m_model.tolerance(); },
                                                   [this](const double &v) { m_model.setTolerance(v); }},
                                   refreshed, 5, 70, 1);
    column->addWidget(m_tolerance);
    column->addWidget(mutedText(QStringLiteral("Overlay che phần chữ tự tạo. Dùng PNG trong suốt khi muốn tự kiểm soát "
                                               "thiết kế; file .tazuframe giữ cả ảnh overlay và tọa độ ô.")));

    // The card wraps the finished column. It is stored in m_ui as well as returned, so the view
    // can reach it after the caller has placed it.
    auto *card = new Card(content);
    m_ui.inspector = card;
    card->setObjectName(QStringLiteral("frames.inspector"));
    return card;
}

// Builds the part that decides the frame's size: paper, orientation and, for a custom size, two
// fields in millimetres. It hands back a parentless widget that buildInspector puts in its column.
// The paper picker gets no options here, because they depend on the printer and are supplied on
// refresh.
QWidget *FramesView::buildPaperSection()
{
    const StudioRefresh refreshed(this, &FramesView::refreshed);
    auto *section = new QWidget;
    auto *column = StudioLayout::column(section, 8);
    m_ui.paperPicker = new StudioPicker(m_model.bind(&FrameTemplate::paper), refreshed);
    m_ui.paperPicker->setAccessibleName(QStringLiteral("Kích thước ảnh"));
    auto *pickerRow = new QWidget;
    auto *pickerLayout = StudioLayout::row(pickerRow, 8);
    pickerLayout->addWidget(StudioText::label(QStringLiteral("Kích thước ảnh"), StudioFont::system(13), Theme::ink(), false));
    pickerLayout->addWidget(m_ui.paperPicker, 1);
    m_ui.paperPicker->setMinimumWidth(120);
    // With this policy the picker's size hint follows a minimum content length instead of its
    // longest title. Titles change with the printer, and a long one would otherwise ask for more
    // room than the fixed-width column has.
    m_ui.paperPicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    column->addWidget(pickerRow);
    m_ui.printerLine = mutedText(QString());
    column->addWidget(m_ui.printerLine);
    m_orientation = new StudioSegmentedPicker(QStringLiteral("Hướng in"),
                                              {StudioSegment::of(false, QStringLiteral("Khổ dọc")),
                                               StudioSegment::of(true, QStringLiteral("Khổ ngang"))});
    m_orientation->setCompact(true);
    m_orientation->setEqualWidths(true);
    // The segments carry false for portrait and true for landscape, so the variant converts
    // straight to isLandscape. Writing through bind() takes the same path as the bound editors.
    connect(m_orientation, &StudioSegmentedPicker::selectionChanged, this,
            [this](const QVariant &v) { m_model.bind(&FrameTemplate::isLandscape).set(v.toBool()); });
    column->addWidget(m_orientation);

    m_ui.customSizeRow = new QWidget;
    auto *sizeRow = StudioLayout::row(m_ui.customSizeRow, 6);
    // Makes one millimetre field and leaves the commit step to the caller, which keeps width and
    // height alike in look and timing. The commit gets the field itself because it may have to
    // rewrite its text.
    auto field = [](auto commit) {
        auto *edit = new QLineEdit;
        StudioTextFieldStyle::apply(edit);
        edit->setPlaceholderText(QStringLiteral("mm"));
        edit->setFixedWidth(62);
        // editingFinished comes on Enter and on loss of focus, so a half-typed number such as the
        // "1" of "150" is not committed. The field is also the connection's context, so the
        // connection ends with it.
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, commit] { commit(edit); });
        return edit;
    };
    // When the model refuses the text, the field goes back to the model's current width, so
    // rejected input does not stay on screen looking accepted. An accepted value is left as typed
    // until a refresh rewrites it.
    m_ui.customWidth = field([this](QLineEdit *edit) {
        if (!m_model.commitCustomWidth(edit->text()))
            edit->setText(m_model.customWidthText());
    });
    // Works as the width does, but commits only the height; the two are stored independently, so
    // one can be refused while the other stands.
    m_ui.customHeight = field([this](QLineEdit *edit) {
        if (!m_model.commitCustomHeight(edit->text()))
            edit->setText(m_model.customHeightText());
    });
    sizeRow->addWidget(mutedText(QStringLiteral("Rộng:")));
    sizeRow->addWidget(m_ui.customWidth);
    sizeRow->addWidget(mutedText(QStringLiteral("mm × Cao:")));
    sizeRow->addWidget(m_ui.customHeight);
    sizeRow->addWidget(mutedText(QStringLiteral("mm")));
    sizeRow->addStretch(1);
    column->addWidget(m_ui.customSizeRow);
    m_dimensionLine = mutedText(QString(), 11);
    column->addWidget(m_dimensionLine);
    return section;
}

// Copies the model's state into the widgets, one way. It may run often, for instance while a slot
// is dragged, so it leaves alone what would disturb the user: unchanged picker lists and a size
// field being typed in.
void FramesView::refreshInspector()
{
    // One copy serves the whole pass, so the texts, slot count and slot values below all describe
    // the same state of the frame.
    const FrameTemplate frame = m_model.frame();
    const bool busy = m_model.busy();

    // Paper section: the picker's titles follow the primary printer.
    QList<StudioSegment> papers;
    for (const auto &[paper, title] : m_model.paperEntries())
        papers.append(StudioSegment::of(paper, title));
    // Sizes are compared first, which keeps the loop's index valid in both lists; the loop then
    // stops at the first differing title. Four papers before and after with one title changed
    // therefore still lead to new options, while identical titles leave the picker's list
    // untouched.
    bool samePapers = papers.size() == m_ui.paperPicker->options().size();
    for (int i = 0; samePapers && i < papers.size(); ++i)
        samePapers = papers[i].title == m_ui.paperPicker->options()[i].title;
    if (!samePapers)
        m_ui.paperPicker->setOptions(papers);
    const FramesViewModel::PrinterLine line = m_model.printerLine();
    m_ui.printerLine->setText(line.text);
    StudioText::setColor(m_ui.printerLine, line.warning ? Theme::accent() : Theme::muted());
    m_orientation->setSelection(frame.isLandscape);
    m_ui.customSizeRow->setVisible(m_model.showsCustomSize());
    // A focused field may hold an unfinished number. Writing the model's text into it now would
    // wipe out what is being typed, so it is skipped until a refresh finds it without focus.
    if (!m_ui.customWidth->hasFocus())
        m_ui.customWidth->setText(m_model.customWidthText());
    if (!m_ui.customHeight->hasFocus())
        m_ui.customHeight->setText(m_model.customHeightText());
    m_dimensionLine->setText(frame.effectiveDimensionsDescription());

    m_visibilityLine->setText(frame.enabled
                                  ? QStringLiteral("Khung đang được phép chọn trên Kiosk; không cần kết nối máy in để chụp.")
                                  : QStringLiteral("Khung này đang tắt, khách sẽ không thấy."));
    m_ui.removeOverlay->setVisible(frame.overlayPath.has_value());

    // Slots.
    m_slotHeader->setText(QStringLiteral("Ô ảnh · ") + QString::number(frame.slots.size()));
    m_addSlot->setEnabled(m_model.canAddSlot());
    // Acts on the row that holds both detection buttons. Without an overlay there is no picture to
    // search, so the undo button disappears with it even if its own flag is set below.
    m_ui.redetect->parentWidget()->setVisible(frame.overlayPath.has_value());
    // Detection and its undo are both blocked while the model is busy, so a second run cannot be
    // started from here on top of the first.
    m_ui.redetect->setEnabled(!busy);
    m_ui.undoDetection->setVisible(m_model.canUndoDetection());
    m_ui.undoDetection->setEnabled(!busy);
    QList<StudioSegment> slotEntries;
    for (int i = 0; i < frame.slots.size(); ++i)
        slotEntries.append(StudioSegment::of(i, QStringLiteral("Ô ") + QString::number(i + 1)));
    // Comparing counts is enough because an entry depends only on its position: three slots always
    // give values 0, 1, 2 titled "Ô 1", "Ô 2", "Ô 3". Moving or resizing a slot leaves the list as
    // it is.
    if (slotEntries.size() != m_slotPicker->options().size())
        m_slotPicker->setOptions(slotEntries);
    const int slot = m_model.slotIndex();
    // The index can be out of range, for example 0 in a frame without slots. This test guards the
    // element access below and hides the sliders when they would have nothing to edit.
    const bool hasSlot = slot >= 0 && slot < frame.slots.size();
    m_slotRows->setVisible(hasSlot);
    if (hasSlot) {
        // The reference points into the local frame copy, so it stays valid through the loop
        // whatever happens to the model's own list.
        const PhotoSlot &s = frame.slots[slot];
        // Must keep the order in which buildInspector created the rows, since index i picks the
        // value, the slider and the side label alike.
        const double values[] = {s.x, s.y, s.width, s.height};
        for (int i = 0; i < 4; ++i) {
            m_ui.slotSliders[i]->setValueLabel(FramesViewModel::sliderValueLabel(values[i]));
            m_slotSideLabels[i]->setText(FramesViewModel::sliderSideLabel(values[i]));
        }
    }
    m_deleteSlot->setEnabled(m_model.canDeleteSlot());
    // Cut, not rounded: a tolerance of 29.9 reads 29. The sentence and the slider's label share
    // this one number, so they cannot disagree.
    const int tolerance = int(std::trunc(m_model.tolerance()));
    m_toleranceText->setText(QStringLiteral("PNG: dò vùng trong suốt. Canva: dò màu #D3FFFF. Dung sai màu: ")
                             + QString::number(tolerance));
    m_tolerance->setValueLabel(QString::number(tolerance));
}
