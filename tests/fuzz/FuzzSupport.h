#pragma once

// What every harness here shares. FuzzSupport.cpp also defines LLVMFuzzerInitialize: a
// QCoreApplication for the whole run (the image probes load Qt's image plugins, which
// want one) and a silent Qt log (decoders complain about every broken header the fuzzer
// makes; the log is kept for the fuzzer's own findings).

#include <QString>

namespace vesk::fuzz {

// Reports a broken property of the code under test and ends the run as a crash, so
// that the fuzzer keeps the input.
[[noreturn]] void failCheck(const char* what, const QString& detail = {});

} // namespace vesk::fuzz
