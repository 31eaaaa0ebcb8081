/*
 * Turns a terminal's terminfo entry into the strings and flags the screen code uses, and expands
 * parameterized strings. Expand makes an Expansion for one string and runs it once; the numbers it
 * works on pass through a small stack. Capabilities::From sees the entry only through three lookup
 * functions, which FromTerminfo points at the curses library while the entry is loaded. Apart from
 * the line-drawing ones, strings without parameters are expanded on loading and colours are
 * expanded ahead for each number; the other parameterized strings stay raw for a later Expand.
 */
#include "host/capabilities.h"

#include <cstdlib>
#include <cstdio>
#include <string>
#include <unistd.h>

#include <term.h>
// term.h names every capability as a macro; these names are ours here.
#undef bell
#undef lines

namespace host {
namespace {

// The parameterized strings' little stack machine (terminfo(5),
// "Parameterized Strings"). Only numbers are pushed: no capability used
// here takes a string parameter.
class Expansion {
public:
    // Only a view of the string is kept, so its text must outlive Run.
    Expansion(std::string_view s, int p1, int p2) : s_(s) {
        params_ = {p1, p2};
        out_.reserve(s.size() + 8);
    }

    // Good for one call, since position, stack and output are not reset. A % that ends the string
    // is dropped. "\x1b[%i%p1%d;%p2%dH" with 4 and 9: %i makes them 5 and 10, each %p pushes one
    // and each %d pops and prints it, giving "\x1b[5;10H".
    std::string Run() {
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '$' && at_ < s_.size() && s_[at_] == '<') {
                SkipPadding();
            } else if (c != '%') {
                out_ += c;
            } else if (at_ < s_.size()) {
                Escape(s_[at_++]);
            }
        }
        return out_;
    }

private:
    // Entered with at_ on the '<'. Without a closing '>' this is no padding: the '$' is put out
    // here, and Run goes on to copy the '<' as ordinary text.
    void SkipPadding() {
        const std::size_t end = s_.find('>', at_);
        if (end == std::string_view::npos) {
            out_ += '$';
            return;
        }
        at_ = end + 1;
    }

    // An empty stack pops 0 and a full one drops the push, so a malformed string cannot index
    // outside stack_.
    int Pop() { return depth_ > 0 ? stack_[--depth_] : 0; }
    void Push(int v) {
        if (depth_ < stack_.size()) stack_[depth_++] = v;
    }

    // Takes the character after a %, with at_ already past it; escapes that are longer read the
    // rest themselves.
    void Escape(char c) {
        switch (c) {
        case '%': out_ += '%'; return;
        case 'c': out_ += static_cast<char>(Pop()); return;
        case 'p':
            if (at_ < s_.size()) {
                const int n = s_[at_++] - '1';
                // Parameters beyond the second count as 0, but still push, so that the operators
                // after them find the operands they expect.
                Push(n >= 0 && n < 2 ? params_[static_cast<std::size_t>(n)] : 0);
            }
            return;
        case 'P':
        case 'g':
            if (at_ < s_.size()) {
                const char name = s_[at_++];
                int* var = name >= 'a' && name <= 'z'   ? &dynamic_[static_cast<std::size_t>(name - 'a')]
                           : name >= 'A' && name <= 'Z' ? &static_[static_cast<std::size_t>(name - 'A')]
                                                        : nullptr;
                if (var && c == 'P') *var = Pop();
                if (c == 'g') Push(var ? *var : 0);
            }
            return;
        case '\'':
            if (at_ + 1 < s_.size()) {
                // Through unsigned char, so that a character above 7Fh pushes 128 to 255 and not a
                // negative number.
                Push(static_cast<unsigned char>(s_[at_]));
                at_ += 2;  // the character and the closing quote
            }
            return;
        case '{': {
            int v = 0;
            while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') v = v * 10 + (s_[at_++] - '0');
            if (at_ < s_.size() && s_[at_] == '}') ++at_;
            Push(v);
            return;
        }
        // The length of a string: with only numbers on the stack, the operand gives way to 0.
        case 'l': Pop(); Push(0); return;
        // Changes the parameters themselves, so only a %p that comes after it sees the raised
        // values.
        case 'i': ++params_[0]; ++params_[1]; return;
        case '!': Push(!Pop()); return;
        case '~': Push(~Pop()); return;
        case '?': return;
        case 't':
            // A true condition just runs on into the then-part; a false one resumes behind the
            // matching %e. With "%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;" a parameter of 3 gives "33"
            // and one of 9 gives "91".
            if (!Pop()) SkipTo(true);
            return;
        // Reached by running only at the end of a then-part that was taken, so the else-part is
        // passed over.
        case 'e': SkipTo(false); return;
        case ';': return;
        default: break;
        }
        // Operators come before formats, so a bare %- or %+ is arithmetic; as a format flag either
        // needs the colon first, as in %:-5d.
        if (Binary(c)) return;
        Format(c);
    }

    bool Binary(char c) {
        static constexpr std::string_view Operators = "+-*/m&|^=<>AO";
        if (Operators.find(c) == std::string_view::npos) return false;
        // The right operand was pushed last and comes off first: for 9 8 %- b is 8 and a is 9,
        // which pushes 1.
        const int b = Pop(), a = Pop();
        switch (c) {
        case '+': Push(a + b); break;
        case '-': Push(a - b); break;
        case '*': Push(a * b); break;
        case '/': Push(b ? a / b : 0); break;
        case 'm': Push(b ? a % b : 0); break;
        case '&': Push(a & b); break;
        case '|': Push(a | b); break;
        case '^': Push(a ^ b); break;
        case '=': Push(a == b); break;
        case '<': Push(a < b); break;
        case '>': Push(a > b); break;
        case 'A': Push(a && b); break;
        case 'O': Push(a || b); break;
        }
        return true;
    }

    // %[[:]flags][width[.precision]][doxX]
    void Format(char c) {
        if (c == 'd') {  // nearly every one: done without printf
            const int v = Pop();
            if (v < 0) out_ += '-';
            char digits[12];
            int n = 0;
            // The test n == 0 gives a value of 0 its one digit, and negating as unsigned also
            // holds for the lowest int. Digits come out lowest first, 105 as 5, 0, 1, and are then
            // written back to front.
            for (unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v); n == 0 || u; u /= 10)
                digits[n++] = static_cast<char>('0' + u % 10);
            while (n) out_ += digits[--n];
            return;
        }
        std::string conversion = "%";
        if (c == ':') c = at_ < s_.size() ? s_[at_++] : 'd';
        // Only characters checked here get into the format for snprintf, followed by one
        // conversion that takes an int. Any other character, an early end or an overlong format
        // gives up with no output and leaves the operand on the stack.
        while (true) {
            if (c == 'd' || c == 'o' || c == 'x' || c == 'X' || c == 's') break;
            if (!(c == '-' || c == '+' || c == '#' || c == ' ' || c == '.' || (c >= '0' && c <= '9')) ||
                at_ >= s_.size() || conversion.size() > 8)
                return;
            conversion += c;
            c = s_[at_++];
        }
        // The stack holds only numbers, so %s is printed as one; passing an int to a real %s would
        // make snprintf read it as a pointer.
        conversion += c == 's' ? 'd' : c;
        char text[32];
        const int n = std::snprintf(text, sizeof text, conversion.c_str(), Pop());
        // A result too long for the buffer is left out whole rather than cut.
        if (n > 0) out_.append(text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : 0);
    }

    // After a false %t: on to the matching %e (`toElse`) or %;. After a
    // then-part's %e: on to the matching %;.
    void SkipTo(bool toElse) {
        int depth = 0;
        while (at_ < s_.size()) {
            // Each % takes the next character with it, so the ';' of "%%;" is not mistaken for an
            // end.
            if (s_[at_++] != '%' || at_ >= s_.size()) continue;
            const char c = s_[at_++];
            if (c == '?') {
                ++depth;
            } else if (c == ';') {
                // At depth 0 this is the end of the conditional being skipped; otherwise it closes
                // a nested one.
                if (depth-- == 0) return;
            } else if (c == 'e' && depth == 0 && toElse) {
                return;
            }
        }
    }

    std::string_view s_;
    std::size_t at_ = 0;
    std::string out_;
    std::array<int, 2> params_{};
    // Both sets start at 0 in each Expansion, so no variable carries over from one Expand to the
    // next.
    std::array<int, 26> dynamic_{}, static_{};
    std::array<int, 16> stack_{};
    std::size_t depth_ = 0;
};

// The expansion of a string without parameters, or empty.
std::string Plain(const char* s) { return s ? Expand(s) : std::string(); }

bool IsAnsiSgr(const std::string& s, std::string_view parameters) {
    return s == "\x1b[" + std::string(parameters) + "m";
}

// terminfo gives -1 for a string it cancels, and 0 for one it lacks.
const char* Given(char* s) { return s && s != reinterpret_cast<char*>(-1) ? s : nullptr; }

}  // namespace

std::string Expand(std::string_view parameterized, int p1, int p2) {
    return Expansion(parameterized, p1, p2).Run();
}

// A string the source lacks ends up empty, which is how users of the result tell that it is
// missing.
Capabilities Capabilities::From(const Source& source) {
    Capabilities c;
    auto text = [&](const char* name) { return Plain(source.string(name)); };
    auto parameterized = [&](const char* name) {
        const char* s = source.string(name);
        return std::string(s ? s : "");
    };
    c.enterScreen = text("smcup");
    c.leaveScreen = text("rmcup");
    c.hideCursor = text("civis");
    c.showCursor = text("cnorm");
    // Assigned only if the entry has one, so that the default "\a" survives otherwise.
    if (const char* bel = source.string("bel")) c.bell = Expand(bel);
    c.clear = text("clear");
    c.reset = text("sgr0");
    c.bold = text("bold");
    c.underline = text("smul");
    c.blink = text("blink");
    c.reverse = text("rev");
    c.colours = source.number("colors");
    const std::string setaf = parameterized("setaf"), setab = parameterized("setab");
    for (int i = 0; i < 16 && i < c.colours; ++i) {
        if (!setaf.empty()) c.foreground[static_cast<std::size_t>(i)] = Expand(setaf, i);
        if (!setab.empty()) c.background[static_cast<std::size_t>(i)] = Expand(setab, i);
    }
    // One colour stands for each range: 1 for the first eight (31 and 41), 9 for the bright ones
    // (91 and 101), the latter only where there are 16. The sequences must match whole; the reset
    // may also select the ASCII set first, and blink may be missing.
    c.ansiLooks = (c.reset == "\x1b[m" || c.reset == "\x1b[0m" || c.reset == "\x1b(B\x1b[m" ||
                   c.reset == "\x1b(B\x1b[0m") &&
                  c.colours >= 8 && IsAnsiSgr(c.foreground[1], "31") && IsAnsiSgr(c.background[1], "41") &&
                  (c.colours < 16 || (IsAnsiSgr(c.foreground[9], "91") && IsAnsiSgr(c.background[9], "101"))) &&
                  IsAnsiSgr(c.bold, "1") && IsAnsiSgr(c.underline, "4") && IsAnsiSgr(c.reverse, "7") &&
                  (c.blink.empty() || IsAnsiSgr(c.blink, "5"));
    c.moveTo = parameterized("cup");
    c.right = text("cuf1");
    c.rightBy = parameterized("cuf");
    c.toColumn = parameterized("hpa");
    c.eraseCharacters = parameterized("ech");
    c.eraseToEnd = text("el");
    c.scrollRegion = parameterized("csr");
    c.scrollForward = text("ind");
    c.scrollForwardBy = parameterized("indn");
    c.scrollReverse = text("ri");
    c.scrollReverseBy = parameterized("rin");
    c.sideMargins = parameterized("smglr");
    c.clearMargins = text("mgc");
    c.insertLine = text("il1");
    c.insertLines = parameterized("il");
    c.deleteLine = text("dl1");
    c.deleteLines = parameterized("dl");
    // Either string being a bare line feed shows that one moves the cursor down.
    c.lineFeedMovesDown = text("cud1") == "\n" || c.scrollForward == "\n";
    c.backColourErase = source.flag("bce");
    c.autoWrap = source.flag("am");
    c.lateWrap = source.flag("xenl");
    c.lines = LineDrawing::From(source.string("enacs"), source.string("smacs"), source.string("rmacs"),
                                source.string("acsc"));
    return c;
}

Capabilities Capabilities::WithoutScrolling() const {
    Capabilities c = *this;
    c.scrollRegion.clear();
    c.sideMargins.clear();
    c.insertLine.clear();
    c.insertLines.clear();
    c.deleteLine.clear();
    c.deleteLines.clear();
    c.lineFeedMovesDown = false;
    return c;
}

std::optional<Capabilities> Capabilities::FromTerminfo(const char* term) {
    // setupterm replaces the library's current terminal, so the caller's is kept here and put back
    // at the end, on failure too.
    TERMINAL* before = cur_term;
    int error = 0;
    std::optional<Capabilities> found;
    // With somewhere to store the error, setupterm returns on failure; given a null pointer it
    // would print a message and exit the program.
    if (setupterm(term, STDOUT_FILENO, &error) == 0) {
        // The lookups read the current terminal, so From has to finish before del_curterm frees
        // it. The curses calls give negative numbers for absent or mistyped names, which become
        // false and 0 here.
        found = From({
            [](const char* name) { return Given(tigetstr(name)); },
            [](const char* name) { return tigetflag(name) > 0; },
            [](const char* name) { return tigetnum(name) > 0 ? tigetnum(name) : 0; },
        });
        del_curterm(cur_term);
    }
    set_curterm(before);
    return found;
}

const std::optional<Capabilities>& TerminalCapabilities() {
    // Read on the first call; a later change of TERM is not noticed, and a failure is kept as
    // well.
    static const std::optional<Capabilities> read = Capabilities::FromTerminfo();
    return read;
}

}  // namespace host
