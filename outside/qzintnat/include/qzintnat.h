// qzintnat, the international library: handles of resource libraries by
// name, formatted resource strings and numbered logical fonts.
//
// Formats take their arguments by position: %V1 is the first text argument,
// %V2 the second, up to %V9; %% is one '%'. A placeholder without an argument
// gives nothing; any other text, '%' included, is copied as it is. Arguments
// are never read as formats themselves. Numbers are passed as texts.
#pragma once

#include "win32.h"

extern "C" {

// Loads the library of that name (as LoadLibrary does: from the library
// directory, counted) and returns its handle, 0 on failure. The caller gives
// it back with FreeLibrary.
HINSTANCE INTGetLibHandle(LPCSTR name);

// Formats string formatId of module into buf (size counts the terminator).
// When that string is missing or empty, the fallback is the format: a text,
// or (MAKEINTRESOURCE) another string of the module. The result is cut to
// the buffer, never inside a UTF-8 sequence. Returns the length written, 0
// when no format was found (buf then holds "").
int StrGetFmtStrEx(HINSTANCE module, LPCSTR fallback, UINT formatId, LPSTR buf, int size, LPCSTR arg1 = nullptr,
                   LPCSTR arg2 = nullptr, LPCSTR arg3 = nullptr, LPCSTR arg4 = nullptr);
// The same with the arguments in an array.
int StrGetFmtStrArgs(HINSTANCE module, LPCSTR fallback, UINT formatId, LPSTR buf, int size, const LPCSTR* args,
                     int count);
// String formatId of module formatted, without fallback.
int StrGetFmtStr(HINSTANCE module, UINT formatId, LPSTR buf, int size, LPCSTR arg1 = nullptr, LPCSTR arg2 = nullptr,
                 LPCSTR arg3 = nullptr, LPCSTR arg4 = nullptr);
// Formats a given format text.
int StrFmtArgs(LPCSTR format, LPSTR buf, int size, const LPCSTR* args, int count);

// Fills out with logical font description `number` (0 to INT_LOGFONT_COUNT-1);
// FALSE and out untouched for another number.
#define INT_LOGFONT_COUNT 10
BOOL INTGetLogFont(int number, LOGFONT* out);

// Tests: nothing is kept between calls; present for symmetry with the other layers.
void INTResetForTests();
}
