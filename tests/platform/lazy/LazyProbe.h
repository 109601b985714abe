#pragma once

// The probe library's functions: arguments in every kind of register and on the stack, a
// variadic call and a C++ exception, so that a stand-in that loses any of them shows.
extern "C" {
double vesk_probe_mix(int a, double b, long c, float d, int e, double f, int g, double h, long i, double j, int k,
                      double l, double m, double n, long o, double p);
double vesk_probe_sum(int count, ...);
const char* vesk_probe_name();
void vesk_probe_throw(const char* message);
}
