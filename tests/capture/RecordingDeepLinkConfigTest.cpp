/*
 * Checks how the query items of a recording link become a RecordingDeepLinkConfig. Queries are
 * written as plain text, parse() splits and decodes them and hands the items to fromQueryItems(),
 * and the tests compare the resulting fields. Most checks run from tables, with the query as the
 * trace so that a failing row can be found. The settings are optionals, and text that cannot be
 * read leaves its field unset, just as if the key were missing. Numbers that can be read but lie
 * outside the webcam scale's range are moved to its nearest limit instead.
 */
#include "capture/RecordingDeepLinkConfig.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using vesk::RecordingDeepLinkConfig;
using vesk::WebcamPosition;

namespace {

// The items as a link delivers them: "a&b=1" gives a bare "a" and "b" with "1".
RecordingDeepLinkConfig parse(const QString& query, bool directStart = false) {
    // Empty parts are skipped, so the empty query in StartFlags gives an empty item list and not
    // one item with an empty key.
    RecordingDeepLinkConfig::QueryItems items;
    for (const QString& part : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "a=b=c" would give the key "a" and the value "b=c".
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // Decoding comes after the splitting, so an encoded "%26" or "%3D" stays part of its key
        // or value. fromPercentEncoding leaves "+" alone, which the displayId cases rely on.
        const auto decode = [](const QString& s) { return QUrl::fromPercentEncoding(s.toUtf8()); };
        // A key without "=" carries no value at all, while "key=" carries an empty one. The two
        // are kept apart here, although the parser reads both as true for a Boolean.
        if (eq < 0)
            items.append({decode(part), std::nullopt});
        else
            items.append({decode(part.left(eq)), decode(part.mid(eq + 1))});
    }
    return RecordingDeepLinkConfig::fromQueryItems(items, directStart);
}

} // namespace

TEST(RecordingDeepLinkConfig, BooleansAliasesAndDuplicates) {
    // Capital YES and a bare key both turn their option on; nothing else is set.
    RecordingDeepLinkConfig c = parse(QStringLiteral("mode=record&microphone=YES&webcam"));
    // Comparing whole objects also catches a field that was set by mistake, which checks on single
    // fields would miss.
    RecordingDeepLinkConfig expected;
    expected.microphone = true;
    expected.webcam = true;
    EXPECT_EQ(c, expected);

    struct Case {
        QString query;
        std::optional<bool> microphone, systemAudio;
    };
    const Case cases[] = {
        {"mic=what%3F", std::nullopt, std::nullopt},          // no Boolean word: the setting stays
        {"mic=1&MIC=0", false, std::nullopt},                 // the later item wins
        {"system=0&systemAudio=1", std::nullopt, true},       // first alias in lookup order wins
        {"System-Audio=off&mic=%20On%0A", true, false},       // key spelled any way; value trimmed
        {"system_audio=&mic=enabled", true, true},            // empty value is true
        {"mic=disable&systemaudio=n", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.query.toStdString());
        const RecordingDeepLinkConfig r = parse(k.query);
        EXPECT_EQ(r.microphone, k.microphone);
        EXPECT_EQ(r.systemAudio, k.systemAudio);
    }
}

TEST(RecordingDeepLinkConfig, ValueConversions) {
    // Each row states the expected result for all six fields, so a row also shows that its key
    // does not spill over into the others.
    struct Case {
        QString query;
        std::optional<WebcamPosition> position;
        std::optional<QString> codec, quality;
        std::optional<int> fps;
        std::optional<std::uint32_t> display;
        std::optional<double> scale;
    };
    const std::nullopt_t none = std::nullopt;
    // Unreadable and out of range are different outcomes. "webcamScale=0.05" is a number and
    // becomes 0.1, but "nan", "inf" and "0,25" leave the scale unset. A display id has no nearest
    // limit: 4294967295 is the largest 32-bit value, and one more gives nothing instead of
    // wrapping to 0.
    const Case cases[] = {
        {"position=Top-Left", WebcamPosition::topLeft, none, none, none, none, none},
        {"cameraPosition=top_left", WebcamPosition::topLeft, none, none, none, none, none},
        {"position=TOPLEFT", WebcamPosition::topLeft, none, none, none, none, none},
        {"position=bottom%20right", none, none, none, none, none, none},
        {"codec=avc", none, QStringLiteral("h264"), none, none, none, none},
        {"codec=H.265", none, QStringLiteral("hevc"), none, none, none, none},
        {"videoCodec=h.265", none, QStringLiteral("hevc"), none, none, none, none},
        {"codec=H-265", none, none, none, none, none, none},
        {"quality=HIGH", none, none, QStringLiteral("high"), none, none, none},
        {"quality=best", none, none, none, none, none, none},
        {"fps=030", none, none, none, 30, none, none},
        {"fps=+30", none, none, none, 30, none, none},
        {"fps=-5", none, none, none, none, none, none},
        {"fps=30.0", none, none, none, none, none, none},
        {"frameRate=25", none, none, none, none, none, none},
        {"fps=99999999999999999999999", none, none, none, none, none, none},
        {"displayId=%2B7", none, none, none, none, 7u, none},   // "+" itself, not a space
        {"displayId=+7", none, none, none, none, 7u, none},     // a literal "+" stays a plus
        {"screenId=%2012%20", none, none, none, none, 12u, none},
        {"displayId=4294967295", none, none, none, none, 4294967295u, none},
        {"displayId=4294967296", none, none, none, none, none, none},
        {"displayId=0x10", none, none, none, none, none, none},
        {"webcamScale=0.05", none, none, none, none, none, 0.1},
        {"webcamScale=0.9", none, none, none, none, none, 0.4},
        {"cameraScale=1e-1", none, none, none, none, none, 0.1},
        {"webcamScale=.25", none, none, none, none, none, 0.25},
        {"webcamScale=0x1p-2", none, none, none, none, none, none},
        {"webcamScale=nan", none, none, none, none, none, none},
        {"webcamScale=inf", none, none, none, none, none, none},
        {"webcamScale=1e999", none, none, none, none, none, none},
        {"webcamScale=0,25", none, none, none, none, none, none},
        {"webcamScale=abc", none, none, none, none, none, none},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.query.toStdString());
        const RecordingDeepLinkConfig r = parse(k.query);
        EXPECT_EQ(r.webcamPosition, k.position);
        EXPECT_EQ(r.videoCodec, k.codec);
        EXPECT_EQ(r.quality, k.quality);
        EXPECT_EQ(r.fps, k.fps);
        EXPECT_EQ(r.displayId, k.display);
        // This compares doubles exactly, so the limits must come out as the very values 0.1 and
        // 0.4.
        EXPECT_EQ(r.webcamScale, k.scale);
    }
}

TEST(RecordingDeepLinkConfig, DeviceIdentifiersStayOpaqueText) {
    // The flag and the id are read together. Specified without an id asks for the system default,
    // while not specified leaves the choice to the saved settings.
    struct Case {
        QString query;
        bool specified;
        std::optional<QString> id;
    };
    const Case cases[] = {
        {"micDeviceId=default", true, std::nullopt}, // the system default over a saved device
        {"mic_device_id=DEFAULT", true, std::nullopt},
        {"microphoneDeviceId", true, std::nullopt},
        {"micDeviceId=%20alsa_input.Usb-Mic%20", true, QStringLiteral("alsa_input.Usb-Mic")}, // case kept
        {"micDeviceId=../../etc/passwd", true, QStringLiteral("../../etc/passwd")},           // never a path
        {"mic=1", false, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.query.toStdString());
        const RecordingDeepLinkConfig r = parse(k.query);
        EXPECT_EQ(r.selectedMicDeviceSpecified, k.specified);
        EXPECT_EQ(r.selectedMicDeviceId, k.id);
        // The microphone keys must leave the camera's flag alone, as the two devices are chosen
        // separately.
        EXPECT_FALSE(r.selectedCameraDeviceSpecified);
    }
    const RecordingDeepLinkConfig camera = parse(QStringLiteral("webcamDeviceId=/dev/video0"));
    EXPECT_TRUE(camera.selectedCameraDeviceSpecified);
    EXPECT_EQ(camera.selectedCameraDeviceId, QStringLiteral("/dev/video0"));
}

TEST(RecordingDeepLinkConfig, StartFlags) {
    // directArgument is what the caller passes beside the query; the last two fields are the
    // expected results.
    struct Case {
        QString query;
        bool directArgument;
        bool directStart, autoStart;
    };
    const Case cases[] = {
        {"", false, false, false},
        {"start=1", false, false, true},
        {"autoStart=maybe", false, false, false},
        {"direct=what%3F", false, false, false},
        {"instant&start=0", false, true, true},  // direct start forces auto start
        {"start=0", true, true, true},           // a direct recording always starts by itself
        {"noPicker=no&start=yes", false, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.query.toStdString());
        const RecordingDeepLinkConfig r = parse(k.query, k.directArgument);
        EXPECT_EQ(r.directStart, k.directStart);
        EXPECT_EQ(r.autoStart, k.autoStart);
    }
    // Starting directly through the argument does not make the parser skip the query: the display
    // id is still read.
    EXPECT_EQ(parse(QStringLiteral("displayId=3"), true).displayId, 3u);
}
