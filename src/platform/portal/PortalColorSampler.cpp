#include "platform/portal/PortalColorSampler.h"

#include "foundation/AppLogger.h"
#include "platform/portal/PortalRequest.h"

#include <QDBusArgument>

#include <cmath>

namespace vesk {

namespace {

// PickColor answers with "color" as a (ddd) structure of sRGB components.
std::optional<SRGBColor> colorFromResults(const QVariantMap& results) {
    const QVariant value = results.value(QStringLiteral("color"));
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(ddd)"))
        return std::nullopt;
    SRGBColor color;
    argument.beginStructure();
    argument >> color.red >> color.green >> color.blue;
    argument.endStructure();
    // The colour ends up in documents, whose files have no text for NaN or infinity.
    if (!std::isfinite(color.red) || !std::isfinite(color.green) || !std::isfinite(color.blue))
        return std::nullopt;
    return color;
}

} // namespace

PortalColorSampler::PortalColorSampler(QDBusConnection bus) : m_bus(std::move(bus)) {}

PortalColorSampler::~PortalColorSampler() = default;

void PortalColorSampler::pick(Completion done) {
    if (m_request) {
        answerLater(std::move(done), std::nullopt);
        return;
    }
    PortalCall call;
    call.interface = QStringLiteral("org.freedesktop.portal.Screenshot");
    call.method = QStringLiteral("PickColor");
    call.arguments = {QString()}; // no parent window to attach the picker to
    // The completion runs only while the request, a child of m_context, lives; so does `this`.
    m_request = PortalRequest::start(m_bus, std::move(call), &m_context, [this, done = std::move(done)](Result<PortalResponse> result) {
        m_request = nullptr;
        if (!result) {
            AppLogger::log(QStringLiteral("[ColorSampler] Portal PickColor failed: ") + result.error().description,
                           LogLevel::warning);
            done(std::nullopt);
            return;
        }
        if (result->code != PortalResponse::kSuccess) {
            done(std::nullopt);
            return;
        }
        const std::optional<SRGBColor> color = colorFromResults(result->results);
        if (!color)
            AppLogger::log(QStringLiteral("[ColorSampler] Portal PickColor answered without a colour"), LogLevel::warning);
        done(color);
    });
}

} // namespace vesk
