/*
 * Functions with C linkage whose results reveal an argument, return value or exception lost on the
 * way through a lazily bound call.
 */
#include "LazyProbe.h"

#include <cstdarg>
#include <stdexcept>

extern "C" {

__attribute__((visibility("default"))) double vesk_probe_mix(int a, double b, long c, float d, int e, double f, int g,
                                                              double h, long i, double j, int k, double l, double m,
                                                              double n, long o, double p) {
    // Each argument weighted by its place, so that two swapped arguments change the sum.
    return a * 1 + b * 2 + double(c) * 3 + double(d) * 4 + e * 5 + f * 6 + g * 7 + h * 8 + double(i) * 9 + j * 10 +
           k * 11 + l * 12 + m * 13 + n * 14 + double(o) * 15 + p * 16;
}

// Every variadic argument must be a double, since an int would be read wrongly. Weights start at
// 1: the values 1.0 to 9.0 give 1 + 4 + ... + 81 = 285, and a count of 0 reads nothing.
__attribute__((visibility("default"))) double vesk_probe_sum(int count, ...) {
    va_list arguments;
    va_start(arguments, count);
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += va_arg(arguments, double) * (i + 1);
    va_end(arguments);
    return sum;
}

__attribute__((visibility("default"))) const char* vesk_probe_name() { return "vesk lazy probe"; }

__attribute__((visibility("default"))) void vesk_probe_throw(const char* message) { throw std::runtime_error(message); }
}
