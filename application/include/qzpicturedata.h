// The decoded data of a picture and the routines over it: the readers of
// picture files and of picture data in project streams, the writers, the
// builders of device objects and the drawing.
//
// A picture's data is one image, shared by reference count between the
// picture that read it and every picture that shares it (derived pictures,
// pictures loaded without data of their own). An image never changes once
// built; reading again makes a new image, and an image deletes its handles
// only when the last picture lets go of it.
//
// Every size, count and offset read from a file or stream is checked
// against the data before anything is allocated or copied; a refused input
// leaves no image behind.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "win32.h"

class CFile;

// Messages of the file readers.
enum : WORD {
  QZMSG_PICTUREMEMORY = 5300,  // out of memory
  QZMSG_PICTURESHORT = 5301,   // the file is shorter than its headers say, or a size in it is wrong
  QZMSG_PICTUREFORMAT = 5302,  // not a picture this reader takes
};

// Codes of the bitmap stream reader; every failure is odd.
enum : WORD {
  QZPICSTREAM_OK = 0,
  QZPICSTREAM_SHORT = 3,      // a piece was shorter than asked, or the bits are short
  QZPICSTREAM_MEMORY = 5,     // out of memory, or the device bitmap could not be made
  QZPICSTREAM_NOTBITMAP = 9,  // no "BM"
  QZPICSTREAM_FAILED = 17,    // a read failed, or the info header is malformed
};

// Files and streams are read in pieces of this size.
inline constexpr DWORD QZPICTURE_PIECE = 32768;
// The bitmap info block: the 40-byte header and room for 256 colours.
inline constexpr size_t QZPICTURE_INFOSIZE = 1064;
// Metafile kinds.
inline constexpr WORD QZMETAFILE_PLACEABLE = 1;
inline constexpr WORD QZMETAFILE_PLAIN = 2;

struct QzPictureImage {
  SHORT type = 0;  // 1 bitmap, 2 metafile, 3 icon, 5 cursor
  // Bitmap: the file header as read; the info header (biClrUsed completed)
  // with its colour table, zero behind it.
  std::array<BYTE, 14> fileHeader{};
  alignas(8) std::array<BYTE, QZPICTURE_INFOSIZE> info{};
  WORD colorTableSize = 0;  // bytes
  DWORD bitsSize = 0;       // bytes of the bits, bfSize - bfOffBits
  // The bitmap's bits, or the icon or cursor image (dwBytesInRes bytes).
  std::vector<BYTE> image;
  HBITMAP bitmap = 0;    // device bitmap of the screen
  HPALETTE palette = 0;  // 8-bit bitmaps
  // Icon and cursor: the directory and first entry as read.
  std::array<BYTE, 6> directory{};
  std::array<BYTE, 16> entry{};
  HICON icon = 0;
  HCURSOR cursor = 0;
  HMETAFILE metafile = 0;
  WORD metafileKind = 0;

  QzPictureImage() = default;
  ~QzPictureImage();
  QzPictureImage(const QzPictureImage&) = delete;
  QzPictureImage& operator=(const QzPictureImage&) = delete;

  const BITMAPINFOHEADER& Header() const { return *reinterpret_cast<const BITMAPINFOHEADER*>(info.data()); }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
  // The handle the picture's PictureHandle shows: by type.
  UINT_PTR Handle() const;
  // Whether there is anything to keep in a project: bits, an icon, a cursor
  // or a metafile.
  bool HasData() const;
  // Pixel size as the picture's properties give it.
  LONG Width() const;
  LONG Height() const;
};
using QzPictureRef = std::shared_ptr<QzPictureImage>;

// What a file reader produced: the image, or the message of its refusal (0
// when the reader gives none).
struct QzPictureRead {
  QzPictureRef image;
  WORD message = 0;
};

// Colour count of a DIB header: biClrUsed, else 2, 16 or 256 for 1, 4 and 8
// bits, else 0.
DWORD QzDibColorCount(const BITMAPINFOHEADER& header);

// Block readers: the length in pieces of exactly QZPICTURE_PIECE bytes and a
// rest, each of which must come back complete. The answer is the length, or
// 0 on any failure. The stream form appends to the vector piece by piece, so
// a length that the stream does not hold allocates no more than it holds.
DWORD QzReadFileBlock(CFile& file, BYTE* destination, DWORD length);
DWORD QzReadStreamBlock(IStream* stream, std::vector<BYTE>& destination, DWORD length);

// The recogniser: reads a bitmap, placeable or plain metafile, icon or
// cursor file from the start of the file. fileName names the disk file for
// plain metafiles ("" for memory files, which refuse them). File exceptions
// are the caller's.
bool QzReadPictureFile(CFile& file, const char* fileName, QzPictureRead& out);
// The readers of one kind (the recogniser's steps).
bool QzReadBitmapFile(CFile& file, QzPictureRead& out);
bool QzReadIconFile(CFile& file, bool cursor, QzPictureRead& out);
bool QzReadMetafileFile(CFile& file, const char* fileName, QzPictureRead& out);

// Stream readers of picture data (the layout follows the type).
WORD QzReadBitmapStream(IStream* stream, QzPictureRef& out);
bool QzReadIconStream(IStream* stream, bool cursor, QzPictureRef& out, WORD* message);
bool QzReadMetafileStream(IStream* stream, QzPictureRef& out);
// By type: a bitmap (type 0 or 1) answers the bitmap reader's code; types 2,
// 3 and 5 answer 0 or QZPICSTREAM_FAILED; other types QZPICSTREAM_FAILED.
WORD QzReadPictureStream(IStream* stream, SHORT type, QzPictureRef& out, WORD* message);
// The picture data of the image's type, one Write per piece; TRUE only when
// every Write succeeded. Nothing is written for other types.
bool QzWritePictureStream(IStream* stream, const QzPictureImage& image);

// Device objects ------------------------------------------------------------------
// The screen's device bitmap (DIB colours) and, for 8 bits, the palette.
bool QzMakeBitmapObjects(QzPictureImage& image);
// A palette from the colour table of an 8-bit DIB with colours; 0 otherwise.
HPALETTE QzMakeDibPalette(const QzPictureImage& image);
// The info header followed by 16-bit palette indexes 0, 1, 2, ..., one per
// byte of the colour table; empty when biClrUsed is 0.
std::vector<BYTE> QzMakePaletteIndexInfo(const QzPictureImage& image);
// Layout of an icon or cursor image, checked against its size: header,
// colour table, colour rows and mask rows all within the image.
struct QzIconLayout {
  LONG width = 0, height = 0;  // height: the colour rows (half the stored height)
  WORD bitCount = 0;
  DWORD colors = 0, xorOffset = 0, xorStride = 0, andOffset = 0, andStride = 0;
};
bool QzIconImageLayout(const BYTE* image, size_t size, QzIconLayout& out);
// An icon, or a monochrome cursor with the hot spot, from an image; 0 when
// the image is malformed or the object cannot be made.
HICON QzMakeIconFromImage(const BYTE* image, size_t size);
HCURSOR QzMakeCursorFromImage(const BYTE* image, size_t size, int hotX, int hotY);
// A copy with device objects of its own; nullptr when one cannot be made.
QzPictureRef QzCopyPictureImage(const QzPictureImage& image);

// Drawing ---------------------------------------------------------------------------
// Draw modes.
enum : SHORT { QZDRAW_CENTRED = 0, QZDRAW_STRETCHED = 1, QZDRAW_TILED = 2 };
// Draws the image into the target (or, without one, the reference) in the
// mode; a metafile always fills the reference. FALSE when nothing could be
// drawn (no device context, no rectangle, an empty reference with a target).
BOOL QzDrawPicture(HDC dc, const RECT* reference, const RECT* target, const QzPictureImage& image, SHORT mode);
