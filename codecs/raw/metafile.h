// Recognises Windows metafiles, with or without their placeable header, and enhanced
// metafiles by their headers. Both restore the stream's position and answer false for a
// stream too short to tell.
#pragma once

class TStream;

bool IsWmfStream(TStream& stream);
bool IsEmfStream(TStream& stream);

void RegisterMetafileDetectors();
