/*
 * Remembers selection rectangles in Defaults and checks them again when they are read. save flips
 * a rect to the stored bottom-up form; stored reads the entry, validates it and flips it back;
 * restore builds on stored and moves the result into a screen's view coordinates. Both directions
 * use the same main screen height, so an entry read with another height comes back shifted
 * vertically.
 */
#include "capture/LastRegionStore.h"

#include "foundation/AppLogger.h"
#include "foundation/Defaults.h"

#include <cmath>
#include <variant>

namespace vesk {
namespace {

constexpr double kMinimumSide = 8;
// No display reaches this far; larger values would only overflow later conversions.
constexpr double kLargestCoordinate = 1e6;

std::optional<double> number(const DefaultsScalar& item) {
    double v;
    // An entry may hold whole numbers as integers, so both numeric types are accepted.
    if (const double* d = std::get_if<double>(&item))
        v = *d;
    else if (const qint64* i = std::get_if<qint64>(&item))
        v = double(*i);
    else
        return std::nullopt;
    if (!std::isfinite(v) || std::abs(v) > kLargestCoordinate)
        return std::nullopt;
    return v;
}

} // namespace

LastRegionStore::LastRegionStore(Defaults& defaults, double mainScreenHeight)
    : m_defaults(defaults), m_mainScreenHeight(mainScreenHeight) {}

QString LastRegionStore::key(LastRegionKind kind, std::uint32_t displayId) {
    return QStringLiteral("capture.lastRegion.") + LastRegionKinds::toRaw(kind) + u'.' + QString::number(displayId);
}

void LastRegionStore::save(LastRegionKind kind, std::uint32_t displayId, const QRectF& rect) {
    const QRectF r = rect.normalized();
    // Written as a negated test so that a NaN side, which fails every comparison, is refused as
    // well.
    if (!(r.width() >= kMinimumSide && r.height() >= kMinimumSide))
        return;
    // Stored bottom-up: y is the distance of the rect's lower edge above the main screen's bottom.
    const double yUp = m_mainScreenHeight - r.y() - r.height();
    m_defaults.set(key(kind, displayId), DefaultsList{r.x(), yUp, r.width(), r.height()});
}

std::optional<QRectF> LastRegionStore::stored(LastRegionKind kind, std::uint32_t displayId) const {
    const QString k = key(kind, displayId);
    // An absent entry is normal and returns silently; refuse logs a warning for one that is
    // present but malformed.
    if (!m_defaults.object(k))
        return std::nullopt;
    const auto refuse = [&](const char* why) -> std::optional<QRectF> {
        AppLogger::log(QStringLiteral("[RegionSelectionWindow] Ignoring the remembered area %1: %2").arg(k, QLatin1String(why)),
                       LogLevel::warning);
        return std::nullopt;
    };
    const std::optional<DefaultsList> list = m_defaults.list(k);
    if (!list || list->size() != 4)
        return refuse("not a list of four numbers");
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> n = number((*list)[std::size_t(i)]);
        if (!n)
            return refuse("a value is not a finite number within one million");
        v[i] = *n;
    }
    // A negative width or height is turned into the equivalent positive rect before the size
    // check.
    const QRectF upward = QRectF(v[0], v[1], v[2], v[3]).normalized();
    if (upward.width() < kMinimumSide || upward.height() < kMinimumSide)
        return std::nullopt;
    // The flip is its own inverse: with a main screen 1080 high, y = 100 and height 200 are stored
    // as 780, and 1080 - 780 - 200 gives 100 again.
    return QRectF(upward.x(), m_mainScreenHeight - upward.y() - upward.height(), upward.width(), upward.height());
}

std::optional<QRectF> LastRegionStore::restore(LastRegionKind kind, std::uint32_t displayId, const QRectF& screenFrame) const {
    const std::optional<QRectF> r = stored(kind, displayId);
    if (!r)
        return std::nullopt;
    const QRectF around = screenFrame.adjusted(-2, -2, 2, 2);
    if (!r->intersects(around))
        return std::nullopt;
    // On a screen starting at x = 1920, a stored x of 2000 becomes 80.
    return r->translated(-screenFrame.topLeft()).intersected(QRectF(QPointF(0, 0), screenFrame.size()));
}

} // namespace vesk
