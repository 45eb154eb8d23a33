#include "engine/job/memorybudget.h"

#include <algorithm>

namespace Engine {

MemoryBudget MemoryBudget::limit(qint64 bytes)
{
    MemoryBudget budget;
    budget.bytes_ = std::max<qint64>(0, bytes);
    budget.countsHeld_ = true;
    return budget;
}

MemoryBudget MemoryBudget::forPhotosToRead(std::optional<qint64> limit)
{
    if (limit) {
        MemoryBudget budget = MemoryBudget::limit(*limit);
        const SystemMemory::Room system = SystemMemory::room();
        if (system.bytes >= 0 && system.bytes < budget.bytes_) {
            budget.bytes_ = system.bytes;
            budget.loweredBy_ = system.bound;
        }
        return budget;
    }
    MemoryBudget budget = besideHeld();
    budget.countsHeld_ = true;
    return budget;
}

MemoryBudget MemoryBudget::besideHeld()
{
    MemoryBudget budget;
    budget.bytes_ = SystemMemory::available();
    return budget;
}

MemoryBudget MemoryBudget::atMost(const MemoryBudget &other) const
{
    MemoryBudget lower = *this;
    if (other.isLimited() && (!isLimited() || other.bytes_ < bytes_))
        lower.bytes_ = other.bytes_;
    return lower;
}

MemoryBudget MemoryBudget::less(qint64 bytes) const
{
    MemoryBudget left = *this;
    if (isLimited())
        left.bytes_ = std::max<qint64>(0, bytes_ - bytes);
    return left;
}

MemoryBudget MemoryBudget::composing() const
{
    if (composingShare_ < 0)
        return *this;
    MemoryBudget share = *this;
    share.bytes_ = isLimited() ? std::min(bytes_, composingShare_) : composingShare_;
    share.composingShare_ = -1;
    return share;
}

MemoryBudget MemoryBudget::withComposingAtMost(qint64 bytes) const
{
    MemoryBudget budget = *this;
    budget.composingShare_ = std::max<qint64>(0, bytes);
    return budget;
}

} // namespace Engine
