// What the readers of formats without a resolution of their own put into the parameters
// for the picture's size.
#pragma once

#include <cstdint>

#include "io/io_params.h"
#include "io/io_startup.h"

// WIDTH and HEIGHT and the original size; both resolutions the global default.
inline void SetReadSize(TIOParamsVals& params, int32_t width, int32_t height) {
    params.WIDTH = width;
    params.HEIGHT = height;
    params.ORIGINALWIDTH = width;
    params.ORIGINALHEIGHT = height;
    params.SetDpiX(DefaultDpiX);
    params.SetDpiY(DefaultDpiY);
}
