// Keys typed before the hot key belong to the interrupted program: the
// activation takes them out of the BIOS keyboard buffer before the viewer
// reads a key, and puts them back in front of it, in order, when it ends.
#include "platform/platform.h"
#include "resident/bios_data.h"
#include "resident/resident.h"
#include "resident/state.h"

namespace resident {

namespace {

using namespace bios;

// Head, tail and the buffer.
struct KeyBufferView : platform::View {
    KeyBufferView() : View(DataSegment, KeyHead, KeyBufferEnd - KeyHead) {}
};

// The buffer's 32 bytes wrap round as a power of two.
constexpr std::uint16_t BufferMask = KeyBufferEnd - KeyBufferStart - 1;
static_assert((BufferMask & (BufferMask + 1)) == 0);

std::uint16_t Next(std::uint16_t at) {
    return static_cast<std::uint16_t>(((at - KeyBufferStart + 2) & BufferMask) + KeyBufferStart);
}
std::uint16_t Previous(std::uint16_t at) {
    return static_cast<std::uint16_t>(((at - KeyBufferStart - 2) & BufferMask) + KeyBufferStart);
}

}  // namespace

void SetAsideTypedAhead() {
    State& s = Own();
    // A buffer moved elsewhere: its keys stay where they are. (The words
    // behind the standard buffer are the BIOS's own, so one that starts there
    // is the standard one.)
    if (platform::PeekWord(DataSegment, KeyBufferStartWord) != KeyBufferStart) return;
    platform::DisableInterrupts();
    const KeyBufferView bios;
    const std::uint16_t tail = bios.Word(KeyTail);
    std::uint16_t at = bios.Word(KeyHead);
    unsigned count = 0;
    for (;;) {
        if (at == s.hotKeyTail) {
            bios.SetWord(KeyHead, at);
            s.typedAheadCount = static_cast<std::uint8_t>(count);
            break;
        }
        // No hot key (a tail of 0 is never reached: the keys are the
        // viewer's), or the program has read past it meanwhile: nothing is
        // the program's. (More than the buffer holds: its words make no sense.)
        if (at == tail || count == TypedAheadCapacity) break;
        s.typedAhead[count++] = bios.Word(at);
        at = Next(at);
    }
    platform::EnableInterrupts();
}

void PutBackTypedAhead() {
    State& s = Own();
    platform::DisableInterrupts();
    const KeyBufferView bios;
    std::uint16_t head = bios.Word(KeyHead);
    std::uint16_t tail = bios.Word(KeyTail);
    for (unsigned i = s.typedAheadCount; i-- > 0;) {
        head = Previous(head);
        // A full buffer: what was typed last during the activation is lost,
        // as a key typed into a full buffer is.
        if (head == tail) tail = Previous(tail);
        bios.SetWord(head, s.typedAhead[i]);
    }
    bios.SetWord(KeyHead, head);
    bios.SetWord(KeyTail, tail);
    s.typedAheadCount = 0;
    platform::EnableInterrupts();
}

}  // namespace resident
