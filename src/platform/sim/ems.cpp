// Expanded memory (INT 67h): handles of 16 KB pages and a page frame of four
// physical pages that really shows the mapped pages' bytes.
#include "platform/sim/internal.h"

namespace sim {

namespace {
constexpr std::uint16_t EmsPageBytes = 0x4000;
constexpr std::uint8_t PhysicalPages = 4;
// Bounds the table including handle 0, so 63 handles can be allocated.
constexpr std::size_t MaxHandles = 64;
constexpr std::uint16_t Unmap = 0xFFFF;
constexpr char DeviceName[] = "EMMXXXX0";
constexpr std::uint16_t DeviceNameOffset = 0x0A;

// LIM status codes (AH).
constexpr std::uint8_t Ok = 0x00, InternalError = 0x80, InvalidHandle = 0x83, NoHandles = 0x85,
                       MapInSaveArea = 0x86, TooManyPagesTotal = 0x87, TooManyPagesFree = 0x88,
                       ZeroPages = 0x89, LogicalOutOfRange = 0x8A, PhysicalOutOfRange = 0x8B,
                       MapAlreadySaved = 0x8D, NoSavedMap = 0x8E;

// Handle 0 is left out, so its pages never reduce the pool. Allocate refuses requests beyond this
// count, which keeps the subtraction from going below zero.
std::uint16_t FreePages(const Machine::Impl& impl) {
    std::size_t used = 0;
    for (std::size_t h = 1; h < impl.emsHandles.size(); ++h)
        if (impl.emsHandles[h].used) used += impl.emsHandles[h].pages.size();
    return static_cast<std::uint16_t>(impl.emsTotalPages - used);
}

std::uint16_t FrameOffset(std::uint8_t physical) { return static_cast<std::uint16_t>(physical * EmsPageBytes); }

// The frame's bytes go back to the page mapped there, then `slot`'s page
// shows in the frame.
void MapSlot(Machine& m, std::uint8_t physical, EmsSlot slot) {
    auto& impl = m.impl();
    // A reference into the map: the old slot is needed for the write-back and is then overwritten
    // in place.
    EmsSlot& now = impl.emsMap[physical];
    std::uint32_t frame = LinearOf(impl.emsFrame, FrameOffset(physical));
    // A negative handle means nothing is mapped. While a page is mapped, the current bytes are
    // those in the frame and its own storage may be stale, so they are saved before the slot
    // changes. Mapping the same page again thus keeps its contents.
    if (now.handle >= 0) {
        auto& page = impl.emsHandles[static_cast<std::size_t>(now.handle)].pages[static_cast<std::size_t>(now.logical)];
        for (std::uint16_t i = 0; i < EmsPageBytes; ++i) page[i] = *m.Linear(frame + i);
    }
    now = slot;
    // Unmapping copies nothing in, so the frame goes on showing the old bytes.
    if (slot.handle >= 0) {
        auto& page = impl.emsHandles[static_cast<std::size_t>(slot.handle)].pages[static_cast<std::size_t>(slot.logical)];
        for (std::uint16_t i = 0; i < EmsPageBytes; ++i) *m.Linear(frame + i) = page[i];
    }
}

bool ValidHandle(const Machine::Impl& impl, std::uint16_t handle) {
    return handle < impl.emsHandles.size() && impl.emsHandles[handle].used;
}

std::uint8_t Allocate(Machine::Impl& impl, std::uint16_t pages, std::uint16_t& handle) {
    if (pages == 0) return ZeroPages;
    // With 100 pages in total and 60 in use, a request for 120 gives 87h and one for 50 gives 88h.
    if (pages > impl.emsTotalPages) return TooManyPagesTotal;
    if (pages > FreePages(impl)) return TooManyPagesFree;
    for (std::size_t h = 1; h < MaxHandles; ++h) {
        // The table grows one entry at a time, and only when the entries before it are all in use.
        // Released numbers are therefore given out again, lowest first.
        if (h >= impl.emsHandles.size()) impl.emsHandles.resize(h + 1);
        if (impl.emsHandles[h].used) continue;
        impl.emsHandles[h] = EmsHandle{true, std::vector<std::vector<std::uint8_t>>(pages, std::vector<std::uint8_t>(EmsPageBytes)), false, {}};
        handle = static_cast<std::uint16_t>(h);
        return Ok;
    }
    return NoHandles;
}

FarPtr EmsService(Machine& m) {
    Cpu& cpu = m.cpu();
    auto& impl = m.impl();
    std::uint8_t function = Hi(cpu.ax);
    auto failure = impl.emsFailures.find(function);
    if (failure != impl.emsFailures.end()) {
        // Removed as it is used, so the injected failure hits one call and the next one works. The
        // requested function isn't carried out.
        impl.emsFailures.erase(failure);
        SetHi(cpu.ax, InternalError);
        return m.Iret();
    }
    std::uint8_t status = Ok;
    switch (function) {
    case 0x40:  // get status
        break;
    case 0x41:  // get page frame segment
        cpu.bx = impl.emsFrame;
        break;
    case 0x42:  // get unallocated page count
        cpu.bx = FreePages(impl);
        cpu.dx = impl.emsTotalPages;
        break;
    case 0x43: {  // allocate pages
        std::uint16_t handle = 0;
        status = Allocate(impl, cpu.bx, handle);
        if (status == Ok) cpu.dx = handle;
        break;
    }
    case 0x44: {  // map or unmap a page
        std::uint8_t physical = Lo(cpu.ax);
        // The order decides which error is reported when several apply. Unmap has to be tested
        // before the page range, since FFFFh would otherwise count as a logical page out of range.
        // For a handle of 4 pages, BX 3 maps and BX 4 gives 8Ah.
        if (!ValidHandle(impl, cpu.dx)) status = InvalidHandle;
        else if (physical >= PhysicalPages) status = PhysicalOutOfRange;
        else if (cpu.bx == Unmap) MapSlot(m, physical, {});
        else if (cpu.bx >= impl.emsHandles[cpu.dx].pages.size()) status = LogicalOutOfRange;
        else MapSlot(m, physical, {cpu.dx, cpu.bx});
        break;
    }
    case 0x45: {  // release handle and pages
        // Handle 0 exists from installation on and can't be released.
        if (cpu.dx == 0 || !ValidHandle(impl, cpu.dx)) {
            status = InvalidHandle;
        } else if (impl.emsHandles[cpu.dx].mapSaved) {
            status = MapInSaveArea;
        } else {
            // The slots are cleared before the pages go; a slot left behind would make the next
            // MapSlot write back into storage that no longer exists.
            for (auto& slot : impl.emsMap)
                if (slot.handle == cpu.dx) slot = {};  // its bytes are gone with it
            impl.emsHandles[cpu.dx] = EmsHandle{};
        }
        break;
    }
    case 0x46:  // get version
        // Version 4.0 in BCD. It goes in AL, which the status written to AH at the end leaves
        // alone.
        SetLo(cpu.ax, 0x40);
        break;
    case 0x47: {  // save page map
        if (!ValidHandle(impl, cpu.dx)) {
            status = InvalidHandle;
        } else if (impl.emsHandles[cpu.dx].mapSaved) {
            status = MapAlreadySaved;
        } else {
            impl.emsHandles[cpu.dx].mapSaved = true;
            // Stores all four slots, whichever handles they belong to, and leaves the current
            // mapping in place.
            impl.emsHandles[cpu.dx].savedMap = impl.emsMap;
        }
        break;
    }
    case 0x48: {  // restore page map
        if (!ValidHandle(impl, cpu.dx)) {
            status = InvalidHandle;
        } else if (!impl.emsHandles[cpu.dx].mapSaved) {
            status = NoSavedMap;
        } else {
            EmsHandle& h = impl.emsHandles[cpu.dx];
            // The saved map is used up by restoring, so the handle can be saved again or released.
            h.mapSaved = false;
            for (std::uint8_t p = 0; p < PhysicalPages; ++p) {
                EmsSlot slot = h.savedMap[p];
                // The saved map may name another handle that has been released since; that
                // physical page is unmapped instead.
                if (slot.handle >= 0 && !ValidHandle(impl, static_cast<std::uint16_t>(slot.handle))) slot = {};
                MapSlot(m, p, slot);
            }
        }
        break;
    }
    case 0x4B: {  // get handle count
        std::uint16_t count = 0;
        // Handle 0 is counted here, unlike in EmsOpenHandles: with nothing allocated this gives 1
        // and the other 0.
        for (const auto& h : impl.emsHandles) count = static_cast<std::uint16_t>(count + (h.used ? 1 : 0));
        cpu.bx = count;
        break;
    }
    default:
        Unhandled("INT 67h", cpu.ax);
    }
    SetHi(cpu.ax, status);
    return m.Iret();
}
}  // namespace

// Starts from scratch: earlier handles and mappings are dropped without writing the frame back.
void Machine::InstallEms(std::uint16_t totalPages, std::uint16_t frameSegment) {
    auto& impl = *impl_;
    impl.emsInstalled = true;
    impl.emsTotalPages = totalPages;
    impl.emsFrame = frameSegment;
    impl.emsHandles.assign(1, EmsHandle{true, {}, false, {}});  // 0: the foreground's own
    impl.emsMap = {};
    // Programs detect the driver by looking for this name at offset 0Ah of the segment in vector
    // 67h, so the entry point must share the segment the name is written to.
    for (unsigned i = 0; i < 8; ++i)
        SetByte(layout::EmsDriver, static_cast<std::uint16_t>(DeviceNameOffset + i), static_cast<std::uint8_t>(DeviceName[i]));
    FarPtr entry{layout::EmsEntry, layout::EmsDriver};
    AddRoutineAt(entry, EmsService);
    SetVector(0x67, entry);
}

std::uint16_t Machine::EmsFreePages() const { return impl_->emsInstalled ? FreePages(*impl_) : 0; }

unsigned Machine::EmsOpenHandles() const {
    unsigned count = 0;
    for (std::size_t h = 1; h < impl_->emsHandles.size(); ++h) count += impl_->emsHandles[h].used ? 1 : 0;
    return count;
}

// Indexed by physical page, with logical numbers only; EmsMappedHandle tells whose page it is.
std::vector<int> Machine::EmsMapping() const {
    std::vector<int> mapping;
    for (const EmsSlot& slot : impl_->emsMap) mapping.push_back(slot.logical);
    return mapping;
}

int Machine::EmsMappedHandle(std::uint8_t physical) const {
    if (physical >= PhysicalPages) throw Fault("no physical page " + std::to_string(physical));
    return impl_->emsMap[physical].handle;
}

// Maps pages of handle 0. For {2, -1}, physical page 0 shows logical page 2, physical page 1 is
// unmapped, and pages 2 and 3 stay as they were because the list doesn't reach them.
void Machine::SetEmsMapping(std::vector<int> mapping) {
    if (!impl_->emsInstalled) throw Fault("no expanded memory is installed");
    if (mapping.size() > PhysicalPages) throw Fault("the page frame has four pages");
    auto& own = impl_->emsHandles[0].pages;
    for (std::size_t p = 0; p < mapping.size(); ++p) {
        if (mapping[p] < 0) {
            MapSlot(*this, static_cast<std::uint8_t>(p), {});
            continue;
        }
        // Handle 0 starts without pages and grows on demand with zeroed ones. This must come
        // before MapSlot, which indexes the page without a check.
        if (static_cast<std::size_t>(mapping[p]) >= own.size())
            own.resize(static_cast<std::size_t>(mapping[p]) + 1, std::vector<std::uint8_t>(EmsPageBytes));
        MapSlot(*this, static_cast<std::uint8_t>(p), {0, mapping[p]});
    }
}

// Takes the function number from AH, such as 43h for allocation; the matching call then returns
// status 80h.
void Controls::EmsFailNext(std::uint8_t function) { machine_.impl().emsFailures.insert(function); }

}  // namespace sim
