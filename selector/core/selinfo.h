// The selection model of one selector run: the data manager of the
// application's database object, the target's edge nodes in a visible and a
// hidden list, one dimension record per dimension, the current dimension and
// hierarchy, and the options and limits the dialogs read.
//
// Every operation that can fail answers TRUE, or pushes one (message,
// location) pair and answers FALSE; results go to the out arguments. Two
// index spaces are never mixed: visible-node indexes (positions in the
// visible list; the current dimension is one) and record indexes (positions
// in the array of records, in creation order, hidden nodes included).
//
// Nodes carry their record as item "DimPtr": a 32-bit key of the model's
// registry of live records, never an address. A key the model does not hold
// (a copy of a node from another run, a freed record) reads as no record.
#pragma once

#include <string>
#include <vector>

#include "classlib.h"
#include "qzdm.h"
#include "qzinterfaces.h"
#include "qzobjectapp.h"

class CDimension;
struct IQzEdge;
struct IQzEdgeNode;
struct IQzQuelmar;

// Edge-node items the model reads and writes.
inline constexpr LONG SELNODE_DIMPTR = 0x20000024;
inline constexpr LONG SELNODE_SELCHANGED = 0x20000025;

class CSelInfo {
 public:
  CSelInfo();
  ~CSelInfo();
  CSelInfo(const CSelInfo&) = delete;
  CSelInfo& operator=(const CSelInfo&) = delete;

  // Construction and target -------------------------------------------------
  static BOOL GetQuelmarHandles(DMHANDLE* database, DMHANDLE* task);
  DMHANDLE GetDbHandle() const { return m_hDatabase; }
  DMHANDLE GetTask() const { return m_hTask; }
  BOOL SetTarget(IQzObject* list);
  BOOL PrepareNodes();
  BOOL BuildDimensions();
  BOOL GetNodeDimension(IQzObject* node, CDimension** record);
  BOOL GetDimension(WORD index, CDimension** record);
  BOOL GetTargetList(IQzObject** list);
  void SetMeasureNames(LPCSTR names) { m_strMeasureNames = names ? names : ""; }
  IQzObject* GetHiddenList() const { return m_pHiddenList; }
  // The live record of a "DimPtr" key of this model, or nullptr.
  CDimension* RecordOfKey(DWORD key) const;
  WORD GetRecordCount() const { return WORD(m_records.size()); }

  // Plain state ---------------------------------------------------------------
  BOOL GetCurDimension(WORD* index) const;
  BOOL GetCurHierarchy(WORD* n) const;
  BOOL GetMode(WORD* mode) const;
  BOOL SetMode(WORD mode);
  void SetMinValues(LONG count) { m_lMinValues = count; }
  LONG GetMinValues() const { return m_lMinValues; }
  void SetMaxValues(LONG count) { m_lMaxValues = count; }
  LONG GetMaxValues() const { return m_lMaxValues; }
  void SetListFunctionButton(BOOL flag) { m_bListFunctionButton = flag; }
  void SetResetButton(BOOL flag) { m_bResetButton = flag; }
  void SetOptionsButton(BOOL flag) { SetResetButton(flag); }
  void SetLibraryButton(BOOL flag) { m_bLibraryButton = flag; }
  void SetShowValueList(BOOL flag) { m_bShowValueList = flag; }
  void SetShowDescription(BOOL flag) { m_bShowDescription = flag; }
  void SetDimensionsAsList(BOOL flag) { m_bDimensionsAsList = flag; }
  BOOL GetListFunctionButton(BOOL* flag) const { return Out(flag, m_bListFunctionButton); }
  BOOL GetResetButton(BOOL* flag) const { return Out(flag, m_bResetButton); }
  BOOL GetOptionsButton(BOOL* flag) const { return GetResetButton(flag); }
  BOOL GetLibraryButton(BOOL* flag) const { return Out(flag, m_bLibraryButton); }
  BOOL GetShowValueList(BOOL* flag) const { return Out(flag, m_bShowValueList); }
  BOOL GetShowDescription(BOOL* flag) const { return Out(flag, m_bShowDescription); }
  BOOL GetDimensionsAsList(BOOL* flag) const { return Out(flag, m_bDimensionsAsList); }
  WORD GetLabelKind(WORD* kind = nullptr) const;
  BOOL GetMiniLabelStyle(WORD* style) const;
  BOOL SetMiniLabelStyle(WORD style);
  void SetMiniLabelText(LPCSTR text) { m_strMiniLabelText = text ? text : ""; }
  BOOL GetMiniLabelText(CString& text) const;
  BOOL SetStartDimension(LPCSTR name);
  BOOL GetStartDimension(CString& name) const;
  LPCSTR GetMeasureNames() const { return m_strMeasureNames; }
  void SetSingleNodeTarget(BOOL flag) { m_bSingleNode = flag; }
  void SetConfirmed(BOOL flag) { m_bConfirmed = flag; }
  BOOL IsConfirmed() const { return m_bConfirmed; }
  BOOL IsSyncPending() const { return m_bSyncPending; }
  void SetSyncPending(BOOL flag) { m_bSyncPending = flag; }
  BOOL IsChanged(BOOL* flag) const;
  BOOL GetResult(BOOL* flag) const { return Out(flag, m_bResult); }
  void SetResult(BOOL flag) { m_bResult = flag; }
  BOOL GetEnabledSteps(DWORD* mask) const;
  BOOL SetEnabledSteps(DWORD mask);

  // Step runner (steprunner.h) ------------------------------------------------
  BOOL SetStepKind(DWORD kind);
  DWORD GetStepKind() const { return m_dwStepKind; }
  BOOL GetAvailableSteps(DWORD* mask);
  BOOL RunStoredKind();
  BOOL RunStep(DWORD kind, BOOL newStep, IQzObject* node, IQzEdgeNode* edge);
  WORD GetVisibleCount() const { return m_nVisible; }
  BOOL SetCurDimension(WORD index);
  BOOL SetCurHierarchy(WORD n);

  // Node access ---------------------------------------------------------------
  BOOL GetEdgeNode(WORD index, IQzObject** node);
  BOOL GetCurEdgeNode(IQzObject** node);
  BOOL FindNode(LPCSTR name, IQzObject** node, WORD* index);
  BOOL GetSelectedCount(WORD index, LONG* count);
  BOOL IsNodeMarked(WORD index, BOOL* flag);
  BOOL MarkNodeChanged(IQzObject* node);
  BOOL ApplyIndexList(IQzEdgeNode* node, DMHANDLE list, DMHANDLE task);

  // Captions: new CString objects the caller owns.
  BOOL GetNodeLabels(CPtrArray& labels);
  BOOL BuildNodeCaptions(CPtrArray& captions);

  // Traits --------------------------------------------------------------------
  BOOL IsMeasureDimension(WORD index, BOOL* flag);
  BOOL IsMeasureDimension(WORD index);
  BOOL IsCurMeasureDimension(BOOL* flag);
  BOOL IsTimeDimension(WORD index, BOOL* flag);
  BOOL IsCurTimeDimension(BOOL* flag);

  // Search --------------------------------------------------------------------
  BOOL FindDimension(LPCSTR name, WORD* recordIndex);
  BOOL FindMeasureDimension(BOOL* found, CString& name, BOOL add);
  BOOL GetMeasureDimensions(LPCSTR measure, CPtrArray& names);
  BOOL ReadCurHierarchy();

  // Forwarders to the current dimension's record ------------------------------
  BOOL GetValueCount(LONG* count);
  BOOL UpdateValueCount(WORD n, BOOL flag);
  BOOL GetHierarchyDimension(CString& name);
  BOOL GetHierarchyLabels(CPtrArray& labels);
  BOOL GetHierarchyLabel(CString& label);
  BOOL GetHierarchyLabelAt(WORD n, CString& label);
  BOOL GetHierarchyName(CString& name);
  BOOL GetHierarchyCount(WORD* count);
  BOOL GetHierarchyIndex(LPCSTR name, WORD* n);
  BOOL GetDefaultHierarchy(WORD* n);
  BOOL HasActiveHierarchy(BOOL* flag);
  BOOL GetLevelLabels(CPtrArray& labels);
  BOOL GetLevelName(WORD level, CString& name);
  BOOL GetLevelCount(WORD* count);
  BOOL GetAttributeLabels(WORD index, CPtrArray& labels);
  BOOL GetAttributeName(WORD n, CString& name);
  BOOL GetAttributeSelection(LPCSTR attribute, DMHANDLE* variable, DMHANDLE* selection);
  BOOL GetDimensionLabel(CString& label, BOOL longForm);
  BOOL GetDimensionLongLabel(CString& label);
  BOOL GetRelatedVariable(WORD kind, DMHANDLE* variable);
  BOOL GetRelatedMeasures(DMHANDLE* list);
  BOOL GetRelatedMeasures(LPCSTR measureDimension, DMHANDLE* list);
  BOOL GetRelatedMeasureCount(WORD* count);
  BOOL GetValueLevel(LPCSTR first, LPCSTR second, LONG unused, WORD* level);
  // By record index.
  BOOL GetAllValuesOf(WORD record, DMHANDLE* list);
  BOOL GetValueLabelOf(WORD record, LONG value, CString& label);
  BOOL GetValueNameOf(WORD record, LONG value, CString& name);
  BOOL GetDimensionLabelOf(WORD record, CString& label);
  BOOL GetRelatedVariableOf(LPCSTR dimension, WORD kind, DMHANDLE* variable);

  // Database commands ---------------------------------------------------------
  BOOL ExecuteCommand(LPCSTR command);
  BOOL SelectHierarchy();
  BOOL GetDimensionsOfVariables(DMHANDLE list, CPtrArray& names);
  BOOL GetDatabaseFiles(LPCSTR variables, CString& list, CString& first);
  BOOL GetDatabaseFileName(DMHANDLE dataFile, CString& name);
  BOOL GetDatabaseNames(CString& list, CString& first) const;

  // Nodes shown and hidden ----------------------------------------------------
  BOOL MoveNode(WORD n, IQzObject* from, IQzObject* to);
  BOOL AttachDimension(IQzObject* node, CDimension* record);
  BOOL CreateNode(LPCSTR name, IQzObject** node);
  BOOL ShowNode(LPCSTR name);
  BOOL HideShownNode(WORD number);
  BOOL RestoreHiddenNodes();
  BOOL ShowLinkedNodes(BOOL flag);
  BOOL UpdateForMeasures(DMHANDLE list);
  BOOL CheckValueCounts(BOOL* outside);
  const std::vector<WORD>& GetShownNodes() const { return m_shown; }

  // Options -------------------------------------------------------------------
  BOOL SetLabelKind(WORD kind);
  // Runs the options dialog; the result flag tells whether it ended with OK.
  BOOL RunOptionsDialog();
  void SetHostFlag(LONG value) { m_lHostFlag = value; }
  BOOL GetHostFlag(LONG* value) const { return Out(value, m_lHostFlag); }
  BOOL GetSmallFont(HFONT* font) const;

  // Saved selections of the current dimension --------------------------------
  BOOL GetSavedSelectionCount(WORD* count);
  BOOL GetSavedSelectionName(WORD n, CString& name);
  BOOL GetSavedSelectionKey(WORD n, CString& key);
  BOOL GetSavedSelectionKind(WORD n, WORD* kind);
  BOOL GetSavedSelectionLabel(WORD n, CString& label);
  BOOL GetSavedSelectionDescription(WORD n, CString& description);
  BOOL GetSavedSelectionDescriptions(CPtrArray& descriptions);
  BOOL GetSavedSelectionHierarchy(WORD n, WORD* hierarchy);
  BOOL GetSavedSelectionHierarchyName(WORD n, CString& name);
  BOOL GetSavedSelectionNote(WORD n, CString& note);
  BOOL GetDimensionNote(CString& note);
  BOOL IsSavedSelectionUsable(WORD n, LONG* usable);
  BOOL SaveSelection(LPCSTR note, LPCSTR dimension, LPCSTR hierarchy, LPCSTR selectionText,
                     LPCSTR descriptionText, BOOL16 kind, LPCSTR description, LPCSTR name);
  BOOL ReplaceSavedSelection(WORD n, LPCSTR hierarchy, LPCSTR selectionText, LPCSTR descriptionText,
                             BOOL16 kind);
  BOOL RenameSavedSelection(WORD n, LPCSTR description, LPCSTR name);
  BOOL DeleteSavedSelection(WORD n);

  // Linked selections ---------------------------------------------------------
  BOOL FindLinkedNode(LONG id, LPCSTR text, IQzObject** node, BOOL* visible);
  BOOL SynchronizeLinks(LPCSTR name, BOOL ask);
  BOOL SynchronizeAll();
  BOOL CopySelectionAlongLink(IQzObject* source, IQzObject* target);
  BOOL PropagateToLinkers(LPCSTR name);
  BOOL BuildLinkQuestion(LPCSTR name, CString& text);
  BOOL CollectPendingLinks(CPtrArray& names);
  BOOL MarkLinkPending(IQzObject* node);
  BOOL BuildLinkLimit(LPCSTR target, LPCSTR script, CString& limit, CString& description);
  BOOL IsMeasureInMeasureDimension(LPCSTR name, BOOL kindFlag);

 private:
  struct Record {
    CDimension* dim;
    DWORD key;
    int savedDelta;  // saved selections this model added less those it deleted
  };
  template <class T>
  static BOOL Out(T* out, T value) {
    if (out) *out = value;
    return TRUE;
  }
  // The record of an index of the records array; the two errors when it
  // is out of range or empty.
  BOOL RecordAt(WORD record, CDimension** dim, WORD rangeAt, WORD emptyAt);
  // Makes, registers and keeps a record of a dimension; its key.
  BOOL MakeRecord(LPCSTR name, CDimension** dim, WORD noneAt, WORD registerAt);
  DWORD KeyOf(const CDimension* dim) const;
  BOOL ReadTrait(WORD index, BOOL (CDimension::*trait)(LONG*), BOOL* flag, WORD noRecordAt, WORD failed,
                 WORD failedAt);
  // One answer of visible node index's interface; negative is a failure.
  BOOL AskNode(WORD index, LONG (*ask)(IQzEdgeNode*), LONG* answer);
  WORD SavedCount(CDimension* dim);
  void AdjustSavedCount(CDimension* dim, int by);
  // Renumbers the shown nodes after visible node n left the visible list.
  void NodeLeftVisible(WORD n);
  // Keeps the current dimension on its node after visible node n left.
  void KeepCurrentAfterRemoval(WORD n);
  BOOL GetQuelmar(IQzQuelmar** quelmar, WORD noObject, WORD noObjectAt, WORD noInterface, WORD noInterfaceAt);

  BOOL m_bChanged = FALSE;
  DMHANDLE m_hDatabase = 0;
  DMHANDLE m_hTask = 0;
  WORD m_nCurDimension = 0;
  WORD m_nCurHierarchy = 0;
  std::vector<Record> m_records;
  WORD m_nMode = 2;
  BOOL m_bResult = FALSE;
  DWORD m_dwEnabledSteps = 0xFFFC;
  DWORD m_dwStepKind = 1;
  WORD m_nMiniLabelStyle = 0;
  IQzObject* m_pVisibleList = nullptr;  // borrowed
  IQzEdge* m_pVisibleEdge = nullptr;
  IQzObject* m_pHiddenList = nullptr;
  IQzEdge* m_pHiddenEdge = nullptr;
  CString m_strStartDimension;
  WORD m_nVisible = 0;
  std::vector<WORD> m_shown;
  HFONT m_hSmallFont = 0;
  CString m_strMeasureNames;
  CString m_strMeasureDatabases;
  CString m_strFirstMeasureDatabase;
  BOOL m_bListFunctionButton = TRUE;
  BOOL m_bResetButton = TRUE;
  BOOL m_bLibraryButton = TRUE;
  BOOL m_bShowValueList = TRUE;
  BOOL m_bShowDescription = FALSE;
  BOOL m_bDimensionsAsList = TRUE;
  WORD m_nLabelKind = 0;
  CString m_strMiniLabelText;
  LONG m_lMinValues = 0;
  LONG m_lMaxValues = 0;
  BOOL m_bSyncPending = FALSE;
  BOOL m_bConfirmed = FALSE;
  BOOL m_bSingleNode = FALSE;
  LONG m_lHostFlag = 1;
  IQzApplication* m_pApplication = nullptr;  // borrowed
};

// Builds the limit command of the measure dimension for the newline-
// separated measure names; FALSE (command untouched) when there is none.
BOOL BuildMeasureLimit(LPCSTR names, CString& command);

// The name of a data file as measure-database texts use it: the path's
// part after the last backslash (or slash) and before the last ".".
std::string SelDataFileBaseName(const char* path);

// Deletes the CString objects of an array and empties it.
void SelFreeTexts(CPtrArray& texts);
