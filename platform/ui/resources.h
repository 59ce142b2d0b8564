#pragma once
// The program's numbered resources, looked up by (id, type) in the Qt resource file built from
// resources/. Types are case-insensitive names: RT_BITMAP and RT_ICON for the numbered bitmaps
// and the icon, and custom types such as "png".
//
// Resource ids of the application's art:
//   128  icon    the application icon
//   133  bitmap  close button, four 30x30 frames (normal, hover, pushed, disabled), black masked
//   134  bitmap  minimise button, four frames like 133
//   200  bitmap  the scene tree's image strip, 50-pixel images, white masked
//   216  png     tree arrow of an expanded scene      219  png  tree arrow of a collapsed scene
//   217  png     add-scene button                     220  png  delete icon of a layer row
//   222  png     locked scene                         223  png  unlocked scene
//   224  png     eye of a hidden layer                225  png  eye of a visible layer
//   237  png     stop button                          254  png  push-flow information button
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <string>

#include "platform/os/types.h"

extern const wchar_t* const RT_BITMAP;
extern const wchar_t* const RT_ICON;

// The bytes of a resource; empty when there is no such resource (or the type name is not a
// plain name).
QByteArray LoadResourceData(UINT id, const std::wstring& type);

// The decoded picture of a resource; a null image when it is missing or does not decode.
QImage LoadResourceImage(UINT id, const std::wstring& type);

// The icon resource; a null icon when it is missing.
QIcon LoadIconResource(UINT id);
