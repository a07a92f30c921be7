#pragma once
// The syntax tree of one Jet statement. It describes what the statement says, in the dialect's
// terms; emitters turn it into the text of a particular backend.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace jet {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr
{
    enum Kind {
        Column,    // qualifier.name or name
        Number,    // text as written
        String,
        Null,
        Boolean,   // true / false
        Parameter, // index is the 1-based position among the statement's parameters
        Negate,    // unary minus
        Not,
        Binary,    // op is one of Or And = <> < > <= >= Like & + - * /
        Function,  // name in its canonical spelling; star for Count(*)
    };
    Kind kind = Null;
    QString text;      // column name, literal text, parameter name, operator or function name
    QString qualifier; // table or alias of a column
    bool flag = false; // Boolean value; Count(*)
    int index = 0;     // parameter position
    int position = 0;  // 1-based position in the statement text
    int depth = 1;     // height of the tree below and including this node
    std::vector<ExprPtr> args;
};

struct TableName
{
    QString name;
    int position = 0;
};

struct TableRef
{
    QString name;
    QString alias; // empty when none
    int position = 0;
    const QString &refName() const { return alias.isEmpty() ? name : alias; }
};

struct Join
{
    enum Kind { Inner, Left, Right, Cross };
    Kind kind = Inner;
    TableRef table;
    ExprPtr on; // null for a cross join (a comma in the from list)
};

struct FromClause
{
    TableRef first;
    std::vector<Join> joins;
};

struct SelectItem
{
    ExprPtr expr;      // null for * or qualifier.*
    QString star;      // qualifier of qualifier.*; empty with a null expr means *
    QString alias;
};

struct OrderItem
{
    ExprPtr expr;
    bool descending = false;
};

struct SelectStatement
{
    bool distinct = false;
    std::vector<SelectItem> items;
    FromClause from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
    std::vector<OrderItem> orderBy;
};

struct InsertStatement
{
    TableRef table;
    QStringList columns; // empty: every column in table order
    std::vector<ExprPtr> values;
};

struct Assignment
{
    QString qualifier;
    QString column;
    int position = 0;
    ExprPtr value;
};

struct UpdateStatement
{
    FromClause target; // the table, or two tables joined by an inner join
    std::vector<Assignment> assignments;
    ExprPtr where;
};

struct DeleteStatement
{
    TableRef table;
    ExprPtr where;
};

struct Statement
{
    std::variant<SelectStatement, InsertStatement, UpdateStatement, DeleteStatement> body;
    int parameterCount = 0;
    std::vector<TableName> tables; // every table or view the statement names, in the order written
};

}
