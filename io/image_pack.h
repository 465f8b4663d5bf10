// Start-up and shut-down of the image library as a whole. The program and the tests call
// StartUpImagePack once before they use pictures; further calls only count, and the
// shut-down runs when ShutDownImagePack has been called as often as StartUpImagePack.
//
// Start-up, in this order: the pixel definitions (gray weights); this unit's own tables (the
// system version code and the cosine ramp); the JPEG 2000 codec; the input/output unit
// (hooks, temporary folder, format registry); the processing unit; the CCITT code trees of
// the fax codecs; acquisition through WIA. Shut-down runs the same steps in reverse.
#pragma once

#include <cstdint>

void StartUpImagePack();
void ShutDownImagePack();
// True between the first start-up and the matching last shut-down.
bool ImagePackStarted();

// The system version code recorded at start-up (0 on this system).
extern uint8_t IEWindowsVersion;
