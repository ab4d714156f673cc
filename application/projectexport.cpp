// CQzStringExtractor: the text export of a project's string properties
// (or, with flag 0x08, of the objects' positions). The file is 8-bit text
// with CR LF line ends; each string gives a comment line naming object,
// property and value, then a line built from the caller's template.
//
// Lines, headers and templates grow as needed. An object already on the
// path being exported is not entered again, so links that lead back into
// the tree end.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "projectint.h"
#include "qzmemberdata.h"
#include "qzobjhelp.h"

namespace {

constexpr WORD kAppend = 0x01;
constexpr WORD kCStrings = 0x02;
constexpr WORD kEverything = 0x04;
constexpr WORD kPositions = 0x08;

// Both ends belong to the range, so the position export writes four member ids: 0x30000111,
// 0x30000112, 0x30000113 and 0x30000114.
constexpr LONG kFirstPosition = 0x30000111;
constexpr LONG kLastPosition = 0x30000114;

// Objects the export passes by: hidden (0x20), opened with AutoRun (0x2)
// and 0x01000000.
constexpr DWORD kSkippedObjects = 0x00000020 | 0x00000002 | 0x01000000;
constexpr WORD kSkippedDefs = QZDF_SKIPPOSITION | QZDF_READONLY;  // 0x10, 0x20
// Applies to the second pass of EXPORTOBJECT, which goes down into nested objects; the first pass,
// which writes strings, still accepts QZDF_READONLY2.
constexpr WORD kSkippedObjectDefs = QZDF_SKIPPOSITION | QZDF_READONLY | QZDF_READONLY2;

// The third string with the value abc becomes "3, abc". The template ends its own line and
// WRITESTRING adds another CR LF, so a blank line follows.
const char kDefaultTemplate[] = "%QZNUM%, %QZVAL%\r\n";
const char kDefaultPrefix[] = "// ";

}  // namespace

// One instance serves one export. The constructor splits the template and opens the file;
// EXPORTTREE walks the contents, EXPORTOBJECT the properties of one object, and EXPORTARRAY the
// objects in an array property. The three call each other and share m_path, which is what ends
// cycles.
class CQzStringExtractor {
 public:
  CQzStringExtractor(LPCSTR fileName, LPCSTR lineTemplate, LPCSTR commentPrefix, WORD flags);
  ~CQzStringExtractor();

  // Zero means the file is open. Test it before exporting: without a file, Write drops its text
  // silently.
  WORD status() const { return m_wStatus; }
  void EXPORTTREE(IQzObject* object);
  void EXPORTOBJECT(IQzObject* object);
  void EXPORTARRAY(SAFEARRAY* array);

  CQzStringExtractor(const CQzStringExtractor&) = delete;
  CQzStringExtractor& operator=(const CQzStringExtractor&) = delete;

 private:
  enum class Piece { Text, Number, Property, Value, Short, Full };
  struct TemplatePiece {
    Piece kind;
    std::string text;
  };

  void PARSE(const std::string& text);
  void WRITEHEADER(IQzObject* object);
  void WRITESTRING(IQzObject* object, const char* property, const char* value);
  void WRITENUMBER(IQzObject* object, const char* property, const VARIANT& value);
  std::string ESCAPE(const char* value);
  void ShortName(IQzObject* object);
  void Write(const std::string& text);
  bool Entered(IQzObject* object) const;

  WORD m_wStatus = 0;
  // Counts strings or positions over the whole export and does not start again for each object;
  // the first one written gets 1.
  DWORD m_dwNumber = 0;
  WORD m_wFlags;
  std::string m_value, m_property, m_short, m_full;
  std::FILE* m_file = nullptr;
  std::string m_prefix;
  std::string m_number;
  std::vector<TemplatePiece> m_pieces;
  // Set by ESCAPE when it meets a line break and read by WRITESTRING, which resets it between the
  // comment line and the template line.
  bool m_escapedLine = false;
  std::vector<IQzObject*> m_path;  // objects being exported, outermost first
};

CQzStringExtractor::CQzStringExtractor(LPCSTR fileName, LPCSTR lineTemplate, LPCSTR commentPrefix, WORD flags)
    : m_wFlags(flags) {
  PARSE(lineTemplate && *lineTemplate ? lineTemplate : kDefaultTemplate);
  m_prefix = commentPrefix && *commentPrefix ? commentPrefix : kDefaultPrefix;
  char mapped[4096];
  if (!fileName || !QzMapDosPath(fileName, mapped, sizeof mapped)) {
    m_wStatus = ERROR_PATH_NOT_FOUND;
    return;
  }
  if (flags & kAppend) {
    // "r+b" opens only a file that exists, so appending to a missing one ends with
    // ERROR_FILE_NOT_FOUND. It starts at the beginning of the file, hence the seek to the end.
    m_file = std::fopen(mapped, "r+b");
    if (m_file && std::fseek(m_file, 0, SEEK_END) != 0) {
      std::fclose(m_file);
      m_file = nullptr;
    }
  } else {
    m_file = std::fopen(mapped, "wb");
  }
  if (!m_file) m_wStatus = ERROR_FILE_NOT_FOUND;
}

CQzStringExtractor::~CQzStringExtractor() {
  if (m_file) std::fclose(m_file);
}

// Tokens stand between two '%'; a name of 9 characters or more, an unknown
// name and a '%' without its partner stay text.
void CQzStringExtractor::PARSE(const std::string& text) {
  // segment is where the text not yet stored begins, search where the next '%' is looked for. They
  // differ after a rejected name, so that the rejected part stays in the text.
  size_t segment = 0, search = 0;
  const size_t end = text.size();
  while (true) {
    size_t open = text.find('%', search);
    if (open == std::string::npos) break;
    size_t at = open + 1;
    size_t read = 0;
    while (at < end && text[at] != '%' && read < 9) {
      ++at;
      ++read;
    }
    if (at >= end) break;
    // The search goes on at the character after the nine, which may itself be a '%'. In
    // "%ABCDEFGHI%QZNUM%" the second '%' opens the number token and "%ABCDEFGHI" stays text.
    if (read == 9) {
      search = at;
      continue;
    }
    // Two '%' in a row give an empty name, which matches no token: "100%%QZNUM%" becomes the text
    // "100%" followed by the number.
    std::string name = text.substr(open + 1, read);
    Piece kind;
    if (name == "QZNUM")
      kind = Piece::Number;
    else if (name == "QZPROP")
      kind = Piece::Property;
    else if (name == "QZVAL")
      kind = Piece::Value;
    else if (name == "QZSHORT")
      kind = Piece::Short;
    else if (name == "QZFULL")
      kind = Piece::Full;
    else {
      search = at;  // the closing '%' may open the next token
      continue;
    }
    if (open > segment) m_pieces.push_back({Piece::Text, text.substr(segment, open - segment)});
    m_pieces.push_back({kind, std::string()});
    segment = at + 1;
    search = segment;
  }
  if (segment < end) m_pieces.push_back({Piece::Text, text.substr(segment)});
}

void CQzStringExtractor::Write(const std::string& text) {
  if (m_file && !text.empty()) std::fwrite(text.data(), 1, text.size(), m_file);
}

std::string CQzStringExtractor::ESCAPE(const char* value) {
  std::string out;
  if (!value) return out;
  for (const char* p = value; *p; ++p) {
    switch (*p) {
      case '\r':
        out += "\\r";
        m_escapedLine = true;
        break;
      case '\n':
        out += "\\n";
        // The flag lets WRITESTRING put the $CStrings lines around a template line that holds \r
        // or \n escapes.
        m_escapedLine = true;
        break;
      case '"':
        out += (m_wFlags & kCStrings) ? "\"\"" : "\\\"";
        break;
      default:
        out += *p;
    }
  }
  return out;
}

void CQzStringExtractor::ShortName(IQzObject* object) {
  LPSTR name = nullptr;
  if (object && object->GETNAME(QZNAME_NAME, &name) && name && *name)
    m_short = name;
  else
    m_short = "_";
}

void CQzStringExtractor::WRITEHEADER(IQzObject* object) {
  LPSTR full = nullptr;
  if (!object || !object->GETNAME(QZNAME_FULLPATH, &full) || !full || !*full) {
    // No name of its own: its template lines name nobody else.
    m_full.clear();
    return;
  }
  m_full = full;
  Write("\r\n" + m_prefix + "Object: " + m_full + "\r\n");
}

void CQzStringExtractor::WRITESTRING(IQzObject* object, const char* property, const char* value) {
  ++m_dwNumber;
  m_number = std::to_string(m_dwNumber);
  ShortName(object);
  m_property = property ? property : "";
  m_value = value ? value : "";
  Write(m_prefix + m_short + "." + m_property + " = \"" + ESCAPE(value) + "\"\r\n");
  // The comment line above has also gone through ESCAPE. Clearing the flag here makes it depend on
  // the template alone: a template without %QZVAL% gets no $CStrings lines.
  m_escapedLine = false;
  std::string line;
  for (const TemplatePiece& piece : m_pieces) {
    switch (piece.kind) {
      case Piece::Text: line += piece.text; break;
      case Piece::Number: line += m_number; break;
      case Piece::Property: line += m_property; break;
      case Piece::Value: line += ESCAPE(m_value.c_str()); break;
      case Piece::Short: line += m_short; break;
      case Piece::Full: line += m_full; break;
    }
  }
  line += "\r\n";
  if ((m_wFlags & kCStrings) && m_escapedLine)
    Write("'$CStrings\r\n" + line + "'$NoCStrings\r\n");
  else
    Write(line);
}

void CQzStringExtractor::WRITENUMBER(IQzObject* object, const char* property, const VARIANT& value) {
  ++m_dwNumber;
  m_number = std::to_string(m_dwNumber);
  ShortName(object);
  m_property = property ? property : "";
  // The conversion goes into a variant of its own, because value belongs to the object being
  // exported. A value that cannot become a number is written as 0.
  VARIANT real;
  VariantInit(&real);
  double number = 0;
  if (SUCCEEDED(VariantChangeType(&real, &value, 0, VT_R8))) number = real.dblVal;
  VariantClear(&real);
  long whole = 0;
  if (std::isfinite(number)) {
    double cut = std::trunc(number);
    // Casting a double outside the range of long is undefined, so the ends are clamped first: 3e9
    // gives 2147483647, while -12.7 was already cut to -12.
    whole = cut >= 2147483647.0 ? 2147483647L : cut <= -2147483648.0 ? -2147483647L - 1 : static_cast<long>(cut);
  }
  Write(m_prefix + m_short + "." + m_property + " = " + std::to_string(whole) + "\r\n");
}

// Looks only at the path being walked, not at all that was exported: an object reached through two
// separate branches is written in both.
bool CQzStringExtractor::Entered(IQzObject* object) const {
  for (IQzObject* o : m_path)
    if (o == object) return true;
  return false;
}

void CQzStringExtractor::EXPORTOBJECT(IQzObject* object) {
  if (!object || Entered(object)) return;
  // Properties 0 and 1 are left out even with kEverything. Without that flag, objects derived from
  // class 1063 start at 7.
  WORD first = 2;
  if (!(m_wFlags & kEverything)) {
    if ((object->GETFLAGS() & kSkippedObjects) || ISDERIVEDFROM(object, QzNameOrId(WORD(QZCLASS_CODEMODULE))))
      return;
    if (ISDERIVEDFROM(object, QzNameOrId(WORD(1063)))) first = 7;
  }
  // Pushed only after the early returns; from here on the function must reach the pop_back at its
  // end, or the object would count as entered for the rest of the export.
  m_path.push_back(object);
  bool header = false;
  // The header waits for the first line that is really written, so an object with nothing to
  // export leaves no header behind.
  auto ensureHeader = [&] {
    if (!header) WRITEHEADER(object);
    header = true;
  };
  WORD count = object->ITEMGETCOUNT(QZKIND_PROPERTY);
  for (WORD i = first; i < count; ++i) {
    tagQZMEMBERDEF* def = nullptr;
    tagQZMEMBER* value = nullptr;
    if (!object->ITEMGETDEF(QZKIND_PROPERTY, i, &def) || !def || !object->ITEMGET(QZKIND_PROPERTY, i, &value) ||
        !value)
      continue;
    if (!(m_wFlags & kEverything) && (def->wFlags & kSkippedDefs)) continue;
    const VARIANT& v = value->prop.var;
    if (m_wFlags & kPositions) {
      LONG id = def->head.lMemberId;
      if (id >= kFirstPosition && id <= kLastPosition) {
        ensureHeader();
        WRITENUMBER(object, def->prop.pszName, v);
      }
    } else if (v.vt == VT_BSTR) {
      bool filled = v.bstrVal && *v.bstrVal;
      // Normally a string needs both some text and QZVF_OWNVALUE. With kEverything empty strings
      // are written too.
      if ((m_wFlags & kEverything) || (filled && (value->prop.wFlags & QZVF_OWNVALUE))) {
        ensureHeader();
        WRITESTRING(object, def->prop.pszName, v.bstrVal);
      }
    }
  }
  // Descending waits for a second pass because a nested object's header overwrites m_full. All
  // strings of this object are out by then, so %QZFULL% names the right object in each.
  for (WORD i = 5; i < count; ++i) {
    tagQZMEMBERDEF* def = nullptr;
    tagQZMEMBER* value = nullptr;
    if (!object->ITEMGETDEF(QZKIND_PROPERTY, i, &def) || !def || !object->ITEMGET(QZKIND_PROPERTY, i, &value) ||
        !value)
      continue;
    const tagQZPROPDATA& p = value->prop;
    // Unlike the first pass, this test holds under kEverything as well. References are not
    // followed, only objects held by the property itself.
    if ((def->wFlags & kSkippedObjectDefs) || p.bKind != QZVK_OBJECT || (p.wFlags & QZVF_REFERENCE)) continue;
    // The mask removes VT_ARRAY, so a single object and an array of objects both pass and are told
    // apart below.
    if ((p.var.vt & VT_TYPEMASK) != VT_UNKNOWN) continue;
    if (p.var.vt & VT_ARRAY) {
      if (p.var.parray) EXPORTARRAY(p.var.parray);
    } else if (p.var.punkVal) {
      QzRef<IQzObject> held = QzPrjQuery<IQzObject>(p.var.punkVal, IID_IQzObject);
      EXPORTOBJECT(held.Get());
    }
  }
  m_path.pop_back();
}

void CQzStringExtractor::EXPORTARRAY(SAFEARRAY* array) {
  if (!array || SafeArrayGetDim(array) != 1) return;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return;
  // The lock keeps the array from being resized or destroyed while its elements are exported. Each
  // way out after this point must unlock it.
  if (FAILED(SafeArrayLock(array))) return;
  for (LONG i = lower; i <= upper; ++i) {
    IUnknown* element = nullptr;
    if (FAILED(SafeArrayGetElement(array, &i, &element)) || !element) continue;
    QzRef<IQzObject> object = QzPrjQuery<IQzObject>(element, IID_IQzObject);
    // SafeArrayGetElement returned a counted reference. The query has been made by now, so this
    // one can be given back before the recursion.
    element->Release();
    EXPORTOBJECT(object.Get());
  }
  SafeArrayUnlock(array);
}

void CQzStringExtractor::EXPORTTREE(IQzObject* object) {
  if (!object || Entered(object)) return;
  EXPORTOBJECT(object);
  // Pushed after EXPORTOBJECT, not before: that call tests the path itself and would return at
  // once if the object were already on it. The contents are walked even when EXPORTOBJECT passed
  // the object by.
  m_path.push_back(object);
  WORD count = object->ITEMGETCOUNT(QZKIND_CONTENT);
  for (WORD i = 0; i < count; ++i) {
    tagQZMEMBER* value = nullptr;
    if (object->ITEMGET(QZKIND_CONTENT, i, &value) && value) EXPORTTREE(value->content.pObject);
  }
  m_path.pop_back();
}

BOOL16 QzExportStringProperties(IQzObject* project, LPCSTR fileName, LPCSTR lineTemplate, LPCSTR commentPrefix,
                                WORD flags) {
  if (!fileName || !*fileName) return FALSE;
  return QzGuarded<BOOL16>(FALSE, [&]() -> BOOL16 {
    // The writer lives inside the guarded call, so its destructor closes the file before the
    // result goes back to the caller.
    CQzStringExtractor writer(fileName, lineTemplate, commentPrefix, flags);
    if (writer.status()) return FALSE;
    writer.EXPORTTREE(project);
    return TRUE;
  });
}
