#include "export/pixels/ImageCopyPrefs.h"

#include "foundation/Defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QString kKey = ImageCopyPrefs::kDefaultsKey;

TEST(ImageCopyPrefs, ReadsOnlyAStoredBooleanAndStoresEveryWrite) {
    QTemporaryDir dir;
    const QString file = dir.filePath("defaults.json");
    {
        Defaults defaults(file);
        EXPECT_FALSE(ImageCopyPrefs(defaults).keepPNG()); // a fresh installation copies JPEG
        // Values of other kinds are damage, not a choice, even ones that read as true.
        for (const DefaultsValue& damaged : {DefaultsValue(QString("yes")), DefaultsValue(qint64(1)), DefaultsValue(1.0)}) {
            defaults.set(kKey, damaged);
            EXPECT_FALSE(ImageCopyPrefs(defaults).keepPNG());
        }
        ImageCopyPrefs prefs(defaults);
        int changes = 0;
        QObject::connect(&prefs, &ImageCopyPrefs::keepPNGChanged, [&] { ++changes; });
        prefs.setKeepPNG(false); // the same value: still stored, as a Boolean now
        EXPECT_EQ(defaults.object(kKey), DefaultsValue(false));
        EXPECT_EQ(changes, 0);
        prefs.setKeepPNG(true);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(defaults.object(kKey), DefaultsValue(true));
    }
    // A restart reads it back from the file.
    Defaults reopened(file);
    EXPECT_TRUE(ImageCopyPrefs(reopened).keepPNG());
}

} // namespace
