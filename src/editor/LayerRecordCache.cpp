#include "editor/LayerRecordCache.h"

#include "documents/LayerCodec.h"

#include <QCryptographicHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <unordered_set>

namespace vesk {
namespace {

// The kinds whose record holds a picture's PNG: encoding it is most of a first save.
bool holdsPicture(const LayerPtr& layer) {
    const std::optional<LayerKind> kind = layer ? layer->kind() : std::nullopt;
    return kind == LayerKind::pasteImage || kind == LayerKind::regionFill;
}

} // namespace

Result<AnyCodableLayer> LayerRecordCache::record(const LayerPtr& layer) {
    if (const auto it = m_entries.find(layerId(layer)); it != m_entries.end())
        return it->second.record;
    auto encoded = LayerCodec::encode(layer);
    if (encoded)
        m_entries.insert_or_assign(layerId(layer), Entry{layer, *encoded, {}});
    return encoded;
}

Result<std::vector<AnyCodableLayer>> LayerRecordCache::records(const LayerList& layers) {
    // The pictures first, on the pool, while the other records are made here; each result
    // is kept (or its failure met) in list order.
    std::vector<std::optional<QFuture<Result<AnyCodableLayer>>>> pictures(layers.size());
    std::unordered_set<LayerId> started;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (!holdsPicture(layers[i]) || m_entries.contains(layerId(layers[i])) || !started.insert(layerId(layers[i])).second)
            continue;
        pictures[i] = QtConcurrent::run(QThreadPool::globalInstance(), [layer = layers[i]] { return LayerCodec::encode(layer); });
    }
    const auto waitForAll = [&] {
        for (auto& picture : pictures)
            if (picture)
                picture->waitForFinished();
    };
    std::vector<AnyCodableLayer> out;
    out.reserve(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        Result<AnyCodableLayer> made = pictures[i] ? pictures[i]->result() : record(layers[i]);
        if (pictures[i] && made)
            m_entries.insert_or_assign(layerId(layers[i]), Entry{layers[i], *made, {}});
        if (!made) {
            waitForAll(); // nothing may still run on a layer the caller lets go of
            return fail(made.error());
        }
        out.push_back(std::move(*made));
    }
    return out;
}

Result<QByteArray> LayerRecordCache::digest(const LayerPtr& layer) {
    auto made = record(layer);
    if (!made)
        return fail(made.error());
    Entry& entry = m_entries.at(layerId(layer));
    if (entry.digest.isEmpty()) {
        QCryptographicHash hash(QCryptographicHash::Blake2b_256);
        const QByteArray kind = entry.record.type.toUtf8();
        // The kind's length first, so that no kind and data run into another pair's.
        hash.addData(QByteArray::number(kind.size()) + ':' + kind);
        hash.addData(entry.record.data);
        entry.digest = hash.result().toHex();
    }
    return entry.digest;
}

void LayerRecordCache::keepOnly(const LayerList& layers) {
    if (m_entries.empty())
        return;
    std::unordered_set<LayerId> kept;
    kept.reserve(layers.size());
    for (const LayerPtr& layer : layers)
        kept.insert(layerId(layer));
    std::erase_if(m_entries, [&](const auto& entry) { return !kept.contains(entry.first); });
}

} // namespace vesk
