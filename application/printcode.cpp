// Printing of code text: every code module of an object in turn, each
// under its underlined title, in a fixed-pitch font, one or two columns a
// sheet, each column headed by the date, the object's name and its number.
#include <algorithm>
#include <cstring>
#include <string>

#include "printint.h"
#include "qzextifaces.h"
#include "qzlangservice.h"
#include "qzobjdll.h"
#include "qzpropacc.h"
#include "qzref.h"

namespace {

// These steer QzPrintCodeLines: LF, CR, FF and SUB send out the text collected so far, TAB becomes
// blanks and VT turns underlining on. Fill puts a VT before each module title.
constexpr char kTab = '\t', kLf = '\n', kVt = '\x0B', kFf = '\x0C', kCr = '\r', kSub = '\x1A';
// A tab gives this many blanks wherever it stands; there are no tab stops.
constexpr int kTabBlanks = 3;

// Copied into CodePrint::bufferSize when a print starts, so a change takes effect with the next
// print.
DWORD g_bufferSize = 16384;

// One row per orientation: portrait, landscape (twips, y upward).
struct Layout {
  // fontHeight is negative to ask for character height, and -160 twips is 8 point. advance is
  // negative because y grows upward, so adding it moves one line down.
  int columns, fontHeight, lineWidth, lines, advance;
  int x[2], y[2];
};
// The landscape columns start at 720 and 8100; the first ends at 720 + 6300 = 7020, which leaves a
// gap of 1080. Portrait has one column, so its second x and y only fill the arrays.
constexpr Layout kLayouts[2] = {
    {1, -160, 10080, 68, -200, {720, 720}, {-720, -720}},
    {2, -120, 6300, 66, -150, {720, 8100}, {-720, -720}},
};

bool Breaks(char c) { return c == kTab || c == kLf || c == kFf || c == kCr || c == kSub || c == ' '; }

}  // namespace

void QzSetCodeBufferSize(DWORD size) { g_bufferSize = size ? size : 16384; }

// Sends up to the given number of lines to the sink. The reading place stays in t, so a later call
// goes on in the next column. A sink call with newLine false means that the text after it lands on
// the same printed line.
void QzPrintCodeLines(QzCodeText& t, int width, int lines, const QzCodeLineSink& sink) {
  if (width <= 0) return;
  std::string line;
  bool underline = false;
  int written = 0;
  // Looks at the next character without taking it; blanks still owed by a tab come first. The
  // unsigned cast keeps bytes from 0x80 up positive, so that none is taken for the end mark -1.
  auto next = [&]() -> int {
    if (t.pendingBlanks > 0) return ' ';
    if (t.pos >= t.length) return -1;
    return static_cast<unsigned char>(t.text[t.pos]);
  };
  auto take = [&] {
    if (t.pendingBlanks > 0)
      --t.pendingBlanks;
    else
      ++t.pos;
  };
  auto write = [&](bool newLine) {
    sink(line, underline, newLine);
    line.clear();
    // Underlining lasts no longer than the line it began on.
    if (newLine) underline = false, ++written;
  };
  while (written < lines && !t.ended) {
    int c = next();
    // Text that ends without a line feed still gets its last line.
    if (c < 0) {
      if (!line.empty()) write(true);
      return;
    }
    if (t.pendingBlanks == 0) {
      // The tab is taken here and its blanks follow through next(). If only one column is left,
      // the first blank fills the line and the other two open the next.
      if (c == kTab) {
        ++t.pos;
        t.pendingBlanks = kTabBlanks;
        continue;
      }
      if (c == kLf || c == kFf || c == kCr || c == kSub) {
        ++t.pos;
        // CR sends the text without moving down, and the LF that often follows sends an empty line
        // that does. A CR LF pair therefore counts as one line.
        if (c == kCr) {
          bool keep = underline;
          underline = false;
          write(false);
          underline = keep;
          continue;
        }
        write(true);
        // A form feed gives up the rest of the column; the next call goes on behind it.
        if (c == kFf) return;
        if (c == kSub) {
          t.ended = true;
          return;
        }
        continue;
      }
      if (c == kVt) {
        ++t.pos;
        underline = true;
        continue;
      }
    }
    take();
    // Other control characters print as a blank, so the line length still matches the printed
    // columns.
    line.push_back(c < 0x20 ? ' ' : char(c));
    if (int(line.size()) < width) continue;
    // the line is full: break a word that goes on at its last blank
    int following = next();
    // With width 8, "foo barbaz" fills as "foo barb" and goes on with "a". The last blank is at 3,
    // so "foo" is written and reading steps back 5, to that blank.
    if (following >= 0 && !Breaks(char(following))) {
      size_t blank = line.rfind(' ');
      // A blank at index 0 is no place to break: the line would come out empty and the same text
      // would be read again.
      if (blank != std::string::npos && blank > 0) {
        size_t back = line.size() - blank;
        line.resize(blank);
        // reading resumes at that blank (a tab's blanks are not re-read)
        if (t.pendingBlanks == 0 && t.pos >= back) t.pos -= back;
      }
    }
    write(true);
  }
}

// For 7 March 1996 and '/', order 0 gives 03/07/96, order 1 gives 07/03/96 and order 2 gives
// 96/03/07. Other orders count as 0.
std::string QzFormatPrintDate(const SYSTEMTIME& date, int order, char separator) {
  char text[16];
  int y = date.wYear % 100, m = date.wMonth, d = date.wDay;
  int a = m, b = d, c = y;
  if (order == 1) a = d, b = m, c = y;
  if (order == 2) a = y, b = m, c = d;
  QzFormatN(text, sizeof text, "%02d%c%02d%c%02d", a, separator, b, separator, c);
  return text;
}

std::string QzFormatPrintDate() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  int order = GetProfileInt("intl", "iDate", 0);
  char sep[8] = {};
  GetProfileString("intl", "sDate", "/", sep, sizeof sep);
  // Just the first character of the setting is used. The default above covers a missing entry,
  // this test an empty one.
  return QzFormatPrintDate(now, order, sep[0] ? sep[0] : '/');
}

// Date, name and page number are written over a blank line in that order, so on a narrow line the
// later part replaces the earlier.
std::string QzPrintCodeHeader(const std::string& date, const std::string& name, int page, int width) {
  if (width <= 0) return std::string();
  std::string line(size_t(width), ' ');
  auto place = [&](size_t at, const std::string& text) {
    for (size_t i = 0; i < text.size() && at + i < line.size(); ++i) line[at + i] = text[i];
  };
  place(0, "Date: " + date);
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (upper.size() > line.size()) upper.resize(line.size());
  // centred between the date and the page number, never before the start
  long at = (long(width) - long(upper.size()) - 11) / 2;
  // Width 80 and a name of 6 give (80 - 6 - 11) / 2 = 31. A name nearly as wide as the line would
  // give a negative start, which becomes 0.
  place(size_t(std::max(0L, at)), upper);
  char pageText[16];
  QzFormatN(pageText, sizeof pageText, "Page %d", page);
  std::string p = pageText;
  // Without this test the unsigned subtraction would wrap on a line shorter than the page text.
  if (p.size() <= line.size()) place(line.size() - p.size(), p);
  return line;
}

// The code print ---------------------------------------------------------------------

namespace {

// The state of one code print.
struct CodePrint {
  CQZAPPLICATION& app;
  HDC dc = 0;
  CObList* modules = nullptr;
  POSITION position = nullptr;
  bool started = false;       // position walked from the head once
  std::string buffer;         // capacity bufferSize
  DWORD bufferSize = 0;
  bool moreModules = true;
  // Set when the buffer ended inside a module; due then holds how many of its characters are still
  // to be read.
  bool partPending = false;
  DWORD due = 0;
  // Points into buffer, so Fill may run only once this text is used up, and text must be set anew
  // afterwards.
  QzCodeText text;
  int perLine = 0;
  std::string date, name;
  int page = 1;
  const Layout* layout = &kLayouts[0];
  HFONT plain = 0, underlined = 0;

  // Fills the buffer from the modules that follow; answers its length.
  size_t Fill() {
    buffer.clear();
    if (!modules) {
      moreModules = false;
      return 0;
    }
    // position is null before the first module as well as after the last; started tells the two
    // apart.
    if (!started) position = modules->GetHeadPosition(), started = true;
    while (position && buffer.size() < bufferSize) {
      // GetNext moves position on, so the entry's own place is kept for a fill that has to come
      // back to it.
      POSITION here = position;
      auto* entry = static_cast<CQzModuleEntry*>(modules->GetNext(position));
      QzRef<IQzCodeModule> code;
      if (!entry || !entry->module ||
          entry->module->QUERYINTERFACE(IID_IQzCodeModule, code.PutVoid()) != S_OK || !code)
        continue;
      // READTEXT is given no offset: a continued module has to go on by itself where the last read
      // stopped.
      DWORD length = partPending ? due : code->GETTEXTLENGTH();
      char title[256] = {};
      code->GETTITLE(title, sizeof title);
      std::string head = std::string(1, kVt) + title + "\n\n";
      size_t room = bufferSize - buffer.size();
      if (head.size() > room) {
        if (!buffer.empty()) {
          // the title waits for the next fill, which starts with it
          position = here;
          return buffer.size();
        }
        // a title that fits no buffer is cut and its module skipped, so
        // every fill moves on
        head.resize(room);
        buffer += head;
        partPending = false;
        due = 0;
        continue;
      }
      buffer += head;
      room = bufferSize - buffer.size();
      DWORD want = std::min<DWORD>(length, DWORD(room));
      size_t at = buffer.size();
      buffer.resize(at + want);
      DWORD got = want ? code->READTEXT(&buffer[at], want) : 0;
      buffer.resize(at + std::min(got, want));
      // With a buffer of 16384 and 23 characters of title lines, 16361 remain. A module of 20000
      // fills them and leaves due at 3639. A read shorter than asked counts as the module's end.
      if (want < length && got == want) {
        // the rest of this module comes with the next fill, under its title again
        partPending = true;
        due = length - want;
        position = here;
        return buffer.size();
      }
      partPending = false;
      due = 0;
    }
    if (!position) moreModules = false;
    return buffer.size();
  }

  void Header(int x, int y) {
    std::string line = QzPrintCodeHeader(date, name, page, perLine);
    TextOut(dc, x, y, line.c_str(), int(line.size()));
    SIZE size{};
    GetTextExtentPoint32(dc, line.c_str(), int(line.size()), &size);
    MoveToEx(dc, x, y + layout->advance, nullptr);
    LineTo(dc, x + size.cx, y + layout->advance);
  }

  void Lines(int x, int y) {
    int lineY = y;
    // The header and the rule below it take two of the column's lines, so portrait leaves 66 of 68
    // for text.
    QzPrintCodeLines(text, perLine, layout->lines - 2, [&](const std::string& s, bool underline, bool newLine) {
      if (!s.empty()) {
        HGDIOBJ old = SelectObject(dc, underline ? underlined : plain);
        TextOut(dc, x, lineY, s.c_str(), int(s.size()));
        SelectObject(dc, old);
      }
      if (newLine) lineY += layout->advance;
    });
  }

  // One sheet; answers whether text or modules remain.
  bool Sheet() {
    for (int column = 0; column < layout->columns; ++column) {
      // A new fill starts in a new column, because Lines stops at the end of the old text. page
      // counts columns, so a landscape sheet can carry two page numbers.
      if (!text.Available() && moreModules) {
        Fill();
        text = QzCodeText{buffer.data(), buffer.size(), 0, 0, false};
      }
      if (!text.Available()) break;
      Header(layout->x[column], layout->y[column]);
      Lines(layout->x[column], layout->y[column] + 2 * layout->advance);
      ++page;
    }
    return text.Available() || moreModules;
  }
};

}  // namespace

// Starts pages but no document, so the caller must have called StartDoc on dc. An object without
// modules answers TRUE with nothing printed. A page that fails to start or end answers FALSE,
// while a cancel noticed between sheets just stops the loop.
BOOL16 QzAppPrintCodeText(CQZAPPLICATION& app, IQzObject* object, HDC dc, CQzPrintProgress* progress) {
  IQzLangService* lang = CQZOBJECTDLL::SERVICES().lang;
  if (!object || !dc || !lang) return FALSE;
  CodePrint p{app, 0, nullptr, nullptr, false, {}, 0, true, false, 0, {}, 0, {}, {}, 1, &kLayouts[0], 0, 0};
  p.dc = dc;
  p.modules = lang->ENUMMODULES(object);
  if (!p.modules || p.modules->IsEmpty()) {
    lang->ENDENUMMODULES();
    return TRUE;
  }
  BOOL16 result = QzGuarded<BOOL16>(FALSE, [&]() -> BOOL16 {
    p.bufferSize = g_bufferSize;
    try {
      p.buffer.reserve(p.bufferSize);
    } catch (const std::bad_alloc&) {
      // A quarter of the size is tried once, 4096 for the default; a second failure leaves this
      // block as an exception.
      p.bufferSize /= 4;
      p.buffer.reserve(p.bufferSize);
    }
    // With no input data this Escape only asks for the orientation. Any answer but 1 takes the
    // landscape layout.
    int orientation = Escape(dc, GETSETPRINTORIENT, 0, nullptr, nullptr);
    p.layout = &kLayouts[orientation == 1 ? 0 : 1];
    // Set before the fonts are made and measured, so that heights and widths are in twips like the
    // layout.
    int oldMode = SetMapMode(dc, MM_TWIPS);
    LOGFONT lf{};
    lf.lfHeight = p.layout->fontHeight;
    lf.lfOutPrecision = 7;  // TrueType only
    std::strcpy(lf.lfFaceName, "Courier New");
    p.plain = CreateFontIndirect(&lf);
    lf.lfUnderline = TRUE;
    p.underlined = CreateFontIndirect(&lf);
    HGDIOBJ oldFont = SelectObject(dc, p.plain);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    BOOL16 ok = TRUE;
    if (!p.plain || !p.underlined || tm.tmAveCharWidth <= 0) {
      ok = FALSE;  // a font without width lays out nothing
    } else {
      // An average width of 96 twips, for example, gives 10080 / 96 = 105 characters a line.
      p.perLine = p.layout->lineWidth / tm.tmAveCharWidth;
      p.date = QzFormatPrintDate();
      LPSTR name = nullptr;
      p.name = object->GETNAME(QZNAME_NAME, &name) && name ? name : "";
      WORD sheet = 0;
      IQzObject* appObject = &app;
      bool more = true;
      while (more) {
        if (StartPage(dc) <= 0) {
          SETPROPBOOLVAL(appObject, QZAPPID_PRINTCANCELLED, TRUE);
          ok = FALSE;
          break;
        }
        // Some Windows versions reset the device context at each StartPage, so mode and font are
        // set again for every sheet.
        SetMapMode(dc, MM_TWIPS);
        SelectObject(dc, p.plain);
        more = p.Sheet();
        if (progress) {
          progress->ShowPage(++sheet, 0, object);
          progress->Centre();
        }
        if (EndPage(dc) <= 0) ok = FALSE;
        BOOL16 cancelled = FALSE;
        GETPROPBOOLVAL(appObject, QZAPPID_PRINTCANCELLED, &cancelled);
        if (cancelled || !ok) break;
      }
    }
    // The old font goes back first, since a font must not be deleted while it is selected.
    SelectObject(dc, oldFont);
    SetMapMode(dc, oldMode);
    if (p.plain) DeleteObject(p.plain);
    if (p.underlined) DeleteObject(p.underlined);
    return ok;
  });
  lang->ENDENUMMODULES();
  return result;
}
