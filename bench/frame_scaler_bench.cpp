// The software path's scaling of a 640 x 400 frame into a 1920 x 1080
// window, on one core: stretched and with square pixels, sharp and smooth
// (goals: nearest <= 4 ms, smooth <= 8 ms a frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runtime/display/frame_scaler.h"

namespace {

constexpr int32_t FRAME_WIDTH = 640;
constexpr int32_t FRAME_HEIGHT = 400;
constexpr int32_t WINDOW_WIDTH = 1920;
constexpr int32_t WINDOW_HEIGHT = 1080;

// Both buffers are allocated and filled before the timed loop, so an iteration covers just the
// scaling call and the two barriers after it.
void scale(benchmark::State& state, pixel_rect destination, bool smooth) {
  std::vector<uint32_t> frame(static_cast<size_t>(FRAME_WIDTH) * FRAME_HEIGHT);
  // The fixed seed gives every run and all four cases the same noise, which keeps their times
  // comparable.
  std::mt19937 random(1);
  for (uint32_t& pixel : frame) pixel = 0xFF000000u | (random() & 0xFFFFFFu);
  std::vector<uint32_t> picture(static_cast<size_t>(WINDOW_WIDTH) * WINDOW_HEIGHT);
  for (auto _ : state) {
    scale_frame({frame.data(), FRAME_WIDTH, FRAME_HEIGHT}, {picture.data(), WINDOW_WIDTH, WINDOW_HEIGHT}, destination,
                smooth);
    // Nothing reads the picture, so these two barriers make the compiler treat its pixels as
    // observed and keep the stores.
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
}

constexpr pixel_rect STRETCHED = {0, 0, WINDOW_WIDTH - 1, WINDOW_HEIGHT - 1};
// 2.7 both ways: 640 * 2.7 = 1728 columns, 96 to 1823, leaving (1920 - 1728) / 2 = 96 on each
// side.
constexpr pixel_rect SQUARE_PIXELS = {96, 0, 1823, WINDOW_HEIGHT - 1};

void BM_ScaleStretchedNearest(benchmark::State& state) { scale(state, STRETCHED, false); }
void BM_ScaleStretchedSmooth(benchmark::State& state) { scale(state, STRETCHED, true); }
void BM_ScaleSquarePixelsNearest(benchmark::State& state) { scale(state, SQUARE_PIXELS, false); }
void BM_ScaleSquarePixelsSmooth(benchmark::State& state) { scale(state, SQUARE_PIXELS, true); }

BENCHMARK(BM_ScaleStretchedNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleStretchedSmooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleSquarePixelsNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleSquarePixelsSmooth)->Unit(benchmark::kMillisecond);

}  // namespace
