#pragma once

#include "engine/process/systemmemory.h"

#include <QtGlobal>

#include <optional>

namespace Engine {

// The memory a stitch may take. Made once where the program meets its user (the command line
// from --memory-limit or the system, the window from the system) and handed down to the job
// and to a panorama composed later, which weigh each stage against it (JobBudget).
//
// A budget is limited (bytes() at least 0) or not (bytes() -1: every stage takes what it needs).
// The pictures a job is given in memory count against a budget made before they were read (a
// limit given, or the system's figure before the command line reads the photos), not against
// one made with them already held (the window's, read when it stitches).
class MemoryBudget
{
public:
    // No limit.
    MemoryBudget() = default;

    // At most bytes for the stitch, the pictures it is given in memory included.
    static MemoryBudget limit(qint64 bytes);
    // For photos yet to be read: the limit given, but no more than the system lets the process
    // have now (SystemMemory::room(); loweredBy() says what lowered it); without a limit, what
    // the system has (no limit where it does not tell). The pictures read after it count
    // against it.
    static MemoryBudget forPhotosToRead(std::optional<qint64> limit);
    // What the system has available now, beside everything the process already holds, the
    // pictures it will give the job among it.
    static MemoryBudget besideHeld();

    bool isLimited() const { return bytes_ >= 0; }
    // The bytes of a limited budget; -1 for none.
    qint64 bytes() const { return bytes_; }
    // Whether bytes fit in it.
    bool fits(qint64 bytes) const { return bytes_ < 0 || bytes <= bytes_; }
    // Whether the pictures a job is given in memory count against it.
    bool countsHeldPictures() const { return countsHeld_; }
    // What kept a limit given to forPhotosToRead() lower (Bound::None where it stands as given).
    SystemMemory::Bound loweredBy() const { return loweredBy_; }

    // This budget, limited further to other's bytes where those are fewer.
    MemoryBudget atMost(const MemoryBudget &other) const;

    // What is left of it once bytes are taken (nothing: 0 bytes), with its share for composing.
    MemoryBudget less(qint64 bytes) const;

    // The share that holding the full-size photos, composing a panorama in one piece and the
    // picture of a reduced view may take: all of it, unless a share is set.
    MemoryBudget composing() const;
    // The same budget whose composing share is at most bytes: lets the tests and benchmarks send
    // small photos down the paths of large ones (kept in a temporary file, composed in bands,
    // shown reduced).
    MemoryBudget withComposingAtMost(qint64 bytes) const;

private:
    qint64 bytes_ = -1;
    qint64 composingShare_ = -1; // -1: all of it
    bool countsHeld_ = false;
    SystemMemory::Bound loweredBy_ = SystemMemory::Bound::None;
};

} // namespace Engine
