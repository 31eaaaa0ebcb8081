// A fresh simulated PC for each fuzz input: drive C: on a folder of its own,
// gone with the rig, a loaded copy given what start-up would give it, and checked
// memory on, so that any access outside what the program owns is a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/sim/machine.h"

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

// The input, taken from the front piece by piece.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::span<const std::uint8_t> Take(std::size_t count) {
        count = count < size_ - at_ ? count : size_ - at_;
        std::span<const std::uint8_t> piece(data_ + at_, count);
        at_ += count;
        return piece;
    }
    std::span<const std::uint8_t> Rest() { return Take(size_ - at_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class Rig {
public:
    Rig();
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
    sim::Machine machine;

    // A file in the folder of drive C:.
    static void Write(std::string_view name, std::span<const std::uint8_t> bytes);
    // C:\VELKAR.INI naming C:\HELP.HLP, and the copy's InfoFile open and the
    // data file opened through it, as an activation does.
    void OpenHelp(std::span<const std::uint8_t> dataFile);
};

// A data file whose default section is `text` under this length word, with
// one name (Z, no section) in its tree.
Bytes RawDataFile(std::uint16_t lengthWord, std::span<const std::uint8_t> text);

// Fails the run loudly: the fuzzer records the input.
[[noreturn]] void Finding(const char* what);

}  // namespace fuzz
