// Video memory save and restore: the whole WorkArea goes to the first place
// that can be had (a DOS block, two EMS pages, the InfoFile's ScreenSaveArea)
// and comes back from it at the end of the activation.
#include "core/workarea.h"
#include "helpdb/format.h"
#include "helpdb/helpdb.h"
#include "platform/platform.h"
#include "resident/resident.h"
#include "resident/state.h"

namespace resident {

namespace {

constexpr std::uint16_t SaveParagraphs = 0x7D0;  // 32000 bytes
constexpr std::uint16_t SavePages = 2;           // 16 KB each
constexpr std::uint16_t SaveBytes = core::work::Size;
static_assert(SaveParagraphs * 16u == SaveBytes && helpdb::ScreenSaveSize == SaveBytes);

void CopyOut(std::uint16_t segment) { platform::MoveBytes({0, segment}, core::WorkPtr(0), SaveBytes); }
void CopyIn(std::uint16_t segment) { platform::MoveBytes(core::WorkPtr(0), {0, segment}, SaveBytes); }

bool SaveInDosMemory() {
    std::uint16_t segment = 0;
    if (!platform::AllocateMemory(SaveParagraphs, segment)) return false;
    Own().saveAreaHandle = segment;
    core::SetViewFlag(core::view::SavedInDosMemory);
    CopyOut(segment);
    return true;
}

// Gives back whatever EMS resources were taken, so that a failure leaves the
// interrupted program's mapping and the free pages as they were.
bool SaveInEms() {
    if (!core::ViewFlag(core::view::EmsPresent)) return false;
    std::uint16_t handle = 0;
    if (!platform::EmsAllocatePages(SavePages, handle)) return false;
    Own().saveAreaHandle = handle;
    if (!platform::EmsSavePageMap(handle)) {
        platform::EmsRelease(handle);
        return false;
    }
    std::uint16_t frame = 0;
    if (!platform::EmsMapPage(handle, 0, 0) || !platform::EmsMapPage(handle, 1, 1) ||
        !platform::EmsPageFrame(frame)) {
        platform::EmsRestorePageMap(handle);
        platform::EmsRelease(handle);
        return false;
    }
    core::SetViewFlag(core::view::SavedInEms);
    CopyOut(frame);
    return true;
}

// The InfoFile stands where OpenInfoFile left it, at the ScreenSaveArea.
bool SaveInInfoFile() {
    const std::uint16_t handle = helpdb::InfoFileHandle();
    std::uint16_t written = 0;
    if (platform::WriteFile(handle, core::WorkPtr(0), SaveBytes, written)) return true;
    platform::CloseFile(handle);
    return false;
}

bool RestoreFromInfoFile() {
    if (!helpdb::OpenInfoFile()) return false;
    const std::uint16_t handle = helpdb::InfoFileHandle();
    std::uint16_t read = 0;
    const bool done = platform::ReadFile(handle, core::WorkPtr(0), SaveBytes, read);
    platform::CloseFile(handle);
    return done;
}

}  // namespace

bool SaveWorkArea() {
    core::ClearViewFlag(core::view::SavedInDosMemory);
    core::ClearViewFlag(core::view::SavedInEms);
    return SaveInDosMemory() || SaveInEms() || SaveInInfoFile();
}

void RestoreWorkArea() {
    const std::uint16_t handle = Own().saveAreaHandle;
    if (core::ViewFlag(core::view::SavedInDosMemory)) {
        CopyIn(handle);
        platform::FreeMemory(handle);
        return;
    }
    if (core::ViewFlag(core::view::SavedInEms)) {
        // The two pages are still mapped as the save mapped them.
        std::uint16_t frame = 0;
        if (platform::EmsPageFrame(frame)) CopyIn(frame);
        platform::EmsRestorePageMap(handle);
        platform::EmsRelease(handle);
        return;
    }
    // A failing open or read is tried again a few times; after that the
    // viewer's window stays on the screen.
    for (unsigned attempt = 0; attempt < RestoreAttempts; ++attempt)
        if (RestoreFromInfoFile()) return;
}

}  // namespace resident
