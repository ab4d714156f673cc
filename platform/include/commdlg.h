// Common dialogs: open/save file, font, colour, print and print setup.
// Headless: the user's answer comes from the driver (driver.h); the hook
// procedure, when enabled, still sees WM_INITDIALOG and the notifications.
#pragma once

#include "wintypes.h"
#include "gdi.h"

// One signature serves every dialog, and the four names below are plain aliases, so the compiler
// accepts a font hook where a print hook is expected. Only the dialog that calls it determines
// which structure the LPARAM leads to.
typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef LPOFNHOOKPROC LPCFHOOKPROC;
typedef LPOFNHOOKPROC LPCCHOOKPROC;
typedef LPOFNHOOKPROC LPPRINTHOOKPROC;
typedef LPOFNHOOKPROC LPSETUPHOOKPROC;

// Single bits combined in Flags. The values are private to each dialog: the hook bit is 0x20 here,
// 0x8 for fonts and 0x10 for colours.
#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_EXPLORER 0x00080000

// Carries both request and answer, so the text buffers stay the caller's and must outlive the
// call.
typedef struct tagOFN {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of zero-terminated texts, ended by an empty text
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  // Counts filter pairs from 1, not texts: with "Text", "*.txt", "All", "*.*", index 2 means
  // "*.*".
  DWORD nFilterIndex;
  // Read as the initial name before the chosen path overwrites it, so a caller with no suggestion
  // must still store a terminator first.
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  // Both offsets index lpstrFile from zero: for C:\DATA\A.TXT the name starts at 8 and the
  // extension at 10.
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
} OPENFILENAME, *LPOPENFILENAME;

#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_SHOWHELP 0x00000004L
#define CF_ENABLEHOOK 0x00000008L
#define CF_ENABLETEMPLATE 0x00000010L
#define CF_INITTOLOGFONTSTRUCT 0x00000040L
#define CF_USESTYLE 0x00000080L
#define CF_EFFECTS 0x00000100L
#define CF_APPLY 0x00000200L
#define CF_LIMITSIZE 0x00002000L
#define CF_NOVECTORFONTS 0x00000800L
#define CF_FORCEFONTEXIST 0x00010000L
#define CF_TTONLY 0x00040000L
typedef struct tagCHOOSEFONT {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LPLOGFONT lpLogFont;
  INT iPointSize;  // tenths of a point
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  LPCFHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  HINSTANCE hInstance;
  LPSTR lpszStyle;
  WORD nFontType;
  // Whole points, unlike iPointSize, and used with CF_LIMITSIZE: a 12-point maximum is 12 here but
  // 120 there.
  INT nSizeMin;
  INT nSizeMax;
} CHOOSEFONT, *LPCHOOSEFONT;

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_ENABLETEMPLATE 0x00000020
typedef struct tagCHOOSECOLOR {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
} CHOOSECOLOR, *LPCHOOSECOLOR;

// Zero, so it cannot be tested with a mask; all pages means that neither PD_SELECTION nor
// PD_PAGENUMS is set.
#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_COLLATE 0x00000010
#define PD_PRINTTOFILE 0x00000020
#define PD_PRINTSETUP 0x00000040
#define PD_NOWARNING 0x00000080
#define PD_RETURNDC 0x00000100
#define PD_RETURNIC 0x00000200
#define PD_RETURNDEFAULT 0x00000400
#define PD_SHOWHELP 0x00000800
#define PD_ENABLEPRINTHOOK 0x00001000
#define PD_ENABLESETUPHOOK 0x00002000
#define PD_ENABLEPRINTTEMPLATE 0x00004000
#define PD_ENABLESETUPTEMPLATE 0x00008000
#define PD_ENABLEPRINTTEMPLATEHANDLE 0x00010000
#define PD_ENABLESETUPTEMPLATEHANDLE 0x00020000
#define PD_USEDEVMODECOPIES 0x00040000
#define PD_DISABLEPRINTTOFILE 0x00080000
#define PD_HIDEPRINTTOFILE 0x00100000
typedef struct tagPD {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;   // DEVMODE
  HGLOBAL hDevNames;  // DEVNAMES
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
  LPPRINTHOOKPROC lpfnPrintHook;
  LPSETUPHOOKPROC lpfnSetupHook;
  LPCSTR lpPrintTemplateName;
  LPCSTR lpSetupTemplateName;
  HGLOBAL hPrintTemplate;
  HGLOBAL hSetupTemplate;
} PRINTDLG, *LPPRINTDLG;

// Offsets count from the start of this structure, with the texts stored behind its four WORDs. An
// 8-character driver name at offset 8 ends with its terminator at 16, so the device name can start
// at 17.
typedef struct tagDEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
} DEVNAMES, *LPDEVNAMES;
#define DN_DEFAULTPRN 0x0001

// Messages and notifications a hook sees.
#define CDN_FIRST (0U - 601U)
// Codes run downward from an unsigned wraparound: CDN_FILEOK is 4294966690, or -606 read as
// signed. Compare them as UINT, the type of NMHDR's code.
#define CDN_INITDONE (CDN_FIRST - 0)
#define CDN_SELCHANGE (CDN_FIRST - 1)
#define CDN_FOLDERCHANGE (CDN_FIRST - 2)
#define CDN_SHAREVIOLATION (CDN_FIRST - 3)
#define CDN_HELP (CDN_FIRST - 4)
#define CDN_FILEOK (CDN_FIRST - 5)
#define CDN_TYPECHANGE (CDN_FIRST - 6)
typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;
// The header must stay first, so that a hook can read the LPARAM as NMHDR, check the code and only
// then cast to this type.
typedef struct tagOFNOTIFY {
  NMHDR hdr;
  LPOPENFILENAME lpOFN;
  LPSTR pszFile;
} OFNOTIFY, *LPOFNOTIFY;
// These are names to pass to RegisterWindowMessage; the message numbers exist only at run time and
// cannot be case labels.
#define HELPMSGSTRING "commdlg_help"
#define FILEOKSTRING "commdlg_FileNameOK"
#define SETRGBSTRING "commdlg_SetRGBColor"
// Both names share one id, so a switch cannot list both.
#define pshHelp 0x040e
#define psh15 0x040e
#define edt1 0x0480
#define lst1 0x0460

#define CDERR_DIALOGFAILURE 0xFFFF
// Equals the "no error" value, so it marks the base of the general codes and is not a failure.
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_FINDRESFAILURE 0x0006
#define CDERR_MEMALLOCFAILURE 0x0009
#define PDERR_NODEFAULTPRN 0x1008
#define FNERR_BUFFERTOOSMALL 0x3003

BOOL GetOpenFileName(LPOPENFILENAME ofn);
BOOL GetSaveFileName(LPOPENFILENAME ofn);
short GetFileTitle(LPCSTR file, LPSTR title, WORD size);
BOOL ChooseFont(LPCHOOSEFONT cf);
BOOL ChooseColor(LPCHOOSECOLOR cc);
// Answers a printer DC (PD_RETURNDC) and fresh DEVMODE/DEVNAMES global memory
// that the caller frees; PD_RETURNDEFAULT answers the default printer at once.
BOOL PrintDlg(LPPRINTDLG pd);
// Tells a cancelled dialog (zero) from a failed one, since both make the dialog functions return
// FALSE.
DWORD CommDlgExtendedError();
