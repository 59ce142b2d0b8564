/*
 * Turns an accelerator entry into menu text. Modifier prefixes are appended in a fixed order. Then
 * a virtual key is named through Qt's portable key names, and any other key is added as a single
 * character.
 */
#include "widgets/bcg_key_helper.h"

#include <QKeySequence>

namespace {

// Virtual key codes that are not letters, digits or function keys, and their Qt keys.
struct NamedKey {
    WORD vk;
    int qtKey;
};

const NamedKey kNamedKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},    {0x0D, Qt::Key_Return},   {0x1B, Qt::Key_Escape},
    {0x20, Qt::Key_Space},     {0x21, Qt::Key_PageUp}, {0x22, Qt::Key_PageDown}, {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},      {0x25, Qt::Key_Left},   {0x26, Qt::Key_Up},       {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert}, {0x2E, Qt::Key_Delete},
};

int QtKeyOf(WORD vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk; // the same codes
    // The function keys form one contiguous range, so 0x74 gives Qt::Key_F1 + 4.
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key_F1 + (vk - 0x70);
    for (const NamedKey& named : kNamedKeys) {
        if (named.vk == vk)
            return named.qtKey;
    }
    // 0 marks a key with no Qt counterpart, and VirtualKeyName then returns an empty string.
    return 0;
}

} // namespace

std::wstring VirtualKeyName(WORD key)
{
    const int qtKey = QtKeyOf(key);
    if (qtKey == 0)
        return std::wstring();
    // PortableText gives Qt's locale-independent key name.
    return QKeySequence(qtKey).toString(QKeySequence::PortableText).toStdWString();
}

void CBCGKeyHelper::Format(std::wstring& text) const
{
    text.clear();
    if (!accel_)
        return;
    if (accel_->fVirt & FCONTROL)
        text += L"Ctrl+";
    if (accel_->fVirt & FSHIFT)
        text += L"Shift+";
    if (accel_->fVirt & FALT)
        text += L"Alt+";
    if (accel_->fVirt & FVIRTKEY) {
        text += VirtualKeyName(accel_->key);
    } else {
        // Only the low byte of key is used as the character. A code of 0 or 27 adds nothing, which
        // leaves only the modifier prefixes.
        const wchar_t c = static_cast<wchar_t>(accel_->key & 0xFF);
        if (c != 27 && c != 0)
            text += c;
    }
}
