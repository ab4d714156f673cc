// Drawing: the record of a painting, memory-bitmap pixels under each raster
// operation, fonts with fixed metrics, device capabilities, printing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "driver_fixture.h"
#include "rsrc.h"

namespace {

// Draws a fixed sequence that PaintingIsRecordedInOrder compares string by string, so a changed
// call or coordinate here must be matched there. Selecting the pen adds no entry to the record.
// The erase done inside BeginPaint comes first, as the FillRect entry.
LRESULT CALLBACK PaintProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    Rectangle(dc, 1, 2, 30, 40);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 10, 10);
    TextOut(dc, 5, 6, "Hello", 5);
    // The pen has to leave the DC before DeleteObject, because a selected object is not deleted
    // and the test later expects no live GDI objects.
    SelectObject(dc, old);
    DeleteObject(pen);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

class GdiTest : public QzDriverTest {};

// The header of a bottom-up DIB without compression.
BITMAPINFO DibInfo(LONG width, LONG height, WORD bitCount) {
  // The empty braces zero the other fields, so biCompression is BI_RGB and biSizeImage is 0, which
  // is accepted for uncompressed data. A positive height is what makes the rows run bottom-up.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = bitCount;
  return bi;
}

TEST_F(GdiTest, PaintingIsRecordedInOrder) {
  WNDCLASS wc{};
  wc.lpfnWndProc = PaintProc;
  wc.lpszClassName = "QzPaint";
  // A class may name a system colour in place of a brush. The added 1 keeps colour index 0
  // distinct from a null brush.
  wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
  RegisterClass(&wc);
  HWND h = CreateWindowEx(0, "QzPaint", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
  // Sends WM_PAINT straight to PaintProc without a message loop, so the record is complete when
  // the call returns.
  UpdateWindow(h);
  std::vector<std::string> want = {"FillRect(0,0,50,50,0x00FFFFFF)", "Rectangle(1,2,30,40)", "MoveTo(0,0)",
                                   "LineTo(10,10)", "TextOut(5,6,\"Hello\")"};
  EXPECT_EQ(QzGetWindowRecord(h), want);
  // Zero in both counts shows that PaintProc deleted its pen and that EndPaint gave the DC back.
  EXPECT_EQ(QzLiveGdiObjectCount(), 0u);
  EXPECT_EQ(QzLiveDCCount(), 0u);
  // nothing more to paint: the next update draws nothing
  QzClearWindowRecord(h);
  // BeginPaint validated the update region during the first paint, so no WM_PAINT is due here.
  UpdateWindow(h);
  EXPECT_TRUE(QzGetWindowRecord(h).empty());
}

TEST_F(GdiTest, OwnDcClassesKeepOneDc) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.style = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpszClassName = "QzOwnDc";
  RegisterClass(&wc);
  HWND h = CreateWindowEx(0, "QzOwnDc", "", WS_POPUP, 0, 0, 5, 5, 0, 0, 0, nullptr);
  HDC a = GetDC(h);
  ReleaseDC(h, a);
  // With CS_OWNDC the DC outlives ReleaseDC, so a second GetDC must return the same handle value.
  EXPECT_EQ(GetDC(h), a);
  EXPECT_EQ(WindowFromDC(a), h);
  DestroyWindow(h);
  EXPECT_EQ(GetObjectType(a), 0u);  // gone with its window
}

// Memory bitmap 2x1: pixel 0 is the source's white, pixel 1 its colour.
struct RopCase {
  // One row of the table: the operation, its name for failure messages, and the colour expected in
  // the target pixel.
  DWORD rop;
  const char* name;
  COLORREF want;  // for destination 0x0000FF00 (green), source 0x00FF00FF, brush 0x00FF0000 (blue)
};

TEST_F(GdiTest, BitBltAppliesEachRasterOperation) {
  // S and D are exact complements within 24 bits, so S | D and S ^ D both give 0xFFFFFF and S & D
  // gives 0. Where ~ is used, the mask clears the top byte: ~S is 0xFF00FF00 and becomes
  // 0x0000FF00, as GetPixel returns it.
  const COLORREF D = 0x0000FF00, S = 0x00FF00FF, P = 0x00FF0000;
  RopCase cases[] = {
      {SRCCOPY, "SRCCOPY", S},
      {SRCPAINT, "SRCPAINT", S | D},
      {SRCAND, "SRCAND", S & D},
      {SRCINVERT, "SRCINVERT", S ^ D},
      {SRCERASE, "SRCERASE", S & (~D & 0xFFFFFF)},
      {NOTSRCCOPY, "NOTSRCCOPY", ~S & 0xFFFFFF},
      {NOTSRCERASE, "NOTSRCERASE", ~(S | D) & 0xFFFFFF},
      {MERGECOPY, "MERGECOPY", S & P},
      {MERGEPAINT, "MERGEPAINT", (~S & 0xFFFFFF) | D},
      {PATCOPY, "PATCOPY", P},
      {PATPAINT, "PATPAINT", P | (~S & 0xFFFFFF) | D},
      {PATINVERT, "PATINVERT", P ^ D},
      {DSTINVERT, "DSTINVERT", ~D & 0xFFFFFF},
      {BLACKNESS, "BLACKNESS", 0},
      {WHITENESS, "WHITENESS", 0xFFFFFF},
  };
  HDC screen = GetDC(0);
  HDC src = CreateCompatibleDC(screen), dst = CreateCompatibleDC(screen);
  HBITMAP sb = CreateCompatibleBitmap(screen, 2, 2), db = CreateCompatibleBitmap(screen, 2, 2);
  HGDIOBJ so = SelectObject(src, sb), dO = SelectObject(dst, db);
  HBRUSH brush = CreateSolidBrush(P);
  // The pattern operations take P from the brush selected in the destination, not from the source
  // DC.
  HGDIOBJ bo = SelectObject(dst, brush);
  // The pixels are set again on each pass because the previous operation has overwritten the
  // target. Pixel (1,0) lies just outside the 1x1 blit and must keep D, which catches a blit that
  // is too wide.
  for (auto& c : cases) {
    SetPixel(src, 0, 0, S);
    SetPixel(dst, 0, 0, D);
    SetPixel(dst, 1, 0, D);
    ASSERT_TRUE(BitBlt(dst, 0, 0, 1, 1, src, 0, 0, c.rop)) << c.name;
    EXPECT_EQ(GetPixel(dst, 0, 0), c.want) << c.name;
    EXPECT_EQ(GetPixel(dst, 1, 0), D) << c.name << " outside the target";
  }
  // Both checks rely on WHITENESS being the last case: it leaves the pixel white, and 0x00FF0062
  // is its operation code. A case appended after it would change both. The GetPixel calls add
  // nothing to the record, so the blit is still its last entry.
  EXPECT_EQ(QzGetBitmapPixel(db, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(QzGetDCRecord(dst).back(), "BitBlt(0,0,1,1,0,0,0x00FF0062)");
  // The original objects go back first, so that the brush and bitmaps are no longer selected when
  // they are deleted and the final count can reach zero.
  SelectObject(dst, bo);
  SelectObject(src, so);
  SelectObject(dst, dO);
  DeleteObject(brush);
  DeleteObject(sb);
  DeleteObject(db);
  DeleteDC(src);
  DeleteDC(dst);
  ReleaseDC(0, screen);
  EXPECT_EQ(QzLiveGdiObjectCount(), 0u);
}

TEST_F(GdiTest, MonochromeMasksConvertAsThePlatformDoes) {
  HDC colorDc = CreateCompatibleDC(0), monoDc = CreateCompatibleDC(0);
  HBITMAP color = CreateBitmap(2, 1, 1, 32, nullptr);
  HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
  SelectObject(colorDc, color);
  SelectObject(monoDc, mono);
  SetPixel(colorDc, 0, 0, RGB(0, 0, 255));
  SetPixel(colorDc, 1, 0, RGB(10, 20, 30));
  // colour to monochrome: the source's background colour becomes white
  SetBkColor(colorDc, RGB(0, 0, 255));
  // Only an exact match with the source's background colour turns white. Pixel 0 is that blue and
  // becomes 1, pixel 1 is (10,20,30) and becomes 0.
  BitBlt(monoDc, 0, 0, 2, 1, colorDc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(monoDc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(monoDc, 1, 0), RGB(0, 0, 0));
  // monochrome to colour: white takes the target's background, black its text colour
  SetBkColor(colorDc, RGB(1, 1, 1));
  SetTextColor(colorDc, RGB(2, 2, 2));
  // The colours now come from colorDc because it is the target. The mono bits 1 and 0 from the
  // previous blit become (1,1,1) and (2,2,2).
  BitBlt(colorDc, 0, 0, 2, 1, monoDc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(colorDc, 0, 0), RGB(1, 1, 1));
  EXPECT_EQ(GetPixel(colorDc, 1, 0), RGB(2, 2, 2));
  // Rows of a device-dependent bitmap are padded to 16 bits, so two one-bit pixels still take 2
  // bytes. The leftmost pixel is the high bit, so white then black reads 0x80.
  BYTE bits[2] = {};
  EXPECT_EQ(GetBitmapBits(mono, sizeof bits, bits), 2);
  EXPECT_EQ(bits[0], 0x80);
  EXPECT_EQ(QzGetSelectedBitmap(monoDc), mono);
  EXPECT_FALSE(DeleteObject(mono));  // still selected
  // Deleting the DC releases the bitmap selected in it, which is why the same DeleteObject call
  // succeeds afterwards.
  DeleteDC(monoDc);
  EXPECT_TRUE(DeleteObject(mono));
  DeleteDC(colorDc);
  DeleteObject(color);
}

TEST_F(GdiTest, FillsShapesAndStretches) {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP b = CreateBitmap(8, 8, 1, 32, nullptr);
  SelectObject(dc, b);
  RECT all{0, 0, 8, 8};
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  // Without a pen there is no outline, so the black at (2,2) can come only from the brush.
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 2, 2, 4, 4);
  EXPECT_EQ(GetPixel(dc, 2, 2), 0u);
  EXPECT_EQ(GetPixel(dc, 4, 4), 0xFFFFFFu);  // right and bottom edges are outside
  HDC small = CreateCompatibleDC(0);
  HBITMAP s = CreateBitmap(2, 2, 1, 32, nullptr);
  SelectObject(small, s);
  SetPixel(small, 1, 1, RGB(9, 9, 9));
  // Each source pixel covers a 4x4 block. Target (7,7) maps to 7*2/8 = 1, the pixel that was set,
  // while (3,3) maps to 0, which was never set and reads black.
  StretchBlt(dc, 0, 0, 8, 8, small, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(GetPixel(dc, 7, 7), RGB(9, 9, 9));
  EXPECT_EQ(GetPixel(dc, 3, 3), 0u);
  // R2_NOT inverts what is already there and ignores the pen's colour. The stretch left row 7
  // black at its left end, so the line over x 0 and 1 turns those pixels white.
  SetROP2(dc, R2_NOT);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, 0, 7, nullptr);
  LineTo(dc, 2, 7);
  EXPECT_EQ(GetPixel(dc, 0, 7), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(dc, 2, 7), 0u);  // the end point is not drawn
  // The DCs go first, since the bitmaps are still selected in them and could not be deleted
  // before.
  DeleteDC(small);
  DeleteDC(dc);
  DeleteObject(s);
  DeleteObject(b);
}

TEST_F(GdiTest, FontsHaveFixedMetrics) {
  HDC dc = CreateCompatibleDC(0);
  // A negative height asks for the character size and the cell comes out larger, -16 giving 20,
  // while a positive height is the cell itself. The average width is half the cell, and bold adds
  // one: 14 gives 7, or 8 in bold.
  struct Case {
    LONG height;
    LONG weight;
    LONG cell, avg;
  } cases[] = {{-11, FW_NORMAL, 14, 7}, {-16, FW_NORMAL, 20, 10}, {20, FW_NORMAL, 20, 10}, {-11, FW_BOLD, 14, 8}};
  for (auto& c : cases) {
    HFONT f = CreateFont(c.height, 0, 0, 0, c.weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(tm.tmHeight, c.cell) << c.height;
    EXPECT_EQ(tm.tmAveCharWidth, c.avg) << c.height;
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    SIZE sz;
    GetTextExtentPoint32(dc, "abc", 3, &sz);
    // The letters a, b and c have the average width, so at height -11 the string measures 21 in
    // normal weight and 24 in bold.
    EXPECT_EQ(sz.cx, 3 * c.avg);
    EXPECT_EQ(sz.cy, c.cell);
    SelectObject(dc, old);
    DeleteObject(f);
  }
  SIZE sz;
  GetTextExtentPoint32(dc, "Wil", 3, &sz);  // the system font: 8 wide, narrow i and l, wide W
  EXPECT_EQ(sz.cx, 16 + 4 + 4);
  char face[32];
  GetTextFace(dc, sizeof face, face);
  EXPECT_STREQ(face, "System");
  DeleteDC(dc);
}

TEST_F(GdiTest, DeviceCapsAndMapping) {
  HDC dc = GetDC(0);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  // The DC was obtained before this call, so the next check also shows that an existing DC sees
  // the changed value.
  QzSetDisplayCaps(LOGPIXELSY, 120);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 120);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
  SetMapMode(dc, MM_LOENGLISH);  // a hundredth of an inch, y upwards
  POINT p{100, 100};
  // 100 hundredths of an inch at 96 pixels per inch make 96 pixels. The expected y is also 96 in
  // size although LOGPIXELSY was just set to 120, so this mapping does not follow that setting.
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 96);
  EXPECT_EQ(p.y, -96);
  // The mode must change before the extents are set, because the fixed modes such as MM_LOENGLISH
  // ignore them.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 10, 10, nullptr);
  SetViewportExtEx(dc, 20, 30, nullptr);
  SetViewportOrgEx(dc, 5, 5, nullptr);
  p = POINT{1, 1};
  // Each axis is scaled by viewport over window extent and then shifted by the origin: x is
  // 1*20/10 + 5 = 7 and y is 1*30/10 + 5 = 8. DPtoLP reverses it, (7 - 5)*10/20 = 1.
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 8);
  DPtoLP(dc, &p, 1);
  EXPECT_EQ(p.x, 1);
  ReleaseDC(0, dc);
}

TEST_F(GdiTest, PolygonClosesItsOutlineAndPolylineDoesNot) {
  const POINT pts[3] = {{0, 0}, {4, 0}, {4, 4}};
  struct Case {
    bool closed;
    const char* record;
  } cases[] = {{false, "Polyline(0,0,4,0,4,4)"}, {true, "Polygon(0,0,4,0,4,4)"}};
  HDC screen = GetDC(0);
  for (const Case& c : cases) {
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 6, 6);
    HGDIOBJ old = SelectObject(dc, bmp);
    // A new bitmap reads as black, the colour of the default pen, so without this fill the edge
    // checks would pass even if nothing was drawn.
    PatBlt(dc, 0, 0, 6, 6, WHITENESS);
    ASSERT_TRUE(c.closed ? Polygon(dc, pts, 3) : Polyline(dc, pts, 3)) << c.record;
    EXPECT_EQ(GetPixel(dc, 2, 0), 0u) << c.record;  // first edge
    EXPECT_EQ(GetPixel(dc, 4, 2), 0u) << c.record;  // second edge
    // the closing diagonal from the last point back to the first
    EXPECT_EQ(GetPixel(dc, 2, 2), c.closed ? 0u : 0xFFFFFFu) << c.record;
    EXPECT_EQ(QzGetDCRecord(dc).back(), c.record);
    // A single point makes no line, so both functions must refuse it.
    POINT one[1] = {{1, 1}};
    EXPECT_FALSE(c.closed ? Polygon(dc, one, 1) : Polyline(dc, one, 1));
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  ReleaseDC(0, screen);
}

TEST_F(GdiTest, ClipBoxComesBackInLogicalUnits) {
  HDC screen = GetDC(0);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 96, 48);
  HGDIOBJ old = SelectObject(dc, bmp);
  SetMapMode(dc, MM_LOENGLISH);  // y grows upwards: the box still comes back top-left first
  RECT rc{};
  // The bitmap's 96x48 pixels at 96 per inch are 100 by 50 logical units. The device corners
  // convert to (0,0) and (100,-50), and the y values are then put in ascending order, giving top
  // -50 and bottom 0.
  EXPECT_EQ(GetClipBox(dc, &rc), SIMPLEREGION);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, -50);
  EXPECT_EQ(rc.right, 100);
  EXPECT_EQ(rc.bottom, 0);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(0, screen);
}

int g_abortCalls = 0;
// Lets the first call continue (1 < 2) and stops at the second (2 < 2 is false). The counter is
// never reset, so the expected results rely on it being 0 when the second job starts.
BOOL CALLBACK AbortSecondPage(HDC, int) { return ++g_abortCalls < 2; }

// The first job runs without an abort procedure and ends normally. The second installs one on the
// same DC and is cancelled at its second page. The rest checks escapes, an unknown printer name
// and landscape setup.
TEST_F(GdiTest, PrinterJobsRecordPagesAndHonourTheAbortProcedure) {
  HDC p = CreateDC("winspool", "Headless Printer", nullptr, nullptr);
  ASSERT_NE(p, 0u);
  EXPECT_EQ(GetDeviceCaps(p, LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(p, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(p, HORZRES), 2550);
  DOCINFO di{sizeof(DOCINFO), "Briefing", nullptr, nullptr, 0};
  EXPECT_GT(StartDoc(p, &di), 0);
  StartPage(p);
  TextOut(p, 1, 1, "page one", 8);
  EXPECT_EQ(EndPage(p), 1);
  StartPage(p);
  Rectangle(p, 0, 0, 9, 9);
  EXPECT_EQ(EndPage(p), 1);
  EXPECT_EQ(EndDoc(p), 1);
  ASSERT_EQ(QzGetPrintJobs().size(), 1u);
  const QzPrintJob& j = QzGetPrintJobs()[0];
  EXPECT_EQ(j.docName, "Briefing");
  ASSERT_EQ(j.pages.size(), 2u);
  // Each page keeps its own record, so the rectangle of page two must not show up here.
  EXPECT_EQ(j.pages[0], (std::vector<std::string>{"TextOut(1,1,\"page one\")"}));
  EXPECT_TRUE(j.ended);

  SetAbortProc(p, AbortSecondPage);
  StartDoc(p, &di);
  StartPage(p);
  EXPECT_EQ(EndPage(p), 1);
  StartPage(p);
  // EndPage asks the abort procedure. Its second answer is FALSE, which cancels the job, so the
  // StartPage that follows has no open job and fails.
  EXPECT_EQ(EndPage(p), SP_APPABORT);
  EXPECT_EQ(StartPage(p), SP_ERROR);
  // A cancelled job stays in the list, at index 1 after the finished one.
  EXPECT_TRUE(QzGetPrintJobs()[1].aborted);
  int code = NEWFRAME;
  // QUERYESCSUPPORT reads the number of the escape in question through the input pointer, which is
  // why the address of code is passed.
  EXPECT_EQ(Escape(p, QUERYESCSUPPORT, sizeof code, (LPCSTR)&code, nullptr), 1);
  POINT size;
  Escape(p, GETPHYSPAGESIZE, 0, nullptr, &size);
  EXPECT_EQ(size.y, 3300);
  DeleteDC(p);
  EXPECT_EQ(CreateDC("winspool", "No Such Printer", nullptr, nullptr), 0u);
  DEVMODE dm{};
  // dmFields says which members are valid; without this flag the orientation would not count as
  // set. Landscape then swaps the page sides, so HORZRES becomes 3300 instead of 2550.
  dm.dmFields = DM_ORIENTATION;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  HDC l = CreateDC(nullptr, "Headless Printer", nullptr, &dm);
  EXPECT_EQ(GetDeviceCaps(l, HORZRES), 3300);
  EXPECT_EQ(Escape(l, GETSETPRINTORIENT, 0, nullptr, nullptr), DMORIENT_LANDSCAPE);
  DeleteDC(l);
}

TEST_F(GdiTest, APrinterBorderMakesThePhysicalPageLargerThanThePrintableOne) {
  QzAddPrinter("Bordered", 100, 800, 1000);
  QzSetPrinterBorder("Bordered", 25, 40);
  HDC p = CreateDC(nullptr, "Bordered", nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(p, HORZRES), 800);
  // The border counts on both sides: 800 + 2*25 = 850 across and 1000 + 2*40 = 1080 down. The
  // offsets hold one side only, 25 and 40.
  EXPECT_EQ(GetDeviceCaps(p, PHYSICALWIDTH), 850);
  EXPECT_EQ(GetDeviceCaps(p, PHYSICALHEIGHT), 1080);
  EXPECT_EQ(GetDeviceCaps(p, PHYSICALOFFSETY), 40);
  POINT size{}, offset{};
  Escape(p, GETPHYSPAGESIZE, 0, nullptr, &size);
  Escape(p, GETPRINTINGOFFSET, 0, nullptr, &offset);
  EXPECT_EQ(size.x, 850);
  EXPECT_EQ(size.y, 1080);
  EXPECT_EQ(offset.x, 25);
  EXPECT_EQ(Escape(p, GETSETPRINTORIENT, 0, nullptr, nullptr), DMORIENT_PORTRAIT);
  DEVMODE dm{};
  dm.dmFields = DM_ORIENTATION;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  // ResetDC changes the settings of the existing DC and returns the same handle. Turning the page
  // swaps both sizes, so the physical width becomes 1080 and the printable width 1000.
  ASSERT_EQ(ResetDC(p, &dm), p);
  Escape(p, GETPHYSPAGESIZE, 0, nullptr, &size);
  EXPECT_EQ(size.x, 1080);
  EXPECT_EQ(GetDeviceCaps(p, HORZRES), 1000);
  EXPECT_EQ(Escape(p, GETSETPRINTORIENT, 0, nullptr, nullptr), DMORIENT_LANDSCAPE);
  DeleteDC(p);
}

TEST_F(GdiTest, MetafilesAreStandardBytesAndPlayIntoTheRecord) {
  // A null name keeps the metafile in memory. CloseMetaFile later ends the recording DC and
  // returns the handle that is played.
  HDC m = CreateMetaFile(nullptr);
  SetTextColor(m, RGB(1, 2, 3));
  Rectangle(m, 0, 0, 4, 4);
  TextOut(m, 1, 1, "xyz", 3);
  POINT pts[3] = {{0, 0}, {5, 0}, {5, 5}};
  Polyline(m, pts, 3);
  HMETAFILE mf = CloseMetaFile(m);
  ASSERT_NE(mf, 0u);
  HDC dc = CreateCompatibleDC(0);
  ASSERT_TRUE(PlayMetaFile(dc, mf));
  // The SetTextColor record leaves no drawing entry. It takes effect on the state of the target
  // DC, which the next check reads.
  EXPECT_EQ(QzGetDCRecord(dc),
            (std::vector<std::string>{"Rectangle(0,0,4,4)", "TextOut(1,1,\"xyz\")", "Polyline(0,0,5,0,5,5)"}));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));

  // A call without a buffer returns the number of bytes needed, which sizes the vector for the
  // second call.
  UINT n = GetMetaFileBitsEx(mf, 0, nullptr);
  std::vector<BYTE> bits(n);
  ASSERT_EQ(GetMetaFileBitsEx(mf, n, bits.data()), n);
  EXPECT_EQ(bits[0], 1);  // a memory metafile
  EXPECT_EQ(bits[2], 9);  // header of nine words
  // The header stores the total size in 16-bit words, low byte first, so it is doubled to compare
  // with the byte count.
  EXPECT_EQ(size_t(bits[6] | bits[7] << 8) * 2, bits.size());
  // bytes come back exactly as they were given
  HMETAFILE copy = SetMetaFileBitsEx(n, bits.data());
  std::vector<BYTE> again(n);
  GetMetaFileBitsEx(copy, n, again.data());
  EXPECT_EQ(again, bits);
  // malformed bytes are refused: short, wrong header, a record running past the end
  EXPECT_EQ(SetMetaFileBitsEx(10, bits.data()), 0u);
  std::vector<BYTE> bad = bits;
  bad[2] = 8;
  EXPECT_EQ(SetMetaFileBitsEx(UINT(bad.size()), bad.data()), 0u);
  bad = bits;
  // Byte 18 is the first one after the header and the low byte of the first record's size. 255
  // words are 510 bytes, more than this small metafile holds.
  bad[18] = 0xFF;  // first record claims 255 words
  EXPECT_EQ(SetMetaFileBitsEx(UINT(bad.size()), bad.data()), 0u);
  // an unknown record is noted and skipped
  std::vector<BYTE> odd = {1, 0, 9, 0, 0, 3, 16, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0,
                           4, 0, 0, 0, 0x34, 0x12, 7, 0, 3, 0, 0, 0, 0, 0};
  // The header gives 16 words: 9 for itself, 4 for a record with function 0x1234 and one
  // parameter, and 3 for the closing record. The sizes are consistent, so the bytes are accepted
  // and the unknown function matters only when played.
  HMETAFILE u = SetMetaFileBitsEx(UINT(odd.size()), odd.data());
  ASSERT_NE(u, 0u);
  HDC dc3 = CreateCompatibleDC(0);
  PlayMetaFile(dc3, u);
  EXPECT_EQ(QzGetDCRecord(dc3), (std::vector<std::string>{"MetaRecord(0x1234)"}));
  for (HMETAFILE h : {mf, copy, u}) DeleteMetaFile(h);
  DeleteDC(dc);
  DeleteDC(dc3);
}

TEST_F(GdiTest, DiskMetafiles) {
  const char* env = std::getenv("QZ_TEST_TMP");
  std::string dir = env ? env : "/tmp/qz_test_platform_gdi";
  // Creates the parent directories one after another, as mkdir makes a single level. For "/tmp/x"
  // it tries "/" and "/tmp", and the next line makes the full path. Results are ignored because
  // the directories may already exist.
  for (size_t p = 1; p != std::string::npos; p = dir.find('/', p + 1)) mkdir(dir.substr(0, p).c_str(), 0777);
  mkdir(dir.c_str(), 0777);
  std::string path = dir + "/drawing.wmf";
  HDC m = CreateMetaFile(path.c_str());
  Ellipse(m, 0, 0, 8, 8);
  HMETAFILE mf = CloseMetaFile(m);
  ASSERT_NE(mf, 0u);
  // Opens the file by name instead of reusing mf, so the playback below depends on what was
  // written to disk.
  HMETAFILE loaded = GetMetaFile(path.c_str());
  ASSERT_NE(loaded, 0u);
  HDC dc = CreateCompatibleDC(0);
  PlayMetaFile(dc, loaded);
  EXPECT_EQ(QzGetDCRecord(dc), (std::vector<std::string>{"Ellipse(0,0,8,8)"}));
  EXPECT_EQ(GetMetaFile((path + ".none").c_str()), 0u);
  // Deleting the handles does not remove drawing.wmf, which stays in the directory for the next
  // run to overwrite.
  DeleteMetaFile(mf);
  DeleteMetaFile(loaded);
  DeleteDC(dc);
}

TEST_F(GdiTest, DibsRoundTrip) {
  // a 2x2 24-bit bottom-up DIB: rows padded to 4 bytes
  BITMAPINFO bi = DibInfo(2, 2, 24);
  // Each pixel is stored as blue, green, red. Two pixels take 6 bytes and are padded to 8, so two
  // rows fill the 16 bytes.
  BYTE bits[16] = {0, 0, 255, 0, 255, 0, 0, 0,  // bottom row: red, green
                   255, 0, 0, 255, 255, 255, 0, 0};  // top row: blue, white
  HDC dc = CreateCompatibleDC(0);
  HBITMAP b = CreateBitmap(2, 2, 1, 32, nullptr);
  SelectObject(dc, b);
  // The return value is the number of rows. The first row in the buffer lands at y = 1 and the
  // second at y = 0, so blue ends up in the top left corner.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 255, 0));
  // No DIB format has 7 bits per pixel, so no rows may be drawn.
  bi.bmiHeader.biBitCount = 7;
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 0);
  DeleteDC(dc);
  DeleteObject(b);
}

}  // namespace

namespace {

TEST_F(GdiTest, IconsDrawWithTheirTransparency) {
  QzImageData img;
  img.kind = QZ_IMAGE_ICON;
  img.width = 2, img.height = 1, img.bitCount = 32;
  // The top byte is the opacity, followed by red, green and blue. The transparent pixel is white
  // on purpose of the check: if it were painted, the (9,9,9) set beneath it would be lost.
  img.pixels = {0xFF112233u, 0x00FFFFFFu};  // opaque, then transparent
  HICON icon = QzCreateResourceImage(img);
  ASSERT_NE(icon, 0u);
  HDC dc = CreateCompatibleDC(0);
  HBITMAP b = CreateBitmap(3, 1, 1, 32, nullptr);
  SelectObject(dc, b);
  SetPixel(dc, 1, 0, RGB(9, 9, 9));
  ASSERT_TRUE(DrawIcon(dc, 0, 0, icon));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(9, 9, 9));
  EXPECT_FALSE(DrawIcon(dc, 0, 0, 0x1234));
  DeleteDC(dc);
  DeleteObject(b);
  QzDeleteResourceImage(icon);
}

TEST_F(GdiTest, FontObjectRefusesANegativeSize) {
  HFONT f = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  LOGFONT lf{};
  // The size is a signed int, and a negative one used as an unsigned length would become a huge
  // copy. It must give 0, as a size of zero does.
  EXPECT_EQ(GetObject(f, -1, &lf), 0);
  EXPECT_EQ(GetObject(f, 0, &lf), 0);
  // Four bytes cover exactly lfHeight, the first member.
  EXPECT_EQ(GetObject(f, 4, &lf), 4);  // a short buffer takes the first bytes
  EXPECT_EQ(lf.lfHeight, -11);
  DeleteObject(f);
}

TEST_F(GdiTest, CharWidthsStopAtTheFontsLastCharacter) {
  HDC dc = CreateCompatibleDC(0);
  // A range is valid when first <= last <= 0xFF. For 0 to 0xFFFFFFFF the count last - first + 1
  // wraps to 0 in 32 bits, so the ends must be checked themselves. 0xF0 to 0x100 starts inside but
  // is refused whole, not cut short.
  struct Case {
    UINT first, last;
    BOOL ok;
  } cases[] = {{0x20, 0x7A, TRUE}, {0xFF, 0xFF, TRUE}, {0x41, 0x40, FALSE},
               {0, 0xFFFFFFFFu, FALSE}, {0x100, 0x100, FALSE}, {0xF0, 0x100, FALSE}};
  for (auto& c : cases) {
    // The -1 marks entries that were not written, and 0x101 entries leave room for the widest of
    // the finite ranges near the limit.
    std::vector<INT> widths(0x101, -1);
    EXPECT_EQ(GetCharWidth(dc, c.first, c.last, widths.data()), c.ok) << c.first << ".." << c.last;
    if (!c.ok) {
      EXPECT_EQ(widths[0], -1) << "a refused range writes nothing";
    }
  }
  INT w[3];
  ASSERT_TRUE(GetCharWidth(dc, 'i', 'k', w));
  EXPECT_EQ(w[0], 4);  // the system font: narrow i, plain j and k
  EXPECT_EQ(w[1], 8);
  DeleteDC(dc);
}

TEST_F(GdiTest, DibRowsFarOutOfRangeAreRefused) {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP b = CreateBitmap(2, 2, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  SetPixel(dc, 0, 0, RGB(1, 2, 3));
  // GetDIBits and SetDIBits require that the bitmap is not selected in a DC, while GetPixel needs
  // it selected. That is why it is swapped in and out through this test.
  SelectObject(dc, old);
  BITMAPINFO bi = DibInfo(2, 2, 32);
  // The starts and counts are chosen to upset 32-bit sums: 1 + 0xFFFFFFFF wraps to 0 yet must be
  // cut to the one remaining row, and 0xFFFFFFF0 + 0x20 wraps to 0x10 yet must give none.
  // 0x80000000 is negative when read as signed.
  struct Case {
    UINT start, lines;
    int rows;
  } cases[] = {{0, 2, 2}, {1, 0xFFFFFFFFu, 1}, {0x7FFFFFFFu, 2, 0}, {0x80000000u, 4, 0}, {0xFFFFFFF0u, 0x20, 0}};
  for (auto& c : cases) {
    // The 0xAB filling reveals any write made for a range that should yield no rows.
    std::vector<BYTE> out(2 * 2 * 4, 0xAB);
    EXPECT_EQ(GetDIBits(dc, b, c.start, c.lines, out.data(), &bi, DIB_RGB_COLORS), c.rows) << c.start;
    if (c.rows == 0) {
      EXPECT_EQ(out, std::vector<BYTE>(out.size(), 0xAB)) << c.start;
    }
  }
  // the top row comes last in the bottom-up buffer
  std::vector<BYTE> out(16, 0);
  ASSERT_EQ(GetDIBits(dc, b, 0, 2, out.data(), &bi, DIB_RGB_COLORS), 2);
  // A row is 8 bytes, so the top row starts at byte 8. Its first pixel (1,2,3) is stored blue
  // first: 3 at byte 8 and red 1 at byte 10.
  EXPECT_EQ(out[8], 3);
  EXPECT_EQ(out[10], 1);

  std::vector<BYTE> white(16, 0xFF);
  EXPECT_EQ(SetDIBits(dc, b, 0xFFFFFFF0u, 0x20, white.data(), &bi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(SetDIBits(dc, b, 0x80000000u, 0x7FFFFFFFu, white.data(), &bi, DIB_RGB_COLORS), 0);
  old = SelectObject(dc, b);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(1, 2, 3)) << "a refused range changes nothing";
  SelectObject(dc, old);
  // The huge count is cut to the single row left above row 1, so the buffer's first 8 bytes are
  // used and the bottom row stays black.
  EXPECT_EQ(SetDIBits(dc, b, 1, 0xFFFFFFFFu, white.data(), &bi, DIB_RGB_COLORS), 1);
  old = SelectObject(dc, b);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255)) << "row 1 from the bottom is the top row";
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(b);
}

}  // namespace
