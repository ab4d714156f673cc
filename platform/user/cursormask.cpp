// The monochrome masks of cursors and icons, read back from their pixels.
#include <vector>

#include "qzref.h"
#include "userint.h"

namespace {
// Rows are padded to whole 16-bit words, as CreateBitmap expects: a width of 17 gives (32 / 16) *
// 2 = 4 bytes.
LONG MonoStride(LONG cx) { return ((cx + 15) / 16) * 2; }
}  // namespace

using namespace qz;

BOOL GetIconInfo(HICON icon, PICONINFO info) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    QzImageData d;
    if (!info || !QzGetResourceImage(icon, d) || d.width <= 0 || d.height <= 0) return FALSE;
    if (d.kind != QZ_IMAGE_CURSOR && d.kind != QZ_IMAGE_ICON) return FALSE;
    LONG stride = MonoStride(d.width);
    // Holds two stacked planes, the AND mask above the XOR mask, zeroed because the loop only sets
    // bits.
    std::vector<BYTE> bits(size_t(stride) * size_t(d.height) * 2, 0);
    for (LONG y = 0; y < d.height; ++y)
      for (LONG x = 0; x < d.width; ++x) {
        // A pixel beyond the end of the data reads as 0, so it becomes transparent black.
        DWORD p = d.pixels.size() > size_t(y * d.width + x) ? d.pixels[size_t(y * d.width + x)] : 0;
        // The leftmost pixel is the high bit: x = 10 gives 0x20 in byte 1.
        BYTE mask = BYTE(0x80 >> (x % 8));
        DWORD r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if ((p >> 24) < 0x80) bits[size_t(y * stride + x / 8)] |= mask;
        if ((r + g + b) / 3 >= 0x80) bits[size_t((y + d.height) * stride + x / 8)] |= mask;
      }
    HBITMAP masks = CreateBitmap(int(d.width), int(d.height * 2), 1, 1, bits.data());
    // Fails before info is written, so the caller's structure stays untouched.
    if (!masks) return FALSE;
    info->fIcon = d.kind == QZ_IMAGE_ICON;
    info->xHotspot = DWORD(d.hotspotX);
    info->yHotspot = DWORD(d.hotspotY);
    // The caller owns this bitmap and must delete it.
    info->hbmMask = masks;
    info->hbmColor = 0;
    return TRUE;
  });
}
