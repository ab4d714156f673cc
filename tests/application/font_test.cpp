// The font object on the started library: FontHandle from the library's
// font cache (shared keys, recycling, held entries), FontSize at two
// resolutions, change notices, the font interface's codes and the
// font-name validator's list.
#include <gtest/gtest.h>

#include "qzbuiltinclasses.h"
#include "qzmemberdata.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"
#include "started_library.h"

namespace {

std::vector<tagQZADVISEDATA>* g_seen = nullptr;
class Receiver : public CQZSTDOBJECT {
 public:
  using CQZSTDOBJECT::CQZSTDOBJECT;
  BOOL16 ADVISE(tagQZADVISEDATA* data) override {
    if (g_seen && data) g_seen->push_back(*data);
    return TRUE;
  }
};

class FontTest : public fakes::StartedLibraryTest {
 protected:
  void TearDown() override {
    for (IQzObject* o : made) o->RELEASE();
    made.clear();
    QzSetDisplayCaps(LOGPIXELSY, 96);
    StartedLibraryTest::TearDown();
  }
  IQzObject* NewFont() {
    IQzObject* f = lib->Derive(QZCLASS_FONT);
    if (f) made.push_back(f);
    return f;
  }
  static WORD Handle(IQzObject* font) {
    SHORT h = 0;
    EXPECT_TRUE(GETPROPI2VAL(font, QZID_FONTHANDLE, &h));
    return WORD(h);
  }
  static IQzFont* Iface(IQzObject* o) {
    void* p = nullptr;
    o->QUERYINTERFACE(IID_IQzFont, &p);
    if (p) static_cast<IQzFont*>(p)->Release();
    return static_cast<IQzFont*>(p);
  }
  static size_t Fonts() { return QzLiveGdiObjectCountOf(OBJ_FONT); }
  std::vector<IQzObject*> made;
};

TEST_F(FontTest, FontSizeBecomesACharacterHeightAtTheScreensResolution) {
  IQzObject* font = NewFont();
  ASSERT_TRUE(SETPROPI2VAL(font, QZID_FONTSIZE, 12));
  ASSERT_TRUE(SETPROPSTRVAL(font, QZID_FONTNAME, "Arial"));
  for (auto [dpi, height] : {std::pair{96, -16}, std::pair{120, -20}}) {
    QzSetDisplayCaps(LOGPIXELSY, dpi);
    LOGFONT lf{};
    ASSERT_EQ(GetObject(HFONT(Handle(font)), sizeof(lf), &lf), int(sizeof(lf)));
    EXPECT_EQ(lf.lfHeight, height) << dpi;
    EXPECT_STREQ(lf.lfFaceName, "Arial");
  }
}

TEST_F(FontTest, TheCacheSharesRecyclesAndKeepsHeldFonts) {
  const size_t base = Fonts();
  IQzObject* a = NewFont();
  IQzObject* b = NewFont();
  ASSERT_TRUE(SETPROPCOLORVAL(a, QZID_FONTCOLOR, RGB(255, 0, 0)));
  ASSERT_TRUE(SETPROPCOLORVAL(b, QZID_FONTCOLOR, RGB(0, 0, 255)));
  WORD first = Handle(a);
  EXPECT_NE(first, 0);
  EXPECT_EQ(Handle(b), first);  // colour is no part of the key
  EXPECT_EQ(Handle(a), first);
  EXPECT_EQ(QzFontCache().size(), 1u);
  EXPECT_EQ(Fonts(), base + 1);

  // A changed font misses and recycles the one unheld entry.
  ASSERT_TRUE(SETPROPI2VAL(a, QZID_FONTSIZE, 20));
  WORD second = Handle(a);
  EXPECT_NE(second, first);
  EXPECT_EQ(GetObjectType(HGDIOBJ(first)), 0u);  // deleted
  EXPECT_EQ(QzFontCache().size(), 1u);
  EXPECT_EQ(Fonts(), base + 1);

  // Held with ADDREFHFONT, it survives reads of ten other keys.
  IQzFont* iface = Iface(a);
  ASSERT_EQ(iface->ADDREFHFONT(second), S_OK);
  for (SHORT size = 30; size < 40; ++size) {
    ASSERT_TRUE(SETPROPI2VAL(b, QZID_FONTSIZE, size));
    Handle(b);
  }
  EXPECT_EQ(QzFontCache().size(), 2u);
  EXPECT_EQ(GetObjectType(HGDIOBJ(second)), DWORD(OBJ_FONT));
  EXPECT_EQ(Fonts(), base + 2);
  EXPECT_EQ(Handle(a), second);  // still found

  // The release that brings it to 0 deletes it and its entry.
  ASSERT_EQ(iface->RELEASEHFONT(second), S_OK);
  EXPECT_EQ(GetObjectType(HGDIOBJ(second)), 0u);
  EXPECT_EQ(QzFontCache().size(), 1u);
  EXPECT_EQ(iface->RELEASEHFONT(second), E_FAIL);
  EXPECT_EQ(iface->ADDREFHFONT(second), E_FAIL);

  // An entry nobody holds cannot be released: nothing changes.
  WORD unheld = Handle(b);
  EXPECT_EQ(iface->RELEASEHFONT(unheld), E_FAIL);
  EXPECT_EQ(QzFontCache().front().count, 0);
  EXPECT_EQ(Fonts(), base + 1);
  ASSERT_TRUE(SETPROPI2VAL(b, QZID_FONTSIZE, 9));
  EXPECT_NE(Handle(b), unheld);  // and it is recycled as ever
  EXPECT_EQ(QzFontCache().size(), 1u);
}

TEST_F(FontTest, ChangesAreAnnouncedWithTheMember) {
  std::vector<tagQZADVISEDATA> seen;
  g_seen = &seen;
  IQzObject* font = NewFont();
  IQzObject* receiver = nullptr;
  ASSERT_TRUE(QzNewStdObject<Receiver>(0, &receiver));
  ASSERT_TRUE(font->LINK(receiver, 3, 0x00010000));
  ASSERT_TRUE(SETPROPBOOLVAL(font, QZID_FONTBOLD, TRUE));
  ASSERT_TRUE(SETPROPSTRVAL(font, QZID_FONTNAME, "System"));
  std::vector<DWORD> ids;
  for (const tagQZADVISEDATA& d : seen)
    if ((d.code & 0x7FFFFFFF) == QZADVISE_ASSOURCE && d.source == font) ids.push_back(d.extra);
  EXPECT_EQ(ids, (std::vector<DWORD>{DWORD(QZID_FONTBOLD.value), DWORD(QZID_FONTNAME.value)}));
  font->LINK(receiver, 3, 0);
  g_seen = nullptr;
  receiver->RELEASE();
}

TEST_F(FontTest, InterfaceStatusCodes) {
  IQzObject* font = NewFont();
  IQzFont* i = Iface(font);
  ASSERT_NE(i, nullptr);
  void* other = nullptr;
  ASSERT_EQ(font->QUERYINTERFACE(IID_IFont, &other), S_OK);
  EXPECT_EQ(other, static_cast<void*>(i));
  static_cast<IUnknown*>(other)->Release();

  CY size{};
  WORD handle = 0;
  IUnknown* clone = nullptr;
  EXPECT_EQ(i->GET_NAME(nullptr), CTL_E_INVALIDUSEOFNULL);
  EXPECT_EQ(i->GET_SIZE(&size), CTL_E_GETNOTSUPPORTED);
  EXPECT_EQ(i->PUT_SIZE(size), CTL_E_SETNOTSUPPORTED);
  EXPECT_EQ(i->GET_HFONT(&handle), CTL_E_GETNOTSUPPORTED);
  EXPECT_EQ(i->CLONE(&clone), E_FAIL);
  EXPECT_EQ(i->ISEQUAL(nullptr), E_FAIL);
  EXPECT_EQ(i->SETRATIO(1, 2), E_FAIL);
  EXPECT_EQ(i->QUERYTEXTMETRICS(nullptr), E_FAIL);
  EXPECT_EQ(i->ADDREFHFONT(0x1234), E_FAIL);

  EXPECT_EQ(i->PUT_NAME("Courier New"), S_OK);
  BSTR name = SysAllocString("old");
  EXPECT_EQ(i->GET_NAME(&name), S_OK);
  EXPECT_STREQ(name, "Courier New");
  SysFreeString(name);

  struct BoolCase {
    HRESULT (IQzFont::*put)(BOOL16);
    HRESULT (IQzFont::*get)(BOOL16*);
    QzMemberId id;
  };
  for (const BoolCase& c : std::vector<BoolCase>{{&IQzFont::PUT_BOLD, &IQzFont::GET_BOLD, QZID_FONTBOLD},
                                                 {&IQzFont::PUT_ITALIC, &IQzFont::GET_ITALIC, QZID_FONTITALIC},
                                                 {&IQzFont::PUT_UNDERLINE, &IQzFont::GET_UNDERLINE, QZID_FONTUNDERLINE},
                                                 {&IQzFont::PUT_STRIKETHROUGH, &IQzFont::GET_STRIKETHROUGH,
                                                  QZID_FONTSTRIKETHROUGH},
                                                 {&IQzFont::PUT_TRANSPARENT, &IQzFont::GET_TRANSPARENT,
                                                  QZID_FONTTRANSPARENT}}) {
    BOOL16 value = 5;
    EXPECT_EQ((i->*c.put)(TRUE), S_OK);
    EXPECT_EQ((i->*c.get)(&value), S_OK);
    EXPECT_EQ(value, BOOL16(-1));
    EXPECT_EQ((i->*c.get)(nullptr), CTL_E_INVALIDUSEOFNULL);
  }
  SHORT weight = 0, charset = 0;
  EXPECT_EQ(i->PUT_WEIGHT(600), S_OK);
  EXPECT_EQ(i->GET_WEIGHT(&weight), S_OK);
  EXPECT_EQ(weight, 600);
  EXPECT_EQ(i->PUT_CHARSET(2), S_OK);
  EXPECT_EQ(i->GET_CHARSET(&charset), S_OK);
  EXPECT_EQ(charset, 2);
  COLORREF colour = 0;
  EXPECT_EQ(i->PUT_COLOR(0x80000005), S_OK);  // a system colour
  EXPECT_EQ(i->GET_COLOR(&colour), S_OK);
  EXPECT_EQ(colour, GetSysColor(5));
}

TEST_F(FontTest, TheValidatorOffersTheFamiliesOnceSortedAndEachOnce) {
  QzSetFontFamilies({"Times New Roman", "Arial", "System", "arial"});
  IQzObject* font = NewFont();
  tagQZMEMBERDEF* def = nullptr;
  ASSERT_TRUE(font->ITEMGETDEF(QZKIND_PROPERTY, QZID_FONTNAME, &def));
  ASSERT_NE(def->prop.pValidate, nullptr);
  auto* names = dynamic_cast<CQZFONTNAMEVALIDATE*>(def->prop.pValidate);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->listBuilt(), 0);
  LPSTR* texts = nullptr;
  WORD count = 0;
  ASSERT_TRUE(names->GETSTRINGLIST(&texts, &count));
  std::vector<std::string> got(texts, texts + count);
  EXPECT_EQ(got, (std::vector<std::string>{"Arial", "System", "Times New Roman"}));

  // Families installed afterwards are not offered: the list is built once.
  QzSetFontFamilies({"Wingdings"});
  tagQZPROPDATA value;
  INITQZPROPDATA(&value);
  value.var.vt = VT_BSTR;
  value.var.bstrVal = SysAllocString("Arial");
  WORD code = 0;
  names->VALIDATE(font, QZID_FONTNAME, &value, &code);
  VariantClear(&value.var);
  ASSERT_TRUE(names->GETSTRINGLIST(&texts, &count));
  EXPECT_EQ(count, 3);

  // The enumeration stops at once without a list box.
  LOGFONT lf{};
  EXPECT_EQ(ENUMFONTFAMPROC(&lf, nullptr, 0, 0x12340000), 0);
  QzSetFontFamilies({"Arial", "Courier New", "MS Sans Serif", "Symbol", "System", "Times New Roman"});
}

}  // namespace
