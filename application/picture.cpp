// CQZSTDPICTURE: the built-in picture class. Its members, the property
// hooks that read a file when the file name is set, sharing of data with
// derived pictures, notification, editing and persistence.
#include "qzpictureclass.h"

#include <new>

#include "qzbuiltinclasses.h"
#include "qzmemberdata.h"
#include "qzobjdll.h"
#include "qzobjhelp.h"
#include "qzobjectflags.h"

namespace {

// The picture editor, shared by every picture of the library (one
// reference), until it announces that it is done.
IQzObject* g_editor = nullptr;

IQzService* Service() { return CQZOBJECTDLL::SERVICES().service; }

// The reason of a refused file: against the active briefing, or without an
// object when there is none.
void PushPictureMessage(WORD message, const std::string& fileName) {
  IQzService* service = Service();
  if (!service || !message) return;
  IQzObject* briefing = nullptr;
  if (GETACTIVEBRIEFING(&briefing) && briefing)
    service->PUSHOBJECTERROR(QzNameOrId(message), briefing);
  else
    service->PUSHERROR(message, fileName.c_str());
}

// The member id of a property by index, or QZMEMBERID_NONE.
LONG MemberIdAt(IQzObject* object, WORD kind, WORD index) {
  tagQZMEMBERDEF* def = nullptr;
  if (!object->ITEMGETDEF(kind, index, &def) || !def) return QZMEMBERID_NONE.value;
  return def->head.lMemberId;
}

bool IsTrue(const VARIANT& v) {
  VARIANT b;
  VariantInit(&b);
  bool yes = SUCCEEDED(VariantChangeType(&b, const_cast<VARIANT*>(&v), 0, VT_BOOL)) && b.boolVal;
  VariantClear(&b);
  return yes;
}

}  // namespace

CQZSTDPICTURE::CQZSTDPICTURE(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : CQZSTDOBJECT(outer, unknown, flags | QZOF_PRESENTATIONFLAGS) {
  ATTACHDISPATCH();
  if (flags & QZOF_BUILTIN) {
    if (IQzService* service = Service()) service->LOADMEMBERS(this, QZRES_PICTUREMEMBERS);
    ATTACHMETHODS();
  } else {
    m_pIface = new (std::nothrow) CIQZPICTURE(m_pUnkControl, this);
    if (m_pIface) {
      m_map.ADDINTERFACE(&IID_IPicture, static_cast<IQzPicture*>(m_pIface));
      m_map.ADDINTERFACE(&IID_IQzPicture, static_cast<IQzPicture*>(m_pIface));
    }
  }
}

CQZSTDPICTURE::~CQZSTDPICTURE() {
  if (m_pIface) {
    m_map.REMOVEINTERFACE(IID_IQzPicture);
    m_map.REMOVEINTERFACE(IID_IPicture);
    delete m_pIface;
  }
  // The prototype goes when the library stops: the editor goes with it.
  if (!m_pIface && g_editor) {
    IQzObject* editor = g_editor;
    g_editor = nullptr;
    editor->RELEASE();
  }
}

BOOL16 CQZSTDPICTURE::CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) {
  return QzNewStdObject<CQZSTDPICTURE>(0, object);
}

CQZSTDPICTURE* CQZSTDPICTURE::FROMOBJECT(IQzObject* object) { return dynamic_cast<CQZSTDPICTURE*>(object); }

bool CQZSTDPICTURE::OWNSDATA() {
  tagQZMEMBER* member = nullptr;
  if (!ITEMGET(QZKIND_PROPERTY, QZID_PICTUREFILENAME, &member) || !member) return false;
  if (!(member->wFlags & QZVF_OWNVALUE)) return false;
  return member->prop.var.vt == VT_BSTR && member->prop.var.bstrVal && member->prop.var.bstrVal[0];
}

void CQZSTDPICTURE::FREEPICTURE() {
  if (OWNSDATA()) m_fileName.clear();
  m_image.reset();
}

void CQZSTDPICTURE::TAKEIMAGE(QzPictureRef image, bool setAll) {
  m_image = std::move(image);
  m_type = m_image ? m_image->type : SHORT(0);
  const QzPictureImage* i = m_image.get();
  if (setAll) {
    SETPROPI2VAL(this, QZID_PICTUREPALETTE, SHORT(i && i->type == 1 ? UINT_PTR(i->palette) : 0));
    SETPROPI4VAL(this, QZID_PICTUREWIDTH, i ? i->Width() : 0);
    SETPROPI4VAL(this, QZID_PICTUREHEIGHT, i ? i->Height() : 0);
    SETPROPI2VAL(this, QZID_PICTURETYPE, m_type);
  }
  SETPROPI2VAL(this, QZID_PICTUREHANDLE, SHORT(i ? i->Handle() : 0));
}

BOOL16 CQZSTDPICTURE::READPICTUREFILE(CFile& file) {
  QzPictureRead read;
  bool ok = false;
  try {
    ok = QzReadPictureFile(file, m_fileName.c_str(), read);
  } catch (const CException&) {
    return FALSE;  // a file exception in the middle of a read is not reported
  } catch (const std::bad_alloc&) {
    read = {};
    read.message = QZMSG_PICTUREMEMORY;
  }
  if (!ok || !read.image) {
    PushPictureMessage(read.message, m_fileName);
    return FALSE;
  }
  TAKEIMAGE(std::move(read.image), true);
  return TRUE;
}

BOOL16 CQZSTDPICTURE::SETFILENAME(tagQZMEMBER* member) {
  const VARIANT& v = member->prop.var;
  if (v.vt == VT_EMPTY || v.vt == VT_NULL || (v.vt == VT_BSTR && (!v.bstrVal || !v.bstrVal[0]))) {
    FREEPICTURE();
    m_type = 0;
    SETPROPI4VAL(this, QZID_PICTUREWIDTH, 0);
    SETPROPI4VAL(this, QZID_PICTUREHEIGHT, 0);
    SETPROPI2VAL(this, QZID_PICTURETYPE, 0);
    SETPROPI2VAL(this, QZID_PICTUREHANDLE, 0);
    SETPROPI2VAL(this, QZID_PICTUREPALETTE, 0);
    SETPROPBOOLVAL(this, QZID_PICTUREINPROJECT, FALSE);
    return TRUE;
  }
  if (v.vt != VT_BSTR) return FALSE;
  std::string previous = m_fileName;
  m_fileName = v.bstrVal;
  BOOL16 read = FALSE;
  try {
    CFile file;
    if (file.Open(m_fileName.c_str(), CFile::modeRead | CFile::shareDenyWrite)) {
      read = READPICTUREFILE(file);
      file.Abort();
    }
  } catch (const CException&) {
    read = FALSE;
  }
  if (!read) m_fileName = previous;
  return read;
}

BOOL16 CQZSTDPICTURE::ONBEFOREITEMSET(WORD kind, WORD index, tagQZMEMBER* member, BOOL16* proceed) {
  BOOL16 ignored = TRUE;
  BOOL16& go = proceed ? *proceed : ignored;
  go = TRUE;
  LONG id = MemberIdAt(this, kind, index);
  if (id == QZMEMBERID_NONE.value) return go = FALSE;
  if ((DWORD(id) >> 16) != 0x3000 || !member) return TRUE;
  if (id == QZID_PICTUREFILENAME.value && (kind & QZKIND_FROMPARENT)) {
    // The parent has read the file it passes down: its data is shared.
    IQzObject* parent = nullptr;
    CQZSTDPICTURE* from = GETPARENT(&parent) ? FROMOBJECT(parent) : nullptr;
    m_image = from ? from->m_image : nullptr;
    m_type = from ? from->m_type : SHORT(0);
  } else if (id == QZID_PICTUREFILENAME.value) {
    go = SETFILENAME(member);
  } else if (id == QZID_PICTUREINPROJECT.value) {
    go = !IsTrue(member->prop.var) || (m_image && m_image->HasData());
  }
  return go;
}

BOOL16 CQZSTDPICTURE::ONAFTERITEMSET(WORD kind, WORD index, tagQZMEMBER* member) {
  LONG id = MemberIdAt(this, kind, index);
  if (id == QZID_PICTUREFILENAME.value) {
    NOTIFYCHANGE();
    // A picture with data of its own keeps PictureInProject as its own value.
    tagQZMEMBER* inProject = nullptr;
    if (OWNSDATA() && ITEMGET(QZKIND_PROPERTY, QZID_PICTUREINPROJECT, &inProject) && inProject &&
        !(inProject->wFlags & QZVF_OWNVALUE) && IsTrue(inProject->prop.var))
      SETPROPBOOLVAL(this, QZID_PICTUREINPROJECT, TRUE);
  } else if (id == QZID_PICTUREDRAWMODE.value) {
    NOTIFYCHANGE();
  }
  return CQZSTDOBJECT::ONAFTERITEMSET(kind, index, member);
}

void CQZSTDPICTURE::NOTIFYCHANGE() { QzAnnounceChange(this, 0); }

BOOL16 CQZSTDPICTURE::LINK(IQzObject* target, DWORD key, DWORD mask) {
  if (mask) mask |= QZPICTURE_CHANGENOTICE;
  return CQZSTDOBJECT::LINK(target, key, mask);
}

BOOL16 CQZSTDPICTURE::ADVISE(tagQZADVISEDATA* data) {
  if (!CQZSTDOBJECT::ADVISE(data)) return FALSE;
  // The editor's notice that it is done: its reference went with it.
  if (data && g_editor && data->source == g_editor && (data->code & QZPICTURE_EDITORDONE)) g_editor = nullptr;
  return TRUE;
}

BOOL16 CQZSTDPICTURE::EDIT() {
  if (!g_editor && (!DERIVEFROMBUILTIN(QzNameOrId(QZCLASS_PICTUREEDITOR), nullptr, nullptr, &g_editor) || !g_editor)) {
    g_editor = nullptr;
    return FALSE;
  }
  tagQZINITCONTEXT context{};
  context.createValue = reinterpret_cast<LPARAM>(static_cast<IQzObject*>(this));
  if (!g_editor->INIT(&context)) {
    IQzObject* editor = g_editor;
    g_editor = nullptr;
    editor->RELEASE();
    return FALSE;
  }
  g_editor->LINK(this, 0, QZPICTURE_EDITORDONE);
  return g_editor->EDIT();
}

BOOL16 CQZSTDPICTURE::ONLASTRELEASE() {
  if (g_editor && m_pIface) g_editor->LINK(this, 0, 0);
  FREEPICTURE();
  return CQZSTDOBJECT::ONLASTRELEASE();
}

BOOL16 CQZSTDPICTURE::GETEFFECTS(WORD request, DWORD* effects) {
  if (effects) *effects = 0;
  if (request & 0x10) return FALSE;
  bool instance = !(GETFLAGS() & QZOF_BUILTIN);
  DWORD answer = (request & 1) ? (instance ? 0xF : 0x9) : (instance ? 0x3F : 0x8);
  if (effects) *effects = answer;
  return TRUE;
}

BOOL16 CQZSTDPICTURE::ITEMREVERT(WORD kind, WORD index) {
  if (kind == QZKIND_PROPERTY && MemberIdAt(this, kind, index) == QZID_PICTUREINPROJECT.value && OWNSDATA())
    return FALSE;
  return CQZSTDOBJECT::ITEMREVERT(kind, index);
}

// Derivation, copies and sharing -------------------------------------------------------

BOOL16 CQZSTDPICTURE::DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) {
  if (!CQZSTDOBJECT::DERIVE(context, object)) return FALSE;
  if (object) COPYPICTURETO(*object);
  return TRUE;
}

BOOL16 CQZSTDPICTURE::COPY(tagQZCREATECONTEXT* context, IQzObject** object) {
  if (!CQZSTDOBJECT::COPY(context, object)) return FALSE;
  if (object) COPYPICTURETO(*object);
  return TRUE;
}

void CQZSTDPICTURE::COPYPICTURETO(IQzObject* object) {
  CQZSTDPICTURE* target = FROMOBJECT(object);
  if (!target || target == this) return;
  target->FREEPICTURE();
  target->m_type = m_type;
  if (!m_image || !m_image->HasData()) return;
  if (!target->OWNSDATA()) {
    target->m_image = m_image;  // shared
    return;
  }
  // A copy with a file name of its own gets objects of its own.
  target->m_fileName = m_fileName;
  QzPictureRef copy = QzCopyPictureImage(*m_image);
  if (!copy) return;
  target->m_image = std::move(copy);
  SETPROPI2VAL(target, QZID_PICTUREPALETTE, SHORT(m_type == 1 ? UINT_PTR(target->m_image->palette) : 0));
  SETPROPI2VAL(target, QZID_PICTUREHANDLE, SHORT(target->m_image->Handle()));
}

// Persistence -----------------------------------------------------------------------------

BOOL16 CQZSTDPICTURE::SAVE(IStream* stream) {
  if (!CQZSTDOBJECT::SAVE(stream)) return FALSE;
  BOOL16 inProject = FALSE;
  GETPROPBOOLVAL(this, QZID_PICTUREINPROJECT, &inProject);
  if (!inProject || !OWNSDATA() || !m_image) return TRUE;
  return QzWritePictureStream(stream, *m_image) ? TRUE : FALSE;
}

BOOL16 CQZSTDPICTURE::LOAD(IStream* stream, tagQZSTREAMHEADER* streamHeader, tagQZOBJECTHEADER* objectHeader) {
  if (!CQZSTDOBJECT::LOAD(stream, streamHeader, objectHeader)) return FALSE;
  if (!OWNSDATA()) return TRUE;
  BOOL16 inProject = FALSE;
  GETPROPBOOLVAL(this, QZID_PICTUREINPROJECT, &inProject);
  if (!inProject) {
    // Read again from the file, without writing the stored name again; a
    // file that is gone leaves the picture empty.
    std::string name;
    GETPROPSTRVAL(this, QZID_PICTUREFILENAME, name);
    WORD index = 0xFFFF;
    if (!name.empty() && ITEMINDEX(QZKIND_PROPERTY, QZID_PICTUREFILENAME, &index)) {
      tagQZPROPDATA value;
      INITQZPROPDATA(&value);
      value.var.vt = VT_BSTR;
      value.var.bstrVal = SysAllocString(name.c_str());
      BOOL16 proceed = TRUE;
      if (value.var.bstrVal) ONBEFOREITEMSET(QZKIND_PROPERTY, index, QzMember(&value), &proceed);
      VariantClear(&value.var);
    }
    return TRUE;
  }
  SHORT type = 0;
  GETPROPI2VAL(this, QZID_PICTURETYPE, &type);
  m_type = type;
  if (type == 0) return TRUE;
  if (type != 1 && type != 2 && type != 3 && type != 5) return FALSE;
  QzPictureRef image;
  WORD message = 0;
  if (QzReadPictureStream(stream, type, image, &message) != QZPICSTREAM_OK || !image) {
    if (type == 3 || type == 5) PushPictureMessage(message, m_fileName);
    return FALSE;
  }
  m_image = std::move(image);
  if (type == 1) {
    SETPROPI2VAL(this, QZID_PICTUREPALETTE, SHORT(UINT_PTR(m_image->palette)));
    SETPROPI4VAL(this, QZID_PICTUREWIDTH, m_image->Width());
    SETPROPI4VAL(this, QZID_PICTUREHEIGHT, m_image->Height());
  }
  tagQZPROPDATA handle;
  INITQZPROPDATA(&handle);
  handle.var.vt = VT_I2;
  handle.var.iVal = SHORT(m_image->Handle());
  ITEMSET(0x1001, QZID_PICTUREHANDLE, QzMember(&handle));
  return TRUE;
}

BOOL16 CQZSTDPICTURE::LOADCOMPLETED() {
  if (!CQZSTDOBJECT::LOADCOMPLETED()) return FALSE;
  if (OWNSDATA()) return TRUE;
  IQzObject* parent = nullptr;
  if (!GETPARENT(&parent) || !parent) return FALSE;
  if (CQZSTDPICTURE* from = FROMOBJECT(parent)) {
    m_image = from->m_image;
    m_type = from->m_type;
  }
  return TRUE;
}

// What the picture interface calls -------------------------------------------------------------

BOOL16 CQZSTDPICTURE::DRAWPICTURE(HDC dc, const RECT* reference, const RECT* target) {
  if (!m_image || m_type == 0) return FALSE;
  SHORT mode = 0;
  GETPROPI2VAL(this, QZID_PICTUREDRAWMODE, &mode);
  return QzDrawPicture(dc, reference, target, *m_image, mode);
}

BOOL16 CQZSTDPICTURE::LOADPICTUREBUFFER(const void* data, DWORD length) {
  if (!data || !length) return FALSE;
  SETPROPSTRVAL(this, QZID_PICTUREFILENAME, "");
  try {
    CMemFile file(1024);
    file.Write(data, UINT(length));
    return READPICTUREFILE(file);
  } catch (const CException&) {
    return FALSE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

WORD CQZSTDPICTURE::READBITS(IStream* stream) {
  SHORT type = 0;
  GETPROPI2VAL(this, QZID_PICTURETYPE, &type);
  QzPictureRef image;
  WORD message = 0;
  WORD code = QzReadPictureStream(stream, type, image, &message);
  if (code != QZPICSTREAM_OK || !image) return code ? code : WORD(QZPICSTREAM_FAILED);
  // A bitmap read for an empty picture makes it a bitmap picture.
  TAKEIMAGE(std::move(image), type <= 1);
  return QZPICSTREAM_OK;
}

BOOL16 CQZSTDPICTURE::WRITEBITMAPSTREAM(IStream* stream) {
  SHORT type = 0;
  GETPROPI2VAL(this, QZID_PICTURETYPE, &type);
  if (type != 1 || !m_image || m_image->type != 1) return FALSE;
  return QzWritePictureStream(stream, *m_image) ? TRUE : FALSE;
}

BOOL16 CQZSTDPICTURE::ICONTOCURSOR(HCURSOR* cursor) {
  if (!cursor || m_type != 3 || !m_image || m_image->image.empty()) return FALSE;
  HCURSOR made = QzMakeCursorFromImage(m_image->image.data(), m_image->image.size(), 0, 0);
  if (!made) return FALSE;
  *cursor = made;
  return TRUE;
}
