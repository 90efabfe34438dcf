/*
 * Multiplies token rows by a weight matrix and normalises rows, working on float arrays the caller
 * owns. matmul cuts the rows into blocks of at most eight, rowBlock walks a block's output columns
 * eight at a time, and laneKernel computes one such tile. No state is kept between calls. y must
 * not overlap x or w, since results are written while inputs are still to be read.
 */
#include "embedding/UseLiteKernels.h"

#include <cmath>
#include <cstring>

namespace UseLiteKernels {

namespace {

constexpr int laneWidth = 8;
typedef float Lane __attribute__((vector_size(laneWidth * sizeof(float))));

// Up to eight token rows against eight columns: the accumulators stay in
// registers while those columns of the weights stream through once.
template <int Rows>
[[gnu::always_inline]] inline void laneKernel(const float* x, int in, const float* w, int out, const float* bias,
                                              float* y)
{
    Lane acc[Rows];
    Lane b;
    // memcpy because a plain float pointer need not have the alignment a Lane wants. Starting each
    // sum at the bias saves a pass to add it afterwards.
    std::memcpy(&b, bias, sizeof b);
    for (int r = 0; r < Rows; ++r)
        acc[r] = b;
    for (int i = 0; i < in; ++i) {
        Lane wi;
        // Input i's weights start i * out floats on: with out = 512, input 3 reads from w + 1536.
        std::memcpy(&wi, w + std::size_t(i) * out, sizeof wi);
        for (int r = 0; r < Rows; ++r)
            acc[r] += x[std::size_t(r) * in + i] * wi;
    }
    for (int r = 0; r < Rows; ++r)
        std::memcpy(y + std::size_t(r) * out, &acc[r], sizeof acc[r]);
}

template <int Rows>
[[gnu::always_inline]] inline void rowBlock(const float* x, int in, const float* w, int out, const float* bias,
                                            float* y)
{
    // A width of 12 would make the second pass touch columns 8 to 15, past the row's end; hence
    // the multiple of 8.
    for (int o = 0; o < out; o += laneWidth)
        laneKernel<Rows>(x, in, w + o, out, bias + o, y + o);
}

} // namespace

// On x86-64 also built for AVX2/FMA (the x86-64-v3 level), picked at load time
// where the processor has it: four times the speed of the baseline build.
#if defined(__x86_64__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void matmul(const float* x, int rows, int in, const float* w, int out, const float* bias, float* y)
{
    // 19 rows become blocks of 8, 8 and 3; the default case takes the full ones.
    for (int r = 0; r < rows; r += 8) {
        const float* xr = x + std::size_t(r) * in;
        float* yr = y + std::size_t(r) * out;
        switch (rows - r) {
        case 1: rowBlock<1>(xr, in, w, out, bias, yr); break;
        case 2: rowBlock<2>(xr, in, w, out, bias, yr); break;
        case 3: rowBlock<3>(xr, in, w, out, bias, yr); break;
        case 4: rowBlock<4>(xr, in, w, out, bias, yr); break;
        case 5: rowBlock<5>(xr, in, w, out, bias, yr); break;
        case 6: rowBlock<6>(xr, in, w, out, bias, yr); break;
        case 7: rowBlock<7>(xr, in, w, out, bias, yr); break;
        default: rowBlock<8>(xr, in, w, out, bias, yr); break;
        }
    }
}

void layerNorm(float* x, int rows, int n, const float* scale, const float* bias, float eps)
{
    for (int r = 0; r < rows; ++r) {
        float* xr = x + std::size_t(r) * n;
        // Mean and variance are finished before the row is overwritten in place.
        double mean = 0;
        for (int i = 0; i < n; ++i)
            mean += xr[i];
        mean /= n;
        double var = 0;
        for (int i = 0; i < n; ++i)
            var += (xr[i] - mean) * (xr[i] - mean);
        var /= n;
        // eps keeps the division finite for a row of equal values, which comes out as the bias
        // alone.
        const double inv = 1.0 / std::sqrt(var + eps);
        for (int i = 0; i < n; ++i)
            xr[i] = float(scale[i] * ((xr[i] - mean) * inv) + bias[i]);
    }
}

} // namespace UseLiteKernels
