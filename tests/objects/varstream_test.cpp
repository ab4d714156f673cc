// The VARIANT and stream-header formats, read and written against byte vectors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fake_objects.h"
#include "memory_stream.h"
#include "qzvarstream.h"

namespace {

typedef std::vector<BYTE> Bytes;

// A memory stream over a byte vector; writes fail once writeLimit is reached.
using VecStream = fakes::MemoryStream;

// The raw bits go in through llVal, so they fill the whole 8-byte value whatever the type. On a
// little-endian machine the narrower members then read the low bytes: 0x1234 is iVal 0x1234, and
// 0x3FF0000000000000 is the double 1.0.
VARIANT scalar(VARTYPE vt, LONGLONG raw) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  v.llVal = raw;
  return v;
}

using fakes::BstrVariant;

// The returned VARIANT owns the array, so the caller clears it. raw must hold at least
// ARRAYDATASIZE bytes, such as 24 for the 2x3 LONG array. A null raw skips the copy and leaves the
// elements as SafeArrayCreate made them.
VARIANT array(VARTYPE elemVt, std::vector<SAFEARRAYBOUND> bounds, const void* raw) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | elemVt;
  v.parray = SafeArrayCreate(elemVt, UINT(bounds.size()), bounds.data());
  if (raw) std::memcpy(v.parray->pvData, raw, ARRAYDATASIZE(v.parray));
  return v;
}

// A failed write is reported but does not stop the caller, which then compares whatever bytes
// reached the stream.
Bytes written(const VARIANT& v) {
  VecStream s;
  EXPECT_EQ(WRITEVARIANT(&s, &v), S_OK);
  return s.data;
}

// The stored count includes the terminator and is followed by padding to a multiple of four. "abc"
// counts 4 and needs no padding; "abcd" counts 5 and takes three more zero bytes, 12 bytes in all.
// A count of zero stands alone, with no terminator.
TEST(VarStream, CountedStringsAndBstrs) {
  struct Row {
    const char* text;
    Bytes bytes;
  } rows[] = {
      {nullptr, {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"abc", {4, 0, 0, 0, 'a', 'b', 'c', 0}},
      {"abcd", {5, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text ? r.text : "<null>");
    VecStream s;
    ASSERT_EQ(WRITESTRING(&s, r.text), S_OK);
    EXPECT_EQ(s.data, r.bytes);
    // SysAllocString gives NULL for a null text and an allocated empty string for "", so the first
    // two rows cover both forms of an empty BSTR.
    BSTR b = SysAllocString(r.text);
    VecStream sb;
    ASSERT_EQ(WRITEBSTR(&sb, b), S_OK);
    EXPECT_EQ(sb.data, r.bytes) << "a BSTR has the same form";
    SysFreeString(b);

    s.pos = 0;
    // The pointer starts as a non-null value, so a NULL result proves that READSTRING wrote it.
    char* back = reinterpret_cast<char*>(1);
    ASSERT_EQ(READSTRING(&s, &back), S_OK);
    if (r.text && *r.text) {
      EXPECT_STREQ(back, r.text);
    } else {
      EXPECT_EQ(back, nullptr) << "empty and NULL read back as NULL";
    }
    EXPECT_EQ(s.pos, r.bytes.size()) << "the padding is consumed";
    // A string from READSTRING is released with free, one from READBSTR with SysFreeString. Both
    // accept NULL, which the first two rows rely on.
    std::free(back);
    sb.pos = 0;
    BSTR bb = nullptr;
    ASSERT_EQ(READBSTR(&sb, &bb), S_OK);
    EXPECT_EQ(SysStringLen(bb), r.text ? std::strlen(r.text) : 0u);
    SysFreeString(bb);
  }
}

// A scalar is a 4-byte type word and its value, with an I2 or BOOL filled up to four bytes. An
// array has the type word, 2-byte dimension count, 2-byte element size, 8 bytes per bound and the
// elements. Three I2 elements give 4 + 2 + 2 + 8 + 6 = 22 bytes, with no padding at the end.
TEST(VarStream, VariantByteVectors) {
  const SHORT three[] = {1, 2, 3};
  // The bounds {2, 0} and {3, 1} appear on the stream as {3, 1} then {2, 0}, because a SAFEARRAY
  // keeps its bounds with the last dimension first.
  const LONG six[] = {1, 2, 3, 4, 5, 6};
  struct Row {
    const char* what;
    VARIANT value;
    Bytes bytes;
  } rows[] = {
      {"I2", scalar(VT_I2, 0x1234), {2, 0, 0, 0, 0x34, 0x12, 0, 0}},
      {"BOOL", scalar(VT_BOOL, 0xFFFF), {11, 0, 0, 0, 0xFF, 0xFF, 0, 0}},
      {"I4", scalar(VT_I4, 0x01020304), {3, 0, 0, 0, 4, 3, 2, 1}},
      {"R8", scalar(VT_R8, 0x3FF0000000000000LL), {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"CY", scalar(VT_CY, 10000), {6, 0, 0, 0, 0x10, 0x27, 0, 0, 0, 0, 0, 0}},
      {"DATE", scalar(VT_DATE, 0x40E0000000000000LL), {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x40}},
      {"EMPTY", scalar(VT_EMPTY, 0), {0, 0, 0, 0, 0, 0, 0, 0}},
      {"BSTR", BstrVariant("abc"), {8, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0}},
      {"I2 array", array(VT_I2, {{3, 0}}, three),
       {0x02, 0x20, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0}},
      {"2x3 I4 array", array(VT_I4, {{2, 0}, {3, 1}}, six),
       {0x03, 0x20, 0, 0, 2, 0, 4, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
        1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(written(r.value), r.bytes);
    VecStream s(r.bytes);
    // This goes in uninitialised, so READVARIANT must treat it purely as output and not try to
    // clear it.
    VARIANT back;
    ASSERT_EQ(READVARIANT(&s, &back), S_OK);
    EXPECT_EQ(s.pos, r.bytes.size());
    EXPECT_EQ(back.vt, r.value.vt);
    // Writing the value again compares bounds and elements, and BSTR text, without a separate
    // comparison for each type.
    EXPECT_EQ(written(back), r.bytes) << "reads back to the same bytes";
    VariantClear(&back);
    VariantClear(&r.value);
  }
}

TEST(VarStream, StringArraysAndPointers) {
  VARIANT strs;
  VariantInit(&strs);
  strs.vt = VT_ARRAY | VT_BSTR;
  strs.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  // Storing the pointer straight into the data hands the BSTR to the array, and VariantClear frees
  // it. Element 1 keeps the NULL it was created with.
  static_cast<BSTR*>(strs.parray->pvData)[0] = SysAllocString("ab");
  // The 16 bytes before the elements give an element size of 4. "ab" then takes a count of 3,
  // three bytes and one of padding, and the NULL element takes just its count: 16 + 8 + 4 = 28.
  Bytes expected = {0x08, 0x20, 0, 0, 1, 0, 4, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                    3, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 0, 0};  // a NULL element has length 0
  EXPECT_EQ(written(strs), expected);
  VecStream s(expected);
  VARIANT back;
  ASSERT_EQ(READVARIANT(&s, &back), S_OK);
  EXPECT_EQ(back.parray->fFeatures, FADF_BSTR);
  EXPECT_STREQ(static_cast<BSTR*>(back.parray->pvData)[0], "ab");
  EXPECT_EQ(static_cast<BSTR*>(back.parray->pvData)[1], nullptr);
  // A lock left on the array would make VariantClear fail to destroy it.
  EXPECT_EQ(back.parray->cLocks, 0u);
  VariantClear(&back);
  VariantClear(&strs);

  // Interface values carry no pointer either way.
  struct Unk final : IUnknown {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The counts are fixed because the object lives on the stack and must not be deleted by a
    // Release.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
  } unk;
  VARIANT u = scalar(VT_UNKNOWN, 0);
  u.punkVal = &unk;
  EXPECT_EQ(written(u), (Bytes{13, 0, 0, 0, 0, 0, 0, 0}));
  VecStream raw({13, 0, 0, 0, 0x78, 0x56, 0x34, 0x12});
  ASSERT_EQ(READVARIANT(&raw, &back), S_OK);
  EXPECT_EQ(back.vt, VT_UNKNOWN);
  EXPECT_EQ(back.punkVal, nullptr) << "no raw pointer from a stream";

  VARIANT unks;
  VariantInit(&unks);
  unks.vt = VT_ARRAY | VT_UNKNOWN;
  unks.parray = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
  Bytes unkBytes = written(unks);
  EXPECT_EQ(unkBytes, (Bytes{0x0D, 0x20, 0, 0, 1, 0, 4, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
      << "4-byte elements on the stream";
  VecStream us(unkBytes);
  ASSERT_EQ(READVARIANT(&us, &back), S_OK);
  EXPECT_EQ(back.parray->cbElements, sizeof(IUnknown*)) << "real pointer size in memory";
  VariantClear(&back);
  VariantClear(&unks);

  // A by-reference value is written as EMPTY and read as EMPTY.
  LONG target = 5;
  VARIANT ref;
  // Both fields are set directly, so VariantInit is not needed. The value does not own target and
  // is not cleared.
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &target;
  EXPECT_EQ(written(ref), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
  // The type word 0x4003 is VT_BYREF with VT_I4, and the four bytes after it would be the address.
  // They must not reach the result.
  VecStream rs({0x03, 0x40, 0, 0, 1, 2, 3, 4});
  ASSERT_EQ(READVARIANT(&rs, &back), S_OK);
  EXPECT_EQ(back.vt, VT_EMPTY);

  // VARIANT elements keep plain values; anything holding a pointer becomes EMPTY.
  VARIANT vars;
  VariantInit(&vars);
  vars.vt = VT_ARRAY | VT_VARIANT;
  vars.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  VARIANT* items = static_cast<VARIANT*>(vars.parray->pvData);
  items[0] = scalar(VT_I2, 9);
  items[1] = BstrVariant("gone");
  Bytes varBytes = written(vars);
  // Each VARIANT element takes 16 bytes on the stream, whatever its size in memory, so the total
  // is 48.
  EXPECT_EQ(varBytes.size(), 4u + 4u + 8u + 2u * 16u);
  VecStream vs(varBytes);
  ASSERT_EQ(READVARIANT(&vs, &back), S_OK);
  VARIANT* got = static_cast<VARIANT*>(back.parray->pvData);
  EXPECT_EQ(got[0].vt, VT_I2);
  EXPECT_EQ(got[0].iVal, 9);
  EXPECT_EQ(got[1].vt, VT_EMPTY);
  VariantClear(&back);
  VariantClear(&vars);
}

TEST(VarStream, MalformedInputFailsCleanly) {
  // The counts are taken before the loop, so strings and arrays already alive do not disturb the
  // comparison after it.
  size_t bstrs = QzBstrCountForTests(), arrays = QzSafeArrayCountForTests();
  struct Row {
    const char* what;
    // In the overflow row both bounds hold 65536 elements of one byte. Their product is 2^32,
    // which becomes 0 in 32 bits and would pass for an empty array. The text over the limit has a
    // count of 65536, one more than is accepted.
    Bytes bytes;
  } rows[] = {
      {"nothing", {}},
      {"truncated type", {2, 0}},
      {"truncated I2", {2, 0, 0, 0, 1}},
      {"truncated R8", {5, 0, 0, 0, 1, 2, 3, 4}},
      {"truncated text", {8, 0, 0, 0, 9, 0, 0, 0, 'a', 'b'}},
      {"text over the limit", {8, 0, 0, 0, 0x00, 0x00, 0x01, 0x00}},
      {"huge text length", {8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"text without padding", {8, 0, 0, 0, 2, 0, 0, 0, 'a', 0}},
      {"zero dimensions", {0x02, 0x20, 0, 0, 0, 0, 2, 0}},
      {"zero element size", {0x02, 0x20, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"wrong element size", {0x03, 0x20, 0, 0, 1, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"unknown element type", {0x18, 0x20, 0, 0, 1, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"truncated bounds", {0x02, 0x20, 0, 0, 2, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"huge count", {0x02, 0x20, 0, 0, 1, 0, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
      {"counts that overflow when multiplied",
       {0x11, 0x20, 0, 0, 2, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"truncated elements", {0x02, 0x20, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"truncated string element", {0x08, 0x20, 0, 0, 1, 0, 4, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0}},
      {"8-byte string elements", {0x08, 0x20, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Type words no VARIANT may carry: nothing could free what they hold.
      {"array with the vector bit", {0x03, 0x30, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"string array with the reserved bit",
       {0x08, 0xA0, 0, 0, 1, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0, 0}},
      {"reference with the vector bit", {0x03, 0x50, 0, 0, 1, 2, 3, 4}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    VecStream s(r.bytes);
    // This is uninitialised, so each failing read must still set VT_EMPTY before it returns;
    // otherwise the VariantClear below would act on garbage.
    VARIANT v;
    EXPECT_TRUE(FAILED(READVARIANT(&s, &v)));
    EXPECT_EQ(v.vt, VT_EMPTY);
    VariantClear(&v);
  }
  EXPECT_EQ(QzBstrCountForTests(), bstrs) << "nothing leaks on the way out";
  EXPECT_EQ(QzSafeArrayCountForTests(), arrays);

  char* str = reinterpret_cast<char*>(1);
  VecStream cut({5, 0, 0, 0, 'a', 'b'});
  EXPECT_TRUE(FAILED(READSTRING(&cut, &str)));
  EXPECT_EQ(str, nullptr);
}

TEST(VarStream, WriteFailuresAndRefusals) {
  VARIANT t = BstrVariant("abcd");
  VecStream full;
  // Six bytes hold the type word and half of the string's count, so the write breaks off inside
  // the BSTR.
  full.writeLimit = 6;
  EXPECT_EQ(WRITEVARIANT(&full, &t), STG_E_MEDIUMFULL) << "the stream's own status";
  VariantClear(&t);

  // With its terminator this text counts 65536 and is refused before a byte is written. Skipping
  // one character below gives a count of 65535, the longest that is accepted.
  std::string longText(65535, 'x');
  VecStream s;
  EXPECT_EQ(WRITESTRING(&s, longText.c_str()), E_FAIL) << "a text no reader would accept is not written";
  EXPECT_TRUE(s.data.empty());
  EXPECT_EQ(WRITESTRING(&s, longText.c_str() + 1), S_OK);

  VARIANT noArray;
  VariantInit(&noArray);
  noArray.vt = VT_ARRAY | VT_I2;
  noArray.parray = nullptr;
  EXPECT_EQ(WRITEVARIANT(&s, &noArray), E_FAIL);

  VARIANT locked = array(VT_I2, {{1, 0}}, nullptr);
  VecStream ls;
  ASSERT_EQ(WRITEVARIANT(&ls, &locked), S_OK);
  EXPECT_EQ(locked.parray->cLocks, 0u) << "unlocked after the write";
  VariantClear(&locked);
}

TEST(VarStream, Headers) {
  VecStream s;
  // The stream begins with 30 bytes of filler and its position at the end. WRITESTREAMHEADER must
  // go back to the start and overwrite, which leaves the position at 24 and not 54.
  s.data.assign(30, 0xEE);
  s.pos = 30;
  EXPECT_FALSE(ISSTREAMATSTART(&s));
  ASSERT_EQ(WRITESTREAMHEADER(&s), S_OK);
  EXPECT_EQ(s.pos, 24u);
  EXPECT_EQ(Bytes(s.data.begin(), s.data.begin() + 8), (Bytes{0xFE, 0xFF, 4, 0, 0x04, 0x00, 0, 0}));
  EXPECT_EQ(Bytes(s.data.begin() + 8, s.data.begin() + 24), Bytes(16, 0));
  // Five 4-byte fields make 20 bytes, which fill offsets 24 to 43 directly behind the stream
  // header.
  tagQZOBJECTHEADER oh = {0, 0x12345678, 0x10, 0xFFFFFFFF, 0};
  ASSERT_EQ(WRITEOBJECTHEADER(&s, &oh), S_OK);
  EXPECT_EQ(Bytes(s.data.begin() + 24, s.data.begin() + 44),
            (Bytes{0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0x10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

  // The position is still 44 here, so READSTREAMHEADER has to return to the start by itself. It
  // leaves the position at 24, where READOBJECTHEADER continues.
  tagQZSTREAMHEADER h;
  ASSERT_EQ(READSTREAMHEADER(&s, &h), S_OK);
  EXPECT_EQ(h.formatVersion, 4);
  EXPECT_EQ(h.marker, 0xFFFE);
  tagQZOBJECTHEADER back;
  ASSERT_EQ(READOBJECTHEADER(&s, &back), S_OK);
  EXPECT_EQ(back.memberIdCounter, 0x12345678u);
  EXPECT_EQ(back.defaultMember, 0xFFFFFFFFu);
  ASSERT_EQ(REWINDSTREAM(&s), S_OK);
  EXPECT_TRUE(ISSTREAMATSTART(&s));

  VecStream shortStream(Bytes(10, 0));
  EXPECT_EQ(READSTREAMHEADER(&shortStream, &h), E_FAIL);
  // PADCOUNT gives the bytes missing to the next multiple of four, which is none when the length
  // is already one.
  EXPECT_EQ(PADCOUNT(0), 0u);
  EXPECT_EQ(PADCOUNT(5), 3u);
  EXPECT_EQ(PADCOUNT(8), 0u);
}

}  // namespace
