// Small picture files made in memory for the picture tests: bitmaps of 1,
// 4, 8 and 24 bits, icon and cursor files with their images, metafiles from
// the platform's metafile DC; the memory stream records every Read and Write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "memory_stream.h"
#include "qzbytes.h"
#include "win32.h"

namespace pictest {

using Bytes = std::vector<BYTE>;

inline void Put16(Bytes& b, WORD v) {
  b.push_back(BYTE(v));
  b.push_back(BYTE(v >> 8));
}
inline void Put32(Bytes& b, DWORD v) {
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
}
inline void Set32(Bytes& b, size_t at, DWORD v) { qzbytes::Store32(b.data() + at, v); }

inline DWORD Stride(LONG w, WORD bits) { return DWORD(((w * bits + 31) / 32) * 4); }

// A 40-byte info header.
inline Bytes InfoHeader(LONG w, LONG h, WORD bits, DWORD clrUsed) {
  Bytes b;
  Put32(b, 40);
  Put32(b, DWORD(w));
  Put32(b, DWORD(h));
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, clrUsed);
  Put32(b, 0);
  return b;
}

// A colour table of n entries: entry i is (i*40, 255-i*20, i*7) red, green,
// blue (entry 0 red 0, green 255, blue 0).
inline COLORREF TableColour(DWORD i) { return RGB(BYTE(i * 40), BYTE(255 - i * 20), BYTE(i * 7)); }
inline Bytes ColourTable(DWORD n) {
  Bytes b;
  for (DWORD i = 0; i < n; ++i) {
    COLORREF c = TableColour(i);
    b.push_back(GetBValue(c));
    b.push_back(GetGValue(c));
    b.push_back(GetRValue(c));
    b.push_back(0);
  }
  return b;
}

// Bits where pixel (x, y) (top row 0) has colour index (x + y) % colours,
// or for 24 bits the colour RGB(x*10, y*10, 99).
inline Bytes DibBits(LONG w, LONG h, WORD bits, DWORD colours) {
  DWORD stride = Stride(w, bits);
  Bytes b(size_t(stride) * size_t(h), 0);
  for (LONG row = 0; row < h; ++row) {
    LONG y = h - 1 - row;  // bottom-up
    BYTE* r = b.data() + size_t(row) * stride;
    for (LONG x = 0; x < w; ++x) {
      if (bits == 24) {
        r[x * 3] = 99, r[x * 3 + 1] = BYTE(y * 10), r[x * 3 + 2] = BYTE(x * 10);
        continue;
      }
      DWORD idx = DWORD(x + y) % colours;
      size_t bit = size_t(x) * bits;
      r[bit / 8] |= BYTE(idx << (8 - bits - bit % 8));
    }
  }
  return b;
}
inline COLORREF DibPixel(LONG x, LONG y, WORD bits, DWORD colours) {
  if (bits == 24) return RGB(BYTE(x * 10), BYTE(y * 10), 99);
  return TableColour(DWORD(x + y) % colours);
}

// A bitmap file; clrUsed 0 leaves the count to the bit depth.
inline Bytes BitmapFile(LONG w, LONG h, WORD bits, DWORD clrUsed = 0) {
  DWORD colours = clrUsed ? clrUsed : (bits <= 8 ? (1u << bits) : 0);
  Bytes info = InfoHeader(w, h, bits, clrUsed);
  Bytes table = ColourTable(colours);
  Bytes pixels = DibBits(w, h, bits, colours ? colours : 1);
  DWORD off = DWORD(14 + info.size() + table.size());
  Bytes f;
  Put16(f, 0x4D42);
  Put32(f, DWORD(off + pixels.size()));
  Put32(f, 0);
  Put32(f, off);
  f.insert(f.end(), info.begin(), info.end());
  f.insert(f.end(), table.begin(), table.end());
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

// An icon or cursor image of w × w, 4 bits: colour index (x + y) % 16; the
// AND mask clears the left column (transparent).
inline Bytes IconImage(LONG w, WORD bits = 4) {
  Bytes b = InfoHeader(w, w * 2, bits, 0);
  DWORD colours = bits <= 8 ? (1u << bits) : 0;
  Bytes table = ColourTable(colours);
  b.insert(b.end(), table.begin(), table.end());
  Bytes pixels = DibBits(w, w, bits, colours ? colours : 1);
  b.insert(b.end(), pixels.begin(), pixels.end());
  DWORD andStride = Stride(w, 1);
  for (LONG row = 0; row < w; ++row)
    for (DWORD i = 0; i < andStride; ++i) b.push_back(i == 0 ? 0x80 : 0);
  return b;
}

// An icon (type 1) or cursor (type 2) file of the given images.
inline Bytes IconFile(const std::vector<Bytes>& images, WORD type = 1, WORD hotX = 0, WORD hotY = 0) {
  Bytes f;
  Put16(f, 0);
  Put16(f, type);
  Put16(f, WORD(images.size()));
  DWORD offset = DWORD(6 + 16 * images.size());
  for (const Bytes& image : images) {
    LONG w = LONG(qzbytes::Load32(image.data() + 4));
    f.push_back(BYTE(w));
    f.push_back(BYTE(w));
    f.push_back(16);
    f.push_back(0);
    Put16(f, type == 1 ? 1 : hotX);
    Put16(f, type == 1 ? 4 : hotY);
    Put32(f, DWORD(image.size()));
    Put32(f, offset);
    offset += DWORD(image.size());
  }
  for (const Bytes& image : images) f.insert(f.end(), image.begin(), image.end());
  return f;
}

// The bytes of a metafile drawn on the platform's metafile DC: a red
// rectangle filling the window (0, 0)-(100, 100).
inline Bytes MetafileBits() {
  HDC dc = CreateMetaFile(nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, 100, 100, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dc, red);
  Rectangle(dc, 0, 0, 100, 100);
  SelectObject(dc, old);
  DeleteObject(red);
  HMETAFILE mf = CloseMetaFile(dc);
  Bytes bits(GetMetaFileBitsEx(mf, 0, nullptr));
  GetMetaFileBitsEx(mf, UINT(bits.size()), bits.data());
  DeleteMetaFile(mf);
  return bits;
}
// The same behind a 22-byte placeable header.
inline Bytes PlaceableMetafile() {
  Bytes f;
  Put32(f, 0x9AC6CDD7);
  Put16(f, 0);
  Put16(f, 0), Put16(f, 0), Put16(f, 100), Put16(f, 100);
  Put16(f, 96);
  Put32(f, 0);
  WORD sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum ^= WORD(f[i] | (f[i + 1] << 8));
  Put16(f, sum);
  Bytes bits = MetafileBits();
  f.insert(f.end(), bits.begin(), bits.end());
  return f;
}

using RecordingStream = fakes::MemoryStream;

}  // namespace pictest
