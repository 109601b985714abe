/*
 * Turns the name and value pairs of a link's query into recording options. The items go into a
 * hash under normalized names, a lookup by aliases fetches each option, and small parsers convert
 * the text. A nested optional carries the difference between an absent key, a bare key and a key
 * with a value from the lookup to the parsers. Text that a parser rejects leaves that option
 * unset, or false for the two start flags, without disturbing the others.
 */
#include "capture/RecordingDeepLinkConfig.h"

#include "recording/values/QualityPreset.h"
#include "recording/values/RecordingBitRate.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace vesk {
// Named, so that these helpers cannot meet others of the same name in a unity build.
namespace link_query {
namespace {

// Applied to the link's names and to the aliases alike, so both sides must go through it to meet:
// "System-Audio" and "system_audio" both become "systemaudio".
QString normalizedKey(const QString& name) {
    QString key = name.toLower();
    key.remove(QLatin1Char('_'));
    key.remove(QLatin1Char('-'));
    return key;
}

// One option's lookup: absent, or present with its value (none for a bare key).
using Found = std::optional<std::optional<QString>>;

class QueryTable {
public:
    explicit QueryTable(const RecordingDeepLinkConfig::QueryItems& items) {
        for (const auto& [name, value] : items)
            m_values.insert(normalizedKey(name), value); // a later item replaces an earlier one
    }

    // The first alias present wins, in the order given.
    Found find(std::initializer_list<const char*> aliases) const {
        // The order of the aliases decides, not that of the link: "system=0&systemAudio=1" gives
        // true. A present alias also hides the later ones when its value is unreadable, so
        // "systemAudio=maybe&system=1" leaves the option unset.
        for (const char* alias : aliases) {
            const auto it = m_values.constFind(normalizedKey(QString::fromLatin1(alias)));
            if (it != m_values.cend())
                return *it;
        }
        return std::nullopt;
    }

private:
    QHash<QString, std::optional<QString>> m_values;
};

std::optional<bool> boolean(const Found& found, std::optional<bool> fallback) {
    if (!found)
        return fallback;
    if (!*found)
        return true; // a bare key turns its option on
    const QString value = (*found)->trimmed().toLower();
    // "mic=" counts the same as a bare "mic".
    if (value.isEmpty())
        return true;
    static const QStringList yes{"1", "true", "yes", "y", "on", "enable", "enabled"};
    static const QStringList no{"0", "false", "no", "n", "off", "disable", "disabled"};
    if (yes.contains(value))
        return true;
    if (no.contains(value))
        return false;
    return fallback;
}

// Absent: nothing; present: the trimmed text, or present but none for "" and "default".
std::optional<std::optional<QString>> text(const Found& found) {
    if (!found)
        return std::nullopt;
    // A bare key is read as empty text and so means the default, like "default" itself.
    const QString value = found->value_or(QString()).trimmed();
    if (value.isEmpty() || value.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0)
        return std::optional<QString>();
    return std::optional<QString>(value);
}

std::optional<QString> plainText(const Found& found) {
    const auto t = text(found);
    // Merges absent and default into none, for options where the difference does not matter.
    return t ? *t : std::nullopt;
}

// An unsigned decimal integer over the whole text, with an optional "+": never the
// locale's digits or separators, and no exponent, fraction or hexadecimal form.
std::optional<std::uint64_t> unsignedNumber(const QString& value) {
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]+$"));
    if (!digits.match(value).hasMatch())
        return std::nullopt;
    std::uint64_t n = 0;
    for (const QChar c : value) {
        // The pattern allows a plus only at the front, so skipping it here cannot hide one between
        // digits.
        if (c == QLatin1Char('+'))
            continue;
        const int d = c.unicode() - '0';
        // Tested before multiplying, because unsigned overflow would wrap silently. With n at
        // 1844674407370955161, a last digit of 5 still fits and gives the 64-bit maximum, while a
        // 6 is refused.
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
            return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

// A plain decimal number: digits with an optional sign, point and exponent. Hexadecimal
// floats, "inf" and "nan" are not numbers a user types for a size.
std::optional<double> decimalNumber(const QString& value) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!decimal.match(value).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The C locale reads the point as the decimal separator whatever the user's language. Text
    // such as "1e999" passes the pattern but is too large for a double and is refused below.
    const double number = QLocale::c().toDouble(value, &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<WebcamPosition> position(const QString& value) {
    // Both sides are normalized, so case, "_" and "-" do not matter in the value either.
    const QString wanted = normalizedKey(value);
    for (const WebcamPosition p : {WebcamPosition::topLeft, WebcamPosition::topRight, WebcamPosition::bottomLeft,
                                   WebcamPosition::bottomRight})
        if (normalizedKey(toRaw(p)) == wanted)
            return p;
    return std::nullopt;
}

std::optional<QString> codec(const QString& value) {
    // Synonyms are folded into two stored names: "AVC" becomes "h264" and "H.265" becomes "hevc".
    const QString lower = value.toLower();
    if (lower == QLatin1String("h264") || lower == QLatin1String("h.264") || lower == QLatin1String("avc"))
        return QStringLiteral("h264");
    if (lower == QLatin1String("hevc") || lower == QLatin1String("h265") || lower == QLatin1String("h.265"))
        return QStringLiteral("hevc");
    return std::nullopt;
}

} // namespace
} // namespace link_query

RecordingDeepLinkConfig RecordingDeepLinkConfig::fromQueryItems(const QueryItems& items, bool directStart) {
    using link_query::boolean, link_query::codec, link_query::decimalNumber, link_query::plainText, link_query::position,
        link_query::text, link_query::unsignedNumber;
    const link_query::QueryTable q(items);
    RecordingDeepLinkConfig c;
    c.systemAudio = boolean(q.find({"systemAudio", "system", "system_audio"}), std::nullopt);
    c.microphone = boolean(q.find({"microphone", "mic"}), std::nullopt);
    // Tests only the outer optional: "micDeviceId=default" sets the flag but leaves the identifier
    // empty, which differs from a link that does not mention the device.
    if (const auto mic = text(q.find({"micDeviceId", "microphoneDeviceId", "mic_device_id"}))) {
        c.selectedMicDeviceSpecified = true;
        c.selectedMicDeviceId = *mic;
    }
    c.webcam = boolean(q.find({"webcam", "camera"}), std::nullopt);
    if (const auto camera = text(q.find({"cameraDeviceId", "webcamDeviceId", "camera_device_id"}))) {
        c.selectedCameraDeviceSpecified = true;
        c.selectedCameraDeviceId = *camera;
    }
    c.webcamSeparateFile = boolean(q.find({"webcamSeparateFile", "webcamTrack", "webcam_separate_file"}), std::nullopt);
    c.cursorHalo = boolean(q.find({"cursorHalo", "halo"}), std::nullopt);
    c.cursorTrail = boolean(q.find({"cursorTrail", "trail"}), std::nullopt);
    c.clickRipple = boolean(q.find({"clickRipple", "click"}), std::nullopt);
    if (const auto v = plainText(q.find({"webcamPosition", "cameraPosition", "position"})))
        c.webcamPosition = position(*v);
    // Readable sizes are pulled into range rather than dropped: 0.9 becomes 0.4 and 0 becomes 0.1.
    if (const auto v = plainText(q.find({"webcamScale", "cameraScale"})))
        if (const auto scale = decimalNumber(*v))
            c.webcamScale = std::clamp(*scale, 0.1, 0.4);
    if (const auto v = plainText(q.find({"codec", "videoCodec"})))
        c.videoCodec = codec(*v);
    // Kept in lower case, the same form that was checked against the presets.
    if (const auto v = plainText(q.find({"quality", "recordQuality"})))
        if (qualityPresetFromRaw(v->toLower()))
            c.quality = v->toLower();
    // A rate outside the supported list is dropped, not rounded to a near one.
    if (const auto v = plainText(q.find({"fps", "frameRate"})))
        if (const auto n = unsignedNumber(*v))
            if (std::ranges::find(supportedFrameRates(), static_cast<long long>(*n)) != supportedFrameRates().end())
                c.fps = static_cast<int>(*n);
    // The range is tested before narrowing; 4294967296 would otherwise turn into display 0.
    if (const auto v = plainText(q.find({"displayId", "screenId"})))
        if (const auto n = unsignedNumber(v->trimmed()); n && *n <= std::numeric_limits<std::uint32_t>::max())
            c.displayId = static_cast<std::uint32_t>(*n);
    // The caller's flag settles both options without reading the link's own keys, so "autoStart=0"
    // cannot undo it.
    if (directStart) {
        c.directStart = true;
        c.autoStart = true;
    } else {
        // With false as the fallback, boolean() returns a value in every case, which makes the
        // dereference valid.
        c.directStart = *boolean(q.find({"direct", "directStart", "noPicker", "startNow", "instant"}), false);
        // A direct start implies an automatic one, so "direct=1&autoStart=0" still sets autoStart.
        // This needs directStart to be settled first.
        c.autoStart = c.directStart || *boolean(q.find({"autoStart", "start"}), false);
    }
    return c;
}

} // namespace vesk
