// A program linked lazily against the probe library: the library is not loaded until one
// of its functions is called, and every call, the first included, arrives with its
// arguments, returns its result and throws its exceptions as a direct call would.
#include "LazyProbe.h"

#include <gtest/gtest.h>

#include <link.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

bool probeLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libvesk_lazy_probe"))
                *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

double expectedMix() {
    return 1 * 1 + 2.5 * 2 + 3.0 * 3 + 4.25 * 4 + 5 * 5 + 6.5 * 6 + 7 * 7 + 8.5 * 8 + 9.0 * 9 + 10.5 * 10 + 11 * 11 +
           12.5 * 12 + 13.5 * 13 + 14.5 * 14 + 15.0 * 15 + 16.5 * 16;
}

// One test, in this order: what it checks first is that nothing before it loaded the
// library, which another test calling a probe function first would spoil.
TEST(LazyBinding, TheLibraryLoadsAtTheFirstCallAndEveryCallKeepsItsArguments) {
    ASSERT_FALSE(probeLoaded()) << "loaded before any of its functions ran";

    // The first call of all: integer, floating-point and stack arguments through the binder.
    EXPECT_DOUBLE_EQ(vesk_probe_mix(1, 2.5, 3, 4.25f, 5, 6.5, 7, 8.5, 9, 10.5, 11, 12.5, 13.5, 14.5, 15, 16.5), expectedMix());
    EXPECT_TRUE(probeLoaded());
    EXPECT_DOUBLE_EQ(vesk_probe_mix(1, 2.5, 3, 4.25f, 5, 6.5, 7, 8.5, 9, 10.5, 11, 12.5, 13.5, 14.5, 15, 16.5), expectedMix());

    // A variadic call passes its count of vector registers in %rax, bound on its first call.
    EXPECT_DOUBLE_EQ(vesk_probe_sum(9, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0), 285.0);
    EXPECT_DOUBLE_EQ(vesk_probe_sum(0), 0.0);

    // An exception thrown on the first call unwinds through to its catcher.
    try {
        vesk_probe_throw("from the probe");
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "from the probe");
    }

    // Many threads making their first call of a function at once all get its result.
    std::atomic<int> right = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&] { right += std::string(vesk_probe_name()) == "vesk lazy probe"; });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(right.load(), 16);
}

} // namespace
