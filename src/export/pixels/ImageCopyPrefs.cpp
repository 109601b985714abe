#include "export/pixels/ImageCopyPrefs.h"

#include "foundation/Cfg.h"
#include "foundation/Defaults.h"

namespace vesk {

ImageCopyPrefs::ImageCopyPrefs(Defaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults) {
    // Only a stored Boolean counts: a string such as "yes" is damage, not a choice.
    const std::optional<DefaultsValue> stored = defaults.object(QString::fromLatin1(kDefaultsKey));
    if (stored)
        if (const bool* value = std::get_if<bool>(&*stored))
            m_keepPNG = *value;
}

ImageCopyPrefs& ImageCopyPrefs::shared() {
    static ImageCopyPrefs instance(Cfg::shared().defaults());
    return instance;
}

void ImageCopyPrefs::setKeepPNG(bool keepPNG) {
    const bool changed = keepPNG != m_keepPNG;
    m_keepPNG = keepPNG;
    if (changed)
        emit keepPNGChanged(m_keepPNG);
    m_defaults.set(QString::fromLatin1(kDefaultsKey), m_keepPNG);
}

} // namespace vesk

#include "moc_ImageCopyPrefs.cpp"
