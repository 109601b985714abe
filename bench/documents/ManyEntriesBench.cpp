// Refusing an image project of 200,000 tiny layer entries (about 6.2 MB): every entry is
// {"type":"rect","data":"e30="}, a payload that is not a rectangle, so the open fails at
// the first layer after the file has been read, parsed and checked.
//
// - refuse: the open as the editor does it: the file read, parsed, checked and decoded
//   into a document, the base image decoded, the layers decoded until the first failure;
// - tree check: the limits walk alone over the parsed file, which probes every "data"
//   string for an embedded image;
// - tree check, reader per string (reference): the same walk opening a format-detecting
//   image reader for every string that is base64, as the probe did before it looked at
//   signature bytes. The refusal before that change cost about refuse - tree check +
//   this figure.

#include "documents/LayerCodec.h"
#include "documents/VeskDocument.h"
#include "foundation/InputLimits.h"
#include "foundation/JsonParser.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

namespace {

using namespace vesk;

constexpr int kEntries = 200'000;

struct ManyEntries {
    QString path = QDir::temp().filePath(QStringLiteral("vesk-bench-many-entries.vesk"));
    QByteArray bytes;
    nlohmann::json tree;

    ManyEntries() {
        QImage base(120, 80, QImage::Format_ARGB32);
        base.fill(Qt::white);
        const QByteArray png = *VeskDocument::encodePNG(base);
        bytes = R"({"baseImagePNG":")" + png.toBase64() + R"(","canvasRect":[[0,0],[120,80]],"layers":[)";
        for (int i = 0; i < kEntries; ++i) {
            if (i > 0)
                bytes += ',';
            bytes += R"({"type":"rect","data":"e30="})";
        }
        bytes += R"(],"schemaVersion":1,"version":1})";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
        tree = *parseJSON(bytes);
    }
};

ManyEntries& manyEntries() {
    static ManyEntries m;
    return m;
}

bool refusedOpen(const QString& path) {
    auto doc = VeskDocument::load(path);
    if (!doc)
        return true;
    if (!doc->decodeBaseImage())
        return true;
    for (const AnyCodableLayer& entry : doc->layers)
        if (!LayerCodec::decode(entry.type, entry.data))
            return true;
    return false;
}

void BM_RefuseManyTinyEntries(benchmark::State& state) {
    const ManyEntries& m = manyEntries();
    for (auto _ : state)
        if (!refusedOpen(m.path))
            std::abort();
    state.counters["file_MB"] = m.bytes.size() / 1e6;
}

void BM_TreeCheckManyTinyEntries(benchmark::State& state) {
    const ManyEntries& m = manyEntries();
    for (auto _ : state)
        benchmark::DoNotOptimize(validateJSONTree(m.tree));
}

// The earlier probe: strict base64, then a reader that asks every format handler.
bool contentDetectingProbe(const std::string& text) {
    if (text.size() % 4 != 0)
        return false;
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.data(), qsizetype(text.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    QBuffer buffer(&decoded.decoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() && reader.size().isValid();
}

void walkWithReaders(const nlohmann::json& value, std::string_view key, int& images) {
    if (value.is_string() && key == "data")
        images += contentDetectingProbe(value.get_ref<const std::string&>());
    else if (value.is_object())
        for (const auto& [name, member] : value.items())
            walkWithReaders(member, name, images);
    else if (value.is_array())
        for (const auto& element : value)
            walkWithReaders(element, key, images);
}

void BM_TreeCheckManyTinyEntriesReaderPerString(benchmark::State& state) {
    const ManyEntries& m = manyEntries();
    for (auto _ : state) {
        int images = 0;
        walkWithReaders(m.tree, {}, images);
        benchmark::DoNotOptimize(images);
    }
}

} // namespace

BENCHMARK(BM_RefuseManyTinyEntries)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeCheckManyTinyEntries)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeCheckManyTinyEntriesReaderPerString)->Unit(benchmark::kMillisecond)->Iterations(3);
