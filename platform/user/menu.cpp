// Menus and popup menus. TrackPopupMenu asks the driver for the choice.
#include <algorithm>
#include <cstring>
#include <map>

#include "qzref.h"
#include "userint.h"

namespace qz {
namespace {
struct MenuItem {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP, MF_BITMAP, MF_OWNERDRAW
  UINT id = 0;
  HMENU popup = 0;
  std::string text;
};
struct Menu {
  bool isPopup = false;
  std::vector<MenuItem> items;
};
std::map<HMENU, Menu> g_menus;
DWORD g_nextMenu = 0;

Menu* LookupMenu(HMENU h) {
  auto it = g_menus.find(h);
  return it == g_menus.end() ? nullptr : &it->second;
}

HMENU NewMenu(bool popup) {
  for (int tries = 0; tries < 0x1000; ++tries) {
    HMENU h = 0x5000 + (g_nextMenu++ & 0xFFF);
    if (!g_menus.count(h)) {
      g_menus[h].isPopup = popup;
      return h;
    }
  }
  return 0;
}

// Finds an item by position or by command id (searching popups too).
MenuItem* Find(HMENU h, UINT pos, UINT flags, HMENU* owner = nullptr, size_t* index = nullptr) {
  Menu* m = LookupMenu(h);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (pos >= m->items.size()) return nullptr;
    if (owner) *owner = h;
    if (index) *index = pos;
    return &m->items[pos];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == pos) {
      if (owner) *owner = h;
      if (index) *index = i;
      return &it;
    }
    if (it.flags & MF_POPUP)
      if (MenuItem* sub = Find(it.popup, pos, flags, owner, index)) return sub;
  }
  return nullptr;
}

MenuItem MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  MenuItem it;
  it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP | MF_BITMAP | MF_OWNERDRAW |
                      MF_MENUBARBREAK | MF_MENUBREAK);
  if (flags & MF_POPUP) it.popup = HMENU(idOrPopup);
  else it.id = UINT(idOrPopup);
  if (!(flags & (MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR)) && text) it.text = text;
  if (it.text.empty() && !(flags & (MF_BITMAP | MF_OWNERDRAW | MF_POPUP)) && !text) it.flags |= MF_SEPARATOR;
  return it;
}

// Destroys a menu and its popups; `keep` (and what hangs below it) survives,
// for a popup that moves from the destroyed tree into a new place.
void DestroyTree(HMENU h, HMENU keep = 0) {
  if (h == keep) return;
  Menu* m = LookupMenu(h);
  if (!m) return;
  std::vector<HMENU> subs;
  for (auto& it : m->items)
    if (it.flags & MF_POPUP) subs.push_back(it.popup);
  g_menus.erase(h);
  for (HMENU s : subs) DestroyTree(s, keep);
}

// TRUE when `target` is `from` or hangs somewhere below it. Placing `from`
// as a popup inside `target` would then make a cycle, and every search by
// command would never end.
bool Reaches(HMENU from, HMENU target) {
  std::vector<HMENU> todo{from};
  std::vector<HMENU> seen;
  while (!todo.empty()) {
    HMENU h = todo.back();
    todo.pop_back();
    if (h == target) return true;
    if (std::find(seen.begin(), seen.end(), h) != seen.end()) continue;
    seen.push_back(h);
    if (Menu* m = LookupMenu(h))
      for (auto& it : m->items)
        if (it.flags & MF_POPUP) todo.push_back(it.popup);
  }
  return false;
}

// A new item for menu `into`: a popup must exist and must not contain `into`.
bool PopupFits(HMENU into, UINT flags, UINT_PTR idOrPopup) {
  if (!(flags & MF_POPUP)) return true;
  HMENU popup = HMENU(idOrPopup);
  return LookupMenu(popup) && !Reaches(popup, into);
}
}  // namespace

void ResetMenus() {
  g_menus.clear();
  g_nextMenu = 0;
}
}  // namespace qz

using namespace qz;

HMENU CreateMenu() {
  return QzGuarded<HMENU>(0, [&]() -> HMENU { return NewMenu(false); });
}
HMENU CreatePopupMenu() {
  return QzGuarded<HMENU>(0, [&]() -> HMENU { return NewMenu(true); });
}
BOOL DestroyMenu(HMENU menu) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!LookupMenu(menu)) return FALSE;
    DestroyTree(menu);
    return TRUE;
  });
}
BOOL IsMenu(HMENU menu) { return LookupMenu(menu) ? TRUE : FALSE; }

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    Menu* m = LookupMenu(menu);
    if (!m || !PopupFits(menu, flags, idOrPopup)) return FALSE;
    m->items.push_back(MakeItem(flags, idOrPopup, text));
    return TRUE;
  });
}
BOOL InsertMenu(HMENU menu, UINT pos, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    Menu* m = LookupMenu(menu);
    if (!m) return FALSE;
    HMENU into = menu;
    size_t at = m->items.size();
    if (flags & MF_BYPOSITION) {
      if (pos != 0xFFFFFFFFu) at = std::min<size_t>(pos, m->items.size());
    } else {
      HMENU owner = 0;
      size_t idx = 0;
      if (Find(menu, pos, 0, &owner, &idx)) {
        into = owner;
        at = idx;
      }
    }
    if (!PopupFits(into, flags, idOrPopup)) return FALSE;
    m = LookupMenu(into);
    m->items.insert(m->items.begin() + long(at), MakeItem(flags, idOrPopup, text));
    return TRUE;
  });
}
BOOL ModifyMenu(HMENU menu, UINT pos, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    HMENU owner = 0;
    MenuItem* it = Find(menu, pos, flags, &owner);
    if (!it || !PopupFits(owner, flags, idOrPopup)) return FALSE;
    HMENU old = (it->flags & MF_POPUP) ? it->popup : 0;
    HMENU now = (flags & MF_POPUP) ? HMENU(idOrPopup) : 0;
    *it = MakeItem(flags, idOrPopup, text);
    // the replaced popup goes with its item, as a deleted one does
    if (old && old != now) DestroyTree(old, now);
    return TRUE;
  });
}
static BOOL Remove(HMENU menu, UINT pos, UINT flags, bool destroy) {
  HMENU owner = 0;
  size_t idx = 0;
  MenuItem* it = Find(menu, pos, flags, &owner, &idx);
  if (!it) return FALSE;
  HMENU sub = (it->flags & MF_POPUP) ? it->popup : 0;
  Menu* m = LookupMenu(owner);
  m->items.erase(m->items.begin() + long(idx));
  if (destroy && sub) DestroyTree(sub);
  return TRUE;
}
BOOL DeleteMenu(HMENU menu, UINT pos, UINT flags) { return Remove(menu, pos, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT pos, UINT flags) { return Remove(menu, pos, flags, false); }

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  return QzGuarded<UINT>(0xFFFFFFFFu, [&]() -> UINT {
    MenuItem* it = Find(menu, item, flags);
    if (!it) return 0xFFFFFFFFu;
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
  });
}
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  return QzGuarded<DWORD>(0xFFFFFFFFu, [&]() -> DWORD {
    MenuItem* it = Find(menu, item, flags);
    if (!it) return 0xFFFFFFFFu;
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
  });
}
UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  return QzGuarded<UINT>(0xFFFFFFFFu, [&]() -> UINT {
    MenuItem* it = Find(menu, item, flags);
    if (!it) return 0xFFFFFFFFu;
    if (it->flags & MF_POPUP) {
      Menu* sub = LookupMenu(it->popup);
      return (UINT(sub ? sub->items.size() : 0) << 8) | (it->flags & 0xFF) | MF_POPUP;
    }
    return it->flags;
  });
}
int GetMenuItemCount(HMENU menu) {
  return QzGuarded<int>(-1, [&]() -> int {
    Menu* m = LookupMenu(menu);
    return m ? int(m->items.size()) : -1;
  });
}
UINT GetMenuItemID(HMENU menu, int pos) {
  return QzGuarded<UINT>(0xFFFFFFFFu, [&]() -> UINT {
    Menu* m = LookupMenu(menu);
    if (!m || pos < 0 || size_t(pos) >= m->items.size()) return 0xFFFFFFFFu;
    const MenuItem& it = m->items[size_t(pos)];
    if (it.flags & MF_POPUP) return 0xFFFFFFFFu;
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
  });
}
HMENU GetSubMenu(HMENU menu, int pos) {
  return QzGuarded<HMENU>(0, [&]() -> HMENU {
    Menu* m = LookupMenu(menu);
    if (!m || pos < 0 || size_t(pos) >= m->items.size()) return 0;
    return (m->items[size_t(pos)].flags & MF_POPUP) ? m->items[size_t(pos)].popup : 0;
  });
}
int GetMenuString(HMENU menu, UINT item, LPSTR buf, int size, UINT flags) {
  return QzGuarded<int>(0, [&]() -> int {
    MenuItem* it = Find(menu, item, flags);
    if (!it) return 0;
    if (!buf || size <= 0) return int(it->text.size());
    int n = std::min<int>(int(it->text.size()), size - 1);
    std::memcpy(buf, it->text.data(), size_t(n));
    buf[n] = 0;
    return n;
  });
}
HMENU GetMenu(HWND hwnd) {
  Wnd* w = LookupWindow(hwnd);
  return (w && !(w->style & WS_CHILD)) ? w->menu : 0;
}
BOOL SetMenu(HWND hwnd, HMENU menu) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    Wnd* w = LookupWindow(hwnd);
    if (!w || (w->style & WS_CHILD) || (menu && !LookupMenu(menu))) return FALSE;
    w->menu = menu;
    return TRUE;
  });
}
static const char kSystemMenuProp[] = "QzSystemMenu";

void qz::MenuWindowDestroyed(HWND hwnd) {
  HMENU m = HMENU(RemoveProp(hwnd, kSystemMenuProp));
  if (m) DestroyMenu(m);
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  return QzGuarded<HMENU>(0, [&]() -> HMENU {
    Wnd* w = LookupWindow(hwnd);
    if (!w) return 0;
    std::string key = kSystemMenuProp;
    HMENU m = HMENU(GetProp(hwnd, key.c_str()));
    if (revert) {
      if (m) DestroyMenu(m);
      RemoveProp(hwnd, key.c_str());
      return 0;
    }
    if (!m || !LookupMenu(m)) {
      m = CreatePopupMenu();
      AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
      AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
      AppendMenu(m, MF_STRING, SC_SIZE, "&Size");
      AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
      AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
      AppendMenu(m, MF_SEPARATOR, 0, nullptr);
      AppendMenu(m, MF_STRING, SC_CLOSE, "&Close");
      SetProp(hwnd, key.c_str(), m);
    }
    return m;
  });
}
BOOL DrawMenuBar(HWND hwnd) { return IsWindow(hwnd); }
HMENU LoadMenu(HINSTANCE, LPCSTR) { return 0; }  // menus are built in code

namespace qz {
namespace {
// What a person sees of a menu, submenus included.
QzShownMenu ShowMenu(const Menu& m, int depth) {
  QzShownMenu shown;
  int pos = 0;
  for (auto& it : m.items) {
    shown.items.emplace_back((it.flags & (MF_POPUP | MF_SEPARATOR)) ? 0 : it.id, it.text);
    shown.itemFlags.push_back(it.flags);
    if ((it.flags & MF_POPUP) && depth < 16)
      if (Menu* sub = LookupMenu(it.popup)) {
        shown.submenus.push_back(ShowMenu(*sub, depth + 1));
        shown.submenus.back().position = pos;
      }
    ++pos;
  }
  return shown;
}
// The submenus from the menu down to the item with the id, with their positions.
bool PathTo(HMENU h, UINT id, std::vector<std::pair<HMENU, int>>& path, int depth) {
  Menu* m = LookupMenu(h);
  if (!m || depth > 16) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (!(it.flags & MF_POPUP)) {
      if (it.id == id && !(it.flags & MF_SEPARATOR)) return true;
      continue;
    }
    path.emplace_back(it.popup, int(i));
    if (PathTo(it.popup, id, path, depth + 1)) return true;
    path.pop_back();
  }
  return false;
}
}  // namespace
}  // namespace qz

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, LPCRECT exclude) {
  return QzGuarded<HMENU>(0, [&]() -> HMENU {
    Menu* m = LookupMenu(menu);
    if (!m || (owner && !LookupWindow(owner))) return FALSE;
    if (owner && !(flags & TPM_NONOTIFY)) {
      SendMessage(owner, WM_INITMENUPOPUP, WPARAM(menu), 0);
      if (!(m = LookupMenu(menu))) return FALSE;
    }
    QzShownMenu shown = ShowMenu(*m, 0);
    shown.x = x, shown.y = y, shown.flags = flags;
    if (exclude) shown.hasExclude = true, shown.exclude = *exclude;
    UINT chosen = HeadlessUser().ChoosePopupMenuItem(shown);
    // only an enabled command of this menu (or its popups) can be chosen
    MenuItem* it = chosen ? Find(menu, chosen, 0) : nullptr;
    if (!it || (it->flags & (MF_GRAYED | MF_DISABLED))) chosen = 0;
    // the way to an item in a submenu opens each submenu on it
    std::vector<std::pair<HMENU, int>> path;
    if (chosen && owner && !(flags & TPM_NONOTIFY) && PathTo(menu, chosen, path, 0))
      for (auto& [sub, pos] : path) {
        if (!LookupWindow(owner)) break;
        SendMessage(owner, WM_INITMENUPOPUP, WPARAM(sub), MAKELPARAM(WORD(pos), 0));
      }
    if (flags & TPM_RETURNCMD) return BOOL(chosen);
    if (chosen && owner) PostMessage(owner, WM_COMMAND, MAKEWPARAM(WORD(chosen), 0), 0);
    return TRUE;
  });
}
