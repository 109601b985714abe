// The installer's two heavy steps on a signed 200 MiB update archive of 5,000 files:
// extracting it, beside `unzip -q` of the same archive into a fresh folder, and checking
// its Ed25519 signature, beside `sha512sum` of the same file (the signature check hashes
// the file with SHA-512 too). Both sides read the archive from the page cache.
#include "update/installer/AppInstaller.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <memory>
#include <random>
#include <stdexcept>

namespace {

constexpr int kFiles = 5'000;
// Integer division rounds down: 209,715,200 / 5,000 gives 41,943 bytes a file, so the contents add
// up to 209,715,000 bytes, 200 short of 200 MiB.
constexpr qint64 kFileBytes = 200LL * 1024 * 1024 / kFiles;

// The folder member owns the archive on disk: destroying this struct deletes the file that path
// names. The signature and the public key are held as base64 text, not raw bytes.
struct SignedArchive {
    QTemporaryDir folder;
    QString path;
    QByteArray signature;
    QByteArray publicKey;
};

// Text-like bytes (a small alphabet, so they compress about as program files do).
QByteArray fileContent(std::mt19937& random) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789 _.;{}()\n\t";
    QByteArray data(kFileBytes, Qt::Uninitialized);
    // Both bounds are inclusive and sizeof counts the closing NUL, hence the - 2: with 46
    // characters sizeof is 47 and the indexes run from 0 to 45.
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 2);
    for (char& c : data)
        c = alphabet[pick(random)];
    return data;
}

const SignedArchive& signedArchive() {
    // Built on the first call and shared by the benchmarks after it. They call this ahead of their
    // loops, so the cost of writing and signing stays out of the timings. If the lambda throws,
    // nothing is stored and the next call builds again.
    static const std::unique_ptr<SignedArchive> made = [] {
        auto result = std::make_unique<SignedArchive>();
        result->path = result->folder.filePath("update.zip");
        std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
        archive_write_set_format_zip(writer.get());
        if (archive_write_open_filename(writer.get(), QFile::encodeName(result->path).constData()) != ARCHIVE_OK)
            throw std::runtime_error("cannot write the archive");
        // A fixed seed, so the contents repeat from run to run; the key pair below is new each
        // time.
        std::mt19937 random(7);
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray data = fileContent(random);
            // A hundred files to a folder, f0 to f49: file 4321 becomes Vesk/share/f43/4321.dat.
            const QByteArray name = "Vesk/share/f" + QByteArray::number(i / 100) + "/" + QByteArray::number(i) + ".dat";
            std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
            archive_entry_set_pathname(entry.get(), name.constData());
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_size(entry.get(), data.size());
            archive_write_header(writer.get(), entry.get());
            archive_write_data(writer.get(), data.constData(), static_cast<size_t>(data.size()));
        }
        // Closing writes the zip's central directory and flushes the file. It has to come before
        // the read below, or the signature would cover an incomplete archive.
        archive_write_close(writer.get());

        // A return of 1 means the library was already initialised, so only a negative value is a
        // failure.
        if (sodium_init() < 0)
            throw std::runtime_error("sodium_init");
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(publicKey, secretKey);
        QFile file(result->path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the archive");
        const QByteArray bytes = file.readAll();
        unsigned char signature[crypto_sign_BYTES];
        // The length output may be null because a detached signature always has crypto_sign_BYTES
        // bytes.
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()), secretKey);
        result->signature = QByteArray(reinterpret_cast<const char*>(signature), crypto_sign_BYTES).toBase64();
        result->publicKey = QByteArray(reinterpret_cast<const char*>(publicKey), crypto_sign_PUBLICKEYBYTES).toBase64();
        return result;
    }();
    return *made;
}

// Runs a tool to its end inside the caller's timed region, so process start-up counts towards the
// reference. The tool's standard output is discarded, and -1 waits without a time limit.
void runTool(benchmark::State& state, const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        state.SkipWithError(("the reference failed: " + program).toStdString().c_str());
}

void BM_ExtractArchive(benchmark::State& state) {
    const SignedArchive& a = signedArchive();
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that the folder can be deleted at a chosen moment: a plain local
        // would be destroyed at the end of the pass, after the clock has resumed.
        auto folder = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        // The LL is needed: 3 << 30 is 3,221,225,472, more than a 32-bit int holds.
        const auto extracted = vesk::AppInstaller::extractArchive(a.path, folder->path(), 3LL << 30, 50'000);
        if (!extracted)
            state.SkipWithError("extraction failed");
        state.PauseTiming();
        // Removes the extracted files while the clock is stopped.
        folder.reset();
        state.ResumeTiming();
    }
    // Counts the unpacked bytes, as the unzip reference does, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * kFileBytes * kFiles);
}

void BM_UnzipReference(benchmark::State& state) {
    const SignedArchive& a = signedArchive();
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        runTool(state, QStringLiteral("unzip"), {QStringLiteral("-q"), a.path, QStringLiteral("-d"), folder->path()});
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes * kFiles);
}

void BM_VerifySignature(benchmark::State& state) {
    const SignedArchive& a = signedArchive();
    for (auto _ : state)
        if (!vesk::AppInstaller::verifyArchiveSignature(a.path, a.signature, a.publicKey))
            state.SkipWithError("the signature did not verify");
    // Here the rate is over the archive's compressed size, the bytes that are hashed, so it can't
    // be set against the extraction rates.
    state.SetBytesProcessed(state.iterations() * QFileInfo(a.path).size());
}

void BM_Sha512sumReference(benchmark::State& state) {
    const SignedArchive& a = signedArchive();
    for (auto _ : state)
        runTool(state, QStringLiteral("sha512sum"), {a.path});
    state.SetBytesProcessed(state.iterations() * QFileInfo(a.path).size());
}

// Wall time is what makes the pairs comparable: the references do their work in a child process,
// whose processor time the benchmark's own CPU clock would miss.
BENCHMARK(BM_ExtractArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UnzipReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_VerifySignature)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Sha512sumReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
