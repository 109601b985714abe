#include "export/ByteCountingDevice.h"

#include <algorithm>

namespace vesk {

ByteCountingDevice::ByteCountingDevice() {
    // Unbuffered, so pos() inside writeData is where this write lands.
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

qint64 ByteCountingDevice::readData(char*, qint64) { return -1; }

qint64 ByteCountingDevice::writeData(const char*, qint64 size) {
    m_size = std::max(m_size, pos() + size);
    return size;
}

} // namespace vesk
