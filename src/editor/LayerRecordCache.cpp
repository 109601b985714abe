#include "editor/LayerRecordCache.h"

#include "documents/LayerCodec.h"

#include <unordered_set>

namespace vesk {

Result<AnyCodableLayer> LayerRecordCache::record(const LayerPtr& layer) {
    if (const auto it = m_entries.find(layerId(layer)); it != m_entries.end())
        return it->second.record;
    auto encoded = LayerCodec::encode(layer);
    if (encoded)
        m_entries.insert_or_assign(layerId(layer), Entry{layer, *encoded});
    return encoded;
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
