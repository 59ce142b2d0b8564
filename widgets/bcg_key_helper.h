#pragma once
// The text of a keyboard accelerator, as shown right-aligned after a menu item's text:
// "Ctrl+", "Shift+", "Alt+" (in that order) followed by the key's name.
#include <string>

#include "platform/os/types.h"

constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt = 0; // modifier bits, FVIRTKEY when key is a virtual key code
    WORD key = 0;
    WORD cmd = 0;
};

class CBCGKeyHelper {
public:
    explicit CBCGKeyHelper(const ACCEL* accel = nullptr) : accel_(accel) { }
    // Empties text, then writes the accelerator's text (nothing without an entry).
    void Format(std::wstring& text) const;

private:
    const ACCEL* accel_;
};

// The name of a virtual key ("A", "F5", "Del", ...); empty for a key without a name.
std::wstring VirtualKeyName(WORD key);
