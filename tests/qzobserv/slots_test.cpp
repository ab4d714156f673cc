// Slot order of every interface: separately built libraries reach each
// operation by its place, so the places are pinned against fixed tables.
//
// Each operation's place is read from the interface class built from its
// operation list (the virtual-table offset that a pointer to the member
// carries), so a swapped, missing or extra entry in a list fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qzcollectioniface.h"
#include "qzdbifaces.h"
#include "qzextifaces.h"
#include "qzinterfaces.h"
#include "qzfont.h"
#include "qzobjectapp.h"
#include "qzpicture.h"

namespace {

// A pointer to a virtual member holds 1 + its byte offset in the virtual
// table, followed by the this-adjustment (the Itanium C++ ABI of x86-64).
template <class M>
long VirtualSlot(M member) {
  static_assert(sizeof(M) == 2 * sizeof(void*), "a member pointer is two words");
  struct {
    std::uintptr_t ptr;
    std::ptrdiff_t adjust;
  } rep;
  std::memcpy(&rep, &member, sizeof rep);
  if ((rep.ptr & 1) == 0) return -1;  // not a virtual operation
  return static_cast<long>((rep.ptr - 1) / sizeof(void*));
}

struct Slot {
  const char* name;
  long place;
};

#define QZ_OP_SLOT(I, R, N, P) Slot{#N, VirtualSlot(static_cast<R (I::*) P>(&I::N))},

// Every operation of I, counting ones first, with its place in I's table.
#define SLOTS_OF(I) std::vector<Slot>{QZ_ALL_OPS(QZ_OP_SLOT, I)}

// The names in the order of their places, counting from QUERYINTERFACE (an
// interface that also is an IUnknown has IUnknown's three slots before it).
// A gap or a doubled place comes out as "<gap>".
std::vector<std::string> NamesInSlotOrder(const std::vector<Slot>& slots) {
  long first = slots.front().place;
  for (const Slot& s : slots) first = std::min(first, s.place);
  std::vector<std::string> names(slots.size(), "<gap>");
  for (const Slot& s : slots) {
    size_t at = static_cast<size_t>(s.place - first);
    if (s.place < 0 || at >= names.size() || names[at] != "<gap>") {
      names.push_back(std::string("<misplaced ") + s.name + ">");
      continue;
    }
    names[at] = s.name;
  }
  return names;
}

void ExpectSlots(const std::vector<Slot>& slots, const std::vector<std::string>& table) {
  std::vector<std::string> got = NamesInSlotOrder(slots);
  EXPECT_EQ(got.size(), table.size()) << "operation count";
  for (size_t i = 0; i < std::max(got.size(), table.size()); ++i) {
    const std::string g = i < got.size() ? got[i] : "<none>";
    const std::string t = i < table.size() ? table[i] : "<none>";
    EXPECT_EQ(g, t) << "slot " << i;
  }
}

// Tables in slot order, slot 0 first.

TEST(InterfaceSlots, ObjectInterface) {
  ExpectSlots(SLOTS_OF(IQzObject), {
    "QUERYINTERFACE", "ADDREF", "RELEASE", "EDIT", "INSPECT", "RUN", "PRINT", "DERIVE", "COPY", "LINK",
    "ADVISE", "MOVE", "DELETE", "INIT", "TERM", "ONLASTRELEASE", "GETFLAGS", "SETFLAG", "GETRUNMODE",
    "GETVERSION", "GETNEXTCOUNTER", "GETNEXTDISPID", "GETNAME", "GETBITMAP", "GETCURSOR", "GETINSTANCE",
    "GETEFFECTS", "GETMODULE", "SETMODULE", "GETTYPEINFO", "GETCLASSID", "GETDEFAULTMEMBER", "GETPARENT",
    "GETBUILTINPARENT", "SETPARENT", "GETCONTAINER", "GETCONTAINER", "GETROOTCONTAINER", "SETCONTAINER",
    "GETHANDLER", "ISDIRTY", "ISDIRTY", "ISREADONLY", "ISREADONLY", "LOAD", "LOADCOMPLETED", "SAVE",
    "SAVECOMPLETED", "GETSTORAGE", "SETSTORAGE", "ITEMGETCOUNT", "ITEMSETGROWBY", "ITEMINDEX", "ITEMINDEX",
    "ITEMCHILDINDEX", "ITEMGET", "ITEMGET", "ITEMGET", "ITEMSET", "ITEMSET", "ITEMSET", "ITEMADD",
    "ITEMREMOVE", "ITEMREMOVEALL", "ITEMMOVE", "ITEMREVERT", "ITEMGETDEF", "ITEMGETDEF", "ITEMSETDEF",
    "ITEMSETDEF", "ITEMGETSLOT", "ITEMGETSLOT", "ITEMSETSLOT", "ITEMSETSLOT", "ITEMSETBATCH",
    "GETINSTANCEDATA", "SETINSTANCEDATA", "ITEMINDEXEXT",
  });
}

TEST(InterfaceSlots, GeneralService) {
  ExpectSlots(SLOTS_OF(IQzService), {
    "QUERYINTERFACE", "ADDREF", "RELEASE", "CREATEOBJECTHANDLER", "CREATEVALIDATEHANDLER",
    "CREATESTORAGEHANDLER", "CREATESTREAMHANDLER", "CREATEDISPATCHHANDLER", "CREATELINKOBJECT",
    "GETSTOCKVALIDATEHANDLER", "LOADSTRING", "LOADSTRINGARG", "LOADPICTURE", "LOADCURSOR", "LOADMEMBERS",
    "LOADMEMBERS", "LOADMEMBERS", "GETSTOCKMEMBER", "DODATAEXCHANGE", "CONTROLFROMPROP", "PROPFROMCONTROL",
    "STRINGFROMPROPDATA", "STRINGFROMPROPDATA", "GETVARIANTTYPENAME", "READINIPROPS", "READINIPROPS",
    "WRITEINIPROPS", "PROPERTYPOSITION", "METHODPOSITION", "OBJECTNAMEDIALOG", "TEXTPROPERTYDIALOG",
    "SETFONTPROPS", "GETFONTPROPS", "PUSHERROR", "PUSHERROR", "PUSHERROREX", "PUSHOLEERROR",
    "PUSHOBJECTERROR", "PUSHVALIDATIONERROR", "CHECKSYSRESOURCES", "DISPLAYERRORS", "POPUPLIST",
    "GETSTOCKMEMBERBYNAME", "GETFIRSTSTOCKMEMBER", "GETNEXTSTOCKMEMBER", "LOADICON", "EVENTPOSITION",
    "CREATEUSEREVENT", "STOCKEVENTBYEXTERNALDISPID", "AREDELETIONSALLOWED", "WEBENABLE",
  });
}

TEST(InterfaceSlots, NameService) {
  ExpectSlots(SLOTS_OF(IQzNameService), {
    "QUERYINTERFACE", "ADDREF", "RELEASE", "SETININAME", "GETININAME", "LOADOBJECTLIBRARY",
    "LOADOBJECTLIBRARY", "LOADOBJECTLIBRARIES", "GETINSTANCE", "FREELIBRARIES", "GETBUILTIN",
    "GETRESIDENTBUILTIN", "ADDBUILTIN", "ADDBUILTINCOMPONENTS", "GETOBJECTABS", "GETAPPOBJECT",
    "GETAPPINTERFACE", "GETQUELMAR", "GETAPPLICATION", "FREEAPPLICATION", "FREEALLAPPLICATIONS",
    "NEWAPPLICATION", "BINDLINKMONIKER",
  });
}

TEST(InterfaceSlots, LanguageService) {
  ExpectSlots(SLOTS_OF(IQzLangService), {
    "QUERYINTERFACE", "ADDREF", "RELEASE", "CREATEMETHODHANDLER", "GETVARIANTTYPENAME", "GETPROTOTYPE",
    "GETPROTOTYPE", "GETEVENTDEF", "GETSTDMETHODTYPEINFO", "FIREEVENT", "GETSTDTYPELIB", "ASSIGNACTION",
    "ASSIGNACTION", "FIREWINMSGEVENT", "FIREEVENTV", "ENUMMODULES", "ENDENUMMODULES",
  });
}

TEST(InterfaceSlots, ValidationHandler) {
  ExpectSlots(SLOTS_OF(IQzValidate), {
    "QUERYINTERFACE", "ADDREF", "RELEASE", "GETFLAGS", "GETSTRING", "GETSTRINGLIST", "GETVALUE",
    "GETVALUELIST", "GETENUMBASE", "GETRANGE", "GETDATAEXCHANGE", "GETMESSAGE", "GETLASTERROR", "LOAD",
    "SETFLAGS", "SETDISPID", "SETSTRINGLIST", "SETVALUELIST", "SETRANGE", "SETINSPECTOR", "DODATAEXCHANGE",
    "INSPECT", "VALIDATE",
  });
}

TEST(InterfaceSlots, PictureInterface) {
  // The OLE picture interface's shape, then this system's own from slot 17.
  ExpectSlots(SLOTS_OF(IQzPicture), {
    "QUERYINTERFACE", "ADDREF", "RELEASE", "GET_HANDLE", "GET_HPAL", "GET_TYPE", "GET_WIDTH", "GET_HEIGHT",
    "RENDER", "SET_HPAL", "GET_CURDC", "SELECTPICTURE", "GET_KEEPORIGINALFORMAT", "PUT_KEEPORIGINALFORMAT",
    "PICTURECHANGED", "SAVEASFILE", "GET_ATTRIBUTES", "GET_PICTUREFILENAME", "GET_PICTUREINPROJECT", "DRAW",
    "READBITS", "LOADBUFFER", "ICONTOCURSOR", "WRITEBITS",
  });
}

TEST(InterfaceSlots, FontInterface) {
  ExpectSlots(SLOTS_OF(IQzFont), {
    "QUERYINTERFACE", "ADDREF", "RELEASE", "GET_NAME", "PUT_NAME", "GET_SIZE", "PUT_SIZE", "GET_BOLD",
    "PUT_BOLD", "GET_ITALIC", "PUT_ITALIC", "GET_UNDERLINE", "PUT_UNDERLINE", "GET_STRIKETHROUGH",
    "PUT_STRIKETHROUGH", "GET_WEIGHT", "PUT_WEIGHT", "GET_CHARSET", "PUT_CHARSET", "GET_HFONT", "CLONE",
    "ISEQUAL", "SETRATIO", "QUERYTEXTMETRICS", "ADDREFHFONT", "RELEASEHFONT", "GET_COLOR", "PUT_COLOR",
    "GET_TRANSPARENT", "PUT_TRANSPARENT",
  });
}

TEST(InterfaceSlots, CollectionInterface) {
  ExpectSlots(SLOTS_OF(IQzCollection), {
    "QUERYINTERFACE", "ADDREF", "RELEASE", "ADDITEM", "GETACTIVEITEM", "GETACTIVEITEM", "GETACTIVEITEM",
    "GETACTIVEITEM", "SETACTIVEITEM", "SETACTIVEITEM", "CYCLE",
  });
}

TEST(InterfaceSlots, DropService) {
  ExpectSlots(SLOTS_OF(IQzDropService), {
    "QUERYINTERFACE", "ADDREF", "RELEASE", "DODRAGDROP", "DODRAGDROP", "REGISTERDRAGDRAW", "REVOKEDRAGDRAW",
    "DODRAGDRAW", "ENDDRAGDRAW", "SETMOUSETRACKER", "SETMOUSETRACKER", "CLEARMOUSETRACKER", "VERBPOPUP",
    "VERBPOPUP", "VERBPOPUP", "DODROPEFFECT", "DODROPEFFECT", "MERGECURSORS", "CREATEOBJECTCURSOR",
    "CREATEOBJECTCURSOR", "POPUPMEMBERLIST",
  });
}

TEST(InterfaceSlots, ModuleInterface) {
  // The 32-bit build's seventh operation GETINITCOUNT stands at slot 6.
  ExpectSlots(SLOTS_OF(IQzObjectDll), {
    "QUERYINTERFACE", "ADDREF", "RELEASE", "INITIALIZE", "TERMINATE", "INSTANTIATEBUILTIN", "GETINITCOUNT",
  });
}

TEST(InterfaceSlots, ApplicationInterface) {
  // The 32-bit build's one more operation stands before DEFERDELETION,
  // which is slot 72 there.
  ExpectSlots(SLOTS_OF(IQzApplication), {
    "QUERYINTERFACE", "ADDREF", "RELEASE", "ONLASTRELEASE", "GETTASK", "ISCONTENTITEM", "GETCONTENTITEM",
    "GETCOLLECTION", "GETACTIVEITEM", "SETACTIVEITEM", "ADDCOLLECTIONITEM", "ADDCOLLECTIONLINK",
    "REMOVECOLLECTIONITEM", "CLOSEALLPROJECTS", "GETSELECTEDOBJECT", "SETSELECTEDOBJECT",
    "DELETESELECTEDOBJECT", "RUN", "GETRUNFLAGS", "CHECKGLOBALADVISE", "GLOBALLINK", "GLOBALADVISE",
    "ENABLEGLOBALADVISE", "ENABLEGLOBALADVISE", "ISQUELMAR", "GETQUELMAR", "GETDICTIONARY", "GETHELPCONTEXT",
    "SETHELPCONTEXT", "SETHELPCONTEXT", "SHOWHELP", "SHOWHELP", "SHOWHELP", "GETMAINWINDOW",
    "SETMAINSTATUSTEXT", "GETMAINHWND", "GETOWNERHWND", "GETROOTOWNERHWND", "GETZPLANEHWND", "ENABLEINPUT",
    "ENABLEINPUTIMMEDIATE", "ISINPUTENABLED", "ENABLEWINDOWS", "ENABLETOPMOST", "CLIPCUT", "CLIPCOPY",
    "CLIPPASTE", "CLIPISPASTEAVAILABLE", "CLIPGETEFFECTS", "HANDLEACCELERATORS", "PREPAREPRINTING", "PRINT",
    "CANCELPRINTING", "GETEXITFLAG", "SETEXITFLAG", "GETSELECTEDOBJECTS", "CLEARSELECTEDOBJECTS",
    "DELETESELECTEDOBJECTS", "ADDSELECTEDOBJECT", "REMOVESELECTEDOBJECT", "TOGGLESELECTEDOBJECT",
    "ISOBJECTSELECTED", "GETSELECTEDCOUNT", "GETSERVERSTRINGBINDINGFROMVOSSE", "ISUNDOAVAILABLE",
    "LOGUNDODELETE", "LOGUNDOPROPCHANGE", "LOGUNDONAMECHANGE", "UNDO", "SETHELPFILEANDCONTEXT",
    "ENABLEDELETIONS", "RESERVED32", "DEFERDELETION",
  });
}

TEST(InterfaceSlots, ProjectInterface) {
  // The 32-bit build's one more operation puts OPEN at slot 6.
  ExpectSlots(SLOTS_OF(IQzProject), {
    "QUERYINTERFACE", "ADDREF", "RELEASE", "NEW", "NEW", "RESERVED32", "OPEN", "SAVE", "SAVEAS", "CLOSE",
    "ACTIVATE", "ATTACH", "DETACH", "ISNEW", "GETBRIEFING", "ONPAGECLOSE", "GETPROJECTTYPE",
    "SETPROJECTTYPE", "ISPROJECTOPEN", "MERGE", "ISRUNONLY", "SAVEINSTANCE", "RESTOREINSTANCE", "GETFLAGS",
    "EXTRACTSTRINGPROPERTIES",
  });
}

// The outside interfaces the framework calls: only the called operations
// have names; the slots before them are held.
TEST(InterfaceSlots, OutsideInterfaces) {
  // The main window: 7 its handle, 8 the inspector, 9 the status text, 12
  // the restore query.
  ExpectSlots(SLOTS_OF(IQzMainWindow), {"QUERYINTERFACE", "ADDREF", "RELEASE", "RESERVED3", "RESERVED4",
                                        "RESERVED5", "RESERVED6", "GETWINDOWHANDLE", "INSPECT", "SETSTATUSTEXT",
                                        "RESERVED10", "RESERVED11", "QUERYRESTOREMAXIMIZED"});
  // The code-module interface's fourth operation opens the code, the fifth
  // prepares the save, the eighth runs a procedure; slots 19 to 21 hand
  // the printer the code text and the title.
  ExpectSlots(SLOTS_OF(IQzCodeModule),
              {"QUERYINTERFACE", "ADDREF", "RELEASE", "EDITCODE", "PREPARESAVE", "RESERVED5", "RESERVED6",
               "RUNPROCEDURE", "RESERVED8", "RESERVED9", "RESERVED10", "RESERVED11", "RESERVED12", "RESERVED13",
               "RESERVED14", "RESERVED15", "RESERVED16", "RESERVED17", "RESERVED18", "GETTEXTLENGTH", "READTEXT",
               "GETTITLE"});
  // The editing interface's fourth operation registers, slot 6 builds, the
  // ninth tells names that need brackets, slot 10 hears a loaded project.
  ExpectSlots(SLOTS_OF(IQzCodeModuleEditor), {"QUERYINTERFACE", "ADDREF", "RELEASE", "REGISTER", "PASTETEXT",
                                              "RESERVED5", "BUILDCODE", "UNREGISTER", "NEEDSBRACKETS",
                                              "RESERVED9", "PROJECTLOADED"});
  // The draw target: seven operations.
  ExpectSlots(SLOTS_OF(IQzDrawTarget), {"QUERYINTERFACE", "ADDREF", "RELEASE", "DRAWSTART", "DRAWMOVE", "DRAWEND",
                                        "DRAWENTER"});
  // The action's fifth operation takes the argument record.
  ExpectSlots(SLOTS_OF(IQzAction), {"QUERYINTERFACE", "ADDREF", "RELEASE", "RESERVED3", "SETARGUMENTS"});
  // The site: 4 the control's rectangle, 5 places an object (the sixth
  // operation), 7 shows the container, 9 a control's message, 10 the drop
  // target, twelve in all.
  ExpectSlots(SLOTS_OF(IQzSite), {"QUERYINTERFACE", "ADDREF", "RELEASE", "SITEVALUE2", "ONCONTROLRECT",
                                  "PLACEOBJECT", "SITEVALUE3", "SHOWSITE", "SITEVALUE6", "ONCONTROLMESSAGE",
                                  "GETDROPTARGET", "SITEVALUE9"});
  // The control's eighth operation takes an object, slot 11 copies its
  // text, slot 13 takes the site, sixteen in all.
  ExpectSlots(SLOTS_OF(IQzControl), {"QUERYINTERFACE", "ADDREF", "RELEASE", "GETWINDOW", "GETRECT", "SETRECT",
                                     "CONTROLVALUE3", "ASSIGNOBJECT", "ONCONTAINERMESSAGE", "AMBIENTCHANGE",
                                     "GETPRINTPAGECOUNT", "COPYTOCLIPBOARD", "DODROPEFFECT", "SETSITE",
                                     "CONTROLVALUE10", "DETACH"});
  // The toolbar: 47 operations, the library's calls in their order.
  ExpectSlots(SLOTS_OF(IQzToolbar), {
    "QUERYINTERFACE", "ADDREF", "RELEASE", "ACTIVATE", "ADDBUTTON", "ADDBUTTON", "ADDCTL", "ADDSEPARATOR",
    "ADDSTOCKBUTTON", "ADDSTOCKGAP", "ADDSTOCKGAPEX", "ADDTEXTPANE", "DESTROYCTL", "ENABLECTL", "ENABLE",
    "ENABLETOOLTIPS", "GETBTNSIZE", "GETCTLFROMINDEX", "GETCTLUNDERPT", "GETINDEXFROMCTL", "GETLOCK",
    "GETORIENTATION", "GETEXTENT", "GETEXTENTHIGH", "GETHWND", "TOOLBARVALUE22", "ISENABLED", "ISVISIBLE",
    "MOVECTLPOS", "MOVECTL", "REPOSITION", "SELECT", "SETBORDERS", "SETBTNBITMAP", "SETBTNSIZE",
    "SETBTNTEXT", "SETCTLLOCK", "SETCTLSTATE", "SETCTLTEXT", "SETGAPCOUNT", "SETLOCK", "SETORIENTATION",
    "SETSTAYONTOP", "SETSTYLE", "SHOW", "SHOWCTL", "DETACH",
  });
  // A page's z-order: 4 asks, 9 moves.
  ExpectSlots(SLOTS_OF(IQzZOrderSite), {"QUERYINTERFACE", "ADDREF", "RELEASE", "RESERVED3", "CANZORDER",
                                        "RESERVED5", "RESERVED6", "RESERVED7", "RESERVED8", "ZORDER"});
  // Class 1032's registration and class 1036's inspector: the fourth operation.
  ExpectSlots(SLOTS_OF(IQzOleClassRegistrar), {"QUERYINTERFACE", "ADDREF", "RELEASE", "REGISTERCLASS"});
  ExpectSlots(SLOTS_OF(IQzInspector), {"QUERYINTERFACE", "ADDREF", "RELEASE", "INSPECTMEMBER"});
}

// The dictionary: 3 finds an object by name, 12 hears a project that is
// about to be written, 17 chooses measures.
TEST(InterfaceSlots, DictionaryInterface) {
  std::vector<std::string> table = {"QUERYINTERFACE", "ADDREF", "RELEASE", "GETOBJECT"};
  for (int slot = 4; slot <= 16; ++slot)
    table.push_back(slot == 12 ? std::string("PROJECTSAVING") : "RESERVED" + std::to_string(slot));
  table.push_back("CHOOSEMEASURES");
  ExpectSlots(SLOTS_OF(IQzDictionary), table);
}

// An interface that is also an IUnknown keeps IUnknown's three slots first,
// so its own operations start at slot 3 of the real table.
TEST(InterfaceSlots, CountingOperationsFollowTheUnknownOnes) {
  EXPECT_EQ(VirtualSlot(&IQzObject::QueryInterface), 0);
  EXPECT_EQ(VirtualSlot(&IQzObject::QUERYINTERFACE), 3);
  EXPECT_EQ(VirtualSlot(&IQzApplication::QUERYINTERFACE), 0);
}

// The database server: 6 disconnects, 7 answers the connection, 35 the
// server's string binding.
TEST(InterfaceSlots, DatabaseServerInterface) {
  std::vector<std::string> table = {"QUERYINTERFACE", "ADDREF", "RELEASE", "RESERVED3", "RESERVED4", "RESERVED5",
                                    "DISCONNECT", "ISCONNECTED"};
  for (int slot = 8; slot <= 34; ++slot) {
    switch (slot) {
      case 11: table.push_back("GETHANDLES"); break;
      case 16: table.push_back("EXECUTE"); break;
      case 17: table.push_back("GETOUTPUT"); break;
      case 23: table.push_back("GETOUTPUTLENGTH"); break;
      case 24: table.push_back("FREEOUTPUT"); break;
      default: table.push_back("RESERVED" + std::to_string(slot));
    }
  }
  table.push_back("GETSERVERSTRINGBINDING");
  ExpectSlots(SLOTS_OF(IQzQuelmar), table);
}

}  // namespace
