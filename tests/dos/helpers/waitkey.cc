// WAITKEY way page name: a program with a word under its cursor that waits
// for keys, as the programs the hot key interrupts do. It fills the video
// memory with a known pattern, writes "    fclose(fp);" at the start of row
// 10 of display page `page`, shows that page with the cursor on the f (row
// 10, column 4), and writes its screen state to name.BEF: the 32000 bytes of
// video memory and the BIOS video state (40h:49h..66h: mode, pages, every
// page's cursor, cursor shape, active page). Then it reads keys until Enter,
// rewriting name.KEY with every key read so far after each one, writes the
// screen state again to name.AFT and ends. The way it waits:
//   D  DOS: INT 21h function 08h, one byte a call (an extended key is 00h
//      then its scan code)
//   B  BIOS: INT 16h function 00h, scan code high, character low
//   P  polling the BIOS keyboard buffer's head and tail without any call,
//      then INT 16h function 00h to take the key
//   C  computing: no call at all until four keys are waiting in the BIOS
//      keyboard buffer, then INT 16h function 00h for those four (it ends
//      after the fourth, Enter or not)
#include "runtime.h"

namespace {

using namespace helper;

constexpr u16 VideoBytes = 32000;
constexpr u16 BiosSegment = 0x40, BufferHead = 0x1A, BufferTail = 0x1C, PageSize = 0x4C;
constexpr u16 VideoStateStart = 0x49, VideoStateBytes = 0x67 - 0x49;
constexpr u16 BufferBytes = 32;  // the standard 16 words at 40h:1Eh
constexpr u16 ComputedKeys = 4;
constexpr u8 Row = 10, Column = 4;
constexpr char Line[] = "    fclose(fp);";

char fileName[16];
u16 keys[128];
u16 keyCount;

void VideoCall(u16 ax, u16 bx, u16 dx) {
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : "+a"(ax) : "b"(bx), "d"(dx) : "ecx", "memory");
}

void Draw(u8 page) {
    const u16 video = VideoSegment();
    for (u16 i = 0; i < VideoBytes; ++i) PokeByte(video, i, static_cast<u8>(i * 7 + 3));
    const u16 start = static_cast<u16>(page * PeekWord(BiosSegment, PageSize) + Row * 160);
    for (u16 k = 0; Line[k] != 0; ++k) {
        PokeByte(video, static_cast<u16>(start + k * 2), static_cast<u8>(Line[k]));
        PokeByte(video, static_cast<u16>(start + k * 2 + 1), 0x07);
    }
    VideoCall(static_cast<u16>(0x0500 | page), 0, 0);                     // select the page
    VideoCall(0x0200, static_cast<u16>(page << 8), Row << 8 | Column);  // its cursor
}

void NameWith(const char* name, const char* extension) {
    u16 k = 0;
    for (; name[k] != 0 && k < 8; ++k) fileName[k] = name[k];
    fileName[k++] = '.';
    for (u16 e = 0; e < 3; ++e) fileName[k++] = extension[e];
    fileName[k] = 0;
}

void WriteState(const char* name, const char* extension) {
    NameWith(name, extension);
    u16 handle;
    if (!CreateFile(fileName, handle)) Exit(2);
    const bool ok = WriteFar(handle, VideoSegment(), 0, VideoBytes) &&
                    WriteFar(handle, BiosSegment, VideoStateStart, VideoStateBytes);
    CloseFile(handle);
    if (!ok) Exit(2);
}

u16 ReadBios() {
    u16 ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
    return ax;
}

u16 ReadKey(char way) {
    switch (way) {
        case 'D': {
            u16 ax = 0x0800;
            asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
            return ax & 0xFF;
        }
        case 'P':
            while (PeekWord(BiosSegment, BufferHead) == PeekWord(BiosSegment, BufferTail)) {
            }
            return ReadBios();
        default:
            return ReadBios();
    }
}

u16 KeysWaiting() {
    const u16 head = PeekWord(BiosSegment, BufferHead), tail = PeekWord(BiosSegment, BufferTail);
    return static_cast<u16>((tail - head + BufferBytes) % BufferBytes / 2);
}

bool LastKey(char way, u16 key) {
    if (way == 'C') return keyCount == ComputedKeys;
    return way == 'D' ? key == 0x0D : (key & 0xFF) == 0x0D;
}

}  // namespace

void helper::HelperMain() {
    u16 i = 0;
    const Word way = NextWord(i);
    const Word page = NextWord(i);
    char name[9];
    CopyWord(NextWord(i), name, sizeof name);
    const char w = TailChar(way.start);
    if (way.length != 1 || (w != 'D' && w != 'B' && w != 'P' && w != 'C') || name[0] == 0) Exit(3);

    Draw(static_cast<u8>(HexValue(page)));
    WriteState(name, "BEF");
    if (w == 'C')
        while (KeysWaiting() < ComputedKeys) {
        }
    for (;;) {
        const u16 key = ReadKey(w);
        if (keyCount < sizeof keys / sizeof keys[0]) keys[keyCount++] = key;
        NameWith(name, "KEY");
        if (!DumpToFile(fileName, CodeSegment(), Offset(keys), static_cast<u16>(keyCount * 2))) Exit(2);
        if (LastKey(w, key)) break;
    }
    WriteState(name, "AFT");
    Exit(0);
}
