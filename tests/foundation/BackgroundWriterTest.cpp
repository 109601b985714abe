#include "foundation/BackgroundWriter.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;
using vesk::test::waitUntil;

namespace {

// A write that holds its thread until released, and records what it wrote.
struct Disk {
    std::mutex mutex;
    std::vector<int> written;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::atomic<Qt::HANDLE> thread{nullptr};

    vesk::BackgroundWriter::Write write(int state, bool hold = false) {
        return [this, state, hold]() -> vesk::Result<void> {
            thread = QThread::currentThreadId();
            if (hold) {
                held = true;
                while (!release)
                    QThread::msleep(1);
            }
            std::lock_guard lock(mutex);
            written.push_back(state);
            if (state < 0)
                return vesk::fail(vesk::Error(QStringLiteral("test"), 1, QStringLiteral("refused")));
            return {};
        };
    }
};

} // namespace

// While one write waits for the disk, the newer states replace each other: the file gets
// the one running and then only the newest. Outcomes come back on the owner's thread.
TEST(BackgroundWriter, WritesOffTheOwnersThreadAndOnlyTheNewestOfWhatWaited) {
    QObject owner;
    Disk disk;
    std::vector<int> done;
    Qt::HANDLE doneThread = nullptr;
    {
        vesk::BackgroundWriter writer(&owner);
        const auto record = [&](int state) {
            return [&, state](const vesk::Result<void>& r) {
                doneThread = QThread::currentThreadId();
                done.push_back(r ? state : -state);
            };
        };
        writer.submit(disk.write(1, true), record(1));
        ASSERT_TRUE(waitUntil([&] { return disk.held.load(); }));
        for (int state = 2; state <= 5; ++state)
            writer.submit(disk.write(state), record(state));
        writer.submit(disk.write(-6), record(6));
        disk.release = true;
        writer.flush();
        EXPECT_EQ(disk.written, (std::vector<int>{1, -6}));
        EXPECT_NE(disk.thread.load(), QThread::currentThreadId());
        EXPECT_TRUE(waitUntil([&] { return done.size() == 2; }));
        EXPECT_EQ(done, (std::vector<int>{1, -6}));
        EXPECT_EQ(doneThread, QThread::currentThreadId());

        // A waiting write can be taken back; one handed in afterwards runs.
        disk.release = false;
        disk.held = false;
        writer.submit(disk.write(7, true));
        ASSERT_TRUE(waitUntil([&] { return disk.held.load(); }));
        writer.submit(disk.write(8));
        writer.cancelWaiting();
        disk.release = true;
        writer.flush();
        writer.submit(disk.write(9));
        writer.flush();
        EXPECT_EQ(disk.written, (std::vector<int>{1, -6, 7, 9}));
    }
}
