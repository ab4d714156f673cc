// CFile over the operating system's files and CMemFile over memory.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "classlib.h"

namespace {
std::string Mapped(LPCSTR path) {
  char buf[4096];
  size_t n = QzMapDosPath(path, buf, sizeof buf);
  return n ? std::string(buf, n) : std::string(path ? path : "");
}
[[noreturn]] void ThrowErrno(int err, LPCSTR path) {
  throw CFileException(CFileException::OsErrorToException(err), err, path);
}
}  // namespace

int CFileException::OsErrorToException(LONG err) {
  switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return badPath;
    case EMFILE: case ENFILE: return tooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY: return sharingViolation;
    case ENOSPC: case EDQUOT: return diskFull;
    case EIO: return hardIO;
    case EINVAL: case ESPIPE: case EOVERFLOW: return badSeek;
    case ENOTEMPTY: return removeCurrentDir;
  }
  return generic;
}

CFile::CFile() = default;
CFile::CFile(LPCSTR path, UINT flags) {
  CFileException e;
  if (!Open(path, flags, &e)) throw e;
}
CFile::~CFile() {
  if (m_hFile != hFileNull) ::close(m_hFile);
}

BOOL CFile::Open(LPCSTR path, UINT flags, CFileException* error) {
  if (m_hFile != hFileNull || !path || !*path) {
    if (error) *error = CFileException(CFileException::generic, -1, path);
    return FALSE;
  }
  int mode = (flags & 3) == modeWrite ? O_WRONLY : (flags & 3) == modeReadWrite ? O_RDWR : O_RDONLY;
  if (flags & modeCreate) mode |= O_CREAT | ((flags & modeNoTruncate) ? 0 : O_TRUNC);
  mode |= O_CLOEXEC;
  std::string real = Mapped(path);
  int fd = ::open(real.c_str(), mode, 0666);
  if (fd < 0) {
    if (error) *error = CFileException(CFileException::OsErrorToException(errno), errno, path);
    return FALSE;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    if (error) *error = CFileException(CFileException::accessDenied, EISDIR, path);
    return FALSE;
  }
  m_hFile = fd;
  m_path = CString(path);
  return TRUE;
}

UINT CFile::Read(void* buf, UINT count) {
  if (m_hFile == hFileNull) throw CFileException(CFileException::invalidFile, EBADF, m_path);
  if (count == 0) return 0;
  if (!buf) throw CFileException(CFileException::generic, EINVAL, m_path);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(m_hFile, (char*)buf + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, m_path);
    }
    if (n == 0) break;
    done += size_t(n);
  }
  return UINT(done);
}

void CFile::Write(const void* buf, UINT count) {
  if (m_hFile == hFileNull) throw CFileException(CFileException::invalidFile, EBADF, m_path);
  if (count == 0) return;
  if (!buf) throw CFileException(CFileException::generic, EINVAL, m_path);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(m_hFile, (const char*)buf + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, m_path);
    }
    if (n == 0) throw CFileException(CFileException::diskFull, ENOSPC, m_path);
    done += size_t(n);
  }
}

LONG CFile::Seek(LONG offset, UINT from) {
  if (m_hFile == hFileNull) throw CFileException(CFileException::invalidFile, EBADF, m_path);
  int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(m_hFile, offset, whence);
  if (r < 0) throw CFileException(CFileException::badSeek, errno, m_path);
  return LONG(r);
}
DWORD CFile::GetPosition() const {
  if (m_hFile == hFileNull) throw CFileException(CFileException::invalidFile, EBADF, m_path);
  return DWORD(::lseek(m_hFile, 0, SEEK_CUR));
}
DWORD CFile::GetLength() const {
  if (m_hFile == hFileNull) throw CFileException(CFileException::invalidFile, EBADF, m_path);
  struct stat st;
  if (::fstat(m_hFile, &st) != 0) ThrowErrno(errno, m_path);
  return DWORD(st.st_size);
}
void CFile::SetLength(DWORD length) {
  if (m_hFile == hFileNull) throw CFileException(CFileException::invalidFile, EBADF, m_path);
  if (::ftruncate(m_hFile, off_t(length)) != 0) ThrowErrno(errno, m_path);
}
void CFile::Flush() {
  if (m_hFile != hFileNull && ::fsync(m_hFile) != 0 && errno != EINVAL) ThrowErrno(errno, m_path);
}
void CFile::Close() {
  if (m_hFile == hFileNull) return;
  int fd = m_hFile;
  m_hFile = hFileNull;
  if (::close(fd) != 0) ThrowErrno(errno, m_path);
}
void CFile::Abort() {
  if (m_hFile != hFileNull) ::close(m_hFile);
  m_hFile = hFileNull;
}
CString CFile::GetFileName() const {
  std::string p = m_path.str();
  size_t s = p.find_last_of("\\/:");
  return CString(s == std::string::npos ? p : p.substr(s + 1));
}
void CFile::Remove(LPCSTR path) {
  std::string real = Mapped(path);
  if (::unlink(real.c_str()) != 0) ThrowErrno(errno, path);
}
void CFile::Rename(LPCSTR from, LPCSTR to) {
  std::string a = Mapped(from), b = Mapped(to);
  if (::rename(a.c_str(), b.c_str()) != 0) ThrowErrno(errno, from);
}

// CMemFile --------------------------------------------------------------------------------------------
CMemFile::CMemFile(UINT growBytes) : m_nGrowBytes(growBytes) {}
CMemFile::CMemFile(BYTE* buffer, UINT size, UINT growBytes) : m_nGrowBytes(growBytes) { Attach(buffer, size, growBytes); }
CMemFile::~CMemFile() { Close(); }

void CMemFile::Attach(BYTE* buffer, UINT size, UINT growBytes) {
  Close();
  m_buf = buffer;
  m_capacity = size;
  // with a growth step the buffer is a file to append to, else it holds data
  m_size = growBytes == 0 ? size : 0;
  m_pos = 0;
  m_nGrowBytes = growBytes;
  m_owns = false;
}
BYTE* CMemFile::Detach() {
  BYTE* b = m_buf;
  m_buf = nullptr;
  m_size = m_pos = m_capacity = 0;
  m_owns = true;
  return b;
}
void CMemFile::Close() {
  if (m_owns) std::free(m_buf);
  m_buf = nullptr;
  m_size = m_pos = m_capacity = 0;
  m_owns = true;
}

// The buffer grows to the next multiple of the growth step that holds `need`.
void CMemFile::Grow(DWORD need) {
  if (need <= m_capacity) return;
  if (m_nGrowBytes == 0) throw CMemoryException();
  unsigned long long cap = ((unsigned long long)need + m_nGrowBytes - 1) / m_nGrowBytes * m_nGrowBytes;
  if (cap > 0xFFFFFFFFull) throw CMemoryException();
  BYTE* nb;
  if (m_owns) {
    nb = (BYTE*)std::realloc(m_buf, size_t(cap));
  } else {
    // a caller's buffer is copied into one of our own the first time it grows
    nb = (BYTE*)std::malloc(size_t(cap));
    if (nb && m_buf) std::memcpy(nb, m_buf, m_size);
  }
  if (!nb) throw CMemoryException();
  m_buf = nb;
  m_owns = true;
  m_capacity = DWORD(cap);
}

UINT CMemFile::Read(void* buf, UINT count) {
  if (count == 0 || m_pos >= m_size) return 0;
  if (!buf) throw CFileException(CFileException::generic);
  UINT n = UINT(std::min<DWORD>(count, m_size - m_pos));
  std::memcpy(buf, m_buf + m_pos, n);
  m_pos += n;
  return n;
}
void CMemFile::Write(const void* buf, UINT count) {
  if (count == 0) return;
  if (!buf) throw CFileException(CFileException::generic);
  unsigned long long end = (unsigned long long)m_pos + count;
  if (end > 0xFFFFFFFFull) throw CMemoryException();
  Grow(DWORD(end));
  if (m_pos > m_size) std::memset(m_buf + m_size, 0, m_pos - m_size);
  std::memcpy(m_buf + m_pos, buf, count);
  m_pos = DWORD(end);
  if (m_pos > m_size) m_size = m_pos;
}
LONG CMemFile::Seek(LONG offset, UINT from) {
  long long base = from == current ? m_pos : from == end ? m_size : 0;
  long long p = base + offset;
  if (p < 0 || p > 0x7FFFFFFF) throw CFileException(CFileException::badSeek);
  m_pos = DWORD(p);
  return LONG(p);
}
void CMemFile::SetLength(DWORD length) {
  Grow(length);
  if (length > m_size) std::memset(m_buf + m_size, 0, length - m_size);
  m_size = length;
  if (m_pos > m_size) m_pos = m_size;
}
