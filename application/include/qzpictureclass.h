// The built-in picture class (1063) and its picture interface.
//
// A picture owns its data when its PictureFileName is a non-empty value of
// its own; a picture whose file name is inherited shares its parent's data.
// Either way the data is one reference-counted image (qzpicturedata.h):
// sharing pictures hold the same image, and reading again gives the reader
// a new image while the others keep the one they hold.
#pragma once

#include <string>

#include "qzpicture.h"
#include "qzpicturedata.h"
#include "qzstdobj.h"
#include "qzunits.h"

// Members of the picture class.
inline constexpr QzMemberId QZID_PICTUREFILENAME{0x30000101};
inline constexpr QzMemberId QZID_PICTUREPALETTE{0x30000103};
inline constexpr QzMemberId QZID_PICTUREWIDTH{0x30000105};
inline constexpr QzMemberId QZID_PICTUREHEIGHT{0x30000106};
inline constexpr QzMemberId QZID_PICTUREINPROJECT{0x30000107};
inline constexpr QzMemberId QZID_PICTUREDRAWMODE{0x3000010A};
// QZID_PICTUREHANDLE and QZID_PICTURETYPE: qzpropacc.h.

// The built-in class of the picture editor that EDIT runs.
inline constexpr WORD QZCLASS_PICTUREEDITOR = 1070;
// Notice codes of the editor that end its work on a picture.
inline constexpr DWORD QZPICTURE_EDITORDONE = 0x000C0000;
// Added to the notice codes of every link to a picture: its change notices.
inline constexpr DWORD QZPICTURE_CHANGENOTICE = 0x00008000;

class CIQZPICTURE;

class CQZSTDPICTURE : public CQZSTDOBJECT {
 public:
  CQZSTDPICTURE(IUnknown* outer, IUnknown** unknown, DWORD flags);
  ~CQZSTDPICTURE() override;

  BOOL16 EDIT() override;
  BOOL16 DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) override;
  BOOL16 COPY(tagQZCREATECONTEXT* context, IQzObject** object) override;
  BOOL16 LINK(IQzObject* target, DWORD key, DWORD mask) override;
  BOOL16 ADVISE(tagQZADVISEDATA* data) override;
  BOOL16 ONLASTRELEASE() override;
  BOOL16 GETEFFECTS(WORD request, DWORD* effects) override;
  BOOL16 LOAD(IStream* stream, tagQZSTREAMHEADER* streamHeader, tagQZOBJECTHEADER* objectHeader) override;
  BOOL16 LOADCOMPLETED() override;
  BOOL16 SAVE(IStream* stream) override;
  BOOL16 ITEMREVERT(WORD kind, WORD index) override;

  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT* context, BOOL16 copy, IQzObject** object) override;
  BOOL16 ONBEFOREITEMSET(WORD kind, WORD index, tagQZMEMBER* member, BOOL16* proceed) override;
  BOOL16 ONAFTERITEMSET(WORD kind, WORD index, tagQZMEMBER* member) override;

  // Whether the picture owns its data (its own, non-empty file name).
  bool OWNSDATA();
  // Shares or copies this picture's data into the new object.
  void COPYPICTURETO(IQzObject* object);
  void NOTIFYCHANGE();
  // Lets go of the data; the properties stay.
  void FREEPICTURE();
  BOOL16 DRAWPICTURE(HDC dc, const RECT* reference, const RECT* target);
  BOOL16 LOADPICTUREBUFFER(const void* data, DWORD length);
  // The picture data of the type PictureType names, from a stream.
  WORD READBITS(IStream* stream);
  BOOL16 WRITEBITMAPSTREAM(IStream* stream);
  BOOL16 ICONTOCURSOR(HCURSOR* cursor);

  const QzPictureImage* image() const { return m_image.get(); }
  SHORT type() const { return m_type; }

  // The picture object behind an object, or nullptr.
  static CQZSTDPICTURE* FROMOBJECT(IQzObject* object);

 private:
  // Reads a picture file into this picture; FALSE (with the reason pushed)
  // leaves the picture as it was.
  BOOL16 READPICTUREFILE(CFile& file);
  // Takes a read image and sets the properties that follow from it.
  void TAKEIMAGE(QzPictureRef image, bool setAll);
  BOOL16 SETFILENAME(tagQZMEMBER* member);

  QzPictureRef m_image;
  SHORT m_type = 0;
  std::string m_fileName;  // of the last read, for plain metafiles
  CIQZPICTURE* m_pIface = nullptr;
};

class CIQZPICTURE : public IQzPicture {
 public:
  CIQZPICTURE(IUnknown* controlling, CQZSTDPICTURE* picture)
      : m_pUnkControl(controlling), m_pPicture(picture), m_units(5) {}
  virtual ~CIQZPICTURE() = default;
  QZ_OVERRIDE_OPS(IQzPicture)

  CQZSTDPICTURE* picture() const { return m_pPicture; }
  ULONG ownCount() const { return m_cRef; }

 private:
  IUnknown* m_pUnkControl;
  ULONG m_cRef = 0;
  CQZSTDPICTURE* m_pPicture;
  CQzUnitConverter m_units;
};
