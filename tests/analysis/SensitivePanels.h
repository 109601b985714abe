#pragma once

#include "analysis/DetectedPII.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace vesk::test {

// A sensitive item drawn into a panel: its kind, its text, and where its glyphs' ink lies
// in the panel's pixels.
struct PlantedItem {
    DetectedPII::Kind kind;
    QString text;
    // The pixels the item's glyphs cover by at least a quarter (anti-aliased edges
    // included) and by at least kCoreCoverage (the strokes themselves).
    std::vector<QPoint> ink;
    std::vector<QPoint> core;
    QRect inkBox;
};

// A panel of lines of text, each holding one or two sensitive items between ordinary
// words, numbers and dates.
struct SensitivePanel {
    QImage image;
    QString description; // font, size and theme, for messages
    std::vector<PlantedItem> items;
};

inline constexpr int kCoreCoverage = 153; // 60 %

// The font families the panels are drawn in; each must be installed.
QStringList sensitivePanelFamilies();

// `count` panels made from `seed`: each in one of the families at a pixel size from 11 to
// 24, light or dark, with six to eight lines. The same seed gives the same panels.
std::vector<SensitivePanel> generateSensitivePanels(std::uint32_t seed, int count);

} // namespace vesk::test
