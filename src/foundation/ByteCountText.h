#pragma once

#include <QString>

namespace vesk {

// A file size as people read it in the file manager: decimal units (1 KB = 1000 bytes),
// whole kilobytes, megabytes with one decimal, gigabytes and above with two, trailing
// zeros dropped ("1.2 MB", "340 KB", "2 GB"); below a kilobyte "Zero KB", "1 byte" or
// "N bytes". A value that would round up to 1000 of a unit is shown in the next unit.
// Negative counts are shown with a minus sign.
//
// `kilobytesToGigabytes` keeps to KB, MB and GB, for estimates that should not change
// their unit at the edges: below a kilobyte a count reads in whole KB (a non-zero count
// never as "Zero KB"), above the gigabytes it stays in GB.
enum class ByteCountUnits { all, kilobytesToGigabytes };
QString formatFileByteCount(qint64 bytes, ByteCountUnits units = ByteCountUnits::all);

} // namespace vesk
