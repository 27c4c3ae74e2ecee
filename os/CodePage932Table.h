#pragma once
// Code page 932 as the Linux converter has it, checked in (os/CodePage932Table.cpp, written by tools/codepage)
// so that every platform reads and writes the same bytes, whatever converter it has itself.

namespace os::cp932 {

constexpr int leadCount = 60;   // 0x81-0x9F and 0xE0-0xFC
constexpr int trailCount = 189; // 0x40-0xFC
constexpr char16_t none = 0xFFFF;

struct Preferred {
    char16_t character;
    unsigned short bytes; // lead * 256 + trail
};

extern const char16_t single[128];
extern const char16_t pairs[leadCount * trailCount];
extern const Preferred preferred[];
extern const int preferredCount;

} // namespace os::cp932
