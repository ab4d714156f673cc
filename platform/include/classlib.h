// The small set of class-library classes the system is written against.
#pragma once

#include "win32.h"

// Application object of a library or program. A library's module object
// derives from it; InitInstance and ExitInstance are its start and end hooks.
class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  virtual BOOL InitInstance();
  virtual int ExitInstance();

  const char* m_pszAppName;
  // Instance handle of the library that holds this object (resolved lazily
  // from the object's address through the loader).
  HINSTANCE GetInstanceHandle() const;

  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
};
