// The platform layer: one umbrella for every API the system calls.
#pragma once

#include "wintypes.h"
#include "com.h"
#include "kernel.h"
#include "rsrc.h"
#include "automation.h"
#include "storage.h"
#include "user.h"
#include "gdi.h"
#include "oleclip.h"
#include "dragdrop.h"
