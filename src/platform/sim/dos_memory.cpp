// DOS memory: the arena of memory control blocks in machine memory, and the
// services 48h, 49h and 4Ah.
#include <algorithm>

#include "platform/sim/internal.h"

namespace sim {

namespace {
// Memory control block, one paragraph before the block it describes.
constexpr std::uint16_t McbSignature = 0;  // 'M', or 'Z' for the last
constexpr std::uint16_t McbOwner = 1;      // PSP; 0: free
constexpr std::uint16_t McbSize = 3;       // paragraphs, without the MCB
constexpr std::uint16_t McbName = 8;       // 8 bytes
constexpr std::uint8_t MiddleBlock = 'M', LastBlock = 'Z';
// Owner of blocks DOS holds itself (those LimitFreeMemory takes).
constexpr std::uint16_t DosOwner = 0x0008;

constexpr std::uint16_t ErrorArenaDestroyed = 7, ErrorNoMemory = 8, ErrorBadBlock = 9;

struct Mcb {
    std::uint16_t at;  // segment of the MCB
    std::uint8_t signature;
    std::uint16_t owner;
    std::uint16_t size;
    std::uint16_t Block() const { return static_cast<std::uint16_t>(at + 1); }
    std::uint16_t Next() const { return static_cast<std::uint16_t>(at + size + 1); }
};

// Throws when the signature is neither letter, when the block runs past ArenaEnd, or when a last
// block stops short of it. The end is summed in 32 bits, so a corrupt size such as FFFFh can't
// wrap round to a small segment and pass.
Mcb Read(const Machine& m, std::uint16_t at) {
    Mcb b{at, m.Byte(at, McbSignature), m.Word(at, McbOwner), m.Word(at, McbSize)};
    if ((b.signature != MiddleBlock && b.signature != LastBlock) ||
        static_cast<std::uint32_t>(at) + b.size + 1 > layout::ArenaEnd ||
        (b.signature == LastBlock && b.Next() != layout::ArenaEnd))
        throw Fault("memory control block at " + Hex(at) + " destroyed (error " +
                    std::to_string(ErrorArenaDestroyed) + ")");
    return b;
}

void Write(Machine& m, const Mcb& b) {
    m.SetByte(b.at, McbSignature, b.signature);
    m.SetWord(b.at, McbOwner, b.owner);
    m.SetWord(b.at, McbSize, b.size);
}

// Returns a snapshot in address order. Next() lies at least one paragraph further on and Read
// bounds it by ArenaEnd, so the walk ends. Later writes to the arena don't show in the copies.
std::vector<Mcb> Chain(const Machine& m) {
    std::vector<Mcb> chain;
    for (std::uint16_t at = layout::ArenaStart;;) {
        Mcb b = Read(m, at);
        chain.push_back(b);
        if (b.signature == LastBlock) return chain;
        at = b.Next();
    }
}

// Joins every run of free blocks into one.
void Coalesce(Machine& m) {
    for (std::uint16_t at = layout::ArenaStart;;) {
        Mcb b = Read(m, at);
        if (b.signature == LastBlock) return;
        Mcb next = Read(m, b.Next());
        if (b.owner == 0 && next.owner == 0) {
            // The second block's MCB becomes usable memory too, hence the extra 1: free blocks of
            // 4 and 6 paragraphs join into one of 11.
            b.size = static_cast<std::uint16_t>(b.size + next.size + 1);
            // If the absorbed block was the last one, the joined block must now end the chain.
            b.signature = next.signature;
            Write(m, b);
            // Stays on the same block, so a third free neighbour is joined as well.
            continue;
        }
        at = next.at;
    }
}

// Cuts block b to `paragraphs`, the rest becoming a free block behind it.
void Split(Machine& m, Mcb b, std::uint16_t paragraphs) {
    // An exact fit needs no cut. One paragraph more than wanted still yields a rest, an MCB with
    // size 0.
    if (b.size <= paragraphs) return;
    // The rest inherits the old signature and ends where the block ended. Cutting 20h paragraphs
    // at 1000h down to 10h puts the rest at 1011h with size 0Fh, and both before and after the
    // next MCB is at 1021h.
    Mcb rest{static_cast<std::uint16_t>(b.at + paragraphs + 1), b.signature, 0,
             static_cast<std::uint16_t>(b.size - paragraphs - 1)};
    b.size = paragraphs;
    b.signature = MiddleBlock;
    Write(m, b);
    Write(m, rest);
}

// Matches only the segment right behind an MCB; an address inside a block isn't found. Free blocks
// are found too, so callers that need an allocated one check the owner themselves.
bool Find(const Machine& m, std::uint16_t block, Mcb& found) {
    for (const Mcb& b : Chain(m))
        if (b.Block() == block) {
            found = b;
            return true;
        }
    return false;
}

std::uint16_t Largest(const Machine& m) {
    std::uint32_t largest = 0, run = 0;
    bool inRun = false;
    for (const Mcb& b : Chain(m)) {
        if (b.owner == 0) {
            // The arena is const here and can't be coalesced, so neighbouring free blocks are
            // added up as if joined, each further one bringing its MCB paragraph.
            run = inRun ? run + b.size + 1 : b.size;
            inRun = true;
            largest = std::max(largest, run);
        } else {
            inRun = false;
        }
    }
    return static_cast<std::uint16_t>(largest);
}

// Does nothing for a segment that isn't in the list of copies, so it can be called for any freed
// block.
void UnloadCopyAt(Machine& m, std::uint16_t segment) {
    auto& impl = m.impl();
    auto it = std::find(impl.copies.begin(), impl.copies.end(), segment);
    if (it == impl.copies.end()) return;
    impl.copies.erase(it);
    impl.RemoveRoutinesOf(segment);
}
}  // namespace

void InitialiseArena(Machine& m) {
    // One free block spans the whole arena. The size leaves out its own MCB, which makes Next()
    // equal ArenaEnd as Read demands of a last block.
    Write(m, Mcb{layout::ArenaStart, LastBlock, 0,
                 static_cast<std::uint16_t>(layout::ArenaEnd - layout::ArenaStart - 1)});
}

bool ArenaAllocate(Machine& m, std::uint16_t paragraphs, std::uint16_t owner, std::uint16_t& segment,
                   std::uint16_t& largest) {
    // First fit: after joining, the lowest free block that is large enough is taken. `segment` is
    // set only on success, `largest` only on failure.
    Coalesce(m);
    for (Mcb b : Chain(m)) {
        if (b.owner != 0 || b.size < paragraphs) continue;
        Split(m, b, paragraphs);
        // Split received a copy, so b still has the old size. Writing that back would make the
        // block overlap the rest just cut off.
        b = Read(m, b.at);
        // Owner 0 would mark the block as free again.
        b.owner = owner ? owner : DosOwner;
        Write(m, b);
        for (unsigned i = 0; i < 8; ++i) m.SetByte(b.at, static_cast<std::uint16_t>(McbName + i), 0);
        segment = b.Block();
        return true;
    }
    largest = Largest(m);
    return false;
}

// Fails without touching memory if the segment starts no block or the block is already free.
bool ArenaFree(Machine& m, std::uint16_t segment) {
    Mcb b;
    if (!Find(m, segment, b) || b.owner == 0) return false;
    b.owner = 0;
    Write(m, b);
    Coalesce(m);
    return true;
}

bool ArenaResize(Machine& m, std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t& largest) {
    // Joined first, so that the one MCB behind the block accounts for all the free space adjoining
    // it.
    Coalesce(m);
    Mcb b;
    if (!Find(m, segment, b) || b.owner == 0) {
        largest = 0;
        return false;
    }
    if (paragraphs > b.size) {
        std::uint32_t room = b.size;
        if (b.signature == MiddleBlock) {
            Mcb next = Read(m, b.Next());
            // A block of 10 followed by a free one of 5 has room for 16. A request for 12 takes
            // all 16 and Split returns a rest of 3; a request for 20 fails with `largest` 16 and
            // the block keeps its size.
            if (next.owner == 0) room += next.size + 1u;
            if (room >= paragraphs) {
                b.size = static_cast<std::uint16_t>(room);
                b.signature = next.signature;
                Write(m, b);
            }
        }
        if (room < paragraphs) {
            largest = static_cast<std::uint16_t>(room);
            return false;
        }
    }
    Split(m, b, paragraphs);
    // After shrinking, the tail cut off may lie in front of another free block.
    Coalesce(m);
    return true;
}

void ArenaSetOwner(Machine& m, std::uint16_t segment, std::uint16_t owner, std::string_view name) {
    Mcb b;
    if (!Find(m, segment, b)) throw Fault("no memory block at " + Hex(segment));
    b.owner = owner;
    Write(m, b);
    for (unsigned i = 0; i < 8; ++i)
        m.SetByte(b.at, static_cast<std::uint16_t>(McbName + i),
                  i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

std::uint16_t ArenaBlockSize(const Machine& m, std::uint16_t segment) {
    Mcb b;
    if (!Find(m, segment, b)) throw Fault("no memory block at " + Hex(segment));
    return b.size;
}

void ArenaFreeOwnedBy(Machine& m, std::uint16_t owner) {
    // The loop runs over a snapshot and changes owners only, so the positions stay valid. Joining
    // has to wait until after it, or later writes could land inside a merged block.
    for (Mcb b : Chain(m))
        if (b.owner == owner) {
            b.owner = 0;
            Write(m, b);
        }
    Coalesce(m);
}

bool DosAllocate(Machine& m) {
    Cpu& cpu = m.cpu();
    std::uint16_t segment = 0, largest = 0;
    if (ArenaAllocate(m, cpu.bx, m.impl().currentPsp, segment, largest)) {
        cpu.ax = segment;
        return true;
    }
    cpu.ax = ErrorNoMemory;
    cpu.bx = largest;
    return false;
}

bool DosFree(Machine& m) {
    Cpu& cpu = m.cpu();
    if (!ArenaFree(m, cpu.es)) {
        cpu.ax = ErrorBadBlock;
        return false;
    }
    // A resident copy whose memory is given back is gone.
    if (cpu.es != m.impl().currentPsp) UnloadCopyAt(m, cpu.es);
    return true;
}

bool DosResize(Machine& m) {
    Cpu& cpu = m.cpu();
    Mcb b;
    // Checked beforehand because ArenaResize returns false both for a bad block and for lack of
    // room, and the two need different error codes.
    if (!Find(m, cpu.es, b) || b.owner == 0) {
        cpu.ax = ErrorBadBlock;
        return false;
    }
    std::uint16_t largest = 0;
    if (ArenaResize(m, cpu.es, cpu.bx, largest)) return true;
    cpu.ax = ErrorNoMemory;
    cpu.bx = largest;
    return false;
}

void Controls::LimitFreeMemory(std::uint16_t paragraphs) {
    // The blocks taken by an earlier call go back first, so limits replace each other instead of
    // adding up.
    for (std::uint16_t hog : machine_.impl().hogs) ArenaFree(machine_, hog);
    machine_.impl().hogs.clear();
    Coalesce(machine_);
    auto chain = Chain(machine_);
    // The block that stays free: the first big enough, else the largest.
    const Mcb* keep = nullptr;
    for (const Mcb& b : chain)
        if (b.owner == 0 && b.size >= paragraphs) {
            keep = &b;
            break;
        }
    if (!keep)
        for (const Mcb& b : chain)
            if (b.owner == 0 && (!keep || b.size > keep->size)) keep = &b;
    // With free blocks of 100 and 40 and a limit of 30, the first is cut to 30, its rest of 69 is
    // taken, and so is the 40. `keep` points into `chain`, which must therefore stay unmodified.
    for (const Mcb& b : chain) {
        if (b.owner != 0) continue;
        if (&b == keep) {
            if (b.size <= paragraphs) continue;
            Split(machine_, b, paragraphs);
            // The snapshot still has the size before the cut; only the MCB read afresh leads to
            // the rest.
            Mcb hog = Read(machine_, Read(machine_, b.at).Next());
            hog.owner = DosOwner;
            Write(machine_, hog);
            machine_.impl().hogs.push_back(hog.Block());
        } else {
            Mcb hog = b;
            hog.owner = DosOwner;
            Write(machine_, hog);
            machine_.impl().hogs.push_back(hog.Block());
        }
    }
}

std::uint16_t Machine::LargestFreeBlock() const { return Largest(*this); }

bool Machine::BlockAllocated(std::uint16_t segment) const {
    Mcb b;
    return Find(*this, segment, b) && b.owner != 0;
}

}  // namespace sim
