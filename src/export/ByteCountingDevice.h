#pragma once

#include <QIODevice>

namespace vesk {

// A device that keeps nothing and counts: encoders write into it as into a file (seeking
// back to patch a header is fine), and size() is the length the file would have. The size
// estimate of the save panel uses it, so no encoded copy of a large image is held just to
// be measured. Reading is not possible. One thread at a time.
class ByteCountingDevice final : public QIODevice {
public:
    ByteCountingDevice();
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    qint64 m_size = 0;
};

} // namespace vesk
