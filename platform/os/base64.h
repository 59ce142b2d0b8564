#pragma once
// Base64 (RFC 4648), the one codec of the program, in its two alphabets: the standard one
// ('+', '/') of the signed update list and its keys, and the URL-safe one ('-', '_') of the
// cloud-storage tokens and object names. Encoding always pads with '='. Pure functions: no
// state, no locale, safe on any thread; a decoder that refuses its text says so with false and
// leaves `bytes` unspecified.
#include <string>

namespace os {

std::string Base64Encode(const std::string& bytes);
// Padded text of the standard alphabet: a non-zero multiple of four characters, at most two
// '=' at its end and none elsewhere. False for anything else.
bool Base64Decode(const std::string& text, std::string& bytes);

std::string UrlSafeBase64Encode(const std::string& bytes);
// Text of the URL-safe alphabet, its padding optional (at most two '='); the empty text is
// the empty value. False for another character or a length no value encodes to.
bool UrlSafeBase64Decode(const std::string& text, std::string& bytes);

} // namespace os
