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
#define GMEM_DISCARDED 0x4000
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_LOCKCOUNT 0x00FF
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
// For streams over a block that read it in small pieces: the block's bytes
// (NULL while discarded) and size now, with the count QzGlobalMoves gives.
// That count changes whenever the bytes of any block move, change size or
// are freed; while it stays the same, what the view gave stays valid.
// FALSE for a bad handle.
BOOL QzGlobalView(HGLOBAL mem, const void** data, DWORD* size, DWORD* moves);
DWORD QzGlobalMoves();
// A moveable block of size 0 is discarded: GlobalLock answers nullptr and
// GlobalFlags has GMEM_DISCARDED until GlobalReAlloc gives it a size again.
// A locked or fixed block is not moved by GlobalReAlloc unless the flags
// hold GMEM_MOVEABLE; growing it otherwise fails and keeps it as it was.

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
// with width, precision for %s, '-' and zero fill. Output is cut to the
// platform's limit of 1024 bytes (1023 characters and the terminator) and
// always terminated; returns the characters written. 'l' and 'h' read the
// same 32-bit value as without them (LONG and DWORD are 32 bits here).
int wsprintf(LPSTR buf, LPCSTR fmt, ...);
int wvsprintf(LPSTR buf, LPCSTR fmt, va_list args);
// Same, with an explicit buffer size (counts the terminator).
int QzFormatN(LPSTR buf, size_t size, LPCSTR fmt, ...);
int QzVFormatN(LPSTR buf, size_t size, LPCSTR fmt, va_list args);
#define WSPRINTF_LIMIT 1024
BOOL IsCharAlpha(CHAR c);
BOOL IsCharAlphaNumeric(CHAR c);
BOOL IsCharUpper(CHAR c);
BOOL IsCharLower(CHAR c);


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
// Root directory that a drive letter stands for (nullptr restores the default "/").
void QzSetDosDriveRoot(char drive, const char* root);

// Files -----------------------------------------------------------------------
// Paths may be DOS-style or Linux paths; both go through QzMapDosPath.
#define OFS_MAXPATHNAME 128
typedef struct _OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;
  WORD Reserved1;
  WORD Reserved2;
  CHAR szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *LPOFSTRUCT;
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_CREATE 0x1000
#define OF_EXIST 0x4000
#define OF_SEARCH 0x0400
// Supports OF_EXIST, OF_DELETE and OF_PARSE (opening a file for reading or
// writing is not offered; use the storage or class-library file classes).
// OF_SEARCH looks for a bare file name in the library directory and then
// beside WIN.INI, never in the current directory. On failure the answer is
// HFILE_ERROR with nErrCode 2 (file not found) or 3 (path not found).
HFILE OpenFile(LPCSTR name, LPOFSTRUCT of, UINT style);
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
DWORD GetFileAttributes(LPCSTR path);
BOOL CreateDirectory(LPCSTR path, LPVOID security);  // one level
BOOL RemoveDirectory(LPCSTR path);
BOOL DeleteFile(LPCSTR path);
// Renames a file; with MOVEFILE_REPLACE_EXISTING an existing target is
// replaced in one step (the old target's bytes stay whole until then).
#define MOVEFILE_REPLACE_EXISTING 0x00000001
BOOL MoveFileEx(LPCSTR from, LPCSTR to, DWORD flags);
// The process's current directory as a Linux path (which QzMapDosPath takes
// as it is). The length without the terminator; when the buffer is too
// small, the size it needs with the terminator; 0 on failure.
DWORD GetCurrentDirectory(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectory(LPCSTR path);

// Misc ------------------------------------------------------------------------
DWORD GetTickCount();  // deterministic: advances only through QzAdvanceTicks
void QzAdvanceTicks(DWORD ms);
typedef struct _SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;
// The local date and time: the clock a test set, else the machine's.
void GetLocalTime(LPSYSTEMTIME time);
// Fixes the answer of GetLocalTime (null: the machine's clock again).
void QzSetLocalTime(const SYSTEMTIME* time);
DWORD GetLastError();
void SetLastError(DWORD err);
void OutputDebugString(LPCSTR text);
UINT SetErrorMode(UINT mode);  // answers the previous mode; nothing else changes
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOOPENFILEERRORBOX 0x8000
// Headless figures: plenty of free memory, 90 percent free resources.
DWORD GetFreeSpace(UINT flags);
UINT GetFreeSystemResources(UINT kind);

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_ALREADY_EXISTS 183
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_NOT_LOCKED 158
#define ERROR_DISCARDED 157

// Platform version ----------------------------------------------------------
// Low byte the major version, next byte the minor version; bit 31 set outside
// the NT family. The platform stands for a Windows 95 class system (4.0,
// build 950) unless a test sets another version.
DWORD GetVersion();
// Sets the version GetVersion answers; 0 restores the default.
void QzSetVersion(DWORD version);

// Reset every kernel table (tests).
void QzKernelResetForTests();
