// Measurement units: conversion of single values between a scale unit and
// device pixels, with the resolution of the screen or of a device context.
#pragma once

#include "win32.h"

// Unit codes.
enum : WORD {
  QZUNIT_TWIPS = 0,
  QZUNIT_PIXELS = 1,
  QZUNIT_INCHES = 2,
  QZUNIT_CENTIMETRES = 3,
  QZUNIT_POINTS = 4,
  QZUNIT_HUNDREDTHMM = 5,
  QZUNIT_TENTHMM = 6,
  QZUNIT_MILLIMETRES = 7,
  QZUNIT_1499 = 8,  // 1.499 units per inch
  QZUNIT_MILS = 9,  // thousandths of an inch
  QZUNIT_HUNDREDTHINCH = 10,
  QZUNIT_COUNT = 11,
};

class CQzUnitConverter {
 public:
  CQzUnitConverter();
  explicit CQzUnitConverter(int unitCode);
  ~CQzUnitConverter();

  // Pixels, and the screen's resolution (also as the saved resolution).
  void INIT();
  // A code from 0 to 10 becomes the unit; any other leaves the converter as
  // it is and answers FALSE.
  BOOL16 SETUNITS(int unitCode);
  WORD GETUNITS() const { return m_unit; }
  // Saves the current resolution and takes the device context's. An axis
  // that the device reports as 0 (or less) keeps its current resolution.
  void SETDC(HDC dc);
  // Back to the resolution saved by the last SETDC (one level).
  void RESTOREDPI();
  // Whole pixels (truncated toward zero) from a value in the unit.
  LONG TOPIXELS(float value, BOOL16 vertical) const;
  // A value in the unit from pixels.
  float FROMPIXELS(SHORT pixels, BOOL16 vertical) const;

  WORD GETDPIX() const { return m_dpiX; }
  WORD GETDPIY() const { return m_dpiY; }

  // Units per inch of a unit code (0 for pixels and for unknown codes).
  static float UNITSPERINCH(WORD unitCode);

 private:
  WORD m_unit;
  WORD m_dpiX;
  WORD m_dpiY;
  WORD m_savedDpiX;
  WORD m_savedDpiY;
};
