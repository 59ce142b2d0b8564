// Large blocks stay mapped on their own after the media libraries freed a big one, and a
// short-lived thread's heap gives its memory back: what every go-live and stop relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/os/memory_policy.h"
#include "tests/fixtures/heap_use.h"

namespace {

// Keeps the compiler from leaving an allocation out.
void* volatile g_sink = nullptr;

void AllocateAndFree(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    g_sink = block;
    std::free(block);
}

TEST(MemoryPolicyTest, BlocksOfAPlaybackGoBackToTheSystemAfterTheirThreadEnds)
{
    if (!tvtest::kHeapFiguresMeaningful)
        GTEST_SKIP() << "the sanitizer's allocator replaces glibc's";
    ASSERT_TRUE(os::KeepLargeBlocksMapped());
    AllocateAndFree(12 * tvtest::kMiB); // a playback's stream cache, freed at its end

    // A picture-sized block is still a mapping of its own.
    const std::size_t before = tvtest::HeapBytesHeld();
    void* picture = std::malloc(2 * tvtest::kMiB);
    g_sink = picture;
    EXPECT_GE(mallinfo2().hblkhd, 2 * tvtest::kMiB);
    std::free(picture);
    EXPECT_LE(tvtest::HeapBytesHeld(), before + tvtest::kMiB);

    // A decoding thread's heap of smaller blocks is given back when they are freed.
    std::thread([] {
        std::vector<void*> blocks;
        for (int i = 0; i < 200; ++i) {
            blocks.push_back(std::malloc(64 * 1024));
            std::memset(blocks.back(), 1, 64 * 1024);
        }
        for (void* block : blocks)
            std::free(block);
    }).join();
    EXPECT_LE(tvtest::HeapBytesHeld(), before + tvtest::kMiB);
}

} // namespace
