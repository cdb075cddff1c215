// The render path runs on the audio thread: it must never allocate. This program replaces the
// global allocation functions with counting ones and renders a busy scene while counting.
#include "engine/conversions.h"
#include "engine/render.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements below are malloc and free underneath by design; GCC cannot see that the pair
// is consistent once it inlines them into library code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace quorvel {
namespace {

TEST(RenderAllocations, RenderingAndNotesAllocateNothing)
{
    const std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine);
    ASSERT_EQ(setInstrumentCount(*engine, 4), 1);
    for (int c = 0; c < kChannelCount; ++c) {
        engine->channels[c].reverbSend = 0.5f;
        playNote(*engine, static_cast<uint8_t>(c % 4), static_cast<uint8_t>(40 + c), c, 99);
    }
    std::vector<float> floats(8192);
    std::vector<uint8_t> bytes(8192 * 4);

    ScopedDenormalFlush flush;
    g_counting = true;
    for (int round = 0; round < 20; ++round) {
        EngineLock hold(engine->lock);
        for (RenderPath path : {RenderPath::kScalar, RenderPath::kAvx2})
            renderUsing(*engine, floats.data(), 1024, path);
        render(*engine, floats.data(), 8192);
        renderConverted(*engine, bytes.data(), 8192, kFormat16);
        renderConverted(*engine, bytes.data(), 8192, kFormatFloat);
        playNote(*engine, static_cast<uint8_t>(round % 4), static_cast<uint8_t>(50 + round),
                 round % kChannelCount, 80);
        releaseNote(*engine, (round + 7) % kChannelCount);
        setRoomSizeLocked(*engine, 0.025f * (round + 1)); // effect S inside render
    }
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);

    // The counter itself works: the same program sees a setup allocation.
    g_counting = true;
    setInstrumentCount(*engine, 100);
    g_counting = false;
    EXPECT_GT(g_allocations.load(), 0);
}

} // namespace
} // namespace quorvel
