#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>

namespace vesk {

// The memory level of the thumbnail cache: pictures by entry id, bounded both by their
// number and by their total cost (the bytes of their pixels). The least recently used pictures go
// first when a new one does not fit. Not thread-safe: the cache keeps it on the GUI thread.
class ThumbnailMemory {
public:
    ThumbnailMemory(int countLimit, qint64 costLimit) : m_countLimit(countLimit), m_costLimit(costLimit) {}

    // The bytes of the picture's pixels, at least 4.
    static qint64 memoryCost(const QImage& picture);

    // The picture kept for `id`, now the most recently used; null when none.
    const QImage* object(const QString& id);
    bool contains(const QString& id) const { return m_index.contains(id); }
    // Replaces what `id` had, then evicts the oldest pictures until both limits hold
    // (the new one too, when it alone is over the cost limit).
    void insert(const QString& id, const QImage& picture);
    void remove(const QString& id);
    void clear();

    int count() const { return int(m_index.size()); }
    qint64 totalCost() const { return m_totalCost; }

private:
    struct Item {
        QString id;
        QImage picture;
        qint64 cost = 0;
    };
    using Order = std::list<Item>;

    int m_countLimit;
    qint64 m_costLimit;
    qint64 m_totalCost = 0;
    // Most recently used first.
    Order m_order;
    QHash<QString, Order::iterator> m_index;
};

} // namespace vesk
