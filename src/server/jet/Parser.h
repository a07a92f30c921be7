#pragma once
// Recursive-descent parser of the Jet subset: one statement (select, insert, update, delete) into
// a syntax tree. It knows the dialect only, never a backend.

#include "Syntax.h"

#include <QString>

namespace jet {

// Throws SyntaxError naming the position of the first token that does not fit.
Statement parse(const QString &sql);

}
