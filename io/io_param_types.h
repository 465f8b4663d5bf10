// Small value types of the picture parameters that the codecs also take directly.
#pragma once

#include <cstdint>

// One image size of an icon file to write.
struct TIOIcoSize {
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const TIOIcoSize&) const = default;
};
