#pragma once
// libQRGenerator.so: the QR code of a text as a bitmap file. The application loads the library
// by its absolute path at run time and looks up QRGenerate.
//
// QRGenerate(text, bmpPath, size) encodes text (its bytes as given) with error correction level
// M, adds the quiet zone of four modules on every side and writes a size x size 24-bit BMP
// (bottom-up rows, black modules on white) to bmpPath, replacing the file. Returns 0 on
// success; -1 for a null or empty text or path or a size outside 21..4096, -2 when the text
// does not fit a QR code, -3 when the file cannot be written (no partial file is left).
// Any thread; no state is kept between calls.
extern "C" {
__attribute__((visibility("default"))) int QRGenerate(const char* text, const char* bmpPath, int size);
}
