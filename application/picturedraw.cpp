// Device objects of a picture and its drawing: the screen's device bitmap
// and palette of a bitmap, icons and cursors from their images, copies with
// objects of their own, and drawing in the three draw modes.
#include <algorithm>
#include <cstring>
#include <new>

#include "qzbytes.h"
#include "qzpicturedata.h"

namespace {

LONG Stride(LONG width, WORD bits) { return LONG(((int64_t(width) * bits + 31) / 32) * 4); }
LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }
// Halving that rounds toward minus infinity.
LONG Half(LONG v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// The screen's device context for the span of one call.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(0)) {}
  ~ScreenDc() {
    if (dc_) ReleaseDC(0, dc_);
  }
  HDC get() const { return dc_; }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;

 private:
  HDC dc_;
};

// The header and colour table of an icon or cursor image with the height of
// its colour rows, as the system takes it.
std::vector<BYTE> ColourInfo(const BYTE* image, const QzIconLayout& layout) {
  std::vector<BYTE> info(image, image + layout.xorOffset);
  qzbytes::Store32(info.data() + 8, DWORD(layout.height));
  return info;
}

// The AND mask as the system takes it: rows top first, padded to 16 bits.
std::vector<BYTE> MaskBits(const BYTE* image, const QzIconLayout& layout) {
  size_t stride = size_t((layout.width + 15) / 16) * 2;
  std::vector<BYTE> mask(stride * size_t(layout.height), 0);
  size_t copy = std::min<size_t>(stride, layout.andStride);
  for (LONG row = 0; row < layout.height; ++row) {
    const BYTE* from = image + layout.andOffset + size_t(row) * layout.andStride;
    std::memcpy(mask.data() + size_t(layout.height - 1 - row) * stride, from, copy);  // the DIB is bottom-up
  }
  return mask;
}

// The bits of a device bitmap as GetBitmapBits hands them out.
std::vector<BYTE> DeviceBits(HBITMAP bitmap, BITMAP* shape) {
  BITMAP b{};
  if (!GetObject(bitmap, sizeof(b), &b)) return {};
  std::vector<BYTE> bits(size_t(b.bmWidthBytes) * size_t(b.bmHeight) * std::max<size_t>(1, b.bmPlanes));
  if (bits.empty() || GetBitmapBits(bitmap, LONG(bits.size()), bits.data()) != LONG(bits.size())) return {};
  if (shape) *shape = b;
  return bits;
}

}  // namespace

QzPictureImage::~QzPictureImage() {
  if (bitmap) DeleteObject(bitmap);
  if (palette) DeleteObject(palette);
  if (icon) DestroyIcon(icon);
  if (cursor) DestroyCursor(cursor);
  if (metafile) DeleteMetaFile(metafile);
}

UINT_PTR QzPictureImage::Handle() const {
  switch (type) {
    case 1: return UINT_PTR(bitmap);
    case 2: return UINT_PTR(metafile);
    case 3: return UINT_PTR(icon);
    case 5: return UINT_PTR(cursor);
    default: return 0;
  }
}

bool QzPictureImage::HasData() const { return bitsSize || icon || cursor || metafile; }

// A side as the properties give it: the bitmap's own (its low 16 bits,
// signed), 10 for a metafile, 32 for an icon or cursor.
static LONG Side(SHORT type, LONG bitmapSide) {
  switch (type) {
    case 1: return SHORT(bitmapSide & 0xFFFF);
    case 2: return 10;
    case 3:
    case 5: return 32;
    default: return 0;
  }
}
LONG QzPictureImage::Width() const { return Side(type, Header().biWidth); }
LONG QzPictureImage::Height() const { return Side(type, Header().biHeight); }

bool QzMakeBitmapObjects(QzPictureImage& image) {
  ScreenDc screen;
  if (!screen.get() || image.image.empty()) return false;
  HBITMAP bitmap = CreateDIBitmap(screen.get(), &image.Header(), CBM_INIT, image.image.data(), image.Info(),
                                  DIB_RGB_COLORS);
  if (!bitmap) return false;
  if (image.bitmap) DeleteObject(image.bitmap);
  image.bitmap = bitmap;
  if (image.palette) DeleteObject(image.palette);
  image.palette = QzMakeDibPalette(image);
  return true;
}

HPALETTE QzMakeDibPalette(const QzPictureImage& image) {
  const BITMAPINFOHEADER& h = image.Header();
  if (h.biBitCount != 8 || !h.biClrUsed || h.biClrUsed > 256) return 0;
  std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * h.biClrUsed);
  auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = WORD(h.biClrUsed);
  const BYTE* table = image.info.data() + 40;
  for (DWORD i = 0; i < h.biClrUsed; ++i) {
    palette->palPalEntry[i].peRed = table[i * 4 + 2];
    palette->palPalEntry[i].peGreen = table[i * 4 + 1];
    palette->palPalEntry[i].peBlue = table[i * 4];
    palette->palPalEntry[i].peFlags = 0;
  }
  return CreatePalette(palette);
}

std::vector<BYTE> QzMakePaletteIndexInfo(const QzPictureImage& image) {
  const BITMAPINFOHEADER& h = image.Header();
  if (!h.biClrUsed) return {};
  std::vector<BYTE> info(40 + size_t(image.colorTableSize) * 2, 0);
  std::memcpy(info.data(), image.info.data(), 40);
  for (size_t i = 0; i < image.colorTableSize; ++i) qzbytes::Store16(info.data() + 40 + i * 2, WORD(i));
  return info;
}

bool QzIconImageLayout(const BYTE* image, size_t size, QzIconLayout& out) {
  out = {};
  if (!image || size < 40) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, image, 40);
  if (h.biSize != 40 || h.biCompression != BI_RGB || h.biClrUsed > 256) return false;
  if (h.biWidth <= 0 || h.biWidth > 256 || h.biHeight <= 0 || h.biHeight % 2 || h.biHeight > 512) return false;
  switch (h.biBitCount) {
    case 1: case 4: case 8: case 24: case 32: break;
    default: return false;
  }
  out.width = h.biWidth;
  out.height = h.biHeight / 2;
  out.bitCount = h.biBitCount;
  out.colors = QzDibColorCount(h);
  out.xorOffset = 40 + out.colors * 4;
  out.xorStride = DWORD(Stride(h.biWidth, h.biBitCount));
  out.andStride = DWORD(Stride(h.biWidth, 1));
  uint64_t andOffset = uint64_t(out.xorOffset) + uint64_t(out.xorStride) * DWORD(out.height);
  uint64_t end = andOffset + uint64_t(out.andStride) * DWORD(out.height);
  if (end > size) return false;
  out.andOffset = DWORD(andOffset);
  return true;
}

namespace {

// An icon, or with cursor a monochrome cursor: the colour rows become a
// device bitmap of the screen (for a cursor one of 1 bit), whose bits with
// the AND mask make the object.
HANDLE MakeFromImage(const BYTE* image, size_t size, bool cursor, int hotX, int hotY) {
  QzIconLayout layout;
  if (!QzIconImageLayout(image, size, layout)) return 0;
  try {
    std::vector<BYTE> info = ColourInfo(image, layout);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
    HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!display) return 0;
    HBITMAP colour = 0;
    if (cursor) {
      colour = CreateBitmap(layout.width, layout.height, 1, 1, nullptr);
      if (colour && SetDIBits(display, colour, 0, UINT(layout.height), image + layout.xorOffset, bmi,
                              DIB_RGB_COLORS) != layout.height) {
        DeleteObject(colour);
        colour = 0;
      }
    } else {
      colour = CreateDIBitmap(display, &bmi->bmiHeader, CBM_INIT, image + layout.xorOffset, bmi, DIB_RGB_COLORS);
    }
    HANDLE made = 0;
    if (colour) {
      BITMAP shape{};
      std::vector<BYTE> bits = DeviceBits(colour, &shape);
      std::vector<BYTE> mask = MaskBits(image, layout);
      if (!bits.empty())
        made = cursor ? CreateCursor(0, hotX, hotY, layout.width, layout.height, mask.data(), bits.data())
                      : CreateIcon(0, shape.bmWidth, shape.bmHeight, BYTE(shape.bmPlanes), BYTE(shape.bmBitsPixel),
                                   mask.data(), bits.data());
      DeleteObject(colour);
    }
    DeleteDC(display);
    return made;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace

HICON QzMakeIconFromImage(const BYTE* image, size_t size) { return MakeFromImage(image, size, false, 0, 0); }

HCURSOR QzMakeCursorFromImage(const BYTE* image, size_t size, int hotX, int hotY) {
  return MakeFromImage(image, size, true, hotX, hotY);
}

QzPictureRef QzCopyPictureImage(const QzPictureImage& from) {
  QzPictureRef to(new (std::nothrow) QzPictureImage);
  if (!to) return nullptr;
  try {
    to->type = from.type;
    to->fileHeader = from.fileHeader;
    to->info = from.info;
    to->colorTableSize = from.colorTableSize;
    to->bitsSize = from.bitsSize;
    to->image = from.image;
    to->directory = from.directory;
    to->entry = from.entry;
    to->metafileKind = from.metafileKind;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  bool made = true;
  if (from.bitmap) made = QzMakeBitmapObjects(*to);
  if (made && from.icon) made = (to->icon = CopyIcon(from.icon)) != 0;
  if (made && from.cursor) made = (to->cursor = CopyIcon(from.cursor)) != 0;
  if (made && from.metafile) made = (to->metafile = CopyMetaFile(from.metafile, nullptr)) != 0;
  return made ? to : nullptr;
}

// Drawing ------------------------------------------------------------------------------------

namespace {

BOOL DrawBitmap(HDC dc, const RECT* reference, const RECT* target, const QzPictureImage& image, SHORT mode) {
  if (!dc || (!image.bitmap && image.image.empty())) return FALSE;
  const RECT* destination = target ? target : reference;
  if (!destination) return FALSE;
  const BITMAPINFOHEADER& h = image.Header();
  LONG w = SHORT(h.biWidth & 0xFFFF), hh = SHORT(h.biHeight & 0xFFFF);
  if (hh < 0) hh = -hh;
  if (w <= 0 || hh <= 0) return FALSE;
  LONG sw = w, sh = hh;
  if (target) {
    // The scale is the target's size over the reference's: an empty
    // reference gives none.
    if (!reference || Width(*reference) == 0 || Height(*reference) == 0) return FALSE;
    sw = LONG(int64_t(Width(*target)) * w / Width(*reference));
    sh = LONG(int64_t(Height(*target)) * hh / Height(*reference));
  }
  LONG left = destination->left, top = destination->top;
  LONG dw = Width(*destination), dh = Height(*destination);
  int saved = SaveDC(dc);
  HPALETTE oldPalette = 0;
  if (h.biClrUsed && image.palette) {
    oldPalette = SelectPalette(dc, image.palette, TRUE);
    RealizePalette(dc);
  }
  // An 8-bit bitmap is drawn through palette indexes, for the palette of the
  // device it is drawn on; its bitmap for that device lives for this draw.
  std::vector<BYTE> indexInfo;
  HBITMAP drawBitmap = image.bitmap, made = 0;
  const bool eightBit = h.biBitCount == 8;
  if (eightBit && !image.image.empty()) {
    indexInfo = QzMakePaletteIndexInfo(image);
    if (indexInfo.empty()) {
      if (oldPalette) SelectPalette(dc, oldPalette, TRUE);
      RestoreDC(dc, saved);
      return FALSE;
    }
    made = CreateDIBitmap(dc, &h, CBM_INIT, image.image.data(),
                          reinterpret_cast<const BITMAPINFO*>(indexInfo.data()), DIB_PAL_COLORS);
    if (made) drawBitmap = made;
  }
  const BITMAPINFO* stretchInfo = eightBit ? reinterpret_cast<const BITMAPINFO*>(indexInfo.data()) : image.Info();
  const UINT stretchUse = eightBit ? DIB_PAL_COLORS : DIB_RGB_COLORS;
  HRGN region = CreateRectRgn(left, top, left + dw, top + dh);
  if (region) SelectClipRgn(dc, region);
  LONG ox = Half(dw - sw), oy = Half(dh - sh);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP temporary = 0, oldBitmap = 0;
  BOOL result = FALSE;
  if (memory) {
    oldBitmap = drawBitmap ? HBITMAP(SelectObject(memory, drawBitmap)) : 0;
    if (!oldBitmap) {
      temporary = CreateCompatibleBitmap(memory, w, hh);
      if (temporary && !image.image.empty())
        SetDIBits(memory, temporary, 0, UINT(hh), image.image.data(), image.Info(), DIB_RGB_COLORS);
      oldBitmap = temporary ? HBITMAP(SelectObject(memory, temporary)) : 0;
    }
    const bool bits = !image.image.empty();
    switch (mode) {
      case QZDRAW_CENTRED:
        // At the scaled size, centred; at the natural size when unscaled.
        if ((sw != w || sh != hh) && bits)
          StretchDIBits(dc, left + ox, top + oy, sw, sh, 0, 0, w, hh, image.image.data(), image.Info(),
                        DIB_RGB_COLORS, SRCCOPY);
        else if (sw != w || sh != hh)
          StretchBlt(dc, left + ox, top + oy, sw, sh, memory, 0, 0, w, hh, SRCCOPY);
        else
          BitBlt(dc, left + ox, top + oy, w, hh, memory, 0, 0, SRCCOPY);
        break;
      case QZDRAW_STRETCHED:
        if (bits)
          StretchDIBits(dc, left, top, dw, dh, 0, 0, w, hh, image.image.data(), stretchInfo, stretchUse, SRCCOPY);
        else
          StretchBlt(dc, left + ox, top + oy, sw, sh, memory, 0, 0, w, hh, SRCCOPY);
        break;
      case QZDRAW_TILED:
        for (LONG y = top; y < top + dh; y += hh)
          for (LONG x = left; x < left + dw; x += w) BitBlt(dc, x, y, w, hh, memory, 0, 0, SRCCOPY);
        break;
      default: break;
    }
    if (oldBitmap) SelectObject(memory, oldBitmap);
    DeleteDC(memory);
    result = TRUE;
  }
  if (oldPalette) SelectPalette(dc, oldPalette, TRUE);
  RestoreDC(dc, saved);
  if (temporary) DeleteObject(temporary);
  if (made) DeleteObject(made);
  if (region) DeleteObject(region);
  return result;
}

BOOL DrawIconLike(HDC dc, const RECT* reference, const RECT* target, HICON handle, SHORT mode) {
  if (!handle) return FALSE;
  const RECT* destination = target ? target : reference;
  if (!destination) return FALSE;
  LONG cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  LONG left = destination->left, top = destination->top;
  LONG dw = Width(*destination), dh = Height(*destination);
  BOOL result = FALSE;
  switch (mode) {
    case QZDRAW_CENTRED:
    case QZDRAW_STRETCHED:
      result = DrawIcon(dc, left + Half(dw - cx), top + Half(dh - cy), handle);
      break;
    case QZDRAW_TILED:
      if (cx <= 0 || cy <= 0) break;
      for (LONG y = top; y < top + dh; y += cy)
        for (LONG x = left; x < left + dw; x += cx) result = DrawIcon(dc, x, y, handle);
      break;
    default: break;
  }
  return result;
}

BOOL DrawMetafile(HDC dc, const RECT* reference, HMETAFILE metafile) {
  if (!metafile) return FALSE;
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportExtEx(dc, reference ? Width(*reference) : 0, reference ? Height(*reference) : 0, nullptr);
  SetViewportOrgEx(dc, reference ? reference->left : 0, reference ? reference->top : 0, nullptr);
  BOOL result = PlayMetaFile(dc, metafile);
  RestoreDC(dc, saved);
  return result;
}

}  // namespace

BOOL QzDrawPicture(HDC dc, const RECT* reference, const RECT* target, const QzPictureImage& image, SHORT mode) {
  switch (image.type) {
    case 1: return DrawBitmap(dc, reference, target, image, mode);
    case 2: return DrawMetafile(dc, reference, image.metafile);
    case 3: return DrawIconLike(dc, reference, target, image.icon, mode);
    case 5: return DrawIconLike(dc, reference, target, image.cursor, mode);
    default: return FALSE;
  }
}
