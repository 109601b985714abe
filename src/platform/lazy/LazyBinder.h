#pragma once

// The tables cmake/LazyStubs.cmake writes for a program linked with vesk_lazy_link, and
// the function its stand-ins call the first time one of them runs.
extern "C" {
// One slot per function: where its stand-in jumps. A slot holds the function's resolver
// until the function is bound, then the function itself.
extern void* vesk_lazy_slots[];
extern const char* const vesk_lazy_names[];
// The library each function belongs to, as an index into vesk_lazy_sonames.
extern const unsigned char vesk_lazy_library[];
extern const char* const vesk_lazy_sonames[];
extern const unsigned vesk_lazy_count;
extern const unsigned vesk_lazy_library_count;

// Opens the function's library if it is not open yet, finds the function, stores it in its
// slot and returns it. A library or function that cannot be found ends the program with
// the loader's reason on stderr, as a missing library at start would.
void* vesk_lazy_bind(unsigned index);
}
