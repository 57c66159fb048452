#pragma once
// The designed welcome screen: one renderer that draws a welcome canvas layout for an event
// into any rectangle (backdrop, veil, and the canvas scaled as a whole to fit and centred),
// the stage widget that shows it on the guest screen and in the editor, and the event's
// artwork pictures.
//
// The renderer is the only painter of a canvas: the guest stage, the editor's artboard and
// the settings card's preview all draw through it. The stage widget lays transparent child
// buttons over the hit rectangles the renderer reports, so tests and assistive technology
// find the start and album buttons and the mode chips without the buttons painting anything.

#include "RezarCore/Binding.h"
#include "RezarCore/Models.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QPainter;

// The artwork pictures (background, logo), from the booth's one picture source: decoded
// once while the file stays as it is, read again when it is replaced or rewritten.
namespace KioskArtwork {
QImage image(const std::optional<QString> &path);
}   // namespace KioskArtwork

struct WelcomeStageInput {
    RezarEvent event;
    WelcomeCanvasLayout layout;
    CaptureMode mode = CaptureMode::photo;
    bool hasAlbum = false;   // an album action is given
    bool editing = false;    // placeholders for empty elements; the album button always shown
};

class WelcomeCanvasRenderer {
public:
    struct ModeChip {
        CaptureMode mode;
        QRectF rect;
    };
    // Hit rectangles in output coordinates.
    struct Targets {
        std::optional<QRectF> start;
        std::optional<QRectF> album;
        QList<ModeChip> modeChips;
    };

    // The scale of the canvas in a space: the smaller of Pw / W and Ph / H of the normalised layout.
    static qreal scale(QSizeF space, const WelcomeCanvasLayout &layout);
    // Where the canvas lies in `target`.
    static QRectF canvasRect(const QRectF &target, const WelcomeCanvasLayout &layout);

    // Draws the whole stage into `target`.
    static void paint(QPainter &painter, const QRectF &target, const WelcomeStageInput &input);
    // Draws only the canvas (no backdrop) with its top left corner at the painter's origin,
    // in design points (the editor's artboard draws it into its own scene).
    static void paintCanvas(QPainter &painter, const WelcomeStageInput &input);

    static Targets targets(const QRectF &target, const WelcomeStageInput &input);

    // The text an element shows: its own text, else its kind's default.
    static QString label(const WelcomeCanvasElement &element, const RezarEvent &event, CaptureMode mode);
    // Its foreground colour.
    static QColor ink(const WelcomeCanvasElement &element, const RezarEvent &event);
    // The ink on a fill colour text: "14221B" above a luminance of 0.68, white otherwise.
    static QColor inkOn(const QString &fillHex);
};

// The guest stage: draws the layout through the renderer, carries the transparent buttons.
class WelcomeCanvasStage : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeCanvasStage(QWidget *parent = nullptr);

    void setEvent(const RezarEvent &event);
    void setLayout(const WelcomeCanvasLayout &layout);
    void setMode(Binding<CaptureMode> mode);
    void setOnStart(std::function<void()> onStart);
    // Without an album action, the album button is absent (except in editing mode).
    void setOnAlbum(std::function<void()> onAlbum);
    void setEditing(bool editing);

    WelcomeStageInput input() const;
    // Redraws from the inputs (after the owner changed the mode behind the binding).
    void refresh();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void placeButtons();

    RezarEvent m_event;
    WelcomeCanvasLayout m_layout;
    Binding<CaptureMode> m_mode = Binding<CaptureMode>::stored(std::make_shared<CaptureMode>(CaptureMode::photo));
    std::function<void()> m_onStart;
    std::function<void()> m_onAlbum;
    bool m_editing = false;
    QAbstractButton *m_start = nullptr;
    QAbstractButton *m_album = nullptr;
    QList<QAbstractButton *> m_chips;
};
