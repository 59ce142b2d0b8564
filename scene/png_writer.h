#pragma once
// A fast PNG writer for the live background picture: 8-bit RGB, one "Sub" filter for every row
// and the fastest deflate level, streamed to the file in 64 KiB chunks. The files are standard PNG that any decoder reads back to the
// same pixels; they are larger than a thoroughly compressed file, which matters less than the
// time the director waits before a go-live.
#include <QImage>
#include <string>

// Writes picture (any format; alpha is dropped) to the UTF-8 path, replacing an existing file.
// False, with no file left behind, when the picture is null or the file cannot be written.
bool WritePngFile(const QImage& picture, const std::string& path);
