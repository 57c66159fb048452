// The slider probe: the switch, the registry and the sampling of one slider.

#include "Studio/BeautySliderProof.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

bool BeautySliderProof::isActive(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--beauty-interactive"), Qt::CaseSensitive);
}

bool BeautySliderProof::isActive()
{
    // The first call fixes the answer for the whole process. It must come after the application
    // object exists, because arguments() is empty before that and false would then stay.
    static const bool active = isActive(QCoreApplication::arguments());
    return active;
}

BeautySliderRegistry &BeautySliderRegistry::shared()
{
    static BeautySliderRegistry registry;
    return registry;
}

void BeautySliderRegistry::publish(const QString &id, const BeautySliderSample &sample, const QObject *owner)
{
    // Ownership moves even when the sample is equal and nothing is emitted, so a later remove() by
    // the previous owner cannot take the entry away.
    m_owners.insert(id, owner);
    const auto found = m_samples.constFind(id);
    if (found != m_samples.constEnd() && *found == sample)
        return;
    m_samples.insert(id, sample);
    Q_EMIT changed();
}

void BeautySliderRegistry::remove(const QString &id, const QObject *owner)
{
    // A slider that has lost its identifier to another one must not delete the newer entry when it
    // hides.
    if (m_owners.value(id) != owner)
        return;
    m_owners.remove(id);
    if (m_samples.remove(id) > 0)
        Q_EMIT changed();
}

namespace {

// Samples one slider when it paints; withdraws its entry when it hides or goes away.
class Probe : public QObject {
public:
    Probe(QWidget *slider, QString id, std::function<double()> value)
        : QObject(slider), m_slider(slider), m_id(std::move(id)), m_value(std::move(value))
    {
        slider->installEventFilter(this);
    }
    // The slider pointer serves only as a key here, since the slider may already be in its own
    // destruction.
    ~Probe() override { BeautySliderRegistry::shared().remove(m_id, m_slider); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_slider) {
            switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Paint: {
                const QWidget *window = m_slider->window();
                const QPointF origin = m_slider->mapTo(window, QPoint(0, 0));
                // An unchanged sample emits nothing, so publishing at every paint is cheap for
                // listeners. Painting also catches moves of an ancestor, for which the slider
                // itself gets no Move event.
                BeautySliderRegistry::shared().publish(m_id, {QRectF(origin, QSizeF(m_slider->size())), m_value()},
                                                       m_slider);
                break;
            }
            case QEvent::Hide:
                BeautySliderRegistry::shared().remove(m_id, m_slider);
                break;
            default:
                break;
            }
        }
        // The event is passed on, so the slider still handles it normally.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_slider; // the parent: outlives this probe
    QString m_id;
    std::function<double()> m_value;
};

} // namespace

void BeautySliderProbe::attach(QWidget *slider, const QString &id, std::function<double()> value, bool active)
{
    if (!active || !slider)
        return;
    // The slider is the parent and deletes the probe.
    new Probe(slider, id, std::move(value));
}
