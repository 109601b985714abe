/*
 * Pictures sit in a list ordered by use, and a hash maps each id to its list node, so finding,
 * promoting or dropping one needs no search. The list, the hash and the running cost must change
 * together, which is why eviction in insert() goes through remove().
 */
#include "library/ThumbnailMemory.h"

#include <algorithm>

namespace vesk {

qint64 ThumbnailMemory::memoryCost(const QImage& picture) {
    return std::max<qint64>(picture.sizeInBytes(), 4);
}

const QImage* ThumbnailMemory::object(const QString& id) {
    const auto found = m_index.constFind(id);
    if (found == m_index.cend())
        return nullptr;
    // Splicing relinks the node without copying it, so the iterator stored in m_index stays valid.
    m_order.splice(m_order.begin(), m_order, *found);
    return &m_order.front().picture;
}

void ThumbnailMemory::insert(const QString& id, const QImage& picture) {
    remove(id);
    const qint64 cost = memoryCost(picture);
    m_order.push_front(Item{id, picture, cost});
    m_index.insert(id, m_order.begin());
    m_totalCost += cost;
    while (!m_order.empty() && (count() > m_countLimit || m_totalCost > m_costLimit)) {
        const QString oldest = m_order.back().id; // remove() frees the item that holds it
        remove(oldest);
    }
}

void ThumbnailMemory::remove(const QString& id) {
    const auto found = m_index.find(id);
    if (found == m_index.end())
        return;
    m_totalCost -= (*found)->cost;
    m_order.erase(*found);
    m_index.erase(found);
}

void ThumbnailMemory::clear() {
    m_order.clear();
    m_index.clear();
    m_totalCost = 0;
}

} // namespace vesk
