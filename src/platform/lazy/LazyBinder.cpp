#include "platform/lazy/LazyBinder.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// More than any program links lazily; the generator writes an index of one byte.
constexpr unsigned kMaxLibraries = 256;

struct Library {
    std::once_flag opened;
    void* handle = nullptr;
};

std::array<Library, kMaxLibraries>& libraries() {
    static std::array<Library, kMaxLibraries> all;
    return all;
}

[[noreturn]] void fail(const char* what, const char* name) {
    const char* reason = dlerror();
    std::fprintf(stderr, "vesk: cannot %s %s: %s\n", what, name, reason ? reason : "not found");
    std::abort();
}

} // namespace

extern "C" void* vesk_lazy_bind(unsigned index) {
    if (index >= vesk_lazy_count)
        std::abort();
    const unsigned which = vesk_lazy_library[index];
    Library& library = libraries()[which];
    // RTLD_GLOBAL as if linked: what the library loads later (its plugins) finds it.
    std::call_once(library.opened, [&] {
        library.handle = dlopen(vesk_lazy_sonames[which], RTLD_NOW | RTLD_GLOBAL);
        if (!library.handle)
            fail("load", vesk_lazy_sonames[which]);
    });
    void* function = dlsym(library.handle, vesk_lazy_names[index]);
    if (!function)
        fail("find", vesk_lazy_names[index]);
    // Other threads may be reading the slot; a pointer-sized store is seen whole.
    __atomic_store_n(&vesk_lazy_slots[index], function, __ATOMIC_RELEASE);
    return function;
}
