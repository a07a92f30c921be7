#pragma once
// Small types shared by the data-set engine: states, field kinds and types, options and the
// exception every data-set failure raises.

#include "platform/Exception.h"

#include <QVariant>

#include <functional>

class TClientDataSet;
class TField;

// A failed data-set operation; the message names the data set, field, parameter or file.
RZ_DECLARE_EXCEPTION(EDatabaseError, Exception);

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };
using enum TDataSetState;

enum class TFieldKind { fkData, fkCalculated, fkLookup };
using enum TFieldKind;

enum class TFieldType { ftInteger, ftFloat, ftString, ftWideString, ftDateTime, ftBoolean };
using enum TFieldType;

// Options of Locate and Lookup, combined with '|'.
enum TLocateOption : unsigned { loCaseInsensitive = 1 };
using TLocateOptions = unsigned;

// Options of a named index, combined with '|'.
enum TIndexOption : unsigned { ixCaseInsensitive = 1 };
using TIndexOptions = unsigned;

using TDataSetNotifyEvent = std::function<void(TClientDataSet *DataSet)>;
using TFieldNotifyEvent = std::function<void(TField *Sender)>;
// A value about to be stored in a field, already of the field's type: the handler may change it or
// raise to refuse it.
using TFieldValidateEvent = std::function<void(TField *Sender, QVariant &Value)>;

// The class library's zero date: a time of day alone is stored on this date.
inline constexpr int ZeroDateYear = 1899, ZeroDateMonth = 12, ZeroDateDay = 30;

// The length of a text cut to a string field's size (0: no limit), a pair of surrogates kept whole:
// a string field keeps what fits and drops the rest.
inline qsizetype FittedLength(const QChar *text, qsizetype length, qsizetype size)
{
    if (size <= 0 || length <= size)
        return length;
    return text[size - 1].isHighSurrogate() ? size - 1 : size;
}

// Whether a QVariant stands for Null.
inline bool IsNullValue(const QVariant &value) { return !value.isValid() || value.isNull(); }
