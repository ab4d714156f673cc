// The host's objects, as a host program (qzhost, tests) makes them: the
// frame window of class "ThunderMDIForm", which answers the host link, and
// the main window object the host adds to its application as content item
// 1009 (IQzMainWindow). Both record what the object services ask of them.
//
// The library is a component library: bind it through QzEntry and
// INITIALIZE its module before making a main window object.
//
// It also holds the window classes page (1006) and host of a window edited
// outside a page (1065), named by the object services' class strings. They
// are made only for the name service: a host whose name service's class
// section names this library for them (class name = QZHOSTOBJ) gets them
// when they are first asked for. The name service forgets them before it
// terminates the library, and the library's last TERMINATE releases them
// before their member resources (library qzhostres) and code go.
#pragma once

#include <string>
#include <vector>

#include "qzinterfaces.h"

#define QZHOST_API extern "C" __attribute__((visibility("default")))

// What a frame and its main window object were asked.
struct QzHostRecord {
  std::vector<WORD> runs;                  // RUN flags given to the main window object
  std::vector<WORD> inspects;              // INSPECT arguments
  std::vector<std::string> statusTexts;    // status texts shown
  std::vector<std::string> linkAnswers;    // answers to the frame's own asks ("" for none)
  int linkAsks = 0;                        // asks of the object layer answered
  BOOL16 restoreMaximized = FALSE;         // the restore query's answer
  std::string binding;                     // the server binding the frame hands out ("" none)
  struct Notice {
    DWORD code;
    IQzObject* source;
    DWORD detail;
  };
  std::vector<Notice> notices;             // what the frame's notice recorders were told
};

// A frame window of the current task; 0 when it cannot be made.
QZHOST_API HWND QzHostCreateFrame(const char* title);
QZHOST_API void QzHostDestroyFrame(HWND frame);
// The frame's record (null for a window that is no frame).
QZHOST_API QzHostRecord* QzHostRecordOf(HWND frame);
// The frame asks the object layer of its task for its server binding
// (registered message "VosseQZObjects", wParam 2); the answer is recorded.
QZHOST_API void QzHostAskBinding(HWND frame);

// A main window object for the frame, with one reference for the caller,
// named as content item 1009 ("MainWindow" by default).
QZHOST_API BOOL16 QzHostCreateMainWindow(HWND frame, const char* name, IQzObject** object);

// An object that records every notice it is given (ADVISE) in the frame's
// record: link it to hear an object or the application's global notices.
QZHOST_API BOOL16 QzHostCreateNoticeRecorder(HWND frame, IQzObject** object);
