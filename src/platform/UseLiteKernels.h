#pragma once

// The few dense kernels of the USE-lite forward pass. Row-major matrices.
namespace UseLiteKernels {

// Width of the column panels that `pack` lays out.
constexpr int panelWidth = 8;

// Packed weights are half-precision floats: half the memory, read back exactly
// as stored (the sums stay in single precision).
using Half = _Float16;

// Writes w[in x out] to `packed` (in * out halves) as out/panelWidth panels of
// [in x panelWidth], each contiguous, the layout `matmul` reads. `out` must be a
// multiple of panelWidth.
void pack(const float* w, int in, int out, Half* packed);

// y[rows x out] = x[rows x in] * w + bias[out], with w packed by `pack`.
void matmul(const float* x, int rows, int in, const Half* packedW, int out, const float* bias, float* y);

// x[rows x n] = scale * (x - mean) / sqrt(var + eps) + bias, per row
void layerNorm(float* x, int rows, int n, const float* scale, const float* bias, float eps);

} // namespace UseLiteKernels
