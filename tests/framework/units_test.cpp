// Measurement units.
#include <gtest/gtest.h>

#include "qzunits.h"

namespace {

struct UnitRow {
  WORD code;
  float value;   // in the unit
  LONG at96;     // TOPIXELS at 96 pixels per inch
  LONG at120;    // TOPIXELS at 120 pixels per inch
};

// One inch of every unit, and a value that truncates.
const UnitRow kOneInch[] = {
    {QZUNIT_TWIPS, 1440.0f, 96, 120},
    {QZUNIT_PIXELS, 96.7f, 96, 96},
    {QZUNIT_INCHES, 1.0f, 96, 120},
    {QZUNIT_CENTIMETRES, 2.54f, 96, 120},
    {QZUNIT_POINTS, 72.0f, 96, 120},
    {QZUNIT_HUNDREDTHMM, 2540.0f, 96, 120},
    {QZUNIT_TENTHMM, 254.0f, 96, 120},
    {QZUNIT_MILLIMETRES, 25.4f, 96, 120},
    {QZUNIT_1499, 1.499f, 96, 120},
    {QZUNIT_MILS, 1000.0f, 96, 120},
    {QZUNIT_HUNDREDTHINCH, 100.0f, 96, 120},
};

float UnitsPerInch(WORD code) { return CQzUnitConverter::UNITSPERINCH(code); }

class Units : public ::testing::Test {
 protected:
  void SetUp() override { QzGdiResetForTests(); }
  void TearDown() override { QzGdiResetForTests(); }
};

TEST_F(Units, NewConverterWorksInPixelsAtTheScreenResolution) {
  CQzUnitConverter c;
  EXPECT_EQ(c.GETUNITS(), QZUNIT_PIXELS);
  EXPECT_EQ(c.GETDPIX(), 96);
  EXPECT_EQ(c.GETDPIY(), 96);
  EXPECT_EQ(c.TOPIXELS(12.9f, FALSE), 12);
  EXPECT_EQ(c.TOPIXELS(-12.9f, TRUE), -12);
  EXPECT_FLOAT_EQ(c.FROMPIXELS(12, FALSE), 12.0f);
  EXPECT_FLOAT_EQ(c.FROMPIXELS(-3, FALSE), -3.0f);
  CQzUnitConverter inches(QZUNIT_INCHES);
  EXPECT_EQ(inches.GETUNITS(), QZUNIT_INCHES);
}

TEST_F(Units, SetUnitsRefusesCodesOutsideTheTable) {
  CQzUnitConverter c(QZUNIT_POINTS);
  EXPECT_FALSE(c.SETUNITS(11));
  EXPECT_FALSE(c.SETUNITS(-1));
  EXPECT_EQ(c.GETUNITS(), QZUNIT_POINTS);
  EXPECT_TRUE(c.SETUNITS(0));
  EXPECT_EQ(c.GETUNITS(), QZUNIT_TWIPS);
  CQzUnitConverter bad(42);
  EXPECT_EQ(bad.GETUNITS(), QZUNIT_PIXELS);
}

TEST_F(Units, ToPixelsForEveryUnitAt96) {
  for (const UnitRow& row : kOneInch) {
    CQzUnitConverter c(row.code);
    EXPECT_EQ(c.TOPIXELS(row.value, FALSE), row.at96) << row.code;
    EXPECT_EQ(c.TOPIXELS(row.value, TRUE), row.at96) << row.code;
  }
  CQzUnitConverter inches(QZUNIT_INCHES);
  EXPECT_EQ(inches.TOPIXELS(0.99f, FALSE), 95);  // truncated
}

TEST_F(Units, FromPixelsForEveryUnitAt96) {
  for (const UnitRow& row : kOneInch) {
    CQzUnitConverter c(row.code);
    float back = c.FROMPIXELS(96, FALSE);
    if (row.code == QZUNIT_PIXELS)
      EXPECT_FLOAT_EQ(back, 96.0f);
    else if (row.code == QZUNIT_TWIPS)
      EXPECT_FLOAT_EQ(back, 1440.0f);
    else
      EXPECT_NEAR(back, UnitsPerInch(row.code) + 0.000001f, 1e-4) << row.code;
  }
  CQzUnitConverter inches(QZUNIT_INCHES);
  EXPECT_FLOAT_EQ(inches.FROMPIXELS(48, FALSE), 0.500001f);
  CQzUnitConverter twips(QZUNIT_TWIPS);
  EXPECT_FLOAT_EQ(twips.FROMPIXELS(1, FALSE), 15.0f);
  EXPECT_FLOAT_EQ(twips.FROMPIXELS(7, FALSE), 105.0f);
  // Rounding stays half up on the negative side as well.
  EXPECT_FLOAT_EQ(twips.FROMPIXELS(-1, FALSE), -15.0f);
  EXPECT_EQ(twips.TOPIXELS(twips.FROMPIXELS(-1, FALSE), FALSE), -1);
}

TEST_F(Units, BothWaysAtASecondResolution) {
  QzSetDisplayCaps(LOGPIXELSX, 120);
  QzSetDisplayCaps(LOGPIXELSY, 144);
  for (const UnitRow& row : kOneInch) {
    CQzUnitConverter c(row.code);
    EXPECT_EQ(c.TOPIXELS(row.value, FALSE), row.at120) << row.code;
    if (row.code == QZUNIT_PIXELS) continue;
    EXPECT_EQ(c.TOPIXELS(row.value, TRUE), 144) << row.code;
    float back = c.FROMPIXELS(120, FALSE);
    EXPECT_NEAR(back, row.code == QZUNIT_TWIPS ? 1440.0f : UnitsPerInch(row.code), 1e-3) << row.code;
    EXPECT_NEAR(c.FROMPIXELS(144, TRUE), back, 1e-3) << row.code;
  }
}

TEST_F(Units, DeviceContextResolutionAndOneLevelOfRestore) {
  QzAddPrinter("P300", 300, 2400, 3300);
  QzAddPrinter("P600", 600, 4800, 6600);
  HDC p300 = CreateDC("WINSPOOL", "P300", nullptr, nullptr);
  HDC p600 = CreateDC("WINSPOOL", "P600", nullptr, nullptr);
  ASSERT_NE(p300, 0u);
  ASSERT_NE(p600, 0u);
  CQzUnitConverter c(QZUNIT_INCHES);
  c.SETDC(p300);
  EXPECT_EQ(c.TOPIXELS(1.0f, FALSE), 300);
  c.SETDC(p600);
  EXPECT_EQ(c.TOPIXELS(1.0f, TRUE), 600);
  c.RESTOREDPI();
  EXPECT_EQ(c.TOPIXELS(1.0f, FALSE), 300);
  c.RESTOREDPI();
  EXPECT_EQ(c.TOPIXELS(1.0f, FALSE), 300);
  DeleteDC(p300);
  DeleteDC(p600);
}

TEST_F(Units, DeviceWithoutResolutionKeepsThePreviousOne) {
  CQzUnitConverter c(QZUNIT_INCHES);
  c.SETDC(0);  // no device: reports nothing
  EXPECT_EQ(c.GETDPIX(), 96);
  EXPECT_EQ(c.TOPIXELS(1.0f, FALSE), 96);
  QzSetDisplayCaps(LOGPIXELSX, 0);
  QzSetDisplayCaps(LOGPIXELSY, 0);
  CQzUnitConverter none(QZUNIT_TWIPS);
  EXPECT_EQ(none.TOPIXELS(1440.0f, FALSE), 0);
  EXPECT_FLOAT_EQ(none.FROMPIXELS(96, FALSE), 0.0f);
  // A device that reports nothing leaves the resolution in place.
  QzSetDisplayCaps(LOGPIXELSX, 120);
  QzSetDisplayCaps(LOGPIXELSY, 120);
  CQzUnitConverter screen(QZUNIT_INCHES);
  QzSetDisplayCaps(LOGPIXELSX, 0);
  QzSetDisplayCaps(LOGPIXELSY, 0);
  HDC dc = GetDC(0);
  ASSERT_NE(dc, 0u);
  screen.SETDC(dc);
  ReleaseDC(0, dc);
  EXPECT_EQ(screen.GETDPIX(), 120);
  EXPECT_EQ(screen.TOPIXELS(1.0f, TRUE), 120);
}

TEST_F(Units, HugeValuesSaturateInsteadOfOverflowing) {
  CQzUnitConverter c(QZUNIT_INCHES);
  EXPECT_EQ(c.TOPIXELS(1e30f, FALSE), LONG(0x7FFFFFFF));
  EXPECT_EQ(c.TOPIXELS(-1e30f, FALSE), LONG(-0x7FFFFFFF - 1));
}

}  // namespace
