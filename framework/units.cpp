// Measurement units.
#include "qzunits.h"

#include <cstdint>
#include <cmath>

namespace {

// Units per inch by unit code; pixels have no factor.
constexpr float kUnitsPerInch[QZUNIT_COUNT] = {
    1440.0f,  // twips
    0.0f,     // pixels
    1.0f,     // inches
    2.54f,    // centimetres
    72.0f,    // points
    2540.0f,  // 0.01 mm
    254.0f,   // 0.1 mm
    25.4f,    // millimetres
    1.499f,   //
    1000.0f,  // 0.001 inch
    100.0f,   // 0.01 inch
};

// Logical pixels per inch of a device context, 0 when it reports none.
WORD DeviceResolution(HDC dc, int index) {
  int v = dc ? GetDeviceCaps(dc, index) : 0;
  if (v <= 0) return 0;
  return v > 0xFFFF ? WORD(0xFFFF) : WORD(v);
}

// The screen's resolution, from the desktop window's device context.
void ScreenResolution(WORD* x, WORD* y) {
  HWND desktop = GetDesktopWindow();
  HDC dc = GetDC(desktop);
  *x = DeviceResolution(dc, LOGPIXELSX);
  *y = DeviceResolution(dc, LOGPIXELSY);
  if (dc) ReleaseDC(desktop, dc);
}

LONG TruncateToLong(float v) {
  if (std::isnan(v)) return 0;
  float t = std::trunc(v);
  if (t >= 2147483647.0f) return INT32_MAX;
  if (t <= -2147483648.0f) return INT32_MIN;
  return static_cast<LONG>(t);
}

}  // namespace

CQzUnitConverter::CQzUnitConverter()
    : m_unit(QZUNIT_PIXELS), m_dpiX(0), m_dpiY(0), m_savedDpiX(0), m_savedDpiY(0) {
  INIT();
}

CQzUnitConverter::CQzUnitConverter(int unitCode) : CQzUnitConverter() { SETUNITS(unitCode); }

CQzUnitConverter::~CQzUnitConverter() = default;

void CQzUnitConverter::INIT() {
  m_unit = QZUNIT_PIXELS;
  WORD x = 0, y = 0;
  ScreenResolution(&x, &y);
  if (x) m_dpiX = x;
  if (y) m_dpiY = y;
  m_savedDpiX = m_dpiX;
  m_savedDpiY = m_dpiY;
}

BOOL16 CQzUnitConverter::SETUNITS(int unitCode) {
  if (unitCode < 0 || unitCode >= QZUNIT_COUNT) return FALSE;
  m_unit = static_cast<WORD>(unitCode);
  return TRUE;
}

void CQzUnitConverter::SETDC(HDC dc) {
  m_savedDpiX = m_dpiX;
  m_savedDpiY = m_dpiY;
  WORD x = DeviceResolution(dc, LOGPIXELSX);
  WORD y = DeviceResolution(dc, LOGPIXELSY);
  if (x) m_dpiX = x;
  if (y) m_dpiY = y;
}

void CQzUnitConverter::RESTOREDPI() {
  m_dpiX = m_savedDpiX;
  m_dpiY = m_savedDpiY;
}

float CQzUnitConverter::UNITSPERINCH(WORD unitCode) {
  return unitCode < QZUNIT_COUNT ? kUnitsPerInch[unitCode] : 0.0f;
}

LONG CQzUnitConverter::TOPIXELS(float value, BOOL16 vertical) const {
  if (m_unit == QZUNIT_PIXELS) return TruncateToLong(value);
  float dpi = vertical ? m_dpiY : m_dpiX;
  return TruncateToLong(value / kUnitsPerInch[m_unit] * dpi);
}

float CQzUnitConverter::FROMPIXELS(SHORT pixels, BOOL16 vertical) const {
  // Whole pixels are their own value, on both sides of zero.
  if (m_unit == QZUNIT_PIXELS) return float(pixels);
  WORD dpi = vertical ? m_dpiY : m_dpiX;
  // A device without a resolution has no inches to give.
  if (dpi == 0) return 0.0f;
  float inch = float(pixels) / float(dpi);
  // Whole twips, half up; floor keeps negative places rounding the same way.
  if (m_unit == QZUNIT_TWIPS) return std::floor(inch * 1440.0f + 0.500001f);
  return inch * kUnitsPerInch[m_unit] + 0.000001f;
}
