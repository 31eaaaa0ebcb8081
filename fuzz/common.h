// What the fuzz targets share beside the rig: the input taken piece by piece,
// a fresh simulated PC for each input with a started copy on it and checked
// memory on, so that any access outside what the program owns is a fault,
// and the loud end of a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rig/pc.h"

namespace fuzz {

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

class Pc : public rig::Pc {
public:
    Pc();
    // C:\VELKAR.INI naming C:\HELP.HLP, and the copy's InfoFile open and the
    // data file opened through it, as an activation does.
    void OpenHelp(std::span<const std::uint8_t> dataFile);
};

// Fails the run loudly: the fuzzer records the input.
[[noreturn]] void Finding(const char* what);

}  // namespace fuzz
