/*
 * Answers a call to RenderText by throwing ENotAvailable with the method's name in the message,
 * before any parameter is read or drawn on.
 */
#include "effects/mypix.h"

#include "platform/exception.h"

namespace {
[[noreturn]] void NotAvailable(const char* method) {
    throw ENotAvailable(std::string("Tmypix.") + method + " is not available yet");
}
}  // namespace

void Tmypix::RenderText(TBitmap&, int32_t, bool, const std::string&, const std::string&, TFontStyles, TColor, int32_t,
                        int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, double) {
    NotAvailable("RenderText");
}
