/*
 * Checks when a recording request needs the user's consent and what the question says. Tables of
 * requests, put together by two small helpers, go through needsLinkRecordingConsent and
 * LinkConsentText::forRequest. Neither test starts a recording or shows an alert.
 */
#include "capture/RecordingControls.h"
#include "recording/controls/LinkConsentAlert.h"

#include <gtest/gtest.h>

using namespace vesk;
using Source = CaptureRequest::Source;

namespace {

// Without a config the request carries none at all, which differs from a config made from an empty
// query; the first two cases below cover both.
CaptureRequest request(CaptureMode mode, Source source, std::optional<RecordingDeepLinkConfig> config = std::nullopt) {
    CaptureRequest r;
    r.mode = mode;
    r.source = source;
    r.recordingConfig = std::move(config);
    return r;
}

// Turns a link's query into a config. "start=1&mic=0" gives two items with values, "autoStart" one
// item with no value, and an empty string no items, as empty parts are skipped.
RecordingDeepLinkConfig link(const QString& query, bool direct = false) {
    RecordingDeepLinkConfig::QueryItems items;
    for (const QString& part : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const auto kv = part.split(QLatin1Char('='));
        items.append({kv[0], kv.size() > 1 ? std::optional(kv[1]) : std::nullopt});
    }
    return RecordingDeepLinkConfig::fromQueryItems(items, direct);
}

} // namespace

TEST(LinkConsent, AskedOnlyForLinksThatStartByThemselves) {
    struct Case {
        const char* name;
        CaptureRequest request;
        bool asks;
    };
    // The source comes first: direct or start=1 asks nothing from the menu bar, the main window or
    // the api. From a link, recordDirect asks by itself, while record and recordArea ask only with
    // an option that starts them. A bare autoStart counts as yes, start=0 as no.
    const Case cases[] = {
        {"direct link without options", request(CaptureMode::recordDirect, Source::urlScheme), true},
        {"direct link", request(CaptureMode::recordDirect, Source::urlScheme, link("", true)), true},
        {"record with start=1", request(CaptureMode::record, Source::urlScheme, link("start=1")), true},
        {"record with direct", request(CaptureMode::record, Source::urlScheme, link("direct=yes")), true},
        {"record, start=0", request(CaptureMode::record, Source::urlScheme, link("start=0")), false},
        {"area link without start", request(CaptureMode::recordArea, Source::urlScheme, link("mic=1")), false},
        {"area link, autoStart", request(CaptureMode::recordArea, Source::urlScheme, link("autoStart")), true},
        {"screenshot link", request(CaptureMode::area, Source::urlScheme, link("start=1")), false},
        {"menu bar, direct", request(CaptureMode::recordDirect, Source::menuBar, link("", true)), false},
        {"main window, start=1", request(CaptureMode::record, Source::mainWindow, link("start=1")), false},
        {"api, direct", request(CaptureMode::recordDirect, Source::api), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(needsLinkRecordingConsent(c.request), c.asks);
    }
}

TEST(LinkConsent, SummaryNamesTargetAndDevices) {
    struct Case {
        const char* name;
        CaptureRequest request;
        bool micDefault, webcamDefault;
        QString informative;
    };
    // The whole text is compared, so a change of wording in the alert has to be made here too.
    const QString format = QStringLiteral("This link requests recording %1. Microphone: %2. Camera: %3. "
                                          "Continue only if you requested it.");
    const QString whole = QStringLiteral("the entire screen"), area = QStringLiteral("the screen area you select");
    // The two flags are the settings' microphone and camera. They hold only where the link is
    // silent: mic=0 gives Off although the setting is on, and a bare camera gives On although it
    // is off. Direct, as mode or option, names the entire screen even beside start=1; start alone
    // names an area.
    const Case cases[] = {
        {"direct, the settings' devices", request(CaptureMode::recordDirect, Source::urlScheme), true, false,
         format.arg(whole, "On", "Off")},
        {"record with start", request(CaptureMode::record, Source::urlScheme, link("start=1")), false, true,
         format.arg(area, "Off", "On")},
        {"record with direct", request(CaptureMode::record, Source::urlScheme, link("direct&start=1")), false, false,
         format.arg(whole, "Off", "Off")},
        {"the link turns the microphone off", request(CaptureMode::record, Source::urlScheme, link("start=1&mic=0")),
         true, false, format.arg(area, "Off", "Off")},
        {"the link turns the camera on", request(CaptureMode::recordDirect, Source::urlScheme, link("camera", true)),
         false, false, format.arg(whole, "Off", "On")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkConsentText text = LinkConsentText::forRequest(c.request, c.micDefault, c.webcamDefault);
        EXPECT_EQ(text.message, QStringLiteral("Allow Recording from a Link?"));
        EXPECT_EQ(text.informative, c.informative);
    }
}
