#include "platform/UseLiteKernels.h"

#include <cmath>

namespace UseLiteKernels {

// Built for AVX2/FMA too, picked at load time where the processor has it.
__attribute__((target_clones("arch=haswell", "default")))
void matmul(const float* x, int rows, int in, const float* w, int out, const float* bias, float* y)
{
    for (int r = 0; r < rows; ++r) {
        float* yr = y + std::size_t(r) * out;
        for (int o = 0; o < out; ++o)
            yr[o] = bias[o];
    }
    // Each weight row is read once and applied to every token while it is in cache.
    for (int i = 0; i < in; ++i) {
        const float* wi = w + std::size_t(i) * out;
        for (int r = 0; r < rows; ++r) {
            const float xi = x[std::size_t(r) * in + i];
            if (xi == 0.0f)
                continue;
            float* __restrict yr = y + std::size_t(r) * out;
            for (int o = 0; o < out; ++o)
                yr[o] += xi * wi[o];
        }
    }
}

void layerNorm(float* x, int rows, int n, const float* scale, const float* bias, float eps)
{
    for (int r = 0; r < rows; ++r) {
        float* xr = x + std::size_t(r) * n;
        double mean = 0;
        for (int i = 0; i < n; ++i)
            mean += xr[i];
        mean /= n;
        double var = 0;
        for (int i = 0; i < n; ++i)
            var += (xr[i] - mean) * (xr[i] - mean);
        var /= n;
        const double inv = 1.0 / std::sqrt(var + eps);
        for (int i = 0; i < n; ++i)
            xr[i] = float(scale[i] * ((xr[i] - mean) * inv) + bias[i]);
    }
}

} // namespace UseLiteKernels
