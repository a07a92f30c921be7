#pragma once
// Helpers the units of the client data set share; not for its users.

#include "platform/dataset/RowStore.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

class TField;

namespace dsinternal {

// The names of a ';'-separated list, blanks around them dropped.
QStringList splitNames(const QString &names);

// The search key of canonical values of the given fields (Null as an invalid QVariant).
SearchKey keyOf(const std::vector<const TField *> &fields, const QVariantList &values, bool caseInsensitive);

}
