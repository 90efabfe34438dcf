#pragma once

// The few dense kernels of the USE-lite forward pass. Row-major matrices.
namespace UseLiteKernels {

// y[rows x out] = x[rows x in] * w[in x out] + bias[out]. `out` must be a
// multiple of 8. The weights are read once for every eight rows, as stored:
// straight from the model's files.
void matmul(const float* x, int rows, int in, const float* w, int out, const float* bias, float* y);

// x[rows x n] = scale * (x - mean) / sqrt(var + eps) + bias, per row
void layerNorm(float* x, int rows, int n, const float* scale, const float* bias, float eps);

} // namespace UseLiteKernels
