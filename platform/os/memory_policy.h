#pragma once
// How the process's allocator (glibc malloc) serves large blocks.
//
// Left alone, glibc raises its threshold for mapping a block on its own to the size of the
// largest mapped block freed so far (up to 32 MiB) and lets every heap keep twice that much free
// memory at its top. The media libraries free such blocks early (libVLC's 12 MiB stream cache
// of each playback, x264's buffers of each push); from then on every picture-sized buffer of a
// playback or a push lands in the heap of the short-lived thread that made it, one heap per
// thread, and each of those heaps keeps up to 24 MiB after its thread is gone: the process grew
// by tens of MiB with every broadcast.
//
// KeepLargeBlocksMapped fixes both values at glibc's own starting values (128 KiB): a block of
// that size or more is a mapping of its own, returned to the system when it is freed, and a
// heap gives back what it has free at its top beyond that. Called once at the start of the
// program, before its threads run.
namespace os {

constexpr unsigned long kLargeBlockBytes = 128 * 1024;

// True when the allocator took the values.
bool KeepLargeBlocksMapped();

} // namespace os
