// Text and number routines of the step dialogs. They read the user's
// regional separators (WIN.INI [Intl]) on every call, so a change takes
// effect at the next parse. None pushes an error except SavedNameExists.
#pragma once

#include "classlib.h"

class CSelInfo;

// Reads a number typed with the regional separators: sDecimal (default
// ".") and sThousand (default ","). With allowMinus a leading "-" is a sign
// (a lone "-" fails); decimals is the count of characters after the decimal
// separator. A separator without allowDecimals, a second separator, a
// letter or any other character fails. Nothing is pushed: the caller
// reports a refused text.
BOOL ParseNumber(const CString& text, double* value, WORD* decimals, BOOL allowMinus, BOOL allowDecimals);

// The text without the thousands separator sThousand (default ","; read
// into a 10-character buffer each call). A separator of several characters
// loses only its first character per occurrence. Always TRUE.
BOOL StripThousands(const CString& text, CString& out);

// The part of a text that fits a first column of `width` characters: a
// shorter text whole; else the word that crosses the column edge stays
// whole: the first width - 1 characters when character width - 1 is a
// blank, else up to the next blank, else the first `width` characters.
CString FitColumnText(const CString& text, LONG width);

// TRUE when a saved selection of the model's current dimension has exactly
// this name (case-sensitive); FALSE when none has or a name cannot be read
// (4441 pushed, 4502).
BOOL SavedNameExists(CSelInfo* model, const CString& name);
