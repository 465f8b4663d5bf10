#include "effects/mypix.h"

#include "platform/exception.h"

namespace {
[[noreturn]] void NotAvailable(const char* method) {
    throw ENotAvailable(std::string("Tmypix.") + method + " is not available yet");
}
}  // namespace

void Tmypix::BuildBlendTables() {}

void Tmypix::BuildBlendTable(uint8_t, tblendarray&) {}

void Tmypix::SplitRightHalfToAlpha(TBitmap&) { NotAvailable("SplitRightHalfToAlpha"); }

void Tmypix::ReduceToPaletteBits(TBitmap&, int32_t) { NotAvailable("ReduceToPaletteBits"); }

void Tmypix::SetAlphaFromGray(TBitmap&, TBitmap&) { NotAvailable("SetAlphaFromGray"); }

void Tmypix::CompositeLayer32(TBitmap&, const TBitmap&, int32_t, int32_t, int32_t, int32_t, uint8_t, bool) {
    NotAvailable("CompositeLayer32");
}

void Tmypix::RenderText(TBitmap&, int32_t, bool, const std::string&, const std::string&, TFontStyles, TColor, int32_t,
                        int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, double) {
    NotAvailable("RenderText");
}
