#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

void TBitmap::SaveToStream(TStream&) const { throw ENotAvailable("not yet"); }
void TBitmap::LoadFromStream(TStream&) { throw ENotAvailable("not yet"); }
void TBitmap::SaveToFile(const std::string&) const { throw ENotAvailable("not yet"); }
void TBitmap::LoadFromFile(const std::string&) { throw ENotAvailable("not yet"); }
