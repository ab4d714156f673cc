// Kernel services: library loading, tasks, INI files, global memory,
// text helpers and DOS-style paths.
#pragma once

#include <cstdarg>
#include "wintypes.h"

// Library loading ----------------------------------------------------------
// A library name maps case-insensitively, with or without ".DLL", to a .so in
// the library directory (or to an explicit path). The current directory is
// never searched.
HINSTANCE LoadLibrary(LPCSTR name);
HINSTANCE LoadLibraryA(LPCSTR name);
BOOL FreeLibrary(HINSTANCE lib);
typedef void (*FARPROC)();
// Decorated names such as "_QzEntry@8" map to the plain export "QzEntry".
FARPROC GetProcAddress(HINSTANCE lib, LPCSTR name);
HMODULE GetModuleHandle(LPCSTR name);
// Full path of the library's file; returns the length copied (truncated to size-1).
DWORD GetModuleFileName(HMODULE lib, LPSTR buf, DWORD size);
// Handle of the loaded library that contains the given address, 0 if none.
HMODULE QzModuleFromAddress(const void* address);

// Library directory (default: the directory of libqzplatform.so, overridden by
// the environment variable QZ_LIBRARY_DIR, or by this call).
void QzSetLibraryDirectory(LPCSTR dir);
const char* QzGetLibraryDirectory();
// Tests: serve a library name from symbols of this process. The resolver maps
// a plain export name to its address (nullptr when absent).
typedef void* (*QzSymbolResolver)(const char* name, void* context);
HINSTANCE QzRegisterInProcessLibrary(LPCSTR name, QzSymbolResolver resolver, void* context);
void QzUnregisterInProcessLibrary(LPCSTR name);
// Current load count of a library (0 when not loaded).
UINT QzGetLibraryLoadCount(HINSTANCE lib);

// Tasks -----------------------------------------------------------------------
HTASK GetCurrentTask();
void QzSetCurrentTask(HTASK task);  // 0 restores the default task (1)

// INI files -------------------------------------------------------------------
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size, LPCSTR file);
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT def, LPCSTR file);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size);
UINT GetProfileInt(LPCSTR section, LPCSTR key, INT def);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);
// Path of the session's WIN.INI (default: $QZ_WININI or ~/.config/qz/win.ini).
void QzSetWinIniPath(LPCSTR path);
const char* QzGetWinIniPath();

// Global memory ---------------------------------------------------------------
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE GMEM_SHARE
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags);
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
DWORD GlobalSize(HGLOBAL mem);
UINT GlobalFlags(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);  // 0 on success, the handle on failure
HGLOBAL GlobalHandle(LPCVOID p);
size_t QzGlobalCountForTests();   // live blocks

// Text helpers ----------------------------------------------------------------
int lstrlen(LPCSTR s);
LPSTR lstrcpy(LPSTR dst, LPCSTR src);
LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int max);  // max counts the terminator
LPSTR lstrcat(LPSTR dst, LPCSTR src);
int lstrcmp(LPCSTR a, LPCSTR b);
int lstrcmpi(LPCSTR a, LPCSTR b);
LPSTR AnsiUpper(LPSTR s);
LPSTR AnsiLower(LPSTR s);
LPSTR CharUpper(LPSTR s);
LPSTR CharLower(LPSTR s);
// Truncating subset of wsprintf: %s %d %i %u %ld %li %lu %x %X %lx %lX %c %%
// with width, '-' and zero fill. Output is cut to 1024 characters (the
// platform's limit) and always terminated; returns the characters written.
int wsprintf(LPSTR buf, LPCSTR fmt, ...);
int wvsprintf(LPSTR buf, LPCSTR fmt, va_list args);
// Same, with an explicit buffer size (counts the terminator).
int QzFormatN(LPSTR buf, size_t size, LPCSTR fmt, ...);
int QzVFormatN(LPSTR buf, size_t size, LPCSTR fmt, va_list args);

// DOS-style paths -------------------------------------------------------------
// "C:\DIR\SUB\NAME.EXT": drive "C:", directory "\DIR\SUB\", name "NAME",
// extension ".EXT". Both separators are accepted.
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);
// Maps a DOS-style path onto a Linux path (see kernel/README.md).
// Returns the mapped length, 0 when it does not fit.
size_t QzMapDosPath(const char* dosPath, char* out, size_t size);

// Misc ------------------------------------------------------------------------
DWORD GetTickCount();  // deterministic: advances only through QzAdvanceTicks
void QzAdvanceTicks(DWORD ms);
DWORD GetLastError();
void SetLastError(DWORD err);
void OutputDebugString(LPCSTR text);

// Reset every kernel table (tests).
void QzKernelResetForTests();
