// The interfaces of the database objects: the database object (QUELMAR),
// data cubes, edges and edge-node lists, edge nodes, the data dictionary,
// its dimension objects and saved selections.
//
// Every place of each interface stands in its slot; places nobody calls are
// held by RESERVEDn operations (n the place) so that the called ones keep
// their fixed numbers. Places 0 to 2 are the counting operations. Unless a
// comment says otherwise a BOOL result is nonzero for success, a text result
// stays the object's (copy it at once; valid until the next call of the same
// operation) and an object result is borrowed.
#pragma once

#include "win32.h"
#include "qzinterfaces.h"

DEFINE_OLEGUID(IID_IQzQuelmar, 0x00025C50, 0, 0);
DEFINE_OLEGUID(IID_IQzCube, 0x00025C51, 0, 0);
DEFINE_OLEGUID(IID_IQzEdge, 0x00025C52, 0, 0);
DEFINE_OLEGUID(IID_IQzEdgeNode, 0x00025C53, 0, 0);
DEFINE_OLEGUID(IID_IQzDictionary, 0x00025C60, 0, 0);
DEFINE_OLEGUID(IID_IQzDimension, 0x00025C64, 0, 0);
DEFINE_OLEGUID(IID_IQzSavedSelection, 0x00025C69, 0, 0);

#define QZOPS_IQzQuelmar(X, I) \
  X(I, BOOL, RESERVED3, ()) \
  X(I, BOOL, RESERVED4, ()) \
  X(I, BOOL, RESERVED5, ()) \
  /* 6: Ends the connection (1: now); the handles die with it. */ \
  X(I, BOOL, DISCONNECT, (LONG how)) \
  /* 7: TRUE while the database is open. */ \
  X(I, BOOL, ISCONNECTED, ()) \
  X(I, BOOL, RESERVED8, ()) \
  X(I, BOOL, RESERVED9, ()) \
  X(I, BOOL, RESERVED10, ()) \
  /* 11: The data-manager database handle, then the task handle (connects first); both nonzero on success, both 0 on failure. */ \
  X(I, BOOL, GETHANDLES, (DWORD* database, DWORD* task)) \
  X(I, BOOL, RESERVED12, ()) \
  X(I, BOOL, RESERVED13, ()) \
  X(I, BOOL, RESERVED14, ()) \
  X(I, BOOL, RESERVED15, ()) \
  /* 16: Runs a command text of the database language; *output names its output text. */ \
  X(I, BOOL, EXECUTE, (LPCSTR command, DWORD reserved, DWORD* output)) \
  /* 17: Copies the output text with its terminator (GETOUTPUTLENGTH bytes). */ \
  X(I, BOOL, GETOUTPUT, (DWORD output, LPSTR buffer)) \
  X(I, BOOL, RESERVED18, ()) \
  X(I, BOOL, RESERVED19, ()) \
  X(I, BOOL, RESERVED20, ()) \
  X(I, BOOL, RESERVED21, ()) \
  X(I, BOOL, RESERVED22, ()) \
  /* 23: Bytes of the output text, terminator included. */ \
  X(I, BOOL, GETOUTPUTLENGTH, (DWORD output, WORD* length)) \
  /* 24: Frees the output. */ \
  X(I, BOOL, FREEOUTPUT, (DWORD output)) \
  X(I, BOOL, RESERVED25, ()) \
  X(I, BOOL, RESERVED26, ()) \
  X(I, BOOL, RESERVED27, ()) \
  X(I, BOOL, RESERVED28, ()) \
  X(I, BOOL, RESERVED29, ()) \
  X(I, BOOL, RESERVED30, ()) \
  X(I, BOOL, RESERVED31, ()) \
  X(I, BOOL, RESERVED32, ()) \
  X(I, BOOL, RESERVED33, ()) \
  X(I, BOOL, RESERVED34, ()) \
  /* 35: The server string binding, a BSTR the caller frees (empty: local). */ \
  X(I, BOOL, GETSERVERSTRINGBINDING, (BSTR* binding))

struct IQzQuelmar : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzQuelmar)
};

#define QZOPS_IQzCube(X, I) \
  X(I, BOOL, RESERVED3, ()) \
  X(I, BOOL, RESERVED4, ()) \
  X(I, BOOL, RESERVED5, ()) \
  X(I, BOOL, RESERVED6, ()) \
  X(I, BOOL, RESERVED7, ()) \
  X(I, BOOL, RESERVED8, ()) \
  X(I, BOOL, RESERVED9, ()) \
  X(I, BOOL, RESERVED10, ()) \
  X(I, BOOL, RESERVED11, ()) \
  X(I, BOOL, RESERVED12, ()) \
  X(I, BOOL, RESERVED13, ()) \
  X(I, BOOL, RESERVED14, ()) \
  X(I, BOOL, RESERVED15, ()) \
  X(I, BOOL, RESERVED16, ()) \
  X(I, BOOL, RESERVED17, ()) \
  X(I, BOOL, RESERVED18, ()) \
  X(I, BOOL, RESERVED19, ()) \
  X(I, BOOL, RESERVED20, ()) \
  X(I, BOOL, RESERVED21, ()) \
  X(I, BOOL, RESERVED22, ()) \
  X(I, BOOL, RESERVED23, ()) \
  X(I, BOOL, RESERVED24, ()) \
  X(I, BOOL, RESERVED25, ()) \
  X(I, BOOL, RESERVED26, ()) \
  X(I, BOOL, RESERVED27, ()) \
  X(I, BOOL, RESERVED28, ()) \
  X(I, BOOL, RESERVED29, ()) \
  X(I, BOOL, RESERVED30, ()) \
  X(I, BOOL, RESERVED31, ()) \
  X(I, BOOL, RESERVED32, ()) \
  X(I, BOOL, RESERVED33, ()) \
  X(I, BOOL, RESERVED34, ()) \
  X(I, BOOL, RESERVED35, ()) \
  X(I, BOOL, RESERVED36, ()) \
  X(I, BOOL, RESERVED37, ()) \
  X(I, BOOL, RESERVED38, ()) \
  /* 39: A counted working copy of the cube's edge-node list (the caller releases it); null on failure. */ \
  X(I, IQzObject*, GETEDGENODES, ()) \
  /* 40: The cube takes the edited list's nodes back. */ \
  X(I, BOOL, SETEDGENODES, (IQzObject* list, LONG reserved)) \
  X(I, BOOL, RESERVED41, ()) \
  X(I, BOOL, RESERVED42, ()) \
  X(I, BOOL, RESERVED43, ()) \
  X(I, BOOL, RESERVED44, ()) \
  X(I, BOOL, RESERVED45, ()) \
  X(I, BOOL, RESERVED46, ()) \
  X(I, BOOL, RESERVED47, ()) \
  X(I, BOOL, RESERVED48, ()) \
  X(I, BOOL, RESERVED49, ()) \
  X(I, BOOL, RESERVED50, ()) \
  X(I, BOOL, RESERVED51, ()) \
  X(I, BOOL, RESERVED52, ()) \
  X(I, BOOL, RESERVED53, ()) \
  X(I, BOOL, RESERVED54, ()) \
  X(I, BOOL, RESERVED55, ()) \
  X(I, BOOL, RESERVED56, ()) \
  X(I, BOOL, RESERVED57, ()) \
  X(I, BOOL, RESERVED58, ()) \
  X(I, BOOL, RESERVED59, ()) \
  X(I, BOOL, RESERVED60, ()) \
  X(I, BOOL, RESERVED61, ()) \
  X(I, BOOL, RESERVED62, ()) \
  X(I, BOOL, RESERVED63, ()) \
  X(I, BOOL, RESERVED64, ()) \
  /* 65: Runs a SELECTOR (VT_DISPATCH or VT_UNKNOWN; anything else: a new one) on the cube. */ \
  X(I, BOOL, RUNSELECTOR, (VARIANT selector))

struct IQzCube : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzCube)
};

#define QZOPS_IQzEdge(X, I) \
  X(I, BOOL, RESERVED3, ()) \
  X(I, BOOL, RESERVED4, ()) \
  X(I, BOOL, RESERVED5, ()) \
  X(I, BOOL, RESERVED6, ()) \
  /* 7: Index of that dimension's node among the list's contents. */ \
  X(I, BOOL, FINDNODEINDEX, (LPCSTR dimension, WORD* index)) \
  /* 8: That dimension's node, counted (the caller releases it); null when absent. */ \
  X(I, IQzObject*, FINDNODE, (LPCSTR dimension)) \
  X(I, BOOL, RESERVED9, ()) \
  X(I, BOOL, RESERVED10, ()) \
  X(I, BOOL, RESERVED11, ()) \
  X(I, BOOL, RESERVED12, ()) \
  X(I, BOOL, RESERVED13, ()) \
  /* 14: A counted working copy of the list, as the cube's. */ \
  X(I, IQzObject*, GETEDGENODES, ()) \
  /* 15: The list takes the edited list's nodes back. */ \
  X(I, BOOL, SETEDGENODES, (IQzObject* list, LONG reserved)) \
  /* 16: Brings every node up to date. */ \
  X(I, BOOL, REFRESH, ())

struct IQzEdge : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzEdge)
};

#define QZOPS_IQzEdgeNode(X, I) \
  /* 3: Gives a fresh node its dimension (the dictionary object), before LOAD. */ \
  X(I, BOOL, SETDIMENSION, (IQzObject* dimension)) \
  X(I, BOOL, RESERVED4, ()) \
  X(I, BOOL, RESERVED5, ()) \
  /* 6: An independent copy of the node: put at the end of the list when one is given (the list */ \
  /* holds it; borrowed), else counted for the caller. */ \
  X(I, IQzObject*, CLONE, (IQzObject* list)) \
  /* 7: Takes over the given node's selection (flag 0 after a step edit, 1 when a run hands its list back). */ \
  X(I, BOOL, TAKESELECTION, (IQzObject* node, LONG flag)) \
  X(I, BOOL, RESERVED8, ()) \
  X(I, BOOL, RESERVED9, ()) \
  X(I, BOOL, RESERVED10, ()) \
  X(I, BOOL, RESERVED11, ()) \
  /* 12: The measure-dimension node's chosen measures, one name a line. */ \
  X(I, LPCSTR, GETMEASURES, ()) \
  X(I, BOOL, RESERVED13, ()) \
  /* 14: Gives the measure-dimension node its measures; *changed: they differ from before. */ \
  X(I, BOOL, SETMEASURES, (LPCSTR names, LONG* changed)) \
  X(I, BOOL, RESERVED15, ()) \
  X(I, BOOL, RESERVED16, ()) \
  X(I, BOOL, RESERVED17, ()) \
  X(I, BOOL, RESERVED18, ()) \
  X(I, BOOL, RESERVED19, ()) \
  X(I, BOOL, RESERVED20, ()) \
  X(I, BOOL, RESERVED21, ()) \
  /* 22: Data-manager handle of the node's dimension, 0 on failure. */ \
  X(I, DWORD, GETDIMENSIONHANDLE, ()) \
  X(I, BOOL, RESERVED23, ()) \
  /* 24: Index list of the values the node offers (its hierarchy's); stays the node's. */ \
  X(I, DWORD, GETVALUELIST, ()) \
  /* 25: Index list of the chosen values in their sorted order; stays the node's. */ \
  X(I, DWORD, GETSELECTEDLIST, ()) \
  X(I, BOOL, RESERVED26, ()) \
  /* 27: Value-access mode. */ \
  X(I, WORD, GETLISTMODE, ()) \
  /* 28: State bits, negative on failure; 0x2: fewer values chosen than offered. */ \
  X(I, LONG, GETSTATE, ()) \
  /* 29: The commands that make the selection, one a line. */ \
  X(I, LPCSTR, GETSELECTIONCOMMAND, ()) \
  /* 30: The last command applied. */ \
  X(I, LPCSTR, GETLIMITTEXT, ()) \
  /* 31: Readable description of the selection. */ \
  X(I, LPCSTR, GETDESCRIPTION, ()) \
  X(I, BOOL, RESERVED32, ()) \
  /* 33: The dimension's name (as commands use it); null on failure. */ \
  X(I, LPCSTR, GETDIMENSIONNAME, ()) \
  X(I, BOOL, RESERVED34, ()) \
  /* 35: The current hierarchy's name, empty for none. */ \
  X(I, LPCSTR, GETHIERARCHY, ()) \
  /* 36: Count of values a SELECT or ADD starts from. */ \
  X(I, LONG, GETSTARTCOUNT, ()) \
  X(I, BOOL, RESERVED37, ()) \
  /* 38: Count of chosen values, negative on failure. */ \
  X(I, LONG, GETSELECTEDCOUNT, ()) \
  X(I, BOOL, RESERVED39, ()) \
  /* 40: Text for value lists: the node's label. */ \
  X(I, LPCSTR, GETTEXT, ()) \
  X(I, BOOL, RESERVED41, ()) \
  X(I, BOOL, RESERVED42, ()) \
  X(I, BOOL, RESERVED43, ()) \
  X(I, BOOL, RESERVED44, ()) \
  X(I, BOOL, RESERVED45, ()) \
  X(I, BOOL, RESERVED46, ()) \
  X(I, BOOL, RESERVED47, ()) \
  X(I, BOOL, RESERVED48, ()) \
  /* 49: The selection becomes what the data-manager selection yields. */ \
  X(I, BOOL, SETSELECTION, (DWORD selection)) \
  /* 50: The values the node offers become the list's. */ \
  X(I, BOOL, SETINDEXLIST, (DWORD list)) \
  /* 51: The selection becomes the list's values. */ \
  X(I, BOOL, SELECTVALUES, (DWORD list)) \
  X(I, BOOL, RESERVED52, ()) \
  /* 53: Sets the value-access mode. */ \
  X(I, BOOL, SETLISTMODE, (WORD mode)) \
  X(I, BOOL, RESERVED54, ()) \
  X(I, BOOL, RESERVED55, ()) \
  X(I, BOOL, RESERVED56, ()) \
  X(I, BOOL, RESERVED57, ()) \
  /* 58: The number of values of the node's index list. */ \
  X(I, BOOL, SETCOUNT, (LONG count)) \
  X(I, BOOL, RESERVED59, ()) \
  X(I, BOOL, RESERVED60, ()) \
  X(I, BOOL, RESERVED61, ()) \
  X(I, BOOL, RESERVED62, ()) \
  X(I, BOOL, RESERVED63, ()) \
  X(I, BOOL, RESERVED64, ()) \
  /* 65: Rebuilds the node from its items. */ \
  X(I, BOOL, REFRESH, ()) \
  /* 66: Initialises the node from its items (a wrapped selection in 0x2000003C, a dimension from SETDIMENSION). */ \
  X(I, BOOL, LOAD, ()) \
  X(I, BOOL, RESERVED67, ()) \
  /* 68: Applies one step; *overLong nonzero: too long, nothing applied. */ \
  X(I, BOOL, APPLYLIMIT, (LPCSTR command, LPCSTR description, BOOL replace, BOOL atOnce, LONG one, LONG zero, LONG* overLong, LONG* second)) \
  X(I, BOOL, RESERVED69, ()) \
  /* 70: Makes the named hierarchy ("NONE" or empty: none) current; FALSE for one the dimension lacks. */ \
  X(I, BOOL, SETHIERARCHY, (WORD mode, LPCSTR hierarchy)) \
  X(I, BOOL, RESERVED71, ()) \
  X(I, BOOL, RESERVED72, ()) \
  /* 73: The measure-dimension node rebuilds itself after its measures changed. */ \
  X(I, BOOL, REBUILD, ()) \
  X(I, BOOL, RESERVED74, ()) \
  X(I, BOOL, RESERVED75, ()) \
  /* 76: Carries out what the confirmation question asked about. */ \
  X(I, BOOL, APPLYCONFIRMED, ()) \
  X(I, BOOL, RESERVED77, ()) \
  X(I, BOOL, RESERVED78, ()) \
  X(I, BOOL, RESERVED79, ()) \
  X(I, BOOL, RESERVED80, ()) \
  X(I, BOOL, RESERVED81, ()) \
  X(I, BOOL, RESERVED82, ()) \
  X(I, BOOL, RESERVED83, ()) \
  X(I, BOOL, RESERVED84, ()) \
  X(I, BOOL, RESERVED85, ()) \
  X(I, BOOL, RESERVED86, ()) \
  X(I, BOOL, RESERVED87, ()) \
  X(I, BOOL, RESERVED88, ()) \
  /* 89: TRUE when the node asks for a confirmation at commit. */ \
  X(I, BOOL, NEEDSCONFIRMATION, ()) \
  /* 90: That question, a BSTR the caller frees. */ \
  X(I, BSTR, GETCONFIRMATION, (LONG reserved)) \
  X(I, BOOL, RESERVED91, ()) \
  X(I, BOOL, RESERVED92, ()) \
  X(I, BOOL, RESERVED93, ()) \
  X(I, BOOL, RESERVED94, ()) \
  X(I, BOOL, RESERVED95, ()) \
  X(I, BOOL, RESERVED96, ()) \
  /* 97: (0, 0) before and (1, 1) after writes of the sort members; (1, 1) reorders the chosen values. */ \
  X(I, BOOL, INITCOPY, (LONG a, LONG b)) \
  X(I, BOOL, RESERVED98, ()) \
  X(I, BOOL, RESERVED99, ()) \
  X(I, BOOL, RESERVED100, ()) \
  X(I, BOOL, RESERVED101, ()) \
  /* 102: Runs a SELECTOR on the node, as the cube's. */ \
  X(I, BOOL, RUNSELECTOR, (VARIANT selector))

struct IQzEdgeNode : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzEdgeNode)
};

#define QZOPS_IQzDictionary(X, I) \
  /* 3: The dictionary object of that name (dimension or measure), borrowed. */ \
  X(I, BOOL, GETOBJECT, (LPCSTR name, IQzObject** object)) \
  X(I, BOOL, RESERVED4, ()) \
  X(I, BOOL, RESERVED5, ()) \
  X(I, BOOL, RESERVED6, ()) \
  X(I, BOOL, RESERVED7, ()) \
  X(I, BOOL, RESERVED8, ()) \
  X(I, BOOL, RESERVED9, ()) \
  X(I, BOOL, RESERVED10, ()) \
  X(I, BOOL, RESERVED11, ()) \
  /* 12: The project is about to be written; the dictionary may add what it keeps with it. */ \
  X(I, BOOL, PROJECTSAVING, (IQzObject* project)) \
  X(I, BOOL, RESERVED13, ()) \
  X(I, BOOL, RESERVED14, ()) \
  X(I, BOOL, RESERVED15, ()) \
  X(I, BOOL, RESERVED16, ()) \
  /* 17: Lets the user choose measures; TRUE when chosen (the measure dimension's status is set). */ \
  X(I, BOOL, CHOOSEMEASURES, (LONG mode, LPCSTR database))

struct IQzDictionary : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzDictionary)
};

#define QZOPS_IQzDimension(X, I) \
  X(I, BOOL, RESERVED3, ()) \
  /* 4: Database name of hierarchy index (from 0). */ \
  X(I, BOOL, GETHIERARCHYNAME, (WORD index, LPCSTR* text)) \
  /* 5: Display label of hierarchy index. */ \
  X(I, BOOL, GETHIERARCHYLABEL, (WORD index, LPCSTR* text)) \
  /* 6: Makes hierarchy index the object's current one. */ \
  X(I, BOOL, SELECTHIERARCHY, (WORD index)) \
  X(I, BOOL, RESERVED7, ()) \
  /* 8: Levels of the current hierarchy. */ \
  X(I, BOOL, GETLEVELCOUNT, (WORD* count)) \
  /* 9: Database name of a level of the current hierarchy. */ \
  X(I, BOOL, GETLEVELNAME, (WORD index, LPCSTR* text)) \
  /* 10: Display label of that level. */ \
  X(I, BOOL, GETLEVELLABEL, (WORD index, LPCSTR* text)) \
  /* 11: Number of attributes. */ \
  X(I, BOOL, GETATTRIBUTECOUNT, (WORD* count)) \
  /* 12: Database name of an attribute. */ \
  X(I, BOOL, GETATTRIBUTENAME, (WORD index, LPCSTR* text)) \
  /* 13: Display label of an attribute. */ \
  X(I, BOOL, GETATTRIBUTELABEL, (WORD index, LPCSTR* text)) \
  /* 14: Name of the attribute's relation. */ \
  X(I, BOOL, GETATTRIBUTERELATION, (WORD index, LPCSTR* text)) \
  X(I, BOOL, RESERVED15, ()) \
  X(I, BOOL, RESERVED16, ()) \
  X(I, BOOL, RESERVED17, ()) \
  X(I, BOOL, RESERVED18, ()) \
  X(I, BOOL, RESERVED19, ()) \
  X(I, BOOL, RESERVED20, ()) \
  X(I, BOOL, RESERVED21, ()) \
  X(I, BOOL, RESERVED22, ()) \
  X(I, BOOL, RESERVED23, ()) \
  X(I, BOOL, RESERVED24, ()) \
  /* 25: 1-based level of the value in the named hierarchy. */ \
  X(I, BOOL, GETVALUELEVEL, (LPCSTR value, LPCSTR hierarchy, WORD* level))

struct IQzDimension : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzDimension)
};

#define QZOPS_IQzSavedSelection(X, I) \
  /* 3: Files the saved selection (new ones last, with a unique key) and writes it to the database file. */ \
  X(I, BOOL, COMMIT, ()) \
  /* 4: Removes the saved selection from the dictionary and the file. */ \
  X(I, BOOL, DELETE, ()) \
  X(I, BOOL, RESERVED5, ()) \
  X(I, BOOL, RESERVED6, ()) \
  X(I, BOOL, RESERVED7, ()) \
  X(I, BOOL, RESERVED8, ()) \
  X(I, BOOL, RESERVED9, ()) \
  X(I, BOOL, RESERVED10, ()) \
  X(I, BOOL, RESERVED11, ()) \
  X(I, BOOL, RESERVED12, ()) \
  /* 13: Runs a SELECTOR on the saved selection, as the cube's. */ \
  X(I, BOOL, RUNSELECTOR, (VARIANT selector))

struct IQzSavedSelection : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzSavedSelection)
};

// Items of an edge node (member kind 1).
inline constexpr LONG QZNODE_DIMENSION = 0x20000002;   // dimension name (text)
inline constexpr LONG QZNODE_LABEL = 0x20000003;       // label (text)
inline constexpr LONG QZNODE_CAPTION = 0x20000004;     // caption label (text)
inline constexpr LONG QZNODE_CONTEXT = 0x20000017;     // database context the node saves its status under (text)
inline constexpr LONG QZNODE_DISPLAYNAME = 0x20000019; // name shown for the node (text)
inline constexpr LONG QZNODE_LINK = 0x20000031;        // dimension this node follows (text; only on linked nodes)
inline constexpr LONG QZNODE_RELATION = 0x20000032;    // relation used along the link (text)
inline constexpr LONG QZNODE_QUIET = 0x20000034;       // do not ask before carrying the selection (BOOL)
inline constexpr LONG QZNODE_PENDING = 0x20000035;     // still to be brought in step (I4)
inline constexpr LONG QZNODE_SELECTION = 0x2000003C;   // the selection object (object)
inline constexpr LONG QZNODE_SHOWN = 0x30002007;       // shown (BOOL)

// Items of a selection object, which also is a saved selection.
inline constexpr LONG QZSEL_DIMENSION = 0x20000004;    // dimension name (text)
inline constexpr LONG QZSEL_OWNCOMMAND = 0x20000005;   // made from a command of its own (BOOL)
inline constexpr LONG QZSEL_HIERARCHY = 0x20000006;    // hierarchy name, "NONE" for none (text)
inline constexpr LONG QZSEL_LABEL = 0x20000007;        // display label (text)
inline constexpr LONG QZSEL_USABLE = 0x20000009;       // usability code (I2)
inline constexpr LONG QZSEL_KEY = 0x2000000C;          // key (text)
inline constexpr LONG QZSEL_SORTED = 0x2000000F;       // sort flag (BOOL)
inline constexpr LONG QZSEL_SORTMEASURE = 0x20000012;  // measure of sort kind 2 (text)
inline constexpr LONG QZSEL_UNSORTED = 0x20000013;     // the negated sort flag (BOOL)
inline constexpr LONG QZSEL_DIRECTION = 0x20000014;    // sort direction 0 or 1 (I2)
inline constexpr LONG QZSEL_PINDIMS = 0x20000015;      // qualifier dimensions (array of BSTR)
inline constexpr LONG QZSEL_SORTKIND = 0x20000017;     // sort kind 0-6 (I2)
inline constexpr LONG QZSEL_COMMAND = 0x20000018;      // selection command (text)
inline constexpr LONG QZSEL_DESCRIPTION = 0x20000019;  // description of the command (text)
inline constexpr LONG QZSEL_PINVALUES = 0x2000001B;    // qualifier values (array of BSTR)
inline constexpr LONG QZSEL_SORTHIERARCHY = 0x2000001C; // hierarchy of the sort (text)
inline constexpr LONG QZSEL_LABELKIND = 0x2000001E;    // label kind (I2)
inline constexpr LONG QZSEL_NOTE = 0x30001001;         // note (text)

// Item of the SELECTOR object that names its target.
inline constexpr LONG QZSELECTOR_TARGET = 0x20000017;
