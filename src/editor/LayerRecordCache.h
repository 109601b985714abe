#pragma once

#include "documents/AnyCodableLayer.h"
#include "editor/EditorSnapshot.h"
#include "foundation/Error.h"

#include <unordered_map>

namespace vesk {

// The stored form of the editor's layers, kept per layer object for the saves and dirty
// tests that follow. A layer never changes what it stores (an edit makes a new object;
// the lock flag is not stored), so its record is made once: a pasted picture's PNG is
// not encoded again at every dirty test. Each entry holds its layer, so no new layer can
// come to have the address, and with it the record, of one that was freed.
class LayerRecordCache {
public:
    // LayerCodec::encode(layer), made at the first call for this object. A failure is
    // not kept, so each call that fails logs it as the codec does.
    Result<AnyCodableLayer> record(const LayerPtr& layer);
    // Forgets the records of every layer that is not in `layers`.
    void keepOnly(const LayerList& layers);

private:
    struct Entry {
        LayerPtr layer;
        AnyCodableLayer record;
    };
    std::unordered_map<LayerId, Entry> m_entries;
};

} // namespace vesk
