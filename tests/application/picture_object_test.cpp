// The picture object on the started library: setting the file name reads
// the file (or refuses it with its reason and nothing lost), derived
// pictures share the data and outlive their parent, PictureInProject's
// guards, notices, drop effects, editing with a recording editor, saving and
// loading with and without the data, and the picture interface's codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "picture_bytes.h"
#include "qzbuiltinclasses.h"
#include "qzeh.h"
#include "qzmemberdata.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"
#include "qzvarstream.h"
#include "scratch_dir.h"
#include "started_library.h"

namespace {

using namespace pictest;

// The editor of class 1070 as the test records it.
struct EditorRecord {
  std::vector<IQzObject*> initialised;  // the picture each INIT was given
  std::vector<DWORD> linkMasks;
  IQzObject* editor = nullptr;  // the last one initialised
  int made = 0;                 // editors derived
  int edits = 0;
  BOOL16 initAnswer = TRUE;
};
EditorRecord* g_editorRecord = nullptr;

class RecordingEditor : public CQZSTDOBJECT {
 public:
  RecordingEditor(IUnknown* outer, IUnknown** unknown, DWORD flags) : CQZSTDOBJECT(outer, unknown, flags) {
    if (flags & QZOF_BUILTIN) QzHelperService()->LOADMEMBERS(this, 9102);
  }
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    ++g_editorRecord->made;
    return QzNewStdObject<RecordingEditor>(0, object);
  }
  BOOL16 INIT(tagQZINITCONTEXT* context) override {
    g_editorRecord->initialised.push_back(reinterpret_cast<IQzObject*>(context->createValue));
    g_editorRecord->editor = this;
    return g_editorRecord->initAnswer;
  }
  BOOL16 LINK(IQzObject* target, DWORD key, DWORD mask) override {
    g_editorRecord->linkMasks.push_back(mask);
    return CQZSTDOBJECT::LINK(target, key, mask);
  }
  BOOL16 EDIT() override {
    ++g_editorRecord->edits;
    return TRUE;
  }
};

// What a picture's links receive.
struct NoticeRecord {
  std::vector<DWORD> codes;
};
NoticeRecord* g_notices = nullptr;
class NoticeReceiver : public CQZSTDOBJECT {
 public:
  using CQZSTDOBJECT::CQZSTDOBJECT;
  BOOL16 ADVISE(tagQZADVISEDATA* data) override {
    if (g_notices && data) g_notices->codes.push_back(data->code);
    return TRUE;
  }
};

class PictureObjectTest : public fakes::StartedLibraryTest {
 protected:
  void SetUp() override {
    StartedLibraryTest::SetUp();
    dir = fakes::FreshScratchDir("picture_object", "qz_picture_tests");
    EH_StackReset();
  }
  void TearDown() override {
    for (IQzObject* o : made) o->RELEASE();
    made.clear();
    StartedLibraryTest::TearDown();
  }
  std::string File(const std::string& name, const Bytes& bytes) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    return path;
  }
  IQzObject* NewPicture() {
    IQzObject* p = lib->Derive(QZCLASS_PICTURE);
    if (p) made.push_back(p);
    return p;
  }
  IQzObject* Derived(IQzObject* from) {
    tagQZCREATECONTEXT context{};
    IQzObject* object = nullptr;
    if (!from->DERIVE(&context, &object)) return nullptr;
    made.push_back(object);
    return object;
  }
  static CQZSTDPICTURE* Of(IQzObject* o) { return CQZSTDPICTURE::FROMOBJECT(o); }
  static SHORT I2(IQzObject* o, QzMemberId id) {
    SHORT v = -99;
    GETPROPI2VAL(o, id, &v);
    return v;
  }
  static LONG I4(IQzObject* o, QzMemberId id) {
    LONG v = -99;
    GETPROPI4VAL(o, id, &v);
    return v;
  }
  static std::string Name(IQzObject* o) {
    std::string s;
    GETPROPSTRVAL(o, QZID_PICTUREFILENAME, s);
    return s;
  }
  static BOOL16 InProject(IQzObject* o) {
    BOOL16 b = 7;
    GETPROPBOOLVAL(o, QZID_PICTUREINPROJECT, &b);
    return b;
  }
  static std::vector<WORD> Messages() {
    std::vector<WORD> out;
    for (UINT i = 0; i < UINT(EH_GetNumErrors()); ++i) {
      EH_RECORD r{};
      if (QzEhGetRecord(i, &r)) out.push_back(r.code);
    }
    return out;
  }
  IQzPicture* Iface(IQzObject* o) {
    void* p = nullptr;
    o->QUERYINTERFACE(IID_IQzPicture, &p);
    if (p) static_cast<IQzPicture*>(p)->Release();  // the object holds it
    return static_cast<IQzPicture*>(p);
  }

  std::string dir;
  std::vector<IQzObject*> made;
};

TEST_F(PictureObjectTest, SettingTheFileNameReadsTheFile) {
  IQzObject* p = NewPicture();
  ASSERT_NE(p, nullptr);
  std::string bmp = File("a.bmp", BitmapFile(6, 4, 8, 3));
  ASSERT_TRUE(SETPROPSTRVAL(p, QZID_PICTUREFILENAME, bmp));
  EXPECT_EQ(I2(p, QZID_PICTURETYPE), 1);
  EXPECT_EQ(I4(p, QZID_PICTUREWIDTH), 6);
  EXPECT_EQ(I4(p, QZID_PICTUREHEIGHT), 4);
  EXPECT_EQ(WORD(I2(p, QZID_PICTUREHANDLE)), WORD(Of(p)->image()->bitmap));
  EXPECT_EQ(WORD(I2(p, QZID_PICTUREPALETTE)), WORD(Of(p)->image()->palette));
  EXPECT_NE(Of(p)->image()->palette, HPALETTE(0));
  EXPECT_EQ(BITMAPFROMPICTURE(p), Of(p)->image()->bitmap);

  std::string ico = File("a.ico", IconFile({IconImage(16)}));
  ASSERT_TRUE(SETPROPSTRVAL(p, QZID_PICTUREFILENAME, ico));
  EXPECT_EQ(I2(p, QZID_PICTURETYPE), 3);
  EXPECT_EQ(I4(p, QZID_PICTUREWIDTH), 32);
  EXPECT_EQ(I2(p, QZID_PICTUREPALETTE), 0);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PictureObjectTest, ARefusedFileLeavesThePictureAsItWasWithItsReason) {
  IQzObject* p = NewPicture();
  std::string good = File("good.bmp", BitmapFile(4, 4, 24));
  ASSERT_TRUE(SETPROPSTRVAL(p, QZID_PICTUREFILENAME, good));
  const QzPictureImage* before = Of(p)->image();
  SHORT handle = I2(p, QZID_PICTUREHANDLE);
  struct Case {
    const char* name;
    Bytes bytes;
    WORD message;
  };
  Bytes many = BitmapFile(4, 4, 8);
  Set32(many, 14 + 32, 257);
  Bytes mask = IconFile({IconImage(32)});
  Set32(mask, 6 + 8, 100);
  const std::vector<Case> cases = {
      {"many.bmp", many, QZMSG_PICTUREFORMAT},
      {"mask.ico", mask, QZMSG_PICTURESHORT},
      {"text.txt", Bytes(30, 'x'), QZMSG_PICTUREFORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EH_StackReset();
    EXPECT_FALSE(SETPROPSTRVAL(p, QZID_PICTUREFILENAME, File(c.name, c.bytes)));
    EXPECT_EQ(Name(p), good);
    EXPECT_EQ(Of(p)->image(), before);
    EXPECT_EQ(I2(p, QZID_PICTUREHANDLE), handle);
    EXPECT_EQ(I2(p, QZID_PICTURETYPE), 1);
    // No briefing is active: the message is pushed without an object.
    EXPECT_EQ(Messages(), std::vector<WORD>{c.message});
  }
  EH_StackReset();
  EXPECT_FALSE(SETPROPSTRVAL(p, QZID_PICTUREFILENAME, dir + "/missing.bmp"));
  EXPECT_EQ(Name(p), good);
  EXPECT_TRUE(Messages().empty());  // a file that cannot be opened is refused without one

  // With an active briefing the reason is pushed against it.
  IQzObject* briefing = lib->Derive(1013, "Brief");
  ASSERT_NE(briefing, nullptr);
  made.push_back(briefing);
  ASSERT_TRUE(lib->app->ADDCOLLECTIONITEM(QzNameOrId(WORD(1021)), briefing, 0xFFFF));
  ASSERT_TRUE(lib->app->SETACTIVEITEM(QzNameOrId(WORD(1021)), briefing));
  EH_StackReset();
  EXPECT_FALSE(SETPROPSTRVAL(p, QZID_PICTUREFILENAME, File("many.bmp", many)));
  ASSERT_EQ(Messages(), std::vector<WORD>{QZMSG_PICTUREFORMAT});
  EH_RECORD record{};
  ASSERT_TRUE(QzEhGetRecord(0, &record));
  EXPECT_NE(std::string(record.message).find("Brief"), std::string::npos) << record.message;
  EXPECT_TRUE(lib->app->REMOVECOLLECTIONITEM(QzNameOrId(WORD(1021)), briefing));
}

TEST_F(PictureObjectTest, AnEmptyFileNameClearsAndPictureInProjectIsGuarded) {
  IQzObject* p = NewPicture();
  EXPECT_FALSE(SETPROPBOOLVAL(p, QZID_PICTUREINPROJECT, TRUE));  // no data yet
  EXPECT_FALSE(InProject(p));
  ASSERT_TRUE(SETPROPSTRVAL(p, QZID_PICTUREFILENAME, File("a.bmp", BitmapFile(4, 4, 24))));
  ASSERT_TRUE(SETPROPBOOLVAL(p, QZID_PICTUREINPROJECT, TRUE));
  // A picture with a file of its own keeps PictureInProject.
  WORD index = 0xFFFF;
  ASSERT_TRUE(p->ITEMINDEX(QZKIND_PROPERTY, QZID_PICTUREINPROJECT, &index));
  EXPECT_FALSE(p->ITEMREVERT(QZKIND_PROPERTY, index));
  EXPECT_TRUE(InProject(p));

  size_t objects = QzLiveGdiObjectCount();
  ASSERT_TRUE(SETPROPSTRVAL(p, QZID_PICTUREFILENAME, ""));
  EXPECT_EQ(QzLiveGdiObjectCount(), objects - 1);  // the bitmap went
  for (QzMemberId id : {QZID_PICTURETYPE, QZID_PICTUREHANDLE, QZID_PICTUREPALETTE}) EXPECT_EQ(I2(p, id), 0);
  EXPECT_EQ(I4(p, QZID_PICTUREWIDTH), 0);
  EXPECT_EQ(I4(p, QZID_PICTUREHEIGHT), 0);
  EXPECT_FALSE(InProject(p));
  EXPECT_EQ(Of(p)->image(), nullptr);
  EXPECT_TRUE(p->ITEMREVERT(QZKIND_PROPERTY, index));  // no file of its own now
}

TEST_F(PictureObjectTest, DerivedPicturesShareAndOutliveTheirParent) {
  IQzObject* parent = NewPicture();
  ASSERT_TRUE(SETPROPSTRVAL(parent, QZID_PICTUREFILENAME, File("a.bmp", BitmapFile(4, 2, 24))));
  ASSERT_TRUE(SETPROPBOOLVAL(parent, QZID_PICTUREINPROJECT, TRUE));
  size_t objects = QzLiveGdiObjectCount();
  IQzObject* child = Derived(parent);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Of(child)->image(), Of(parent)->image());
  EXPECT_FALSE(Of(child)->OWNSDATA());
  EXPECT_EQ(QzLiveGdiObjectCount(), objects);  // nothing new for a sharer

  // The parent reads another file and passes it down: the child shares the
  // new data, and the old bitmap goes once nobody holds it.
  const QzPictureImage* first = Of(parent)->image();
  ASSERT_TRUE(SETPROPSTRVAL(parent, QZID_PICTUREFILENAME, File("b.bmp", BitmapFile(4, 2, 24))));
  EXPECT_NE(Of(parent)->image(), first);
  EXPECT_EQ(Of(child)->image(), Of(parent)->image());
  EXPECT_EQ(QzLiveGdiObjectCount(), objects);
  // A file set on a derived picture gives it data of its own; PictureInProject
  // inherited TRUE becomes its own.
  IQzObject* own = Derived(parent);
  ASSERT_TRUE(SETPROPSTRVAL(own, QZID_PICTUREFILENAME, File("c.ico", IconFile({IconImage(32)}))));
  EXPECT_TRUE(Of(own)->OWNSDATA());
  EXPECT_NE(Of(own)->image(), Of(parent)->image());
  tagQZMEMBER* member = nullptr;
  ASSERT_TRUE(own->ITEMGET(QZKIND_PROPERTY, QZID_PICTUREINPROJECT, &member));
  EXPECT_TRUE(member->wFlags & QZVF_OWNVALUE);
  EXPECT_TRUE(InProject(own));

  // The parent goes: both still draw what they hold.
  made.erase(std::find(made.begin(), made.end(), parent));
  parent->RELEASE();
  HDC dc = CreateCompatibleDC(0);
  HBITMAP target = CreateBitmap(40, 40, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  RECT box{0, 0, 4, 2};
  ASSERT_NE(Iface(child), nullptr);
  EXPECT_EQ(Iface(child)->DRAW(dc, &box, nullptr), S_OK);
  EXPECT_EQ(GetPixel(dc, 3, 1), DibPixel(3, 1, 24, 0));
  RECT big{0, 0, 40, 40};
  EXPECT_EQ(Iface(own)->DRAW(dc, &big, nullptr), S_OK);
  EXPECT_EQ(GetPixel(dc, 5, 4), TableColour(1));
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
}

TEST_F(PictureObjectTest, CopiesWithTheirOwnFileNameHaveTheirOwnObjects) {
  IQzObject* p = NewPicture();
  ASSERT_TRUE(SETPROPSTRVAL(p, QZID_PICTUREFILENAME, File("a.ico", IconFile({IconImage(16)}))));
  tagQZCREATECONTEXT context{};
  IQzObject* copy = nullptr;
  ASSERT_TRUE(p->COPY(&context, &copy));
  made.push_back(copy);
  ASSERT_NE(Of(copy)->image(), nullptr);
  ASSERT_TRUE(Of(copy)->OWNSDATA());  // COPY copies the file name as the copy's own
  EXPECT_NE(Of(copy)->image(), Of(p)->image());
  EXPECT_NE(Of(copy)->image()->icon, Of(p)->image()->icon);
  EXPECT_EQ(WORD(I2(copy, QZID_PICTUREHANDLE)), WORD(Of(copy)->image()->icon));
}

TEST_F(PictureObjectTest, ChangesAreAnnouncedToLinksAndDropEffectsFollowTheKind) {
  NoticeRecord notices;
  g_notices = &notices;
  IQzObject* p = NewPicture();
  IQzObject* receiver = nullptr;
  ASSERT_TRUE(QzNewStdObject<NoticeReceiver>(0, &receiver));
  ASSERT_TRUE(p->LINK(receiver, 5, 0x00010000));
  ASSERT_TRUE(SETPROPSTRVAL(p, QZID_PICTUREFILENAME, File("a.bmp", BitmapFile(4, 4, 24))));
  ASSERT_TRUE(SETPROPI2VAL(p, QZID_PICTUREDRAWMODE, 2));
  size_t changes = 0;
  for (DWORD code : notices.codes) changes += (code & 0x7FFFFFFF) == QZPICTURE_CHANGENOTICE;
  EXPECT_EQ(changes, 2u);
  p->LINK(receiver, 5, 0);
  g_notices = nullptr;
  receiver->RELEASE();

  struct Case {
    IQzObject* object;
    WORD request;
    BOOL16 result;
    DWORD effects;
  };
  IQzObject* prototype = nullptr;
  ASSERT_TRUE(lib->names->GETBUILTIN(QzNameOrId(QZCLASS_PICTURE), &prototype));
  for (const Case& c : std::vector<Case>{{p, 0x10, FALSE, 0}, {p, 0x11, FALSE, 0}, {prototype, 1, TRUE, 9},
                                         {p, 1, TRUE, 0xF}, {prototype, 0, TRUE, 8}, {p, 0, TRUE, 0x3F}}) {
    DWORD effects = 99;
    EXPECT_EQ(c.object->GETEFFECTS(c.request, &effects), c.result);
    EXPECT_EQ(effects, c.effects);
  }
}

TEST_F(PictureObjectTest, EditRunsTheSharedEditor) {
  EditorRecord record;
  g_editorRecord = &record;
  IUnknown* unknown = nullptr;
  auto* editorClass = new RecordingEditor(nullptr, &unknown, QZOF_BUILTIN);
  IQzObject* editorPrototype = editorClass;
  editorPrototype->ADDREF();
  unknown->Release();
  ASSERT_TRUE(SETOBJECTNAME(editorPrototype, "PictureEditor"));
  ASSERT_TRUE(lib->names->ADDBUILTIN(editorPrototype));

  IQzObject* p = NewPicture();
  IQzObject* q = NewPicture();
  EXPECT_TRUE(p->EDIT());
  EXPECT_TRUE(q->EDIT());
  ASSERT_EQ(record.initialised, (std::vector<IQzObject*>{p, q}));
  EXPECT_EQ(record.edits, 2);
  EXPECT_EQ(record.made, 1);
  // One editor for both: its links carry the done notices (and the change notice).
  ASSERT_EQ(record.linkMasks.size(), 2u);
  EXPECT_EQ(record.linkMasks[0] & QZPICTURE_EDITORDONE, QZPICTURE_EDITORDONE);

  // The editor's notice that it is done makes the pictures forget it (its
  // reference goes with it); the next EDIT makes a new one.
  IQzObject* first = record.editor;
  tagQZADVISEDATA done{};
  done.code = QZEVENT_LASTRELEASE;
  done.source = first;
  EXPECT_TRUE(p->ADVISE(&done));
  first->RELEASE();
  EXPECT_TRUE(q->EDIT());
  EXPECT_EQ(record.made, 2);
  EXPECT_EQ(record.edits, 3);

  // A failed INIT lets the editor go; the next EDIT makes a new one.
  record.initAnswer = FALSE;
  EXPECT_FALSE(p->EDIT());
  record.initAnswer = TRUE;
  EXPECT_TRUE(p->EDIT());
  EXPECT_EQ(record.made, 3);
  EXPECT_EQ(record.edits, 4);
  editorPrototype->RELEASE();
  // The editor in use goes with the picture prototype when the library stops.
  for (IQzObject* o : made) o->RELEASE();
  made.clear();
  delete lib;
  lib = nullptr;
  g_editorRecord = nullptr;
}

TEST_F(PictureObjectTest, SavedPicturesLoadWithOrWithoutTheirData) {
  std::string path = File("a.bmp", BitmapFile(5, 3, 4, 6));
  auto saveAndLoad = [&](IQzObject* from) -> IQzObject* {
    IStream* s = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(0, TRUE, &s), S_OK);
    EXPECT_TRUE(from->SAVE(s));
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    IQzObject* to = NewPicture();
    tagQZSTREAMHEADER header{};
    INITSTREAMHEADER(&header);
    EXPECT_TRUE(to->LOAD(s, &header, nullptr));
    EXPECT_TRUE(to->LOADCOMPLETED());
    s->Release();
    return to;
  };
  // With its data: the bitmap comes from the stream even once the file is gone.
  IQzObject* kept = NewPicture();
  ASSERT_TRUE(SETPROPSTRVAL(kept, QZID_PICTUREFILENAME, path));
  ASSERT_TRUE(SETPROPBOOLVAL(kept, QZID_PICTUREINPROJECT, TRUE));
  std::filesystem::remove(path);
  IQzObject* back = saveAndLoad(kept);
  ASSERT_NE(Of(back)->image(), nullptr);
  EXPECT_EQ(Of(back)->image()->image, Of(kept)->image()->image);
  EXPECT_EQ(I2(back, QZID_PICTURETYPE), 1);
  EXPECT_EQ(WORD(I2(back, QZID_PICTUREHANDLE)), WORD(Of(back)->image()->bitmap));

  // Without: read again from the file, or empty when the file is gone.
  File("a.bmp", BitmapFile(5, 3, 4, 6));
  IQzObject* linked = NewPicture();
  ASSERT_TRUE(SETPROPSTRVAL(linked, QZID_PICTUREFILENAME, path));
  back = saveAndLoad(linked);
  ASSERT_NE(Of(back)->image(), nullptr);
  EXPECT_EQ(Of(back)->image()->type, 1);
  std::filesystem::remove(path);
  back = saveAndLoad(linked);
  EXPECT_EQ(Of(back)->image(), nullptr);

  // A picture without a file of its own takes its parent's data once loaded.
  File("a.bmp", BitmapFile(5, 3, 4, 6));
  ASSERT_TRUE(SETPROPSTRVAL(linked, QZID_PICTUREFILENAME, path));
  IQzObject* sharer = Derived(linked);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(0, TRUE, &s), S_OK);
  ASSERT_TRUE(sharer->SAVE(s));
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  IQzObject* loaded = Derived(linked);
  Of(loaded)->FREEPICTURE();  // as a picture made by loading starts
  ASSERT_EQ(Of(loaded)->image(), nullptr);
  tagQZSTREAMHEADER header{};
  INITSTREAMHEADER(&header);
  ASSERT_TRUE(loaded->LOAD(s, &header, nullptr));
  s->Release();
  ASSERT_TRUE(loaded->LOADCOMPLETED());
  EXPECT_EQ(Of(loaded)->image(), Of(linked)->image());
}

TEST_F(PictureObjectTest, InterfaceStatusCodes) {
  IQzObject* p = NewPicture();
  IQzPicture* i = Iface(p);
  ASSERT_NE(i, nullptr);
  void* other = nullptr;
  ASSERT_EQ(p->QUERYINTERFACE(IID_IPicture, &other), S_OK);
  EXPECT_EQ(other, static_cast<void*>(i));
  static_cast<IUnknown*>(other)->Release();

  SHORT type = 9;
  EXPECT_EQ(i->GET_TYPE(&type), S_OK);
  EXPECT_EQ(type, 0);
  BOOL16 flag = 0;
  HDC dc = 0;
  WORD handle = 0;
  EXPECT_EQ(i->GET_PICTUREINPROJECT(nullptr), E_FAIL);
  EXPECT_EQ(i->GET_PICTUREFILENAME(nullptr), CTL_E_INVALIDUSEOFNULL);
  EXPECT_EQ(i->RENDER(0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), E_FAIL);
  EXPECT_EQ(i->GET_CURDC(&dc), E_FAIL);
  EXPECT_EQ(i->SELECTPICTURE(0, &dc, &handle), E_FAIL);
  EXPECT_EQ(i->GET_KEEPORIGINALFORMAT(&flag), E_FAIL);
  EXPECT_EQ(i->PUT_KEEPORIGINALFORMAT(TRUE), E_FAIL);
  EXPECT_EQ(dc, HDC(0));
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(i->PICTURECHANGED(), S_OK);
  RECT box{0, 0, 10, 10};
  EXPECT_EQ(i->DRAW(0, &box, nullptr), E_UNEXPECTED);  // empty

  ASSERT_TRUE(SETPROPSTRVAL(p, QZID_PICTUREFILENAME, File("a.bmp", BitmapFile(96, 48, 24))));
  LONG width = 0, height = 0;
  EXPECT_EQ(i->GET_WIDTH(&width), S_OK);
  EXPECT_EQ(i->GET_HEIGHT(&height), S_OK);
  EXPECT_EQ(width, 2540);
  EXPECT_EQ(height, 1270);
  BSTR name = nullptr;
  EXPECT_EQ(i->GET_PICTUREFILENAME(&name), S_OK);
  EXPECT_EQ(std::string(name), Name(p));
  EXPECT_EQ(i->GET_HANDLE(&handle), S_OK);
  EXPECT_EQ(handle, WORD(Of(p)->image()->bitmap));
  EXPECT_EQ(i->SET_HPAL(0x1234), S_OK);
  EXPECT_EQ(i->GET_HPAL(&handle), S_OK);
  EXPECT_EQ(handle, 0x1234);
  HCURSOR cursor = 0;
  EXPECT_FALSE(i->ICONTOCURSOR(&cursor));  // a bitmap

  // WRITEBITS and READBITS carry the bitmap layout.
  RecordingStream out;
  ASSERT_TRUE(i->WRITEBITS(&out));
  EXPECT_EQ(out.writes.size(), 4u);
  IQzObject* q = NewPicture();
  RecordingStream in(out.data);
  EXPECT_EQ(Iface(q)->READBITS(&in), 0);
  EXPECT_EQ(I2(q, QZID_PICTURETYPE), 1);
  EXPECT_EQ(I4(q, QZID_PICTUREWIDTH), 96);
  RecordingStream notBitmap(Bytes(64, 'x'));
  EXPECT_EQ(Iface(q)->READBITS(&notBitmap), 9);

  // An icon: no bitmap data to write; a cursor from its image.
  ASSERT_TRUE(SETPROPSTRVAL(p, QZID_PICTUREFILENAME, File("a.ico", IconFile({IconImage(32)}))));
  RecordingStream none;
  EXPECT_FALSE(i->WRITEBITS(&none));
  EXPECT_TRUE(none.writes.empty());
  ASSERT_TRUE(i->ICONTOCURSOR(&cursor));
  QzCursorInfo info;
  ASSERT_TRUE(QzGetCursorInfo(cursor, &info));
  EXPECT_TRUE(info.isCursor);
  EXPECT_EQ(info.hotX, 0);
  DestroyCursor(cursor);

  // The older layout sets the type first, then reads the data of that type.
  RecordingStream iconData;
  ASSERT_TRUE(QzWritePictureStream(&iconData, *Of(p)->image()));
  IQzObject* r = NewPicture();
  ASSERT_TRUE(SETPROPI2VAL(r, QZID_PICTURETYPE, 3));
  RecordingStream iconIn(iconData.data);
  EXPECT_EQ(Iface(r)->READBITS(&iconIn), 0);
  ASSERT_NE(Of(r)->image(), nullptr);
  EXPECT_EQ(WORD(I2(r, QZID_PICTUREHANDLE)), WORD(Of(r)->image()->icon));
  RecordingStream cut(Bytes(iconData.data.begin(), iconData.data.end() - 1));
  EXPECT_EQ(Iface(r)->READBITS(&cut), 17);

  // A picture file in memory.
  Bytes bmp = BitmapFile(3, 3, 24);
  EXPECT_TRUE(i->LOADBUFFER(bmp.data(), DWORD(bmp.size())));
  EXPECT_EQ(I2(p, QZID_PICTURETYPE), 1);
  EXPECT_EQ(Name(p), "");
  EXPECT_FALSE(i->LOADBUFFER(nullptr, 4));
  Bytes plain = MetafileBits();
  EXPECT_FALSE(i->LOADBUFFER(plain.data(), DWORD(plain.size())));
}

}  // namespace
