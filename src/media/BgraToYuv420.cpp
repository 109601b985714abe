#include "media/BgraToYuv420.h"

#include "media/Bt709Coefficients.h"

#include <cstddef>

namespace vesk::media {
namespace {

using namespace bt709;
constexpr int kYOffset = (16 << kShift) + (1 << (kShift - 1));
// Chroma is taken from the sum of four pixels: two more bits to shift out.
constexpr int kCOffset = (512 << kShift) + (1 << (kShift + 1));

// Plain loops over one row at a time, so the compiler vectorises them; on x86-64 once more
// for AVX2, taken at load time where the processor has it (twice the pixels a step of the
// SSE2 baseline; the results are the same integers).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VESK_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VESK_ROW_CLONES
#endif

VESK_ROW_CLONES void lumaRow(const std::uint8_t* __restrict p, std::uint8_t* __restrict y, int width) {
    for (int x = 0; x < width; ++x) {
        const int b = p[4 * x], g = p[4 * x + 1], r = p[4 * x + 2];
        y[x] = static_cast<std::uint8_t>((kYR * r + kYG * g + kYB * b + kYOffset) >> kShift);
    }
}

VESK_ROW_CLONES void chromaRow(const std::uint8_t* __restrict p0, const std::uint8_t* __restrict p1, std::uint8_t* __restrict u,
               std::uint8_t* __restrict v, int halfWidth) {
    for (int x = 0; x < halfWidth; ++x) {
        const int b = p0[8 * x] + p0[8 * x + 4] + p1[8 * x] + p1[8 * x + 4];
        const int g = p0[8 * x + 1] + p0[8 * x + 5] + p1[8 * x + 1] + p1[8 * x + 5];
        const int r = p0[8 * x + 2] + p0[8 * x + 6] + p1[8 * x + 2] + p1[8 * x + 6];
        u[x] = static_cast<std::uint8_t>((kUR * r + kUG * g + kUB * b + kCOffset) >> (kShift + 2));
        v[x] = static_cast<std::uint8_t>((kVR * r + kVG * g + kVB * b + kCOffset) >> (kShift + 2));
    }
}

} // namespace

void convertBgraToYuv420Bt709(const std::uint8_t* bgra, int stride, int width, int height, std::uint8_t* y, int yStride,
                              std::uint8_t* u, int uStride, std::uint8_t* v, int vStride) {
    for (int row = 0; row + 1 < height; row += 2) {
        const std::uint8_t* p0 = bgra + std::size_t(row) * std::size_t(stride);
        const std::uint8_t* p1 = p0 + stride;
        lumaRow(p0, y + std::size_t(row) * std::size_t(yStride), width);
        lumaRow(p1, y + std::size_t(row + 1) * std::size_t(yStride), width);
        chromaRow(p0, p1, u + std::size_t(row / 2) * std::size_t(uStride), v + std::size_t(row / 2) * std::size_t(vStride),
                  width / 2);
    }
}

} // namespace vesk::media
