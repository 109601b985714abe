/*
 * Counts held leases and emits countChanged after each real change; the shared object is created
 * on first use and never deleted.
 */
#include "ui/ActivationLease.h"

namespace vesk {

ActivationLease& ActivationLease::shared() {
    static ActivationLease* lease = new ActivationLease;
    return *lease;
}

void ActivationLease::acquire() {
    ++m_count;
    emit countChanged(m_count);
}

void ActivationLease::release() {
    if (m_count == 0)
        return;
    --m_count;
    emit countChanged(m_count);
}

} // namespace vesk
