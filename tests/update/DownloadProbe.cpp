// One download of the installer as a process of its own, for tests that run its clock
// differently from theirs: `vesk_download_probe <url> <limit> <ca file> <folder>`. Prints
// "ok <bytes> <seconds>" or "failed <code> <description> <seconds>", the seconds as the
// process's own steady clock counted them, and exits 0 once the download has ended.

#include "update/installer/AppInstaller.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: vesk_download_probe <url> <limit> <ca file> <folder>\n");
        return 2;
    }
    vesk::DownloadOptions options;
    options.caFile = args[3];
    options.root = args[4];
    const auto start = std::chrono::steady_clock::now();
    const auto archive = vesk::AppInstaller::download(args[1], args[2].toLongLong(), options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (archive)
        std::printf("ok %lld %.1f\n", static_cast<long long>(QFileInfo((*archive)->filePath()).size()), seconds);
    else
        std::printf("failed %d %s %.1f\n", static_cast<int>(archive.error().code()),
                    archive.error().errorDescription().toUtf8().constData(), seconds);
    return 0;
}
