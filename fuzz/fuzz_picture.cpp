// Picture files and picture data in streams. The first byte chooses the
// reader: even bytes the file recogniser (over a memory file), odd bytes the
// stream reader of a type (its bits 1-3: 0, 1, 2, 3, 5, or 4 and 6-7 for a
// type no reader takes). A picture that is read is drawn in every mode,
// written and read back to the same bytes; nothing may crash, and every
// GDI object, icon and cursor made is gone once the image is let go of.
#include <cstdint>

#include "classlib.h"
#include "fuzz_stream.h"
#include "fuzz_util.h"
#include "qzpicturedata.h"

namespace {

void Exercise(const QzPictureImage& image) {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP target = CreateBitmap(48, 48, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  RECT reference{2, 3, 30, 20}, wide{0, 0, 48, 48}, empty{5, 5, 5, 5};
  for (SHORT mode = 0; mode < 4; ++mode) {
    QzDrawPicture(dc, &reference, nullptr, image, mode);
    QzDrawPicture(dc, &reference, &wide, image, mode);
    QzDrawPicture(dc, &empty, &wide, image, mode);
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);

  IStream* out = qzfuzz::StreamOver(nullptr, 0);
  QZ_FUZZ_CHECK(QzWritePictureStream(out, image));
  std::vector<BYTE> bytes = qzfuzz::Contents(out);
  out->Release();
  IStream* in = qzfuzz::StreamOver(bytes.data(), bytes.size());
  QzPictureRef back;
  WORD message = 0;
  SHORT type = image.type;
  QZ_FUZZ_CHECK(QzReadPictureStream(in, type, back, &message) == QZPICSTREAM_OK && back);
  in->Release();
  IStream* again = qzfuzz::StreamOver(nullptr, 0);
  QZ_FUZZ_CHECK(QzWritePictureStream(again, *back));
  QZ_FUZZ_CHECK(qzfuzz::Contents(again) == bytes);
  again->Release();
  QzPictureRef copy = QzCopyPictureImage(image);
  QZ_FUZZ_CHECK(copy && copy->type == image.type);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t objects = QzLiveGdiObjectCount(), cursors = QzLiveCursorCount(),
               metafiles = QzLiveGdiObjectCountOf(OBJ_METAFILE);
  const BYTE choice = data[0];
  const BYTE* body = data + 1;
  const size_t length = size - 1;
  QzPictureRef image;
  if (choice % 2 == 0) {
    CMemFile file(1024);
    if (length) file.Write(body, UINT(length));
    QzPictureRead read;
    bool ok = QzReadPictureFile(file, "", read);
    QZ_FUZZ_CHECK(ok == bool(read.image));
    QZ_FUZZ_CHECK(ok || read.message != 0);
    image = read.image;
  } else {
    static const SHORT kTypes[8] = {0, 1, 2, 3, 5, 4, 6, 7};
    IStream* stream = qzfuzz::StreamOver(body, length);
    WORD message = 0;
    WORD code = QzReadPictureStream(stream, kTypes[(choice >> 1) & 7], image, &message);
    QZ_FUZZ_CHECK((code == QZPICSTREAM_OK) == bool(image));
    QZ_FUZZ_CHECK(code == QZPICSTREAM_OK || (code & 1));
    stream->Release();
  }
  if (image) Exercise(*image);
  image.reset();
  QZ_FUZZ_CHECK(QzLiveGdiObjectCount() == objects);
  QZ_FUZZ_CHECK(QzLiveCursorCount() == cursors);
  QZ_FUZZ_CHECK(QzLiveGdiObjectCountOf(OBJ_METAFILE) == metafiles);
  return 0;
}
