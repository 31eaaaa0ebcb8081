#include "host/keys.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "writer/cp866.h"

namespace host {
namespace {

using sim::AltHeld;
using sim::CtrlHeld;
using sim::KeyEvent;
using sim::LeftShift;

constexpr char Esc = 0x1B;

// Modifier bits as terminals number them (the parameter less one).
constexpr unsigned ModShift = 1, ModAlt = 2, ModCtrl = 4, ModMeta = 8;

// The character keys of the PC keyboard (US layout): unshifted, shifted, scan.
struct CharacterKey {
    char plain;
    char shifted;
    std::uint8_t scan;
};
constexpr CharacterKey CharacterKeys[] = {
    {'`', '~', 0x29},  {'1', '!', 0x02},  {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05},
    {'5', '%', 0x06},  {'6', '^', 0x07},  {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A},
    {'0', ')', 0x0B},  {'-', '_', 0x0C},  {'=', '+', 0x0D}, {'q', 'Q', 0x10}, {'w', 'W', 0x11},
    {'e', 'E', 0x12},  {'r', 'R', 0x13},  {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16},
    {'i', 'I', 0x17},  {'o', 'O', 0x18},  {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B},
    {'\\', '|', 0x2B}, {'a', 'A', 0x1E},  {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21},
    {'g', 'G', 0x22},  {'h', 'H', 0x23},  {'j', 'J', 0x24}, {'k', 'K', 0x25}, {'l', 'L', 0x26},
    {';', ':', 0x27},  {'\'', '"', 0x28}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F},  {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34},  {'/', '?', 0x35},  {' ', ' ', 0x39},
};

// The Russian layout: each lower-case letter and the US character of its key.
struct CyrillicKey {
    char32_t lower;
    char key;
};
constexpr CyrillicKey CyrillicKeys[] = {
    {U'й', 'q'}, {U'ц', 'w'}, {U'у', 'e'}, {U'к', 'r'}, {U'е', 't'}, {U'н', 'y'}, {U'г', 'u'},
    {U'ш', 'i'}, {U'щ', 'o'}, {U'з', 'p'}, {U'х', '['}, {U'ъ', ']'}, {U'ф', 'a'}, {U'ы', 's'},
    {U'в', 'd'}, {U'а', 'f'}, {U'п', 'g'}, {U'р', 'h'}, {U'о', 'j'}, {U'л', 'k'}, {U'д', 'l'},
    {U'ж', ';'}, {U'э', '\''}, {U'я', 'z'}, {U'ч', 'x'}, {U'с', 'c'}, {U'м', 'v'}, {U'и', 'b'},
    {U'т', 'n'}, {U'ь', 'm'}, {U'б', ','}, {U'ю', '.'}, {U'ё', '`'},
};

enum class Named {
    None, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Esc, Enter, Tab, Backspace,
};

// Keys without a character: their scan codes plain, with Shift, Ctrl, Alt.
struct ExtendedKey {
    Named key;
    std::uint8_t plain, shift, ctrl, alt;
};
constexpr ExtendedKey ExtendedKeys[] = {
    {Named::Up, 0x48, 0x48, 0x8D, 0x98},    {Named::Down, 0x50, 0x50, 0x91, 0xA0},
    {Named::Left, 0x4B, 0x4B, 0x73, 0x9B},  {Named::Right, 0x4D, 0x4D, 0x74, 0x9D},
    {Named::Home, 0x47, 0x47, 0x77, 0x97},  {Named::End, 0x4F, 0x4F, 0x75, 0x9F},
    {Named::PgUp, 0x49, 0x49, 0x84, 0x99},  {Named::PgDn, 0x51, 0x51, 0x76, 0xA1},
    {Named::Ins, 0x52, 0x52, 0x92, 0xA2},   {Named::Del, 0x53, 0x53, 0x93, 0xA3},
    {Named::F1, 0x3B, 0x54, 0x5E, 0x68},    {Named::F2, 0x3C, 0x55, 0x5F, 0x69},
    {Named::F3, 0x3D, 0x56, 0x60, 0x6A},    {Named::F4, 0x3E, 0x57, 0x61, 0x6B},
    {Named::F5, 0x3F, 0x58, 0x62, 0x6C},    {Named::F6, 0x40, 0x59, 0x63, 0x6D},
    {Named::F7, 0x41, 0x5A, 0x64, 0x6E},    {Named::F8, 0x42, 0x5B, 0x65, 0x6F},
    {Named::F9, 0x43, 0x5C, 0x66, 0x70},    {Named::F10, 0x44, 0x5D, 0x67, 0x71},
    {Named::F11, 0x85, 0x87, 0x89, 0x8B},   {Named::F12, 0x86, 0x88, 0x8A, 0x8C},
};

// What a terminal sequence stands for, before it becomes BIOS codes.
struct Stroke {
    Named named = Named::None;
    char32_t character = 0;
    unsigned mods = 0;
};

// CSI number ~ (VT220 and xterm): the key each number stands for.
struct TildeKey {
    unsigned number;
    Named key;
};
constexpr TildeKey TildeKeys[] = {
    {1, Named::Home}, {2, Named::Ins},  {3, Named::Del},  {4, Named::End},  {5, Named::PgUp},
    {6, Named::PgDn}, {7, Named::Home}, {8, Named::End},  {11, Named::F1},  {12, Named::F2},
    {13, Named::F3},  {14, Named::F4},  {15, Named::F5},  {17, Named::F6},  {18, Named::F7},
    {19, Named::F8},  {20, Named::F9},  {21, Named::F10}, {23, Named::F11}, {24, Named::F12},
};

// The final letter of CSI or SS3 sequences of the cursor and first function keys.
struct LetterKey {
    char final;
    Named key;
};
constexpr LetterKey LetterKeys[] = {
    {'A', Named::Up},  {'B', Named::Down}, {'C', Named::Right}, {'D', Named::Left},
    {'H', Named::Home}, {'F', Named::End}, {'P', Named::F1},    {'Q', Named::F2},
    {'R', Named::F3},  {'S', Named::F4},
};

const CharacterKey* FindCharacterKey(char32_t c, bool& shifted) {
    for (const auto& k : CharacterKeys) {
        if (static_cast<char32_t>(k.plain) == c) {
            shifted = false;
            return &k;
        }
        if (static_cast<char32_t>(k.shifted) == c) {
            shifted = true;
            return &k;
        }
    }
    return nullptr;
}

std::uint8_t ShiftByte(unsigned mods) {
    std::uint8_t b = 0;
    if (mods & ModShift) b |= LeftShift;
    if (mods & ModCtrl) b |= CtrlHeld;
    if (mods & (ModAlt | ModMeta)) b |= AltHeld;
    return b;
}

// The control character Ctrl gives with a character key, as the BIOS does.
std::optional<KeyEvent> CtrlCharacter(char32_t c) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c >= 'a' && c <= 'z') {
        bool shifted = false;
        auto* k = FindCharacterKey(c, shifted);
        return KeyEvent{k->scan, static_cast<std::uint8_t>(c - 'a' + 1), CtrlHeld};
    }
    switch (c) {
    case '[': case '{': return KeyEvent{0x1A, 0x1B, CtrlHeld};
    case '\\': case '|': return KeyEvent{0x2B, 0x1C, CtrlHeld};
    case ']': case '}': return KeyEvent{0x1B, 0x1D, CtrlHeld};
    case '6': case '^': return KeyEvent{0x07, 0x1E, CtrlHeld};
    case '-': case '_': return KeyEvent{0x0C, 0x1F, CtrlHeld};
    case '2': case '@': case ' ': return KeyEvent{0x03, 0x00, CtrlHeld};
    default: return std::nullopt;
    }
}

std::optional<KeyEvent> BiosKey(const Stroke& s) {
    const std::uint8_t shift = ShiftByte(s.mods);
    const bool alt = (s.mods & (ModAlt | ModMeta)) != 0, ctrl = (s.mods & ModCtrl) != 0,
               shifted = (s.mods & ModShift) != 0;
    switch (s.named) {
    case Named::None: break;
    case Named::Esc: return KeyEvent{0x01, static_cast<std::uint8_t>(alt ? 0x00 : 0x1B), shift};
    case Named::Enter:
        return KeyEvent{0x1C, static_cast<std::uint8_t>(alt ? 0x00 : ctrl ? 0x0A : 0x0D), shift};
    case Named::Backspace:
        return KeyEvent{0x0E, static_cast<std::uint8_t>(alt ? 0x00 : ctrl ? 0x7F : 0x08), shift};
    case Named::Tab:
        if (alt) return KeyEvent{0xA5, 0x00, shift};
        if (ctrl) return KeyEvent{0x94, 0x00, shift};
        return KeyEvent{0x0F, static_cast<std::uint8_t>(shifted ? 0x00 : 0x09), shift};
    default:
        for (const auto& k : ExtendedKeys)
            if (k.key == s.named)
                return KeyEvent{alt ? k.alt : ctrl ? k.ctrl : shifted ? k.shift : k.plain, 0x00, shift};
        return std::nullopt;
    }
    if (alt) {
        // Alt gives the key's scan code and no character; the digit row has codes of its own.
        std::uint32_t c = s.character;
        if (ctrl && c >= 1 && c <= 26) c += 'a' - 1;
        auto k = KeyForCharacter(c);
        if (!k || k->scan == 0) return std::nullopt;
        std::uint8_t scan = k->scan >= 0x02 && k->scan <= 0x0D ? k->scan + 0x76 : k->scan;
        return KeyEvent{scan, 0x00, static_cast<std::uint8_t>(shift | k->shift)};
    }
    if (ctrl) {
        auto k = CtrlCharacter(s.character);
        if (k) k->shift = shift;
        return k;
    }
    auto k = KeyForCharacter(s.character);
    if (k) k->shift |= shift;
    return k;
}

// A decoded sequence before it becomes BIOS codes.
struct Decoded {
    DecodedKey::Kind kind;
    Stroke stroke;
    std::size_t length;
    bool keepsMargins = false;
};

Decoded Got(Stroke s, std::size_t length) { return {DecodedKey::Kind::Key, s, length}; }
Decoded Skip(std::size_t length) { return {DecodedKey::Kind::Ignored, {}, length}; }
constexpr Decoded Wait{DecodedKey::Kind::Incomplete, {}, 0};

unsigned ModsFromParameter(unsigned p) { return p >= 2 ? p - 1 : 0; }

// A character key given by its code with modifiers (CSI u and CSI 27 ~).
Stroke CharacterStroke(unsigned code, unsigned mods) {
    Stroke s;
    s.mods = mods;
    switch (code) {
    case 0x0D: s.named = Named::Enter; break;
    case 0x1B: s.named = Named::Esc; break;
    case 0x09: s.named = Named::Tab; break;
    case 0x08: case 0x7F: s.named = Named::Backspace; break;
    default: s.character = code;
    }
    return s;
}

// ESC [ ... : parameters, intermediates, one final byte.
Decoded DecodeCsi(std::string_view in, bool more) {
    // The Linux console's F1..F5: ESC [ [ A .. E.
    if (in.size() >= 3 && in[2] == '[') {
        if (in.size() < 4) return more ? Wait : Skip(3);
        if (in[3] >= 'A' && in[3] <= 'E')
            return Got({static_cast<Named>(static_cast<int>(Named::F1) + (in[3] - 'A')), 0, 0}, 4);
        return Skip(4);
    }
    std::array<unsigned, 4> p{};
    std::size_t count = 0;
    bool privateMarker = false, dollar = false;
    std::size_t i = 2;
    for (; i < in.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c >= '0' && c <= '9') {
            if (count == 0) count = 1;
            if (count <= p.size()) p[count - 1] = p[count - 1] * 10 + (c - '0');
        } else if (c == ';' || c == ':') {
            count = (count == 0 ? 1 : count) + 1;
        } else if (c >= 0x3C && c <= 0x3F) {
            privateMarker = true;
        } else if (c >= 0x40 && c <= 0x7E) {
            break;
        } else if (c == '$') {
            dollar = true;
        } else if (c < 0x20 || c > 0x2F) {
            // Not a sequence after all: Alt with '['.
            return Got({Named::None, '[', ModAlt}, 2);
        }
    }
    if (i >= in.size()) return more ? Wait : Got({Named::None, '[', ModAlt}, 2);
    const std::size_t length = i + 1;
    const char final = in[i];
    // The state of a mode, asked by SideMarginsQuery: 1 set, 2 reset, 3 set
    // for good, 4 reset for good (the margins cannot be had), 0 not known.
    constexpr unsigned SideMarginsMode = 69;
    if (privateMarker && dollar && final == 'y' && in[2] == '?' && count == 2 && p[0] == SideMarginsMode)
        return {DecodedKey::Kind::Margins, {}, length, p[1] >= 1 && p[1] <= 3};
    if (privateMarker && !dollar && final == 'c' && in[2] == '?') return {DecodedKey::Kind::Attributes, {}, length};
    if (privateMarker && in[2] == '<') return Skip(length);  // mouse reports
    // Reports: with a private marker (what the terminal is, the state of a
    // mode or of the keyboard), of the state of the terminal or of a mode
    // (n, $ y), of the window (t), of the parameters (x), of the cursor's
    // position where no F3 with a modifier looks the same (row 1).
    constexpr unsigned PositionRowOfKeys = 1;
    if (privateMarker || final == 'n' || final == 't' || final == 'x' || (dollar && final == 'y') ||
        (final == 'R' && count == 2 && p[0] != PositionRowOfKeys))
        return {DecodedKey::Kind::Answer, {}, length};
    unsigned mods = ModsFromParameter(p[1]);
    for (const auto& k : LetterKeys)
        if (k.final == final) return Got({k.key, 0, mods}, length);
    switch (final) {
    case 'Z': return Got({Named::Tab, 0, ModShift | mods}, length);
    case 'u': return Got(CharacterStroke(p[0], mods), length);
    case '~': case '^': case '$': case '@':
        // rxvt marks Ctrl and Shift by the final byte.
        if (final == '^') mods |= ModCtrl;
        if (final == '$') mods |= ModShift;
        if (final == '@') mods |= ModCtrl | ModShift;
        if (p[0] == 27 && count >= 3) return Got(CharacterStroke(p[2], ModsFromParameter(p[1])), length);
        for (const auto& k : TildeKeys)
            if (k.number == p[0]) return Got({k.key, 0, mods}, length);
        return Skip(length);
    default: return Skip(length);
    }
}

// ESC O [digits] final: the cursor and first function keys in application mode.
Decoded DecodeSs3(std::string_view in, bool more) {
    std::size_t i = 2;
    unsigned mod = 0;
    while (i < in.size() && in[i] >= '0' && in[i] <= '9') mod = mod * 10 + static_cast<unsigned>(in[i++] - '0');
    if (i >= in.size()) return more ? Wait : Got({Named::None, 'O', ModAlt}, 2);
    const char final = in[i];
    const std::size_t length = i + 1;
    const unsigned mods = ModsFromParameter(mod);
    for (const auto& k : LetterKeys)
        if (k.final == final) return Got({k.key, 0, mods}, length);
    if (final == 'M') return Got({Named::Enter, 0, mods}, length);  // keypad Enter
    // The keypad in application mode.
    constexpr std::string_view keypadFinals = "pqrstuvwxyjkmnoX", keypadChars = "0123456789*+-./=";
    if (auto at = keypadFinals.find(final); at != std::string_view::npos)
        return Got({Named::None, static_cast<char32_t>(keypadChars[at]), mods}, length);
    return Skip(length);
}

// A byte that is not Esc: a control character or a character of the set.
Decoded DecodePlain(std::string_view in, bool more, const Charset& set) {
    const unsigned char b = static_cast<unsigned char>(in[0]);
    switch (b) {
    case 0x08: case 0x7F: return Got({Named::Backspace, 0, 0}, 1);
    case 0x09: return Got({Named::Tab, 0, 0}, 1);
    case 0x0A: return Got({Named::Enter, 0, ModCtrl}, 1);  // what Ctrl+Enter sends
    case 0x0D: return Got({Named::Enter, 0, 0}, 1);
    case 0x1A: return {DecodedKey::Kind::Suspend, {}, 1};
    case 0x00: return Got({Named::None, '2', ModCtrl}, 1);
    case 0x1C: return Got({Named::None, '\\', ModCtrl}, 1);
    case 0x1D: return Got({Named::None, ']', ModCtrl}, 1);
    case 0x1E: return Got({Named::None, '6', ModCtrl}, 1);
    case 0x1F: return Got({Named::None, '-', ModCtrl}, 1);
    default: break;
    }
    if (b < 0x20) return Got({Named::None, static_cast<char32_t>('a' + b - 1), ModCtrl}, 1);
    std::size_t n = 0;
    const std::optional<char32_t> c = set.Decode(in, n);
    if (!c) return more ? Wait : Skip(in.size());
    if (*c == U'\uFFFD') return Skip(n);
    return Got({Named::None, *c, 0}, n);
}

// ESC ] (OSC), ESC P (DCS) or ESC _ (APC) and a string to BEL (OSC only)
// or ESC \: the terminal's answer to a question for its colours, its
// settings, its name. Anything else in the string (another sequence, a
// control) shows it is Alt with the key, and so does a string left without
// its end once no more can come.
std::optional<Decoded> DecodeString(std::string_view in, bool more) {
    if (in[1] != ']' && in[1] != 'P' && in[1] != '_') return std::nullopt;
    constexpr char Bel = 0x07;
    for (std::size_t i = 2; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == Bel && in[1] == ']') return Decoded{DecodedKey::Kind::Answer, {}, i + 1};
        if (c == Esc) {
            if (i + 1 == in.size()) break;
            if (in[i + 1] == '\\') return Decoded{DecodedKey::Kind::Answer, {}, i + 2};
            return std::nullopt;
        }
        if (c < 0x20) return std::nullopt;
    }
    if (more) return Wait;
    return std::nullopt;
}

Decoded DecodeStroke(std::string_view in, bool more, const Charset& set) {
    if (in[0] != Esc) return DecodePlain(in, more, set);
    if (in.size() == 1) return more ? Wait : Got({Named::Esc, 0, 0}, 1);
    if (in[1] == '[') return DecodeCsi(in, more);
    if (auto answer = DecodeString(in, more)) return *answer;
    if (in[1] == 'O') return DecodeSs3(in, more);
    // Two Escs are two Esc keys, unless a sequence follows the second one
    // (Alt with a cursor key on some terminals).
    std::string_view rest = in.substr(1);
    if (rest[0] == Esc && (rest.size() < 2 || (rest[1] != '[' && rest[1] != 'O')))
        return Got({Named::Esc, 0, 0}, 1);
    // Esc before a key is Alt with it.
    Decoded inner = DecodeStroke(rest, more, set);
    if (inner.kind == DecodedKey::Kind::Incomplete || inner.kind == DecodedKey::Kind::Suspend) {
        if (inner.kind == DecodedKey::Kind::Suspend) return Skip(1 + inner.length);
        return inner;
    }
    inner.length += 1;
    inner.stroke.mods |= ModAlt;
    return inner;
}

}  // namespace

std::optional<KeyEvent> KeyForCharacter(char32_t c) {
    bool shifted = false;
    if (c < 0x80) {
        if (auto* k = FindCharacterKey(c, shifted))
            return KeyEvent{k->scan, static_cast<std::uint8_t>(c), shifted ? LeftShift : std::uint8_t{0}};
        return std::nullopt;
    }
    auto byte = cp866::FromUnicode(c);
    if (!byte) return std::nullopt;
    for (const auto& k : CyrillicKeys) {
        char32_t upper = k.lower == U'ё' ? U'Ё' : k.lower - 0x20;
        if (c == k.lower || c == upper) {
            auto* key = FindCharacterKey(static_cast<char32_t>(k.key), shifted);
            return KeyEvent{key->scan, *byte, c == upper ? LeftShift : std::uint8_t{0}};
        }
    }
    return KeyEvent{0x00, *byte, 0};
}

bool MayBePositionReport(std::string_view s) {
    if (s.size() < 6 || s.substr(0, 4) != "\x1b[1;" || s.back() != 'R') return false;
    return s.substr(4, s.size() - 5).find_first_not_of("0123456789") == std::string_view::npos;
}

DecodedKey DecodeKey(std::string_view in, bool more, const Charset& set) {
    DecodedKey key;
    if (in.empty()) {
        key.kind = DecodedKey::Kind::Incomplete;
        return key;
    }
    Decoded d = DecodeStroke(in, more, set);
    key.kind = d.kind;
    key.length = d.length;
    key.keepsMargins = d.keepsMargins;
    if (d.kind == DecodedKey::Kind::Key) {
        if (auto bios = BiosKey(d.stroke))
            key.key = *bios;
        else
            key.kind = DecodedKey::Kind::Ignored;
    }
    return key;
}

std::chrono::milliseconds EscDelayFromEnvironment() {
    // Short by default, since terminals send a sequence's bytes together.
    if (const char* v = std::getenv("ESCDELAY")) {
        char* end = nullptr;
        long ms = std::strtol(v, &end, 10);
        if (end != v && *end == 0 && ms > 0 && ms <= 2000) return std::chrono::milliseconds(ms);
    }
    return std::chrono::milliseconds(40);
}

int KeyInput::MillisecondsToWait(Clock::time_point nextTick) const {
    auto until = nextTick;
    if (waitingForRest_) until = std::min(until, restDeadline_);
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 1000));
}

bool KeyInput::Next(DecodedKey& key, std::string* taken) {
    const bool restMayCome = !waitingForRest_ || Clock::now() < restDeadline_;
    key = DecodeKey(bytes, restMayCome);
    if (key.kind == DecodedKey::Kind::Incomplete) {
        if (!waitingForRest_) {
            waitingForRest_ = true;
            restDeadline_ = Clock::now() + escDelay;
        }
        return false;
    }
    waitingForRest_ = false;
    const std::size_t length = std::max<std::size_t>(key.length, 1);
    if (taken) taken->assign(bytes, 0, length);
    bytes.erase(0, length);
    return true;
}

}  // namespace host
