#pragma once
// The slider probe of the Colours page: a diagnostic aid for automated checks. When the
// process was started with the whole argument "--beauty-interactive", every probed slider
// publishes, under its identifier, its frame in its window's coordinates and its value into
// one registry; without it the probe adds nothing and publishes nothing.
//
// Identifiers: "intensity", a beauty feature's raw value ("smoothing"), "color:" and a
// colour slider's title. A slider's entry is sampled when it is shown, moved or resized
// and each time it paints (so scrolling and new values move it), and removed when it is hidden or destroyed; when two sliders use one
// identifier the one that published last holds it. The registry emits only when its map
// changes; nothing in the program reads it (a test or an outside harness does).
//
// GUI thread only, except isActive(), whose one-time reading is safe against concurrent
// first use.

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <functional>

class QWidget;

struct BeautySliderSample {
    QRectF frame; // in the window's coordinates, in points
    double value = 0;
    friend bool operator==(const BeautySliderSample &, const BeautySliderSample &) = default;
};

namespace BeautySliderProof {
// Whether the process's arguments hold "--beauty-interactive"; read once.
bool isActive();
// The rule itself: one argument exactly "--beauty-interactive" (case-sensitive).
bool isActive(const QStringList &arguments);
} // namespace BeautySliderProof

class BeautySliderRegistry : public QObject {
    Q_OBJECT
public:
    static BeautySliderRegistry &shared();

    const QMap<QString, BeautySliderSample> &samples() const { return m_samples; }
    void publish(const QString &id, const BeautySliderSample &sample, const QObject *owner);
    // Removes the entry of `id` when `owner` published it.
    void remove(const QString &id, const QObject *owner);

Q_SIGNALS:
    void changed();

private:
    QMap<QString, BeautySliderSample> m_samples;
    QMap<QString, const QObject *> m_owners;
};

namespace BeautySliderProbe {
// Makes `slider` publish under `id` with the value `value()` gives, when `active`.
void attach(QWidget *slider, const QString &id, std::function<double()> value,
            bool active = BeautySliderProof::isActive());
} // namespace BeautySliderProbe
