// The picture readers and writers: files as one table of small files, the
// stream layout of each type both ways, block reads in pieces, the bitmap
// stream reader's codes, and every valid file cut short at every byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "classlib.h"
#include "picture_bytes.h"
#include "qzpicturedata.h"
#include "scratch_dir.h"

namespace {

using namespace pictest;

// Small picture files are built in memory, some are damaged at a known offset, and they go to the
// file reader through a CMemFile or to the stream readers and writer through a recording stream.
// The checks cover the answer and message, the fields of the image and the exact bytes written.
// Offsets follow the file layouts: a bitmap's info header starts at 14, an icon's first directory
// entry at 6 and, with a single image, that image at 22. The fixture compares live object counts
// around each test, so a reader that gives up halfway must free what it has made.
bool ReadFile(const Bytes& bytes, QzPictureRead& out, const char* name = "") {
  CMemFile file(1024);
  if (!bytes.empty()) file.Write(bytes.data(), UINT(bytes.size()));
  return QzReadPictureFile(file, name, out);
}

Bytes WithClrUsed(Bytes file, DWORD clrUsed) {
  // The colour count is at 32 in the info header, so at 46 in the file. The table itself is not
  // resized, so the count may claim more entries than the file holds. The file comes by value,
  // leaving the caller's bytes as they were.
  Set32(file, 14 + 32, clrUsed);
  return file;
}

// One row of the table: a file and what reading it must give. For a refused file the fields after
// message are not looked at.
struct FileCase {
  const char* name;
  Bytes bytes;
  bool ok;
  WORD message;
  SHORT type;
  LONG width, height;
  DWORD clrUsed;  // bitmaps: the stored count
};

class PictureFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { objects_ = QzLiveGdiObjectCount(), cursors_ = QzLiveCursorCount(); }
  void TearDown() override {
    EXPECT_EQ(QzLiveGdiObjectCount(), objects_);
    EXPECT_EQ(QzLiveCursorCount(), cursors_);
  }
  size_t objects_ = 0, cursors_ = 0;
};

TEST_F(PictureFilesTest, FilesAreReadOrRefusedWithTheirReason) {
  Bytes core = BitmapFile(4, 4, 24);
  // The header's own size field drops from 40 to 12, which marks another kind of header.
  Set32(core, 14, 12);
  Bytes noKey = BitmapFile(4, 4, 24);
  noKey[0] = 'X';
  Bytes shortBits = BitmapFile(8, 8, 24);
  shortBits.resize(shortBits.size() - 1);
  Bytes sizeBelowOffset = BitmapFile(4, 4, 24);
  // The pixels of a 24-bit file start at 14 + 40 = 54, so a file size of 10 ends before them.
  Set32(sizeBelowOffset, 2, 10);
  Bytes bitsTooFew = BitmapFile(8, 8, 24);  // bfSize agrees, but fewer bits than the rows need
  // The stated size becomes 54 + 8 = 62, but 8 rows of 24 bytes need 192. The bytes are all there,
  // so only the header's claim can cause the refusal.
  Set32(bitsTooFew, 2, qzbytes::Load32(bitsTooFew.data() + 10) + 8);
  Bytes maskPast = IconFile({IconImage(32)});
  // The 32 × 32 image takes 40 header, 64 colour, 512 pixel and 128 mask bytes, 744 in all. The
  // entry now says 740, which loses the last mask row.
  Set32(maskPast, 6 + 8, DWORD(IconImage(32).size() - 4));  // dwBytesInRes cuts the mask
  Bytes imagePast = IconFile({IconImage(32)});
  // The entry's offset field at 18 now points to 4000, far behind the end of the 766-byte file.
  Set32(imagePast, 6 + 12, 4000);
  Bytes wideHeader = IconFile({IconImage(32)});
  Set32(wideHeader, 22 + 4, 300);  // wider than any icon
  Bytes compressed = BitmapFile(4, 4, 8);
  Set32(compressed, 14 + 16, 1);
  Bytes badCursor = IconFile({IconImage(32)}, 2, 1, 1);
  badCursor[6 + 3] = 7;  // reserved byte of a cursor entry

  // A bitmap that stores a colour count of 0 is expected to report the full count for its depth,
  // such as 16 for 4 bits. Icons and cursors report 32 × 32 whatever the size of their image.
  const std::vector<FileCase> cases = {
      {"1-bit", BitmapFile(8, 4, 1), true, 0, 1, 8, 4, 2},
      {"4-bit", BitmapFile(8, 4, 4), true, 0, 1, 8, 4, 16},
      {"4-bit, 5 colours", BitmapFile(8, 4, 4, 5), true, 0, 1, 8, 4, 5},
      {"8-bit", BitmapFile(7, 3, 8), true, 0, 1, 7, 3, 256},
      {"8-bit, 3 colours", BitmapFile(7, 3, 8, 3), true, 0, 1, 7, 3, 3},
      {"24-bit", BitmapFile(5, 6, 24), true, 0, 1, 5, 6, 0},
      {"core header", core, false, QZMSG_PICTUREFORMAT, 0, 0, 0, 0},
      {"no BM", noKey, false, QZMSG_PICTUREFORMAT, 0, 0, 0, 0},
      {"257 colours", WithClrUsed(BitmapFile(4, 4, 8), 257), false, QZMSG_PICTUREFORMAT, 0, 0, 0, 0},
      {"compressed", compressed, false, QZMSG_PICTUREFORMAT, 0, 0, 0, 0},
      {"bfSize below bfOffBits", sizeBelowOffset, false, QZMSG_PICTURESHORT, 0, 0, 0, 0},
      {"bits cut short", shortBits, false, QZMSG_PICTURESHORT, 0, 0, 0, 0},
      {"bits fewer than rows", bitsTooFew, false, QZMSG_PICTURESHORT, 0, 0, 0, 0},
      {"icon 16", IconFile({IconImage(16)}), true, 0, 3, 32, 32, 0},
      {"icon 48", IconFile({IconImage(48)}), true, 0, 3, 32, 32, 0},
      {"icon of two", IconFile({IconImage(16), IconImage(32)}), true, 0, 3, 32, 32, 0},
      {"cursor", IconFile({IconImage(32)}, 2, 3, 5), true, 0, 5, 32, 32, 0},
      {"cursor reserved byte", badCursor, false, QZMSG_PICTUREFORMAT, 0, 0, 0, 0},
      {"mask past dwBytesInRes", maskPast, false, QZMSG_PICTURESHORT, 0, 0, 0, 0},
      {"image past the file", imagePast, false, QZMSG_PICTURESHORT, 0, 0, 0, 0},
      {"icon wider than 256", wideHeader, false, QZMSG_PICTURESHORT, 0, 0, 0, 0},
      {"placeable metafile", PlaceableMetafile(), true, 0, 2, 10, 10, 0},
      {"plain metafile in memory", MetafileBits(), false, QZMSG_PICTUREFORMAT, 0, 0, 0, 0},
      {"three bytes", Bytes{'B', 'M', 0}, false, QZMSG_PICTURESHORT, 0, 0, 0, 0},
      {"neither", Bytes(64, 0x33), false, QZMSG_PICTUREFORMAT, 0, 0, 0, 0},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new result for each case keeps an image or message from the case before out of the checks.
    QzPictureRead read;
    EXPECT_EQ(ReadFile(c.bytes, read), c.ok);
    EXPECT_EQ(read.message, c.message);
    // A refusal must leave no image behind, not even a partly filled one.
    if (!c.ok) {
      EXPECT_FALSE(read.image);
      continue;
    }
    ASSERT_TRUE(read.image);
    const QzPictureImage& image = *read.image;
    EXPECT_EQ(image.type, c.type);
    EXPECT_EQ(image.Width(), c.width);
    EXPECT_EQ(image.Height(), c.height);
    EXPECT_NE(image.Handle(), 0u);
    if (c.type == 1) {
      EXPECT_EQ(image.Header().biClrUsed, c.clrUsed);
      // A table entry takes 4 bytes, so 5 colours make 20.
      EXPECT_EQ(image.colorTableSize, c.clrUsed * 4);
      // Only 8-bit bitmaps get a palette; the other depths must have none.
      EXPECT_EQ(image.palette != 0, image.Header().biBitCount == 8);
      EXPECT_EQ(image.bitsSize, image.image.size());
    }
  }
}

TEST_F(PictureFilesTest, IconsKeepTheirFirstImageAndCursorsTheirHotSpot) {
  QzPictureRead read;
  ASSERT_TRUE(ReadFile(IconFile({IconImage(16), IconImage(32)}), read));
  // The directory is kept as read, so its count still says 2 although only the first image is
  // held.
  EXPECT_EQ(qzbytes::Load16(read.image->directory.data() + 4), 2);  // the file's count
  EXPECT_EQ(read.image->image, IconImage(16));
  QzCursorInfo info;
  ASSERT_TRUE(QzGetCursorInfo(read.image->icon, &info));
  // The icon itself has the 16 pixels of its image, unlike Width, which answers 32 for the same
  // file.
  EXPECT_EQ(info.cx, 16);
  EXPECT_FALSE(info.isCursor);

  // Reading into the same result replaces the icon, which must be destroyed then for the counts in
  // TearDown to agree.
  ASSERT_TRUE(ReadFile(IconFile({IconImage(32)}, 2, 3, 5), read));
  ASSERT_TRUE(QzGetCursorInfo(read.image->cursor, &info));
  EXPECT_TRUE(info.isCursor);
  EXPECT_EQ(info.hotX, 3);
  EXPECT_EQ(info.hotY, 5);
}

TEST_F(PictureFilesTest, PlainMetafilesAreReadFromTheirDiskFile) {
  std::string dir = fakes::FreshScratchDir("picture_files", "qz_picture_tests");
  std::string path = dir + "/plain.wmf";
  Bytes bits = MetafileBits();
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // the file is opened below. Binary mode keeps Windows from changing line feed bytes.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bits.data()), std::streamsize(bits.size()));
  CFile file;
  ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
  QzPictureRead read;
  // The path is what makes this work: the same bits with an empty name are refused in the table of
  // files above.
  ASSERT_TRUE(QzReadPictureFile(file, path.c_str(), read));
  EXPECT_EQ(read.image->metafileKind, QZMETAFILE_PLAIN);
  file.Close();

  ASSERT_TRUE(ReadFile(PlaceableMetafile(), read));
  EXPECT_EQ(read.image->metafileKind, QZMETAFILE_PLACEABLE);
  // The stored bits begin with the metafile header, not the placeable one.
  Bytes stored(GetMetaFileBitsEx(read.image->metafile, 0, nullptr));
  // The first call, without a buffer, gave the size; this one copies the bits.
  GetMetaFileBitsEx(read.image->metafile, UINT(stored.size()), stored.data());
  EXPECT_EQ(stored, bits);
}

TEST_F(PictureFilesTest, EveryValidFileCutShortIsRefusedCleanly) {
  const std::vector<Bytes> files = {BitmapFile(5, 3, 1),       BitmapFile(5, 3, 8, 3),
                                    BitmapFile(3, 2, 24),      IconFile({IconImage(16), IconImage(32)}),
                                    IconFile({IconImage(16)}, 2, 1, 1), PlaceableMetafile()};
  for (const Bytes& whole : files) {
    // Starts at 0, so the empty file is tried as well, and stops one byte before the whole.
    for (size_t n = 0; n < whole.size(); ++n) {
      QzPictureRead read;
      Bytes part(whole.begin(), whole.begin() + long(n));
      bool ok = ReadFile(part, read);
      // Either answer is allowed for a cut file, but it must be consistent: success comes with an
      // image, refusal with a message and no image.
      if (ok) {
        // Only bytes behind what the headers use may go.
        EXPECT_TRUE(read.image);
      } else {
        EXPECT_FALSE(read.image);
        EXPECT_NE(read.message, 0) << "cut at " << n;
      }
    }
    QzPictureRead read;
    EXPECT_TRUE(ReadFile(whole, read));
  }
}

// Streams -----------------------------------------------------------------------------------

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each picture is read from a file, written to a stream, read back and written again. The expected
// bytes are put together from the file, since the stream of an icon or metafile is not simply a
// copy of it.
TEST_F(PictureFilesTest, StreamLayoutsOfEveryTypeBothWays) {
  struct Case {
    const char* name;
    Bytes file;
    std::vector<ULONG> writes;
  };
  // The pixels start at 14 + 40 + 12 = 66, and two rows of 4 bytes follow, so the last write has 8
  // bytes.
  Bytes bmp = BitmapFile(4, 2, 4, 3);  // header, info, 3 colours, bits
  Bytes icon = IconFile({IconImage(16), IconImage(32)});
  Bytes cursor = IconFile({IconImage(16)}, 2, 4, 6);
  Bytes placeable = PlaceableMetafile();
  const std::vector<Case> cases = {
      {"bitmap", bmp, {14, 40, 12, ULONG(bmp.size() - 66)}},
      {"icon", icon, {6, 16, ULONG(IconImage(16).size())}},
      {"cursor", cursor, {6, 16, ULONG(IconImage(16).size())}},
      {"metafile", placeable, {4, ULONG(placeable.size() - 22)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzPictureRead read;
    ASSERT_TRUE(ReadFile(c.file, read));
    RecordingStream out;
    ASSERT_TRUE(QzWritePictureStream(&out, *read.image));
    // Compares the length of each Write in order, so the division into blocks is fixed as well as
    // the bytes.
    EXPECT_EQ(out.writes, c.writes);
    Bytes expected;
    switch (read.image->type) {
      case 1: {
        Bytes withCount = c.file;
        Set32(withCount, 14 + 32, 3);
        expected = withCount;
        break;
      }
      case 2: {
        Bytes n;
        // A metafile is stored as a 4-byte count and its bits; the 22-byte placeable header is
        // left out.
        Put32(n, DWORD(c.file.size() - 22));
        expected = Concat({n, Bytes(c.file.begin() + 22, c.file.end())});
        break;
      }
      default: {
        // Size and offset come from the first directory entry. With two images the first starts at
        // 6 + 2 × 16 = 38, yet in the stream it follows directly after byte 22. The entry keeps
        // its 38, so a stream reader must take the image from where it stands and not from that
        // offset.
        DWORD offset = qzbytes::Load32(c.file.data() + 18), size = qzbytes::Load32(c.file.data() + 14);
        expected = Concat({Bytes(c.file.begin(), c.file.begin() + 22),
                           Bytes(c.file.begin() + offset, c.file.begin() + offset + size)});
      }
    }
    EXPECT_EQ(out.data, expected);
    // And back: the same data, and the same bytes written again.
    RecordingStream in(out.data);
    QzPictureRef back;
    WORD message = 0;
    ASSERT_EQ(QzReadPictureStream(&in, read.image->type, back, &message), QZPICSTREAM_OK);
    ASSERT_TRUE(back);
    // The reader must use up exactly its own bytes, or whatever follows the picture in a longer
    // stream would be read from the wrong place.
    EXPECT_EQ(in.pos, in.data.size());
    RecordingStream again;
    ASSERT_TRUE(QzWritePictureStream(&again, *back));
    EXPECT_EQ(again.data, out.data);
  }
}

TEST_F(PictureFilesTest, MetafileOfSizeZeroLoadsWithoutMetafile) {
  RecordingStream in(Bytes{0, 0, 0, 0});
  QzPictureRef image;
  // A count of 0 is a valid picture without a metafile, not an error, and a null message pointer
  // is accepted. Writing it gives the bare count back.
  ASSERT_EQ(QzReadPictureStream(&in, 2, image, nullptr), QZPICSTREAM_OK);
  EXPECT_EQ(image->metafile, HMETAFILE(0));
  RecordingStream out;
  ASSERT_TRUE(QzWritePictureStream(&out, *image));
  EXPECT_EQ(out.data, (Bytes{0, 0, 0, 0}));
}

TEST_F(PictureFilesTest, BlocksAreReadInPiecesOf32768) {
  // 70,000 bytes of bits: an 8-bit bitmap of 100 × 700.
  Bytes bmp = BitmapFile(100, 700, 8);
  // The headers and 256 colours take 14 + 40 + 1024 = 1078 bytes, and 700 rows of 100 bytes
  // follow.
  ASSERT_EQ(bmp.size() - 1078, 70000u);
  RecordingStream in(Bytes(bmp.begin(), bmp.end()));
  QzPictureRef image;
  ASSERT_EQ(QzReadBitmapStream(&in, image), QZPICSTREAM_OK);
  // The bits need three reads, because 70,000 is twice 32,768 plus 4,464; the smaller blocks come
  // in one read each.
  EXPECT_EQ(in.reads, (std::vector<ULONG>{14, 40, 1024, 32768, 32768, 4464}));

  CMemFile file(1024);
  file.Write(bmp.data(), UINT(bmp.size()));
  // Unlike QzReadPictureFile, the block reader starts at the current position, so the file is
  // rewound before each call.
  file.SeekToBegin();
  Bytes all(bmp.size());
  EXPECT_EQ(QzReadFileBlock(file, all.data(), DWORD(all.size())), all.size());
  EXPECT_EQ(all, bmp);
  file.SeekToBegin();
  // A block that cannot be filled gives 0, not the number of bytes that were there.
  EXPECT_EQ(QzReadFileBlock(file, all.data(), DWORD(all.size() + 1)), 0u);  // one byte too many
}

TEST_F(PictureFilesTest, BitmapStreamCodes) {
  // The parts end at 14, 54, 70 and 86 bytes, so the cuts at 10, 30 and 60 below fall inside the
  // file header, the info header and the colours.
  Bytes good = BitmapFile(4, 4, 8, 4);
  Bytes noKey = good;
  noKey[1] = 'X';
  Bytes core = good;
  Set32(core, 14, 12);
  Bytes many = WithClrUsed(good, 257);
  Bytes below = good;
  Set32(below, 2, 3);
  struct Case {
    const char* name;
    Bytes bytes;
    // Counts reads from 0: file header, info header, colours, bits. SIZE_MAX is never reached, so
    // no read fails.
    size_t failReadAt;
    WORD code;
  };
  const std::vector<Case> cases = {
      {"good", good, SIZE_MAX, QZPICSTREAM_OK},
      {"empty", {}, SIZE_MAX, QZPICSTREAM_SHORT},
      {"file header short", Bytes(good.begin(), good.begin() + 10), SIZE_MAX, QZPICSTREAM_SHORT},
      {"info short", Bytes(good.begin(), good.begin() + 30), SIZE_MAX, QZPICSTREAM_SHORT},
      {"colours short", Bytes(good.begin(), good.begin() + 60), SIZE_MAX, QZPICSTREAM_SHORT},
      {"bits short", Bytes(good.begin(), good.end() - 1), SIZE_MAX, QZPICSTREAM_SHORT},
      {"bfSize below bfOffBits", below, SIZE_MAX, QZPICSTREAM_SHORT},
      {"no BM", noKey, SIZE_MAX, QZPICSTREAM_NOTBITMAP},
      {"core header", core, SIZE_MAX, QZPICSTREAM_FAILED},
      {"257 colours", many, SIZE_MAX, QZPICSTREAM_FAILED},
      {"first read fails", good, 0, QZPICSTREAM_FAILED},
      {"info read fails", good, 1, QZPICSTREAM_FAILED},
      {"colour read fails", good, 2, QZPICSTREAM_FAILED},
      {"bits read fails", good, 3, QZPICSTREAM_SHORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingStream in(c.bytes);
    in.failReadAt = c.failReadAt;
    QzPictureRef image;
    EXPECT_EQ(QzReadBitmapStream(&in, image), c.code);
    EXPECT_EQ(bool(image), c.code == QZPICSTREAM_OK);
    // QZPICSTREAM_OK is even and each failure code is odd, so the lowest bit alone tells them
    // apart.
    EXPECT_EQ(c.code & 1, c.code == QZPICSTREAM_OK ? 0 : 1);
  }
}

TEST_F(PictureFilesTest, StreamReadersOfOtherTypesRefuseBrokenData) {
  Bytes iconFile = IconFile({IconImage(16)});
  // With one image the entry's offset is 22, so this stream has the same bytes as the file.
  Bytes icon = Concat({Bytes(iconFile.begin(), iconFile.begin() + 22), IconImage(16)});
  struct Case {
    const char* name;
    SHORT type;
    Bytes bytes;
    WORD message;
  };
  Bytes cutMask = icon;
  // The entry and the stream both lose 8 bytes, so they still agree at 288. What gives the damage
  // away is that the mask no longer has its 64 bytes.
  Set32(cutMask, 6 + 8, DWORD(IconImage(16).size() - 8));
  cutMask.resize(cutMask.size() - 8);
  Bytes wrongType = icon;
  // The low byte of the type word: the directory now says cursor while the caller asks for an
  // icon.
  wrongType[2] = 2;
  Bytes huge = icon;
  // Only 296 bytes follow, so the read has to end as a short picture whatever size the entry
  // claims.
  Set32(huge, 6 + 8, 0x7FFFFFFF);  // a size the stream does not hold
  Bytes badMeta;
  Put32(badMeta, 18);
  // Keeps the 4 count bytes and adds 18 bytes of 0xEE: the count is right, but the content is no
  // metafile.
  badMeta.resize(4 + 18, 0xEE);
  const std::vector<Case> cases = {
      {"icon", 3, icon, 0},
      {"mask cut", 3, cutMask, QZMSG_PICTURESHORT},
      {"cursor directory read as icon", 3, wrongType, QZMSG_PICTUREFORMAT},
      {"icon read as cursor", 5, icon, QZMSG_PICTUREFORMAT},
      {"huge image", 3, huge, QZMSG_PICTURESHORT},
      {"short directory", 3, Bytes(icon.begin(), icon.begin() + 5), QZMSG_PICTURESHORT},
      {"metafile garbage", 2, badMeta, 0},
      {"metafile count short", 2, Bytes{1, 0}, 0},
      {"unknown type", 4, icon, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingStream in(c.bytes);
    QzPictureRef image;
    WORD message = 0;
    WORD code = QzReadPictureStream(&in, c.type, image, &message);
    // A message of 0 does not mean success here, since broken metafiles and unknown types fail
    // without one. The good case is therefore picked by its name.
    bool good = c.message == 0 && std::string(c.name) == "icon";
    EXPECT_EQ(code, good ? QZPICSTREAM_OK : QZPICSTREAM_FAILED);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(bool(image), good);
  }
}

TEST_F(PictureFilesTest, AFailedWriteFailsTheWholeWrite) {
  QzPictureRead read;
  ASSERT_TRUE(ReadFile(BitmapFile(4, 4, 24), read));
  // A 24-bit bitmap has no colours but still takes four writes, and each is made to fail in turn.
  // Even when only the last one fails, the answer must be FALSE.
  for (size_t at = 0; at < 4; ++at) {
    RecordingStream out;
    out.failWriteAt = at;
    EXPECT_FALSE(QzWritePictureStream(&out, *read.image)) << at;
  }
}

}  // namespace
