/*
 * Reports failed checks straight to stderr, since Qt's own log is silenced here, then aborts.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace vesk::fuzz {

void failCheck(const char* what, const QString& detail) {
    if (detail.isEmpty())
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
    else
        std::fprintf(stderr, "fuzz check failed: %s %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace vesk::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Static, so the application outlives this call and serves every input that follows.
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}
