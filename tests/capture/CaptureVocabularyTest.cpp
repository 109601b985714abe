/*
 * Pins the text spellings and groupings of the capture vocabulary, so that a renamed, reordered or
 * regrouped enum value fails here. Modes and request sources go from enum to raw text and back,
 * and text that differs in case, spacing or separators must give no value at all. The tests share
 * no state and can run in any order.
 */
#include "capture/CaptureRequest.h"
#include "capture/CaptureResult.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(CaptureMode, ReadsOnlyExactRawValues) {
    for (const char* raw : {"Area", "AREA", "record-area", "record_direct", "", " area", "recorddirect"})
        EXPECT_FALSE(CaptureModes::fromRaw(QString::fromLatin1(raw)).has_value()) << raw;
    for (CaptureMode mode : CaptureModes::allCases())
        EXPECT_EQ(CaptureModes::fromRaw(CaptureModes::toRaw(mode)), mode);
    EXPECT_EQ(CaptureModes::fromRaw(u"recordDirect"), CaptureMode::recordDirect);
}

TEST(CaptureMode, ListsSevenModesFromAreaToRecordDirect) {
    const auto all = CaptureModes::allCases();
    // Fatal on purpose: front() and back() below are undefined on an empty list.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all.front(), CaptureMode::area);
    EXPECT_EQ(all.back(), CaptureMode::recordDirect);
    int recording = 0;
    // Each true adds 1, so the sum is the number of recording modes in the whole list.
    for (CaptureMode mode : all)
        recording += CaptureModes::isRecordingMode(mode);
    EXPECT_EQ(recording, 3);
    EXPECT_TRUE(CaptureModes::isRecordingMode(CaptureMode::record));
    EXPECT_FALSE(CaptureModes::isRecordingMode(CaptureMode::scroll));
}

TEST(CaptureRequestSource, RawValuesAndWhereTheMainWindowComesBack) {
    struct Row {
        const char* raw;
        CaptureRequest::Source source;
        bool fromAppWindow;
    };
    const Row rows[] = {
        {"urlScheme", CaptureRequest::Source::urlScheme, false},
        {"menuBar", CaptureRequest::Source::menuBar, false},
        {"mainWindow", CaptureRequest::Source::mainWindow, true},
        {"onboarding", CaptureRequest::Source::onboarding, true},
        {"api", CaptureRequest::Source::api, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CaptureRequestSources::fromRaw(QString::fromLatin1(row.raw)), row.source) << row.raw;
        EXPECT_EQ(CaptureRequestSources::toRaw(row.source), QString::fromLatin1(row.raw));
        EXPECT_EQ(CaptureRequestSources::isFromAppWindow(row.source), row.fromAppWindow) << row.raw;
    }
    // Only the first letter differs from "menuBar", so a lookup that ignored case would fail here.
    EXPECT_FALSE(CaptureRequestSources::fromRaw(u"MenuBar").has_value());
}

TEST(CaptureResult, StillResultsAreCompleteByDefault) {
    CaptureResult result;
    EXPECT_FALSE(result.isIncomplete);
    EXPECT_FALSE(result.sourceWindowTitle.has_value());
}

} // namespace
} // namespace vesk
