// Picture files and picture data in streams: the recogniser, the readers of
// bitmap, metafile, icon and cursor files, and the stream readers and
// writers of each type.
//
// Every size and offset that comes from the bytes is checked before
// anything is allocated: a bitmap's colour table (at most 256 colours) and
// bits (rows × stride within what the file holds), an icon's image within
// the file and its header, colours, colour rows and mask rows within the
// image, a metafile's size within the file.
#include <cstring>
#include <new>

#include "classlib.h"
#include "qzbytes.h"
#include "qzpicturedata.h"

// The readers copy 40 raw bytes over a BITMAPINFOHEADER and also cast the image's info block to
// one, so the structure must match the stored header's size exactly. With any other size the
// copies would leave fields unset or run past the end.
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the info header is stored as it is read");

namespace {

using qzbytes::Load16;
using qzbytes::Load32;
using qzbytes::Store32;

constexpr WORD kBitmapKey = 0x4D42;  // "BM"
constexpr DWORD kPlaceableKey = 0x9AC6CDD7;
// With at most 32 bits per pixel a row is at most 65536 bytes, so 16384 rows need at most
// 1073741824 bytes and the size of any accepted bitmap fits a DWORD.
constexpr DWORD kMaxSide = 16384;

bool ReadExactly(CFile& file, void* destination, UINT size) { return file.Read(destination, size) == size; }

// Reads exactly size bytes; false on a failed or short read.
HRESULT ReadPiece(IStream* stream, void* destination, ULONG size, bool* shortRead) {
  ULONG got = 0;
  HRESULT hr = stream->Read(destination, size, &got);
  if (shortRead) *shortRead = SUCCEEDED(hr) && got != size;
  // There are three outcomes: the stream's own failure code, S_FALSE for too few bytes, and S_OK
  // for exactly size bytes. Callers that treat every problem alike compare with S_OK; those that
  // report a short stream separately test FAILED first and then shortRead.
  return FAILED(hr) ? hr : (got == size ? S_OK : S_FALSE);
}

bool WriteAll(IStream* stream, const void* data, ULONG size) {
  ULONG written = 0;
  return stream->Write(data, size, &written) == S_OK && written == size;
}

// Allocation does not throw here: a null result means no memory, and each reader turns that into
// its own error. The types used are 1 for a bitmap, 2 for a metafile, 3 for an icon and 5 for a
// cursor, and the stream writer later picks its layout by them.
QzPictureRef NewImage(SHORT type) {
  QzPictureRef image(new (std::nothrow) QzPictureImage);
  if (image) image->type = type;
  return image;
}

// Bitmaps ------------------------------------------------------------------------------

enum class HeaderCheck { ok, format, shortBits };

// Rows are padded to a multiple of four bytes. A width of 10 at 24 bits gives 240 bits, (240 + 31)
// / 32 = 8, and so 32 bytes. The product is taken in 64 bits so that a large width cannot wrap it.
DWORD Stride(LONG width, WORD bits) { return DWORD(((uint64_t(width) * bits + 31) / 32) * 4); }

// The rules a bitmap's info header must keep for the picture to be made
// from it, and its bits against rows × stride.
HeaderCheck CheckBitmapHeader(const BITMAPINFOHEADER& h, DWORD bitsSize) {
  // The limit of 256 colours keeps the colour table at 1024 bytes or less, which TakeHeader relies
  // on when it stores the table's size in a WORD.
  if (h.biSize != 40 || h.biClrUsed > 256 || h.biCompression != BI_RGB) return HeaderCheck::format;
  // A negative height is accepted, as it marks a bitmap stored from the top row down, but a zero
  // height is not. The width is tested for its sign before the cast, since a negative one would
  // turn into a huge DWORD.
  if (h.biWidth <= 0 || DWORD(h.biWidth) > kMaxSide || h.biHeight == 0 || h.biHeight < -LONG(kMaxSide) ||
      h.biHeight > LONG(kMaxSide))
    return HeaderCheck::format;
  switch (h.biBitCount) {
    case 1: case 4: case 8: case 24: case 32: break;
    default: return HeaderCheck::format;
  }
  uint64_t rows = uint64_t(h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight);
  // Only too few bits are refused; surplus bytes after the last row are kept with the picture. A
  // 10 by 10 bitmap at 24 bits needs 10 rows of 32 bytes, so a bits size of 319 fails and 320
  // passes.
  if (uint64_t(Stride(h.biWidth, h.biBitCount)) * rows > bitsSize) return HeaderCheck::shortBits;
  return HeaderCheck::ok;
}

// Takes the 40-byte header into the image's info block and completes its
// colour count.
void TakeHeader(QzPictureImage& image, const BYTE* header) {
  // The header must have passed CheckBitmapHeader before this runs, because nothing is checked
  // again here.
  std::memcpy(image.info.data(), header, 40);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(image.info.data());
  // A stored count of zero is replaced by the real one, so the block describes its own table. An
  // 8-bit bitmap with a zero count gets 256 colours and a table of 1024 bytes; a 24-bit one keeps
  // zero and has no table.
  h->biClrUsed = QzDibColorCount(*h);
  image.colorTableSize = WORD(h->biClrUsed * 4);
}

}  // namespace

DWORD QzDibColorCount(const BITMAPINFOHEADER& header) {
  if (header.biClrUsed) return header.biClrUsed;
  switch (header.biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// Returns length on success and 0 on failure, so callers compare the result with the length they
// asked for. A length of zero therefore counts as success. The destination must already hold
// length bytes, as nothing is allocated here.
DWORD QzReadFileBlock(CFile& file, BYTE* destination, DWORD length) {
  DWORD left = length;
  // The loop stops with between 1 and QZPICTURE_PIECE bytes left unless the length was zero, so a
  // length that is an exact multiple of the piece has its last full piece read by the line after
  // the loop.
  while (left > QZPICTURE_PIECE) {
    if (file.Read(destination, QZPICTURE_PIECE) != QZPICTURE_PIECE) return 0;
    destination += QZPICTURE_PIECE;
    left -= QZPICTURE_PIECE;
  }
  if (left && file.Read(destination, left) != left) return 0;
  return length;
}

// The bytes are appended to whatever the vector already holds. A stream offers no length to check
// against, so the vector grows one piece at a time and a length far beyond the stream fails at the
// first short piece instead of being allocated at once. An allocation failure is thrown, and
// callers catch it.
DWORD QzReadStreamBlock(IStream* stream, std::vector<BYTE>& destination, DWORD length) {
  if (!stream) return 0;
  DWORD left = length;
  while (left) {
    DWORD piece = left > QZPICTURE_PIECE ? QZPICTURE_PIECE : left;
    size_t at = destination.size();
    destination.resize(at + piece);
    if (ReadPiece(stream, destination.data() + at, piece, nullptr) != S_OK) return 0;
    left -= piece;
  }
  return length;
}

bool QzReadBitmapFile(CFile& file, QzPictureRead& out) {
  out = {};
  // Reading starts where the file stands, and the bits are later found relative to this position.
  // A bitmap can thus lie inside a larger file, whereas the icon and metafile readers go back to
  // offset zero.
  const DWORD base = file.GetPosition();
  QzPictureRef image = NewImage(1);
  // The comma expression sets the message and then yields false. Every failure in this reader
  // leaves this way, and out.image is filled only at the end, so a caller never sees a half-read
  // picture.
  if (!image) return out.message = QZMSG_PICTUREMEMORY, false;
  if (!ReadExactly(file, image->fileHeader.data(), 14)) return out.message = QZMSG_PICTURESHORT, false;
  if (Load16(image->fileHeader.data()) != kBitmapKey) return out.message = QZMSG_PICTUREFORMAT, false;
  BYTE header[40];
  if (!ReadExactly(file, header, 40)) return out.message = QZMSG_PICTURESHORT, false;
  if (Load32(header) != 40) return out.message = QZMSG_PICTUREFORMAT, false;
  DWORD fileSize = Load32(image->fileHeader.data() + 2), offBits = Load32(image->fileHeader.data() + 10);
  // Both values are unsigned, so without this test the subtraction below would wrap to a huge
  // size. For a 10 by 10 bitmap of 8 bits, a file size of 1198 and an offset of 1078 leave 120
  // bytes, which is 10 rows of 12.
  if (fileSize < offBits) return out.message = QZMSG_PICTURESHORT, false;
  DWORD bitsSize = fileSize - offBits;
  BITMAPINFOHEADER h;
  std::memcpy(&h, header, 40);
  switch (CheckBitmapHeader(h, bitsSize)) {
    case HeaderCheck::format: return out.message = QZMSG_PICTUREFORMAT, false;
    case HeaderCheck::shortBits: return out.message = QZMSG_PICTURESHORT, false;
    case HeaderCheck::ok: break;
  }
  TakeHeader(*image, header);
  if (!ReadExactly(file, image->info.data() + 40, image->colorTableSize))
    return out.message = QZMSG_PICTURESHORT, false;
  DWORD length = file.GetLength();
  // The sum is taken in 64 bits and compared with the real file length before the resize, so the
  // header alone cannot cause an allocation larger than the file.
  if (uint64_t(base) + offBits + bitsSize > length) return out.message = QZMSG_PICTURESHORT, false;
  try {
    image->image.resize(bitsSize);
  } catch (const std::bad_alloc&) {
    return out.message = QZMSG_PICTUREMEMORY, false;
  }
  image->bitsSize = bitsSize;
  // The bits are found by their offset instead of being read on from the colour table, because the
  // file may leave a gap between the two.
  file.Seek(LONG(base + offBits), CFile::begin);
  if (QzReadFileBlock(file, image->image.data(), bitsSize) != bitsSize) return out.message = QZMSG_PICTURESHORT, false;
  out.image = std::move(image);
  return true;
}

bool QzReadIconFile(CFile& file, bool cursor, QzPictureRead& out) {
  out = {};
  QzPictureRef image = NewImage(cursor ? 5 : 3);
  if (!image) return out.message = QZMSG_PICTUREMEMORY, false;
  file.Seek(0, CFile::begin);
  // Only the first directory entry is read, so a file with several images yields the first one
  // listed.
  if (!ReadExactly(file, image->directory.data(), 6) || !ReadExactly(file, image->entry.data(), 16))
    return out.message = QZMSG_PICTURESHORT, false;
  // The icon reader's refusal of another type is part of recognising: the
  // cursor reader comes next and names the reason.
  if (Load16(image->directory.data() + 2) != (cursor ? 2 : 1)) {
    if (cursor) out.message = QZMSG_PICTUREFORMAT;
    return false;
  }
  // The fourth byte of the entry is reserved. For a cursor it must be zero; for an icon it is not
  // examined.
  if (cursor && image->entry[3] != 0) return out.message = QZMSG_PICTUREFORMAT, false;
  DWORD size = Load32(image->entry.data() + 8), offset = Load32(image->entry.data() + 12);
  if (uint64_t(offset) + size > file.GetLength()) return out.message = QZMSG_PICTURESHORT, false;
  QzIconLayout layout;
  try {
    image->image.resize(size);
  } catch (const std::bad_alloc&) {
    return out.message = QZMSG_PICTUREMEMORY, false;
  }
  file.Seek(LONG(offset), CFile::begin);
  // The layout check vouches for the header, colours and mask rows before the bytes go to the icon
  // or cursor maker. The layout it fills in is not used further here.
  if (QzReadFileBlock(file, image->image.data(), size) != size ||
      !QzIconImageLayout(image->image.data(), size, layout))
    return out.message = QZMSG_PICTURESHORT, false;
  if (cursor) {
    // In a cursor's entry the words at 4 and 6 are the hot spot's x and y; in an icon's entry the
    // same places hold other values, so they are not passed on for icons.
    image->cursor = QzMakeCursorFromImage(image->image.data(), size, Load16(image->entry.data() + 4),
                                          Load16(image->entry.data() + 6));
  } else {
    image->icon = QzMakeIconFromImage(image->image.data(), size);
  }
  if (!image->icon && !image->cursor) return out.message = QZMSG_PICTUREMEMORY, false;
  out.image = std::move(image);
  return true;
}

bool QzReadMetafileFile(CFile& file, const char* fileName, QzPictureRead& out) {
  out = {};
  QzPictureRef image = NewImage(2);
  if (!image) return out.message = QZMSG_PICTUREMEMORY, false;
  BYTE key[22];
  file.Seek(0, CFile::begin);
  // A file shorter than 22 bytes is not an error yet: it just is not placeable, and the plain
  // branch decides what becomes of it.
  bool placeable = ReadExactly(file, key, 22) && Load32(key) == kPlaceableKey;
  image->metafileKind = placeable ? QZMETAFILE_PLACEABLE : QZMETAFILE_PLAIN;
  BYTE header[18];
  if (placeable) {
    file.Seek(22, CFile::begin);
    if (!ReadExactly(file, header, 18)) return out.message = QZMSG_PICTURESHORT, false;
    // The metafile header gives its size in 16-bit words. A value of 500 means 1000 bytes, so with
    // the 22 bytes of the placeable header in front the file must be at least 1022 bytes long.
    uint64_t size = uint64_t(Load32(header + 6)) * 2;
    if (size < 18 || 22 + size > file.GetLength()) return out.message = QZMSG_PICTURESHORT, false;
    std::vector<BYTE> bits;
    try {
      bits.resize(size_t(size));
    } catch (const std::bad_alloc&) {
      return out.message = QZMSG_PICTUREMEMORY, false;
    }
    // The 18 header bytes already read belong to the metafile's bits, so reading goes back to take
    // them again with the rest.
    file.Seek(22, CFile::begin);
    if (QzReadFileBlock(file, bits.data(), DWORD(size)) != size) return out.message = QZMSG_PICTURESHORT, false;
    image->metafile = SetMetaFileBitsEx(UINT(size), bits.data());
  } else {
    // A plain metafile is loaded by the system from its disk file.
    if (!fileName || !*fileName) return out.message = QZMSG_PICTUREFORMAT, false;
    file.Seek(0, CFile::begin);
    if (!ReadExactly(file, header, 18)) return out.message = QZMSG_PICTURESHORT, false;
    image->metafile = GetMetaFile(fileName);
  }
  if (!image->metafile) return out.message = QZMSG_PICTUREFORMAT, false;
  out.image = std::move(image);
  return true;
}

// The first four bytes choose the reader. Bitmaps and metafiles have a key of their own, and
// whatever is left is tried as an icon and then as a cursor.
bool QzReadPictureFile(CFile& file, const char* fileName, QzPictureRead& out) {
  out = {};
  BYTE key[4];
  file.Seek(0, CFile::begin);
  if (!ReadExactly(file, key, 4)) return out.message = QZMSG_PICTURESHORT, false;
  file.Seek(0, CFile::begin);
  if (Load16(key) == kBitmapKey) {
    if (!QzReadBitmapFile(file, out)) return false;
    // QzReadBitmapFile only gathers bytes, so the drawing objects are made here. If that fails the
    // picture is dropped whole, and the message is set after the reset, which would otherwise
    // clear it.
    if (!QzMakeBitmapObjects(*out.image)) {
      out = {};
      return out.message = QZMSG_PICTUREMEMORY, false;
    }
    return true;
  }
  // A plain metafile has no key, so it is known by its first two words: type 1, and a header size
  // of 9 words, which is 18 bytes.
  if (Load32(key) == kPlaceableKey || (Load16(key) == 1 && Load16(key + 2) == 9))
    return QzReadMetafileFile(file, fileName, out);
  if (QzReadIconFile(file, false, out)) return true;
  if (out.message) return false;  // an icon, but a broken one
  return QzReadIconFile(file, true, out);
}

// Streams ---------------------------------------------------------------------------------

WORD QzReadBitmapStream(IStream* stream, QzPictureRef& out) {
  out.reset();
  if (!stream) return QZPICSTREAM_FAILED;
  QzPictureRef image = NewImage(1);
  if (!image) return QZPICSTREAM_MEMORY;
  bool shortRead = false;
  if (FAILED(ReadPiece(stream, image->fileHeader.data(), 14, &shortRead)))
    return QZPICSTREAM_FAILED;
  if (shortRead) return QZPICSTREAM_SHORT;
  if (Load16(image->fileHeader.data()) != kBitmapKey) return QZPICSTREAM_NOTBITMAP;
  BYTE header[40];
  if (FAILED(ReadPiece(stream, header, 40, &shortRead))) return QZPICSTREAM_FAILED;
  if (shortRead) return QZPICSTREAM_SHORT;
  DWORD fileSize = Load32(image->fileHeader.data() + 2), offBits = Load32(image->fileHeader.data() + 10);
  BITMAPINFOHEADER h;
  std::memcpy(&h, header, 40);
  if (fileSize < offBits) return QZPICSTREAM_SHORT;
  DWORD bitsSize = fileSize - offBits;
  switch (CheckBitmapHeader(h, bitsSize)) {
    case HeaderCheck::format: return QZPICSTREAM_FAILED;
    case HeaderCheck::shortBits: return QZPICSTREAM_SHORT;
    case HeaderCheck::ok: break;
  }
  TakeHeader(*image, header);
  if (image->colorTableSize) {
    if (FAILED(ReadPiece(stream, image->info.data() + 40, image->colorTableSize, &shortRead)))
      return QZPICSTREAM_FAILED;
    if (shortRead) return QZPICSTREAM_SHORT;
  }
  try {
    // The bits are taken straight after the colour table. In a stream the offset from the file
    // header serves only to work out their size; nothing is skipped to reach it.
    if (QzReadStreamBlock(stream, image->image, bitsSize) != bitsSize) return QZPICSTREAM_SHORT;
  } catch (const std::bad_alloc&) {
    return QZPICSTREAM_MEMORY;
  }
  image->bitsSize = bitsSize;
  if (!QzMakeBitmapObjects(*image)) return QZPICSTREAM_MEMORY;
  out = std::move(image);
  return QZPICSTREAM_OK;
}

bool QzReadIconStream(IStream* stream, bool cursor, QzPictureRef& out, WORD* message) {
  out.reset();
  WORD ignored = 0;
  // The reason is optional for the caller. Binding to a local when no pointer is given lets the
  // rest of the function set it without testing each time.
  WORD& why = message ? *message : ignored;
  why = 0;
  if (!stream) return false;
  QzPictureRef image = NewImage(cursor ? 5 : 3);
  if (!image) return why = QZMSG_PICTUREMEMORY, false;
  if (ReadPiece(stream, image->directory.data(), 6, nullptr) != S_OK ||
      ReadPiece(stream, image->entry.data(), 16, nullptr) != S_OK)
    return why = QZMSG_PICTURESHORT, false;
  if (Load16(image->directory.data() + 2) != (cursor ? 2 : 1) || (cursor && image->entry[3] != 0))
    return why = QZMSG_PICTUREFORMAT, false;
  DWORD size = Load32(image->entry.data() + 8);
  QzIconLayout layout;
  try {
    // The image is expected directly after its entry, so the offset in the entry is ignored. The
    // writer stores these parts in the same order.
    if (QzReadStreamBlock(stream, image->image, size) != size) return why = QZMSG_PICTURESHORT, false;
  } catch (const std::bad_alloc&) {
    return why = QZMSG_PICTUREMEMORY, false;
  }
  if (!QzIconImageLayout(image->image.data(), size, layout)) return why = QZMSG_PICTURESHORT, false;
  if (cursor) {
    image->cursor = QzMakeCursorFromImage(image->image.data(), size, Load16(image->entry.data() + 4),
                                          Load16(image->entry.data() + 6));
  } else {
    image->icon = QzMakeIconFromImage(image->image.data(), size);
  }
  if (!image->icon && !image->cursor) return why = QZMSG_PICTUREMEMORY, false;
  out = std::move(image);
  return true;
}

bool QzReadMetafileStream(IStream* stream, QzPictureRef& out) {
  out.reset();
  if (!stream) return false;
  BYTE count[4];
  if (ReadPiece(stream, count, 4, nullptr) != S_OK) return false;
  QzPictureRef image = NewImage(2);
  if (!image) return false;
  DWORD n = Load32(count);
  // A count of zero is valid: the result is a metafile picture without a metafile, which is just
  // what the writer stores for one.
  if (n) {
    std::vector<BYTE> bits;
    try {
      if (QzReadStreamBlock(stream, bits, n) != n) return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
    image->metafile = SetMetaFileBitsEx(UINT(n), bits.data());
    if (!image->metafile) return false;
  }
  out = std::move(image);
  return true;
}

// Bitmap results pass through unchanged, while the other types are reduced to OK or FAILED. A
// detailed reason reaches message only for icons and cursors. Type 0 is read as a bitmap.
WORD QzReadPictureStream(IStream* stream, SHORT type, QzPictureRef& out, WORD* message) {
  if (message) *message = 0;
  switch (type) {
    case 0:
    case 1: return QzReadBitmapStream(stream, out);
    case 2: return QzReadMetafileStream(stream, out) ? QZPICSTREAM_OK : QZPICSTREAM_FAILED;
    case 3:
    case 5: return QzReadIconStream(stream, type == 5, out, message) ? QZPICSTREAM_OK : QZPICSTREAM_FAILED;
    default: out.reset(); return QZPICSTREAM_FAILED;
  }
}

bool QzWritePictureStream(IStream* stream, const QzPictureImage& image) {
  if (!stream) return false;
  switch (image.type) {
    case 1:
      // The parts go out in the order QzReadBitmapStream takes them back. The file header is
      // written as it was read, while the info header carries the completed colour count from
      // TakeHeader.
      return WriteAll(stream, image.fileHeader.data(), 14) && WriteAll(stream, image.info.data(), 40) &&
             WriteAll(stream, image.info.data() + 40, image.colorTableSize) &&
             WriteAll(stream, image.image.data(), ULONG(image.image.size()));
    case 2: {
      std::vector<BYTE> bits;
      if (image.metafile) {
        // The first call, without a buffer, only asks for the size. The second must deliver
        // exactly that many bytes, or the write fails before anything has gone to the stream.
        UINT size = GetMetaFileBitsEx(image.metafile, 0, nullptr);
        bits.resize(size);
        if (size && GetMetaFileBitsEx(image.metafile, size, bits.data()) != size) return false;
      }
      BYTE count[4];
      Store32(count, DWORD(bits.size()));
      return WriteAll(stream, count, 4) && (bits.empty() || WriteAll(stream, bits.data(), ULONG(bits.size())));
    }
    case 3:
    case 5:
      return WriteAll(stream, image.directory.data(), 6) && WriteAll(stream, image.entry.data(), 16) &&
             WriteAll(stream, image.image.data(), ULONG(image.image.size()));
    default: return true;
  }
}
