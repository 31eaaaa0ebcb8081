/*
 * Holds each CR back until the next byte, in this Feed or a later one, shows whether an LF
 * follows; Finish must come last to release it.
 */
#include "host/console.h"

namespace host {

std::string ConsoleText::Feed(std::string_view bytes) {
    std::string plain;
    for (char c : bytes) {
        if (heldCr_) {
            heldCr_ = false;
            if (c != '\n') plain += '\r';
        }
        if (c == '\r')
            heldCr_ = true;
        else
            plain += c;
    }
    return set_.FromCp866Text(plain);
}

std::string ConsoleText::Finish() {
    if (!heldCr_) return {};
    heldCr_ = false;
    return "\r";
}

}  // namespace host
