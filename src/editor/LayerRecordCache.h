#pragma once

#include "documents/AnyCodableLayer.h"
#include "editor/EditorSnapshot.h"
#include "foundation/Error.h"

#include <unordered_map>
#include <vector>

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
    // The records of `layers`, in order, as record() gives them. The pictures among the
    // ones not kept yet (a pasted photo, a fill's mask: the slow ones to encode) are each
    // made on a worker thread, beside the others. The first layer in the list that fails
    // fails the whole.
    Result<std::vector<AnyCodableLayer>> records(const LayerList& layers);
    // A digest of the layer's record (BLAKE2b of its kind and bytes), made with it and kept
    // as long as it is: what the dirty test compares, without a copy of every picture.
    Result<QByteArray> digest(const LayerPtr& layer);
    // Forgets the records of every layer that is not in `layers`.
    void keepOnly(const LayerList& layers);

private:
    struct Entry {
        LayerPtr layer;
        AnyCodableLayer record;
        QByteArray digest; // empty until asked for
    };
    std::unordered_map<LayerId, Entry> m_entries;
};

} // namespace vesk
