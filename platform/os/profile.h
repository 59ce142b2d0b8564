#pragma once
// Private-profile (ini) access with the Windows semantics the settings store relies on:
// section and key names match without regard to case, a present empty string value reads ""
// while an absent one reads the default, integers are the decimal number at the start of the
// value. Every write replaces the whole file durably (os::ReplaceFile) under one process-wide
// lock (a concurrent reader never sees a torn file, a power cut leaves the old or the new
// file); a new file gets mode 0600, an existing one keeps its mode.
// Files are UTF-8 text; file names are wide text converted to UTF-8 for the file system.
#include "platform/os/types.h"

#include <optional>
#include <string>

// Copies the value (or the default) into buffer, cut to size - 1 characters and zero
// terminated; returns the number of characters copied.
DWORD GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* buffer,
                               DWORD size, const wchar_t* fileName);

UINT GetPrivateProfileIntW(const wchar_t* section, const wchar_t* key, int defaultValue, const wchar_t* fileName);

// Creates the file and the section when missing. A null value removes the key. Names that
// this format cannot store so that they are found again (a name holding a line break, a
// section name holding ']', a key holding '=', either with leading or trailing blanks) are
// refused: FALSE, the file untouched. A line break in a value is stored as a space.
BOOL WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                const wchar_t* fileName);

namespace os {

// The value of section/key in the ini file at `path` (UTF-8 file name), without a length limit;
// nothing when the file, the section or the key is absent.
std::optional<std::wstring> ReadProfileValue(const std::string& path, const std::wstring& section,
                                             const std::wstring& key);

} // namespace os
