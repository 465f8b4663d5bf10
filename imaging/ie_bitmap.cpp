// Storage and allocation of TIEBitmap (work in progress: bodies follow).
#include "imaging/ie_bitmap.h"

#include "platform/vcl_bitmap.h"

int64_t DefaultFileThreshold = -1;
int64_t MaxPixelBlockSize = -1;

TIEBitmap::TIEBitmap() : fFileStore(std::make_unique<TIEFileBuffer>()), fPinned(std::make_unique<TPinnedRows>()) {}
TIEBitmap::TIEBitmap(int32_t width, int32_t height, TIEPixelKind format) : TIEBitmap() { Allocate(width, height, format); }
TIEBitmap::~TIEBitmap() = default;
std::unique_ptr<TIEBitmap> TIEBitmap::CreateAlpha(int32_t, int32_t, TIEStorageKind) { return std::make_unique<TIEBitmap>(); }
bool TIEBitmap::Allocate(int32_t, int32_t, TIEPixelKind) { return false; }
void TIEBitmap::FreeImage(bool) {}
uint8_t* TIEBitmap::GetScanlineSlow(int32_t) { return nullptr; }
uint8_t* TIEBitmap::PinScanline(int32_t) { return nullptr; }
void TIEBitmap::UnpinScanline(int32_t) {}
void TIEBitmap::UnmapAllRows() {}
void TIEBitmap::MoveStorageTo(TIEBitmap&) {}
void TIEBitmap::SetLocation(TIEStorageKind) {}
void TIEBitmap::SetBitAlignment(int32_t) {}
void TIEBitmap::SetWidth(int32_t) {}
void TIEBitmap::SetHeight(int32_t) {}
TBitmap* TIEBitmap::GetVclBitmap() { return nullptr; }
void TIEBitmap::EncapsulateTBitmap(TBitmap*, bool) {}
void TIEBitmap::EncapsulateMemory(void*, int32_t, int32_t, TIEPixelKind, bool) {}
void TIEBitmap::SyncFromTBitmap() {}
void TIEBitmap::BuildScanlineCache() {}
void TIEBitmap::FreeScanlineCache() {}
uint64_t TIEBitmap::GetPhysicalMemory(bool) { return 0; }
TIEBitmap* TIEBitmap::GetAlphaChannel() { return nullptr; }
void TIEBitmap::ReplaceAlphaChannel(std::unique_ptr<TIEBitmap>) {}
std::unique_ptr<TIEBitmap> TIEBitmap::DetachAlphaChannel() { return nullptr; }
void TIEBitmap::RemoveAlphaChannel(bool, TColor) {}
uint8_t TIEBitmap::GetAlphaPixel(int32_t, int32_t) { return 0; }
void TIEBitmap::SetAlphaPixel(int32_t, int32_t, uint8_t) {}
void TIEBitmap::Fill(double) {}
void TIEBitmap::FillRect(int32_t, int32_t, int32_t, int32_t, double) {}
void TIEBitmap::SetPixel8(int32_t, int32_t, uint8_t) {}
uint16_t TIEBitmap::GetPixel16(int32_t, int32_t) { return 0; }
void TIEBitmap::SetPixel16(int32_t, int32_t, uint16_t) {}
float TIEBitmap::GetPixel32f(int32_t, int32_t) { return 0; }
void TIEBitmap::SetPixel32f(int32_t, int32_t, float) {}
uint32_t TIEBitmap::GetPixel32(int32_t, int32_t) { return 0; }
void TIEBitmap::SetPixel32(int32_t, int32_t, uint32_t) {}
TRGB48Triple TIEBitmap::GetPixel48(int32_t, int32_t) { return {}; }
void TIEBitmap::SetPixel48(int32_t, int32_t, const TRGB48Triple&) {}
TBGRTriple TIEBitmap::GetPixelAsRGB(int32_t, int32_t) { return {}; }
TBGRTriple TIEBitmap::GetPaletteColor(int32_t) { return {}; }
void TIEBitmap::SetPaletteColor(int32_t, const TBGRTriple&) {}
void TIEBitmap::UpdateTBitmapPalette() {}
void TIEBitmap::SyncFullFlag() {}
bool TIEBitmap::IsAllZero() { return true; }
bool TIEBitmap::IsGrayscale() { return true; }
void TIEBitmap::Assign(TObject*) {}
void TIEBitmap::CopyPaletteTo(TIEBaseBitmap*) {}
