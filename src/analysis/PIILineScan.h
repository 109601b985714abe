#pragma once

#include "analysis/DetectedPII.h"
#include "analysis/PIIDetector.h"

#include <QChar>
#include <QString>

#include <vector>

// The passes of the sensitive-text detector over one recognised line, in their order: the
// six patterns (with the forms of phone numbers and IBANs the patterns miss), the passes
// again over spaces the recogniser read into gaps between letters, and the name pass.
namespace vesk::PIILineScan {

// The hits of one line, pattern hits in the order they were accepted, then names.
std::vector<DetectedPII> scan(const PIIDetector::Line& line, double width, double height);

// The characters of a text that are numbers (Unicode numeric types decimal, digit and
// numeric), in their order.
std::vector<QString> numberCharacters(const QString& text);
// The digit that a recogniser may have read as `c` ("O" for 0, "S" for 5), else `c`.
QChar digitLookalike(QChar c);
// The capital that a recogniser may have read as `c` ("1" for I), else `c`.
QChar letterLookalike(QChar c);

} // namespace vesk::PIILineScan
