// Files named by DOS-style or Linux paths.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kernel.h"
#include "kernelint.h"

namespace {

using qz::kernel::dirOf;
using qz::kernel::isRegularFile;

std::string mapped(LPCSTR path) { return path ? qz::kernel::mapPath(path) : std::string(); }

DWORD errorFromErrno(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// "File not found" when the folder exists, else "path not found".
WORD missingCode(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st;
  std::string dir = path.substr(0, slash);
  return (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

void setPath(LPOFSTRUCT of, const std::string& path) {
  size_t n = path.size() < OFS_MAXPATHNAME - 1 ? path.size() : OFS_MAXPATHNAME - 1;
  std::memcpy(of->szPathName, path.data(), n);
  of->szPathName[n] = '\0';
}

}  // namespace

bool qz::kernel::isRegularFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

HFILE openFile(LPCSTR name, LPOFSTRUCT of, UINT style) {
  OFSTRUCT scratch;
  if (of == nullptr) of = &scratch;
  std::memset(of, 0, sizeof *of);
  of->cBytes = sizeof(OFSTRUCT);
  of->fFixedDisk = 1;
  if (name == nullptr || name[0] == '\0') {
    of->nErrCode = ERROR_FILE_NOT_FOUND;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return HFILE_ERROR;
  }
  std::string path = mapped(name);
  const std::string given = name;
  const bool bare = given.find_first_of("/\\:") == std::string::npos;
  if ((style & OF_SEARCH) && bare && !isRegularFile(path)) {
    const std::string places[2] = {QzGetLibraryDirectory(), dirOf(QzGetWinIniPath())};
    for (const auto& dir : places) {
      if (dir.empty()) continue;
      std::string candidate = qz::kernel::mapPath(dir + "/" + given);
      if (isRegularFile(candidate)) {
        path = candidate;
        break;
      }
    }
  }
  setPath(of, path);
  if (style & OF_PARSE) return 0;
  if (style & OF_DELETE) {
    if (::unlink(path.c_str()) != 0) {
      of->nErrCode = errno == ENOENT ? missingCode(path) : static_cast<WORD>(errorFromErrno(errno));
      SetLastError(of->nErrCode);
      return HFILE_ERROR;
    }
    return 1;
  }
  if (style & OF_EXIST) {
    if (!isRegularFile(path)) {
      of->nErrCode = missingCode(path);
      SetLastError(of->nErrCode);
      return HFILE_ERROR;
    }
    return 1;
  }
  of->nErrCode = ERROR_INVALID_PARAMETER;
  SetLastError(ERROR_INVALID_PARAMETER);
  return HFILE_ERROR;
}

DWORD fileAttributes(LPCSTR path) {
  std::string p = mapped(path);
  struct stat st;
  if (p.empty() || ::stat(p.c_str(), &st) != 0) {
    SetLastError(p.empty() ? ERROR_FILE_NOT_FOUND : errorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (::access(p.c_str(), W_OK) != 0) a |= FILE_ATTRIBUTE_READONLY;
  return a == 0 ? FILE_ATTRIBUTE_NORMAL : a;
}

BOOL createDirectory(LPCSTR path) {
  std::string p = mapped(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || ::mkdir(p.c_str(), 0755) != 0) {
    SetLastError(p.empty() ? ERROR_PATH_NOT_FOUND : (errno == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno)));
    return FALSE;
  }
  return TRUE;
}

BOOL removeDirectory(LPCSTR path) {
  std::string p = mapped(path);
  if (p.empty() || ::rmdir(p.c_str()) != 0) {
    SetLastError(p.empty() ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL deleteFile(LPCSTR path) {
  std::string p = mapped(path);
  if (p.empty() || !isRegularFile(p) || ::unlink(p.c_str()) != 0) {
    SetLastError(p.empty() || !isRegularFile(p) ? ERROR_FILE_NOT_FOUND : errorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL moveFileEx(LPCSTR from, LPCSTR to, DWORD flags) {
  std::string a = mapped(from), b = mapped(to);
  if (a.empty() || b.empty() || !isRegularFile(a)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  struct stat st;
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && ::stat(b.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (::rename(a.c_str(), b.c_str()) != 0) {
    SetLastError(errorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD currentDirectory(DWORD size, LPSTR buffer) {
  std::string dir;
  for (size_t room = 256;; room *= 2) {
    std::string place(room, '\0');
    if (::getcwd(place.data(), room)) {
      dir = place.c_str();
      break;
    }
    if (errno != ERANGE || room > (1u << 20)) {
      SetLastError(errorFromErrno(errno));
      return 0;
    }
  }
  if (!buffer || size < dir.size() + 1) return static_cast<DWORD>(dir.size() + 1);
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return static_cast<DWORD>(dir.size());
}

BOOL setCurrentDirectory(LPCSTR path) {
  std::string p = mapped(path);
  if (p.empty() || ::chdir(p.c_str()) != 0) {
    SetLastError(p.empty() ? ERROR_PATH_NOT_FOUND : (errno == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno)));
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// Paths are built as strings: out of memory fails the call.
HFILE OpenFile(LPCSTR name, LPOFSTRUCT of, UINT style) {
  return qz::kernel::guarded(HFILE(HFILE_ERROR), [&] { return openFile(name, of, style); });
}
DWORD GetFileAttributes(LPCSTR path) {
  return qz::kernel::guarded(DWORD(INVALID_FILE_ATTRIBUTES), [&] { return fileAttributes(path); });
}
BOOL CreateDirectory(LPCSTR path, LPVOID) {
  return qz::kernel::guarded(BOOL(FALSE), [&] { return createDirectory(path); });
}
BOOL RemoveDirectory(LPCSTR path) {
  return qz::kernel::guarded(BOOL(FALSE), [&] { return removeDirectory(path); });
}
BOOL DeleteFile(LPCSTR path) {
  return qz::kernel::guarded(BOOL(FALSE), [&] { return deleteFile(path); });
}
BOOL MoveFileEx(LPCSTR from, LPCSTR to, DWORD flags) {
  return qz::kernel::guarded(BOOL(FALSE), [&] { return moveFileEx(from, to, flags); });
}
DWORD GetCurrentDirectory(DWORD size, LPSTR buffer) {
  return qz::kernel::guarded(DWORD(0), [&] { return currentDirectory(size, buffer); });
}
BOOL SetCurrentDirectory(LPCSTR path) {
  return qz::kernel::guarded(BOOL(FALSE), [&] { return setCurrentDirectory(path); });
}
