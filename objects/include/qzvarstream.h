// Stream primitives of the object services: the stream and object headers,
// counted strings, BSTRs, VARIANTs and SAFEARRAYs on an IStream. Integers are
// little-endian; every variable-length field is padded to a multiple of 4.
//
// Pointers never travel: interface values are written as null and read back
// as null, by-reference VARIANTs are written as VT_EMPTY and read back as
// VT_EMPTY, and pointer-typed array elements are stored 4 bytes wide.
#pragma once

#include "win32.h"

// The 24-byte header at offset 0 of every object stream.
struct tagQZSTREAMHEADER {
  WORD marker;          // 0xFFFE, not checked by readers
  WORD formatVersion;   // below 2: the older object layout
  WORD systemVersion;   // major in the low byte, minor in the high byte
  WORD reserved;
  CLSID classId;
};
typedef tagQZSTREAMHEADER QZSTREAMHEADER;

// The 20-byte header of one object's data.
struct tagQZOBJECTHEADER {
  DWORD reserved1;
  DWORD memberIdCounter;
  DWORD objectFlags;
  DWORD defaultMember;  // 0xFFFFFFFF for none
  DWORD reserved2;
};
typedef tagQZOBJECTHEADER QZOBJECTHEADER;

#define QZSTREAMHEADER_SIZE 24
#define QZOBJECTHEADER_SIZE 20
#define QZSTREAM_MARKER 0xFFFE
#define QZSTREAM_FORMAT_VERSION 4
// Longest counted string or BSTR field accepted, terminator included.
#define QZSTREAM_MAX_TEXT 65535u
// Largest array accepted from a stream.
#define QZSTREAM_MAX_ARRAY_ELEMENTS 0x100000u
#define QZSTREAM_MAX_ARRAY_BYTES 0x1000000u

// Every function answers S_OK, the status of the failing stream call, or
// E_FAIL for a failure without one (short read, allocation, bad data).
void INITSTREAMHEADER(tagQZSTREAMHEADER* header);
HRESULT WRITESTREAMHEADER(IStream* stream);
HRESULT READSTREAMHEADER(IStream* stream, tagQZSTREAMHEADER* header);
HRESULT WRITEOBJECTHEADER(IStream* stream, const tagQZOBJECTHEADER* header);
HRESULT READOBJECTHEADER(IStream* stream, tagQZOBJECTHEADER* header);
BOOL16 ISSTREAMATSTART(IStream* stream);
HRESULT REWINDSTREAM(IStream* stream);

// Counted strings: NULL and "" are written alike and read back as NULL. A read
// string is allocated with malloc (free it with free / QzFreeText).
HRESULT WRITESTRING(IStream* stream, const char* text);
HRESULT READSTRING(IStream* stream, char** text);
// The out BSTR is NULL after a failed read.
HRESULT WRITEBSTR(IStream* stream, BSTR text);
HRESULT READBSTR(IStream* stream, BSTR* text);

// READVARIANT initialises the target (it must not hold a value).
HRESULT WRITEVARIANT(IStream* stream, const VARIANT* value);
// WRITEVARIANT after the record's fields before it (headSize bytes, at most
// 8), in the same write where the value allows.
HRESULT WRITEVARIANTAFTER(IStream* stream, const BYTE* head, ULONG headSize, const VARIANT* value);
HRESULT READVARIANT(IStream* stream, VARIANT* value);
// READVARIANT once its first 4 bytes (the type and the reserved word) are
// read, for readers that take them with the fields before.
HRESULT READVARIANTAFTERTYPE(IStream* stream, const BYTE head[4], VARIANT* value);
// The array form alone; the element type is value->vt without VT_ARRAY.
HRESULT WRITESAFEARRAY(IStream* stream, const VARIANT* value);
HRESULT READSAFEARRAY(IStream* stream, VARIANT* value);

// Bytes of the raw element data in memory (0 when it does not fit 32 bits).
ULONG ARRAYDATASIZE(const SAFEARRAY* array);
ULONG PADCOUNT(ULONG length);
HRESULT WRITEPADDING(IStream* stream, ULONG length);
HRESULT READPADDING(IStream* stream, ULONG length);
