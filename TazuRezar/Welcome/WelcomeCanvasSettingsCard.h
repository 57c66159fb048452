#pragma once
// The guest-screen settings card of the welcome canvas: whether the current event uses its
// designed layout or the automatic one, a live preview of the welcome screen as guests see
// it, and the button that opens the editor. It follows the store's current event.

#include <QWidget>

class QLabel;
class RezarStore;

class WelcomeCanvasSettingsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int previewHeight = 300;

    explicit WelcomeCanvasSettingsCard(RezarStore &store, QWidget *parent = nullptr);

    bool isEditing() const { return m_editing; }
    QString caption() const;
    // The preview as drawn now (tests compare it with the guest screen).
    QImage previewImage(QSize size) const;

    // Opens the editor as a sheet over the page (returns when it closes).
    void openEditor();

private:
    void refresh();

    RezarStore &m_store;
    QWidget *m_preview = nullptr;
    QLabel *m_caption = nullptr;
    bool m_editing = false;
};
