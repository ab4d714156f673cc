// The drop service: the library's one object behind IQzDropService. It runs
// OLE drag and drop of objects (with its own data object), drag-draw
// creation and the verb popup, carries out drop effects, offers a popup list
// of an object's members and composes object cursors. The desktop's drop and
// draw targets and its full-screen drop window live with it.
//
// Pointers that cross 32-bit fields (the "ZT Object" handle, the object
// field of the descriptor, the two draw-target window properties) travel as
// ids of the platform's interface registry that the service issues for one
// drag or one registration and withdraws afterwards.
#pragma once

#include <string>
#include <vector>

#include "classlib.h"
#include "qzinterfaces.h"
#include "qzstddrop.h"

class CQZDROPSERVICE;
class CQzDragDrawWnd;
class CQzDesktopDropWnd;
class CQZDESKTOPDROPTARGET;
class CQZDESKTOPDRAWTARGET;

// One entry of "ZT Object Descriptor": 22 bytes, little-endian.
constexpr size_t QZDESCRIPTOR_SIZE = 22;
struct QzDescriptorEntry {
  DWORD object = 0;  // the object's id; 0 leaves the whole entry zero
  bool hasRect = false;
  SHORT x = 0, y = 0, width = 0, height = 0;  // device rectangle
};
// The bytes of the entries: remaining count, id, start offsets (0 for an
// unknown coordinate, -1), width, height, 8 reserved bytes.
std::vector<BYTE> QzWriteObjectDescriptors(const std::vector<QzDescriptorEntry>& entries, POINT start);

// The data object of one drag.
class CQZDROPDATAOBJECT : public IDataObject {
 public:
  explicit CQZDROPDATAOBJECT(CQZDROPSERVICE* service);
  virtual ~CQZDROPDATAOBJECT();

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
  HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
  HRESULT DUnadvise(DWORD connection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** out) override;

  // The id of the object for this drag (issued on first use, 0 for none).
  DWORD IdFor(IQzObject* object);

  CQZDROPDATAOBJECT(const CQZDROPDATAOBJECT&) = delete;
  CQZDROPDATAOBJECT& operator=(const CQZDROPDATAOBJECT&) = delete;

  WORD m_cRef;
  CQZDROPSERVICE* m_pService;

 private:
  // The dragged objects: the group's contents, or the object itself.
  // FALSE when a content cannot be read.
  bool Entries(std::vector<IQzObject*>& out);
  HRESULT Descriptor(STGMEDIUM* medium);
  std::vector<std::pair<IQzObject*, DWORD>> m_ids;
};

class CQZDROPSERVICE : public IQzDropService {
 public:
  CQZDROPSERVICE();
  virtual ~CQZDROPSERVICE();

  QZ_OVERRIDE_OPS(IQzDropService)

  UINT ObjectFormat() const { return m_cfObject; }
  UINT DescriptorFormat() const { return m_cfDescriptor; }
  WORD refCount() const { return m_cRef; }

  // The target that announced itself for the running drop (one reference
  // held), or none.
  void Announce(IDropTarget* target);
  IDropTarget* AnnouncedTarget() const { return m_pTarget; }
  IQzObject* DraggedObject() const { return m_pObject; }
  POINT StartPoint() const { return POINT{m_start[0], m_start[1]}; }
  POINT TrackedPoint() const { return POINT{m_tracked[0], m_tracked[1]}; }
  HHOOK TrackerHook() const { return m_hHook; }
  CQzDesktopDropWnd* DesktopWindow() const { return m_pDesktopWnd; }
  CQZDESKTOPDROPTARGET* DesktopDropTarget() const { return m_pDesktopDrop; }
  CQZDESKTOPDRAWTARGET* DesktopDrawTarget() const { return m_pDesktopDraw; }
  CQzDragDrawWnd* DragDrawWindow() const { return m_pDragDraw; }
  // The draw target registered for a window (borrowed), or none.
  IQzDrawTarget* DrawTargetOf(HWND window) const;
  // Makes the desktop window and targets when missing; FALSE when one cannot be made.
  bool MakeDesktopWindow();
  bool MakeDesktopDrop();
  bool MakeDesktopDraw();
  bool MakeDragDrawWindow();

  // Called by the mouse-tracker hook.
  void TrackRelease(POINT pt);

  CQZDROPSERVICE(const CQZDROPSERVICE&) = delete;
  CQZDROPSERVICE& operator=(const CQZDROPSERVICE&) = delete;

 private:
  friend class CQZDROPDATAOBJECT;
  BOOL16 EffectOnObject(IQzObject* object, DWORD effect, tagQZCREATECONTEXT* create, tagQZINITCONTEXT* init,
                        IQzObject** made);

  IDropSource* m_pSource = nullptr;     // of the running drag, not counted
  IDropTarget* m_pTarget = nullptr;     // announced; one reference
  WORD m_cfObject = 0;
  WORD m_cfDescriptor = 0;
  IQzObject* m_pObject = nullptr;       // dragged, not counted
  CQZDROPDATAOBJECT* m_pData = nullptr;
  WORD m_cRef = 0;
  CQzDragDrawWnd* m_pDragDraw = nullptr;
  CQZDESKTOPDROPTARGET* m_pDesktopDrop = nullptr;
  CQZDESKTOPDRAWTARGET* m_pDesktopDraw = nullptr;
  CQzDesktopDropWnd* m_pDesktopWnd = nullptr;
  HHOOK m_hHook = 0;
  SHORT m_tracked[2] = {0, 0};
  SHORT m_start[2] = {-1, -1};
  HCURSOR m_hDefaultCursor = 0;
  bool m_bTrackerHid = false;
  // the draw targets registered per window, not counted
  struct DrawRegistration {
    HWND window;
    DWORD id;
    IQzDrawTarget* target;
  };
  std::vector<DrawRegistration> m_drawIds;
  DWORD m_nextDrawId = 0;
};

// The library's one service, made on first use, with one reference added.
IQzDropService* GETDROPSERVICE();
// The creator used by start-up: GETDROPSERVICE into *out.
BOOL16 QzGetDropService(IQzDropService** out);

// The hook procedures of the mouse tracker and of the drag-draw.
LRESULT CALLBACK QZDROPHOOKPROC(int code, WPARAM wp, LPARAM lp);
LRESULT CALLBACK QZDRAGKEYBOARDHOOKPROC(int code, WPARAM wp, LPARAM lp);

// The desktop ---------------------------------------------------------------------------------

// Effects the desktop takes, and with Ctrl only copy.
constexpr DWORD QZDESKTOP_EFFECTS = 0x619;

class CQZDESKTOPDROPTARGET : public CQZSTDDROPTARGET {
 public:
  CQZDESKTOPDROPTARGET();
  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

  DWORD m_dwEffect = 0;  // allowed for the running drag, then the last answered
  bool m_bLooping = false;
};

class CQZDESKTOPDRAWTARGET : public CQZSTDDRAWTARGET {
 public:
  CQZDESKTOPDRAWTARGET();
  BOOL16 DRAWSTART(IQzObject* object, DWORD flags, POINT point, DWORD* effect) override;
  BOOL16 DRAWEND(DWORD flags, RECT* rect, DWORD* effect) override;
  BOOL16 DRAWENTER(IQzObject* object, DWORD flags, POINT point, DWORD* effect) override;
};

// The full-desktop window that is a drop target while a drag runs.
class CQzDesktopDropWnd : public CWnd {
 public:
  // Registers the class "CQzDesktopDrop" once and makes the window.
  BOOL CreateDesktop();
  void SHOW();
  void HIDE();
};

// Acceptable on the desktop: object flag 0x0800, or a database server.
bool QzDesktopAccepts(IQzObject* object);

// The popup list ----------------------------------------------------------------------------

class CQzPopupList : public CDialog {
 public:
  CQzPopupList();
  CQzPopupList(POINT point, const char* text, CWnd* parent);
  CQzPopupList(POINT point, const char* text, BOOL16 shadow, COLORREF background, COLORREF foreground, CWnd* parent);
  ~CQzPopupList() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;

  // Fields, in their documented order.
  std::string m_strChosen;
  SHORT m_nChosen = -1;
  SHORT m_pt[2] = {0, 0};
  std::string m_strItems;
  WORD m_bShadow = 1;
  WORD m_cxShadow = 6, m_cyShadow = 6;
  COLORREF m_crBack = 0, m_crText = 0;
  WORD m_bClosing = 0;
  HBRUSH m_hbrBack = 0;
  HBITMAP m_hbmPattern = 0;
  HBRUSH m_hbrPattern = 0;

 private:
  void Init(POINT point, const char* text, BOOL16 shadow, COLORREF background, COLORREF foreground);
  void NcPaint();
};

// Template and list box of the popup list in the services' resources.
constexpr WORD QZPOPUPLIST_TEMPLATE = 104;
constexpr WORD QZPOPUPLIST_LIST = 105;

// Drag-draw and the verb popup ---------------------------------------------------------------

class CQzDragDrawWnd : public CWnd {
 public:
  explicit CQzDragDrawWnd(CQZDROPSERVICE* service);
  ~CQzDragDrawWnd() override;
  BOOL CreateHidden();
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  BOOL16 DODRAGDRAW(IQzObject* object, DWORD effects);
  BOOL16 ENDDRAGDRAW();
  BOOL16 VERBPOPUP(DWORD* effects, DWORD flags, POINT point, IQzObject* object, WORD count, const LONG* ids);
  // The menu commands of the verb popup.
  void Command(UINT id);

  // Fields, in their documented order.
  BYTE m_bState = 0;  // 0x01 running, 0x02 drawing
  CQZDROPSERVICE* m_pService;
  DWORD m_dwChosen = 0;
  IQzDrawTarget* m_pTarget = nullptr;
  DWORD m_dwEffects = 0;
  IQzObject* m_pObject = nullptr;
  HWND m_hwndUnder = 0, m_hwndLast = 0;
  POINT m_ptStart{}, m_ptCurrent{};
  SHORT m_rc[4] = {0, 0, 0, 0};
  std::vector<LONG> m_members;  // of the popup call; 0xFFFFFFFF a separator
  WORD m_nVerbItems = 0;
  WORD m_nSubmenu = 0xFFFF;
  HCURSOR m_hcurAllowed = 0, m_hcurRefused = 0;
  HCURSOR m_hcurAllowedMerged = 0, m_hcurRefusedMerged = 0;
  HHOOK m_hKeyHook = 0;
  std::string m_strDeveloper;  // the lines of the developer names

 private:
  IQzDrawTarget* TargetAt(POINT screen, HWND* window);
  void DrawRect();
  void MouseMove(POINT screen);
  void ButtonDown(POINT screen);
  void ButtonUp(POINT screen);
  void FreeMergedCursors();
};

// Line j (from 0) of a text of lines separated by line feeds; false beyond the last.
bool QzPickLine(const std::string& text, size_t j, std::string* line);

// Verb popup ids.
constexpr UINT QZVERB_EFFECT = 200;
constexpr UINT QZVERB_PROPERTY = 1000;
constexpr UINT QZVERB_METHOD = 1500;
constexpr UINT QZVERB_ENUMVALUE = 2000;
constexpr UINT QZVERB_DEVELOPER = 2500;
constexpr size_t QZVERB_MAXMEMBERS = 500;
