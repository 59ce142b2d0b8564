#pragma once
// libQRGenerator.so: the QR code of a text as a bitmap file. The application loads the library
// by its absolute path at run time and looks up QRGenerate.
//
// QRGenerate(text, bmpPath, size): text and bmpPath are narrow text of the ANSI code page (936),
// as the application hands them over. The text goes into the code as UTF-8 (marked as such when
// it is not plain ASCII), encoded with error correction level M; the quiet zone of four modules is added on every
// side and a size x size 24-bit BMP (bottom-up rows, black modules on white) is written to the
// UTF-8 form of bmpPath, replacing the file durably (os::ReplaceFile) with mode 0600: the text,
// an address with a live code, is for its owner only. Returns 0 on success; -1 for a null or empty text or
// path or a size outside 21..4096, -2 when the text does not fit a QR code, -3 when the file
// cannot be written (no partial file is left), -4 when the text or the path is not text of the
// code page (nothing is written: such a path would name another file).
// Any thread; no state is kept between calls.
extern "C" {
__attribute__((visibility("default"))) int QRGenerate(const char* text, const char* bmpPath, int size);
}
