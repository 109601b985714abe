#pragma once

#include <QByteArray>
#include <QString>

namespace vesk {

// One layer in its stored form: the kind tag and the payload, the compact JSON text of
// the layer's record. The image project stores it as {"type": tag, "data": base64 of the
// payload} and never looks inside.
struct AnyCodableLayer {
    QString type;
    QByteArray data;

    bool operator==(const AnyCodableLayer&) const = default;
};

} // namespace vesk
