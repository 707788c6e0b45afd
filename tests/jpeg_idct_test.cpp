// The reduced decode's inverse transforms, compared kernel with kernel. They
// are internal to stb_image, so this file compiles its own static copy of
// the build's patched header (the one the library compiles) to reach them.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

#ifdef STBI_SSE2
// The vector 4x4 mean IDCT gives the pixels of the plain one, from
// coefficients of every size a file can hold.
TEST(ShrinkOnLoadKernels, VectorHalfSizeInverseDctMatchesThePlainOne)
{
    uint32_t state = 7;
    for (int block = 0; block < 20000; ++block) {
        STBI_SIMD_ALIGN(short, data[64]);
        const int range = block % 3 == 0 ? 32767 : block % 3 == 1 ? 2000 : 60;
        for (short &coefficient : data) {
            state = state * 1664525u + 1013904223u;
            coefficient = static_cast<short>(static_cast<int>(state >> 8) % (2 * range + 1) - range);
        }
        if (block % 2)
            for (int i = 10; i < 64; ++i)
                data[i] = 0; // the low frequencies only, as in smooth areas
        unsigned char plain[4 * 4], vector[4 * 4];
        stbi__idct_mean_4x4(plain, 4, data);
        stbi__idct_mean_4x4_sse2(vector, 4, data);
        ASSERT_EQ(0, std::memcmp(plain, vector, sizeof plain)) << "block " << block;
    }
}
#endif

} // namespace
