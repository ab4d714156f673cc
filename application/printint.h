// Printing of the application: the engine behind PRINT, PREPAREPRINTING
// and CANCELPRINTING (print.cpp) and the code text (printcode.cpp).
#pragma once

#include <functional>
#include <string>

#include "appiface.h"
#include "kernel.h"

// Flags of a print request.
enum : DWORD {
  QZPRINT_ASKONLY = 0x00000001,
  QZPRINT_INTODC = 0x00000002,
  QZPRINT_FIT = 0x00000010,
  QZPRINT_ONEPAGE = 0x00000100,
  QZPRINT_FIRSTPAGE = 0x00000200,
  QZPRINT_LASTPAGE = 0x00000400,
  QZPRINT_MORECOPIES = 0x00000800,
  QZPRINT_CHOOSE = 0x00001000,
  QZPRINT_FROMCHOICES = 0x00002000,
};
inline constexpr DWORD QZPRINT_REPLY_AGAIN = 0x1;


// Scopes and output kinds (the print dialog's radio ids).
enum : WORD {
  QZPRINT_SCOPE_BRIEFING = 1059,
  QZPRINT_SCOPE_PROJECT = 1060,
  QZPRINT_SCOPE_PAGE = 1061,
  QZPRINT_SCOPE_OBJECT = 1062,
  QZPRINT_ONE = 1065,
  QZPRINT_ALL = 1066,
  QZPRINT_KIND_OBJECTS = 1067,
  QZPRINT_KIND_CODE = 1068,
};

// The application's printing properties.
inline constexpr QzMemberId QZAPPID_PRINTCANCELLED{0x2000000F};
inline constexpr QzMemberId QZAPPID_LEFTMARGIN{0x20000015};
inline constexpr QzMemberId QZAPPID_TOPMARGIN{0x20000016};
inline constexpr QzMemberId QZAPPID_RIGHTMARGIN{0x20000017};
inline constexpr QzMemberId QZAPPID_BOTTOMMARGIN{0x20000018};

// Small helpers of the printing files.
namespace qzprint {
inline constexpr WORD kClassProject = 1014;
inline constexpr WORD kClassBriefing = 1020;
inline constexpr WORD kClassPage = 1006;
std::string NameOf(IQzObject* object, QZNAMETYPE kind);
bool IsA(IQzObject* object, WORD classId);
IQzObject* Content(IQzObject* container, WORD index);
WORD ContentCount(IQzObject* container);
void SetCancelled(CQZAPPLICATION& app, BOOL16 value);
bool Cancelled(IQzObject* app);
IQzObject* ActiveProject(CQZAPPLICATION& app);
}  // namespace qzprint

BOOL16 QzAppPrint(CQZAPPLICATION& app, tagQZPRINTCONTEXT* request);
BOOL16 QzAppPreparePrinting(CIQZAPPLICATION& app, IQzObject* sheet, IQzObject* object, tagQZPRINTCONTEXT* request);
BOOL16 QzAppCancelPrinting(CIQZAPPLICATION& app);
// The output kind the next print uses (objects or code text), library-wide.
void QzSetPrintOutputKind(WORD kind);

// The abort procedure of every print job: FALSE once the printing task's
// application has its cancel property set.
extern "C" BOOL CALLBACK __QZABORTPROC(HDC dc, int code);

// Code text ---------------------------------------------------------------------------

// Reads the code text of one buffer fill, character by character.
struct QzCodeText {
  const char* text = nullptr;
  size_t length = 0;
  size_t pos = 0;
  int pendingBlanks = 0;  // blanks still due of a TAB
  bool ended = false;     // SUB was read
  bool Available() const { return !ended && (pendingBlanks > 0 || pos < length); }
};
// One written piece of a column: the text, underlined or not, and whether
// the next piece starts on a new line (false after CR: same line again).
using QzCodeLineSink = std::function<void(const std::string& text, bool underline, bool newLine)>;
// Lays the text out into at most `lines` lines of `width` characters,
// breaking words at the last blank; FF ends the column, SUB the text.
void QzPrintCodeLines(QzCodeText& text, int width, int lines, const QzCodeLineSink& sink);
// The date as MM/DD/YY, DD/MM/YY (order 1) or YY/MM/DD (order 2) with the
// separator.
std::string QzFormatPrintDate(const SYSTEMTIME& date, int order, char separator);
// The same from the clock and WIN.INI section "intl" (iDate, sDate).
std::string QzFormatPrintDate();
// The column header: date at the start, the upper-case name near the
// middle (never before the start, cut to the line), "Page N" at the end.
std::string QzPrintCodeHeader(const std::string& date, const std::string& name, int page, int width);

class CQzPrintProgress;
// Prints the code modules of the object as text on sheets of the printer
// DC; FALSE when it cannot (no buffer, no font width, a failed page).
BOOL16 QzAppPrintCodeText(CQZAPPLICATION& app, IQzObject* object, HDC dc, CQzPrintProgress* progress);
// The buffer size the next code print starts with (16384; a test may set
// it to provoke the fallback and the continued modules).
void QzSetCodeBufferSize(DWORD size);

// The progress window of a print job.
class CQzPrintProgress {
 public:
  CQzPrintProgress(CQZAPPLICATION& app, const std::string& printer, HWND owner);
  ~CQzPrintProgress();
  void ShowPage(WORD page, WORD count, IQzObject* object);
  void ShowPageOf(IQzObject* page, IQzObject* container);
  void Centre();
  const std::string& Text() const { return m_text; }
  HWND Window() const { return m_hwnd; }

  CQzPrintProgress(const CQzPrintProgress&) = delete;
  CQzPrintProgress& operator=(const CQzPrintProgress&) = delete;

 private:
  void Put(const char* text);
  CQZAPPLICATION& m_app;
  std::string m_printer, m_withCount, m_ofContainer, m_withoutCount, m_text;
  HWND m_hwnd = 0;
};
