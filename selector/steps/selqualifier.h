// One qualifier of a measure step: a dimension, its chosen value, the values
// it may take, and a working copy of the dimension's edge node on which the
// value is chosen. The steps that rank or test a measure keep the measure in
// one entry and every other dimension of the measure in one entry each.
//
// Failures push one (message, location) pair and answer FALSE.
#pragma once

#include "classlib.h"
#include "qzdm.h"

class CSelInfo;
struct IQzObject;
struct IQzEdgeNode;

class CSelQualifier {
 public:
  CSelQualifier();
  ~CSelQualifier();
  CSelQualifier(const CSelQualifier&) = delete;
  CSelQualifier& operator=(const CSelQualifier&) = delete;

  // Copies every field but the working node: a copy takes no node from its
  // original (it gets a node of its own with AdoptNode, or none), so freeing
  // a copy never releases what the original holds.
  void CopyFrom(const CSelQualifier& other);

  // Binds the entry to a dimension of the model: shows its node in the
  // model, takes a working copy of it and chooses the saved value (a value
  // name as the dimension stores it, or null), else a default one.
  BOOL Init(CSelInfo* model, LPCSTR dimension, BOOL measure, DMHANDLE values, LPCSTR savedValue);
  // Makes position `value` of the dimension the chosen value: its name and
  // label follow.
  BOOL SetValueIndex(LONG value);
  // Chooses the first value of the node's selection when the list offers
  // it, else the list's first value.
  BOOL SelectDefaultValue(DMHANDLE list);
  // The model hides the node that Init showed.
  BOOL HideNode();
  // Releases and clears the working node and its interface.
  void ReleaseNode();
  // The entry takes over a counted node and its counted interface.
  void AdoptNode(IQzObject* node, IQzEdgeNode* edge);

  const CString& GetDimName() const { return m_strDimName; }
  void SetDimName(LPCSTR name) { m_strDimName = name ? name : ""; }
  const CString& GetDimLabel() const { return m_strDimLabel; }
  const CString& GetValueName() const { return m_strValueName; }
  void SetValueName(LPCSTR name) { m_strValueName = name ? name : ""; }
  const CString& GetValueLabel() const { return m_strValueLabel; }
  LONG GetValueIndex() const { return m_nValueIndex; }
  DMHANDLE GetIndexList() const { return m_hValueList; }
  static BOOL IsIndexList(DMHANDLE handle);
  WORD GetDimension() const { return m_nDimension; }
  CSelInfo* GetModel() const { return m_pSelInfo; }
  IQzObject* GetNode() const { return m_pNode; }
  IQzEdgeNode* GetEdgeNode() const { return m_pEdgeNode; }
  WORD GetNodeIndex() const { return m_nNodeIndex; }

 private:
  // Step 10 of Init: the saved value's position, or FALSE.
  BOOL LookUpValue(LONG* position);

  CString m_strDimName;
  CString m_strDimLabel;
  LONG m_nValueIndex = 0;
  CString m_strValueName;
  CString m_strValueLabel;
  DMHANDLE m_hValueList = 0;
  // The measure entry's list of related measures is made for it.
  BOOL m_bOwnsList = FALSE;
  WORD m_nDimension = 0;
  CSelInfo* m_pSelInfo = nullptr;  // borrowed
  IQzObject* m_pNode = nullptr;    // counted
  IQzEdgeNode* m_pEdgeNode = nullptr;  // counted
  WORD m_nNodeIndex = 0;
  // Init showed the node in the model, so HideNode has something to hide.
  BOOL m_bShown = FALSE;
};

// The part of a text before its first newline, and the rest after it;
// without a newline the whole text and an empty rest.
void SplitAtNewline(const CString& text, CString& first, CString& rest);

// Display mode of a working node: 5 over a current dimension of more than
// 300 values, else 0.
WORD SelQualifierListMode(LONG valueCount);
