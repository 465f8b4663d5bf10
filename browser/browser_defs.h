// The thumbnail browser's shared types: the browsing orientation, the sort orders and the
// caption lines a thumb can show.
#pragma once

#include <cstdint>

enum TPixovaneOrientation : uint8_t { pvo_horz = 0, pvo_vert = 1 };

enum TPVSortType : uint8_t {
    stNameA, stNameD, stDateA, stDateD, stEXIFDateA, stEXIFDateD, stSizeA, stSizeD,
    stFolderA, stFolderD, stFileTypeA, stFileTypeD, stNameNaturalA, stNameNaturalD,
    stFolderNaturalA, stFolderNaturalD
};

// One bit per caption line; the lines show in the thumb's own order, not in bit order.
enum TPVCaption : uint8_t {
    cap_ShowFileName = 1 << 0,
    cap_ShowDateTime = 1 << 1,
    cap_ShowFileSize = 1 << 2,
    cap_ShowDimensions = 1 << 3,
    cap_ShowEXIFDateTime = 1 << 4,
    cap_ShowEXIF_XPAuthor = 1 << 5,
    cap_ShowEXIF_XPTitle = 1 << 6,
    cap_ShowEXIF_XPComment = 1 << 7,
};
using TPVCaptionSettings = uint8_t;
constexpr TPVCaptionSettings kDefaultCaptionSettings = cap_ShowFileName | cap_ShowDateTime;

// The number of lines the settings show (0 to 8).
int CountCaptionLines(TPVCaptionSettings settings);
