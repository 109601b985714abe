/*
 * Checks the JSON form of a video project, the limits on what is read and written, and how the
 * movies beside a project file are found. The first tests pass short key lists through read, while
 * the round trip sends a fully filled document through write and load. They separate input that
 * falls back to a default, such as a null or a colour of the wrong length, from input that fails
 * the whole load, such as a wrong type. The VideoSourceLookup tests then place empty files in a
 * temporary folder one by one and watch which path the lookup picks after each step.
 */
#include "documents/VeskDocumentError.h"
#include "documents/VeskVideoDocument.h"
#include "foundation/Error.h"
#include "foundation/InputLimits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Turns every apostrophe into a double quote, so a value in these tests cannot contain an
// apostrophe of its own.
QByteArray quotedJson(std::string text) {
    for (char& c : text)
        if (c == '\'')
            c = '"';
    return QByteArray::fromStdString(text);
}

// Adds only the outer braces. Callers have to give a version key themselves, or the load fails
// with "missing version".
Result<VeskVideoDocument> read(const std::string& keys) { return VeskVideoDocument::loadFromBytes(quotedJson("{" + keys + "}")); }

// Replaces all the defaults that OnlyAVersionReadsAsEveryDefault spells out, so a field lost on
// the way to the file comes back different. A new field must be added here by hand, or the round
// trip will not cover it.
VeskVideoDocument everyFieldSet() {
    VeskVideoDocument d;
    d.sourceFileName = QStringLiteral("rec.mp4");
    d.webcamFileName = QStringLiteral("rec.webcam.mov");
    d.trimRegions = {TrimRegion{QUuid::createUuid(), 1, 2}};
    d.speedRegions = {SpeedRegion{QUuid::createUuid(), 3, 4, 2.5}};
    AnnotationRegion a;
    a.kind = AnnotationKind::callout;
    a.rect = QRectF(0.1, 0.2, 0.3, 0.4);
    // The slash is there for the escaping check in the round trip test.
    a.text.emplace(QStringLiteral("Look / here"));
    a.colorRGBA = {0.2, 0.4, 0.6, 0.8};
    a.fontSize = 22;
    a.lineStyleRaw = QStringLiteral("dashed");
    d.annotationRegions = {a};
    d.recordingSegments = {RecordingSegment{QUuid::createUuid(), 0, 10, false, QStringLiteral("Part 1")}};
    d.chapterSegments = std::vector<ChapterSegment>{
        ChapterSegment{QUuid::createUuid(), 0, 5, QStringLiteral("Intro"), CodableColor{1, 0, 0, 1}, true}};
    d.showChapterProgressBar = false;
    d.systemAudioTrackEnabled = false;
    d.systemAudioMuteRegions = {TrackDisabledRegion{QUuid::createUuid(), 1, 1.5}};
    d.micTrackEnabled = false;
    d.micMuteRegions = {TrackDisabledRegion{QUuid::createUuid(), 2, 2.5}};
    d.webcamHiddenRegions = {TrackDisabledRegion{QUuid::createUuid(), 3, 3.5}};
    d.showBackground = true;
    d.backgroundColorRGBA = {0.1, 0.2, 0.3, 1};
    d.backgroundPadding = 48;
    d.backgroundCornerRadius = 12;
    d.showShadow = true;
    d.shadowIntensity = 0.8;
    // 16/9 has no finite decimal form, so it has to be written with enough digits to read back as
    // an equal value.
    d.canvasAspectRatio = 16.0 / 9.0;
    d.wallpaperGradient = GradientFillPayload{{1, 0, 0, 1}, {0, 0, 1, 1}, 1.25};
    d.cropRect = QRectF(10, 20, 1280, 720);
    d.cropAspectLocked = true;
    d.motionBlurAmount = 3;
    d.exportFps = 60;
    d.exportResolutionHeight = 1080;
    WebcamLayout w;
    w.anchor = WebcamAnchor::custom;
    w.x = 0.3;
    d.webcamLayout = w;
    d.showCursorTrail = true;
    d.cursorTrailWindowSec = 0.75;
    d.cursorTrailWidth = 14;
    d.cursorTrailColorRGBA = {0, 1, 0, 0.5};
    d.showClickRipple = true;
    d.clickRippleDurationSec = 0.9;
    d.clickRippleRadiusPx = 60;
    d.clickRippleColorRGBA = {0, 0, 1, 0.5};
    return d;
}

} // namespace

TEST(VeskVideoDocument, OnlyAVersionReadsAsEveryDefault) {
    auto d = read("'schemaVersion':1");
    ASSERT_TRUE(d) << d.error().description.toStdString();
    EXPECT_TRUE(*d == VeskVideoDocument{});
    // The defaults spelled out, so that a changed default shows here.
    EXPECT_TRUE(d->trimRegions.empty() && d->speedRegions.empty() && d->annotationRegions.empty());
    // Unlike the region lists, the chapters are optional: no list at all is kept apart from an
    // empty list.
    EXPECT_FALSE(d->chapterSegments);
    EXPECT_TRUE(d->systemAudioTrackEnabled && d->micTrackEnabled && d->showChapterProgressBar);
    EXPECT_FALSE(d->showBackground || d->showShadow || d->showCursorTrail || d->showClickRipple);
    EXPECT_EQ(d->backgroundColorRGBA, (CodableColor{0, 0, 0, 1}));
    EXPECT_EQ(d->shadowIntensity, 0.5);
    EXPECT_EQ(d->cursorTrailWidth, 10);
    EXPECT_EQ(d->cursorTrailWindowSec, 0.5);
    EXPECT_EQ(d->cursorTrailColorRGBA, (CodableColor{1.0, 0.9, 0.3, 0.9}));
    EXPECT_EQ(d->clickRippleDurationSec, 0.6);
    EXPECT_EQ(d->clickRippleRadiusPx, 40);
    EXPECT_EQ(d->clickRippleColorRGBA, (CodableColor{1.0, 0.3, 0.3, 0.85}));
}

// Version 1 is the only one accepted here. As in image projects, a missing or null schemaVersion
// falls back to version, so null beside -1 is judged as -1 and refused as invalid.
TEST(VeskVideoDocument, VersionRules) {
    auto older = read("'version':1");
    ASSERT_TRUE(older);
    EXPECT_EQ(older->schemaVersion, 1);
    const struct {
        std::string keys;
        Error expected;
    } failures[] = {
        {"'schemaVersion':2", VeskVideoDocumentError::unsupportedVersion(2)},
        {"'schemaVersion':0", VeskVideoDocumentError::decodeFailed("invalid version")},
        {"'schemaVersion':null,'version':-1", VeskVideoDocumentError::decodeFailed("invalid version")},
        {"'showShadow':true", VeskVideoDocumentError::decodeFailed("missing version")},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.keys);
        auto d = read(c.keys);
        ASSERT_FALSE(d);
        EXPECT_EQ(d.error(), c.expected);
    }
    // Spelled out because the loop above compares with errors from the same function and would
    // accept any wording.
    EXPECT_EQ(VeskVideoDocumentError::unsupportedVersion(2).description,
              "Project schema version 2 is newer than this version of Vesk.");
}

TEST(VeskVideoDocument, NullsMissingKeysAndWrongTypes) {
    // A null counts as a missing key and gives the default, not false: micTrackEnabled comes back
    // true.
    auto d = read("'schemaVersion':1,'showBackground':null,'micTrackEnabled':null,'chapterSegments':null");
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->showBackground);
    EXPECT_TRUE(d->micTrackEnabled);
    EXPECT_FALSE(d->chapterSegments);
    // An unset list is left out of the JSON altogether rather than written as null.
    EXPECT_FALSE(d->toJson().contains("chapterSegments"));

    // An empty list must survive as an empty list in both directions; merging it with the unset
    // state would lose that difference on the next save.
    d = read("'schemaVersion':1,'chapterSegments':[]");
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->chapterSegments);
    EXPECT_TRUE(d->chapterSegments->empty());
    EXPECT_EQ(d->toJson()["chapterSegments"], nlohmann::json::array());

    // One wrong value fails the whole load: a fraction where a whole number is needed, text for a
    // boolean, a region that has only its two times, and text inside a colour. Defaults stand in
    // for absent values, not for values of the wrong type.
    for (const char* keys : {"'schemaVersion':1,'exportFps':29.5", "'schemaVersion':1,'showShadow':'yes'",
                             "'schemaVersion':1,'trimRegions':[{'startSec':1,'endSec':2}]",
                             "'schemaVersion':1,'backgroundColorRGBA':[1,0,'x',1]"}) {
        SCOPED_TRACE(keys);
        auto failed = read(keys);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().domain, QString::fromLatin1(VeskVideoDocumentError::kDomain));
        EXPECT_EQ(failed.error().code, VeskVideoDocumentError::kDecodeFailed);
        EXPECT_TRUE(failed.error().description.startsWith("Project file could not be decoded: The data couldn't be read"));
    }
}

// A stored colour is indexed as four components wherever it is used; a list of another
// length reads as the key's default rather than being read past its end.
TEST(VeskVideoDocument, ColourListsOfTheWrongLengthReadAsTheDefault) {
    // The lists have two, no and five components, so both too short and too long are covered. Each
    // falls back to the default of its own key, and the load still succeeds.
    auto d = read("'schemaVersion':1,'backgroundColorRGBA':[1,0],'cursorTrailColorRGBA':[],"
                  "'clickRippleColorRGBA':[0.1,0.2,0.3,0.4,0.5]");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->backgroundColorRGBA, (CodableColor{0, 0, 0, 1}));
    EXPECT_EQ(d->cursorTrailColorRGBA, (CodableColor{1.0, 0.9, 0.3, 0.9}));
    EXPECT_EQ(d->clickRippleColorRGBA, (CodableColor{1.0, 0.3, 0.3, 0.85}));
}

TEST(VeskVideoDocument, WritesPrettySortedTextAndReadsEveryFieldBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("rec.vesk-video");
    // The ids inside are random, so this object has to be kept for the comparison; a second call
    // to everyFieldSet would not be equal to it.
    const VeskVideoDocument doc = everyFieldSet();
    ASSERT_TRUE(doc.write(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Two-space indents and a space on both sides of the colon are part of the expected format,
    // and annotationRegions comes first in alphabetical order.
    EXPECT_TRUE(text.startsWith("{\n  \"annotationRegions\" : [\n    {\n")) << text.left(80).toStdString();
    EXPECT_TRUE(text.contains("\"text\" : \"Look \\/ here\""));
    EXPECT_TRUE(text.contains("\"schemaVersion\" : 1,\n  \"shadowIntensity\""));
    auto back = VeskVideoDocument::load(path);
    ASSERT_TRUE(back) << back.error().description.toStdString();
    EXPECT_TRUE(*back == doc);
}

// The limits hold when writing too, so a document that could not be opened again never reaches the
// disk. Each document breaks one rule: the shadow is too strong, the canvas too wide, or a time is
// not a number.
TEST(VeskVideoDocument, ValuesBeyondTheInputLimitsAreNotWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("rec.vesk-video");
    VeskVideoDocument intense;
    intense.shadowIntensity = 1.5;
    VeskVideoDocument wide;
    wide.canvasAspectRatio = 40;
    VeskVideoDocument notFinite;
    notFinite.trimRegions = {TrimRegion{QUuid::createUuid(), 0, std::nan("")}};
    EXPECT_EQ(intense.write(path).error(), FileError::readCorruptFile());
    EXPECT_EQ(wide.write(path).error(), FileError::readCorruptFile());
    // JSON has no way to write NaN, and this case is reported by a different error from the two
    // limit failures above.
    EXPECT_EQ(notFinite.write(path).error().code, 4866);
    // All three writes use the same path, so one check at the end covers them.
    EXPECT_FALSE(QFile::exists(path));
}

// The strings are long, but it is their sum that matters: one name and 140 notes of 60,000
// characters make 8,460,000 characters before any keys. The expected error is the one for lack of
// space, which shows that the total was refused and not a single value.
TEST(VeskVideoDocument, FilesAreHeldToTheVideoProjectCap) {
    QTemporaryDir dir;
    VeskVideoDocument big;
    big.sourceFileName = QString(60'000, u's');
    AnnotationRegion note;
    note.text = QString(60'000, u't');
    big.annotationRegions.assign(140, note);
    auto written = big.write(dir.filePath("big.vesk-video"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), FileError::writeOutOfSpace());

    QFile over(dir.filePath("over.vesk-video"));
    ASSERT_TRUE(over.open(QIODevice::WriteOnly));
    // One byte over the cap is enough, and the error differs from the one for writing: an
    // oversized file counts as corrupt.
    ASSERT_TRUE(over.resize(kVideoProjectCap + 1));
    over.close();
    auto loaded = VeskVideoDocument::load(over.fileName());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), FileError::readCorruptFile());
}

// An invalid QColor becomes opaque black. Components are rounded to 16 bits, so 0.25 is held as
// 16384/65535, about 0.250004, which is why that comparison allows a difference of 1e-4.
TEST(VeskVideoDocument, ColoursInTheirStoredForm) {
    EXPECT_EQ(VeskVideoDocument::rgba(QColor()), (CodableColor{0, 0, 0, 1}));
    // QColor keeps 16 bits a component.
    EXPECT_FALSE(VeskVideoDocument::rgba(QColor::fromRgbF(0.25f, 0.5f, 1.0f, 0.75f))
                     .differsFrom(CodableColor{0.25, 0.5, 1.0, 0.75}, 1e-4));
    // Hue 0 at full saturation and value is red, so a colour held as HSV must be converted before
    // its components are read.
    const CodableColor fromHsv = VeskVideoDocument::rgba(QColor::fromHsvF(0, 1, 1));
    EXPECT_EQ(fromHsv, (CodableColor{1, 0, 0, 1}));
}

// Works with two sibling folders: project, where movies may be found, and other, which stands for
// any place outside it.
class VideoSourceLookup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("project"));
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("other"));
    }
    QString folder() const { return m_dir.filePath("project"); }
    // This file is never created. The lookup needs only its path, for the folder and the base name
    // "rec".
    QString project() const { return folder() + "/rec.vesk-video"; }
    // The files are empty, since the lookup goes by name and kind of file and not by content. A
    // failed ASSERT here leaves only this function, and the test itself carries on.
    void touch(const QString& name, const char* in = "project") const {
        QFile f(m_dir.filePath(QString::fromLatin1(in) + "/" + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // nullopt stands for a document without a stored name. Having no document at all is a separate
    // case, tested by passing nullptr.
    std::optional<QString> source(std::optional<QString> stored) const {
        VeskVideoDocument d;
        d.sourceFileName = stored;
        return VeskVideoDocument::sourceVideoURL(project(), &d);
    }
    std::optional<QString> webcam(std::optional<QString> stored) const {
        VeskVideoDocument d;
        d.webcamFileName = stored;
        return VeskVideoDocument::webcamVideoURL(project(), &d);
    }
    QString in(const char* name) const { return folder() + "/" + name; }

    QTemporaryDir m_dir;
};

TEST_F(VideoSourceLookup, StoredNamesAreKeptToTheProjectsFolder) {
    touch("rec.mov");
    touch("rec.mov", "other");
    // The file in the other folder exists, so a lookup that followed the stored path would return
    // it. The result has to stay inside the project's folder.
    EXPECT_EQ(source(QStringLiteral("../other/rec.mov")), in("rec.mov"));
    touch("REC.MOV");
    // The stored name wins over rec.mov, which a search by base name would find, and its extension
    // is accepted in capitals.
    EXPECT_EQ(source(QStringLiteral("REC.MOV")), in("REC.MOV"));
    touch(".rec.mp4");
    touch("rec.avi");
    touch("rec.mp4");
    // The hidden file exists but is not accepted, so the search by base name takes over. It now
    // prefers rec.mp4 to rec.mov.
    EXPECT_EQ(source(QStringLiteral(".rec.mp4")), in("rec.mp4"));
    // An existing file with an extension that is not accepted is passed over in the same way as a
    // missing one.
    EXPECT_EQ(source(QStringLiteral("rec.avi")), in("rec.mp4"));
    EXPECT_EQ(source(QStringLiteral("gone.mov")), in("rec.mp4"));
    EXPECT_EQ(VeskVideoDocument::sourceVideoURL(project(), nullptr), in("rec.mp4"));
}

// Files are added in rising order of preference, so each new one should take over from the last:
// rec.webm first, then rec.mov.
TEST_F(VideoSourceLookup, ProbesInOrderAndRefusesLinksOut) {
    EXPECT_EQ(source(std::nullopt), std::nullopt);
    touch("rec.webm");
    EXPECT_EQ(source(std::nullopt), in("rec.webm"));
    touch("rec.mov");
    EXPECT_EQ(source(std::nullopt), in("rec.mov"));
    touch("elsewhere.mp4", "other");
    // rec.mp4 would normally come before rec.mov, but here it is a link to a file outside the
    // folder. It is skipped, and the search goes on to the next name instead of giving up.
    ASSERT_TRUE(QFile::link(m_dir.filePath("other/elsewhere.mp4"), in("rec.mp4")));
    EXPECT_EQ(source(std::nullopt), in("rec.mov"));
    ASSERT_TRUE(QDir(folder()).mkdir("rec.m4v")); // a folder is no recording
    EXPECT_EQ(source(QStringLiteral("rec.m4v")), in("rec.mov"));
}

TEST_F(VideoSourceLookup, WebcamMovies) {
    EXPECT_EQ(webcam(std::nullopt), std::nullopt);
    touch("rec.webcam.mov");
    // Without a stored name a .mov is not picked up, although the next line shows that it is
    // accepted when the document names it.
    EXPECT_EQ(webcam(std::nullopt), std::nullopt);
    EXPECT_EQ(webcam(QStringLiteral("rec.webcam.mov")), in("rec.webcam.mov"));
    touch("rec.webcam.mkv");
    // A stored name that is refused does not fall back to rec.webcam.mov, which is still there;
    // the answer is no webcam movie.
    EXPECT_EQ(webcam(QStringLiteral("rec.webcam.mkv")), std::nullopt);
    touch("rec.webcam.mp4");
    // The .mp4 is the one that is found from the base name alone.
    EXPECT_EQ(webcam(std::nullopt), in("rec.webcam.mp4"));
    // Any file of the project's base name finds the same movies.
    EXPECT_EQ(VeskVideoDocument::webcamVideoURL(in("rec.mp4"), nullptr), in("rec.webcam.mp4"));
}
