// Writes the EMF fixtures of the metafile tests through libEMF's drawing calls, so that the
// files come from an independent writer.
//
// emf_fixture_tool OUT [key]
//   A picture of 200 x 100 logical units (mapped onto its whole frame, 200 x 100 pixels at
//   96 pixels per inch) holding, on an undrawn background:
//     - a red filled rectangle without outline from (20, 10) to (80, 60);
//     - a blue filled ellipse without outline in the box (110, 20) to (180, 80);
//     - a green polygon without outline: (20, 70), (60, 70), (40, 95);
//     - a black line of 1 unit from (5, 5) to (195, 5);
//   with "key", also a rectangle without outline in red 3, green 2, blue 1 from (100, 85) to
//   (140, 98).
#include <libEMF/emf.h>

#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const bool withKey = argc > 2 && std::string(argv[2]) == "key";
    // The frame in hundredths of a millimetre: 200 x 100 pixels at 96 per inch.
    RECT frame = {0, 0, 200 * 2540 / 96, 100 * 2540 / 96};
    HDC dc = CreateEnhMetaFileA(0, argv[1], &frame, "zt fixture");
    if (dc == 0) return 1;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 200, 100, nullptr);
    SIZE device;
    // The whole frame in the reference device's pixels.
    const int deviceWidth = GetDeviceCaps(dc, HORZRES), deviceHeight = GetDeviceCaps(dc, VERTRES);
    const int mmWidth = GetDeviceCaps(dc, HORZSIZE), mmHeight = GetDeviceCaps(dc, VERTSIZE);
    device.cx = frame.right * deviceWidth / (mmWidth * 100);
    device.cy = frame.bottom * deviceHeight / (mmHeight * 100);
    SetViewportExtEx(dc, device.cx, device.cy, nullptr);

    HPEN nullPen = static_cast<HPEN>(GetStockObject(NULL_PEN));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));

    SelectObject(dc, nullPen);
    SelectObject(dc, red);
    Rectangle(dc, 20, 10, 80, 60);
    SelectObject(dc, blue);
    Ellipse(dc, 110, 20, 180, 80);
    SelectObject(dc, green);
    POINT triangle[3] = {{20, 70}, {60, 70}, {40, 95}};
    Polygon(dc, triangle, 3);
    SelectObject(dc, black);
    MoveToEx(dc, 5, 5, nullptr);
    LineTo(dc, 195, 5);
    HBRUSH key = CreateSolidBrush(RGB(3, 2, 1));
    if (withKey) {
        SelectObject(dc, nullPen);
        SelectObject(dc, key);
        Rectangle(dc, 100, 85, 140, 98);
    }

    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    DeleteEnhMetaFile(metafile);
    DeleteObject(red);
    DeleteObject(blue);
    DeleteObject(green);
    DeleteObject(black);
    DeleteObject(key);
    return 0;
}
