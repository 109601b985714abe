#pragma once

#include <QObject>

namespace vesk {

class Defaults;

// How images are copied to the clipboard: as JPEG (the default: small and fast, but
// transparency is lost) or, with keepPNG, as PNG. The clipboard writer reads keepPNG at
// every copy; the image information inspector shows and toggles it.
//
// The value is read from the defaults once, at creation ("vesk.copy.keepPNG"; a missing
// value or one that is not a Boolean reads as false), and every write stores it again,
// also when it did not change, so a damaged value is replaced by the next toggle. Changes
// made to the defaults by other means are not picked up. GUI thread only.
class ImageCopyPrefs : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool keepPNG READ keepPNG WRITE setKeepPNG NOTIFY keepPNGChanged)
public:
    static constexpr const char* kDefaultsKey = "vesk.copy.keepPNG";

    explicit ImageCopyPrefs(Defaults& defaults, QObject* parent = nullptr);

    // The one instance, over the shared settings' defaults.
    static ImageCopyPrefs& shared();

    bool keepPNG() const { return m_keepPNG; }
    // Publishes the value (keepPNGChanged when it differs), then stores it.
    void setKeepPNG(bool keepPNG);

signals:
    void keepPNGChanged(bool keepPNG);

private:
    Defaults& m_defaults;
    bool m_keepPNG = false;
};

} // namespace vesk
