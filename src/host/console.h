// Bytes the program prints through DOS, as text for standard output in the
// locale's character set.
#pragma once

#include <string>
#include <string_view>

#include "host/charset.h"

namespace host {

// Code page 866 to the set's text; CR LF becomes the LF of Linux text, even
// when the two come in separate pieces.
class ConsoleText {
public:
    explicit ConsoleText(const Charset& set = LocaleCharset()) : set_(set) {}
    std::string Feed(std::string_view bytes);
    // What is held back at the end (a CR that no LF followed).
    std::string Finish();

private:
    const Charset& set_;
    bool heldCr_ = false;
};

}  // namespace host
