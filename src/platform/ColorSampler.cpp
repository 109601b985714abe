/*
 * Posts a pick's answer to the application object; the sampler is no QObject, so a weak pointer
 * detects its destruction.
 */
#include "platform/ColorSampler.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vesk {

void ColorSampler::answerLater(Completion done, std::optional<SRGBColor> color) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [alive = std::weak_ptr<int>(m_alive), done = std::move(done), color] {
        if (!alive.expired())
            done(color);
    }, Qt::QueuedConnection);
}

} // namespace vesk
