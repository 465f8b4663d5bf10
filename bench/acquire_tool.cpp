// zt_acquire_scan DEVICE DPI: one Color scan of the device's whole area through the component's
// Acquire, as the editor's scanner command runs it; the picture is dropped. Exit status 0
// when a picture came.
#include <cstdlib>
#include <string>

#include "io/acquire/sane_device.h"
#include "io/acquire/scan_acquire.h"
#include "io/imvora_io.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    TSaneBackend sane;
    TScannerAcquire layer(&sane);
    const std::string device = argv[1];
    layer.ChooseSource = [&](const std::vector<std::string>&) { return device; };
    SetAcquireSource(&layer);
    TImvoraIO io;
    TIETWainParams& p = layer.TWainParams;
    bool ok = io.SelectAcquireSource(0);
    const double dpi = std::atof(argv[2]);
    p.GetXResolution().SetCurrentValue(dpi);
    p.GetYResolution().SetCurrentValue(dpi);
    p.GetPixelType().SetCurrentValue(2);
    p.Caps.UseAcquireFrame = true;
    p.Caps.AcquireFrame[2] = p.Caps.PhysicalWidth;
    p.Caps.AcquireFrame[3] = p.Caps.PhysicalHeight;
    ok = ok && p.UpdateCapabilities() && io.Acquire(0);
    p.FreeResources();
    SetAcquireSource(nullptr);
    return ok ? 0 : 1;
}
