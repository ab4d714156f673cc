// The platform layer: one umbrella for every API the system calls.
#pragma once

#include "wintypes.h"
#include "com.h"
#include "kernel.h"
#if __has_include("rsrc.h")
#include "rsrc.h"
#endif
#if __has_include("automation.h")
#include "automation.h"
#endif
#if __has_include("storage.h")
#include "storage.h"
#endif
#if __has_include("user.h")
#include "user.h"
#endif
#if __has_include("gdi.h")
#include "gdi.h"
#endif
#if __has_include("dragdrop.h")
#include "dragdrop.h"
#endif
