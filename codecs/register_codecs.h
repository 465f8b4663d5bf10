// One start-up call that puts every codec's routines into the codec table of the
// input/output library. The program, the tests and the fuzz targets all call it before
// StartUpImagePack, so a codec added here is known everywhere at once.
#pragma once

void RegisterAllCodecs();
