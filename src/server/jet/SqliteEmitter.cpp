/*
 * Turns a parsed Statement into a Plan of SQLite SQL in UTF-8 and reproduces Jet's behaviour where
 * the two engines differ. The Emitter visits the statement body and walks each expression tree
 * recursively. expr gives a node's SQL as SQLite would test it; value also turns a condition's 1
 * into Jet's -1 where the result is kept or shown; text prepares the operands of &. Like, text
 * conversion, Date, Now and the JET collation are emitted as names of functions and a collation
 * that the SQLite connection must provide. Selects also yield column type hints, and an update
 * over a join becomes a query of row pairs, a query of new values per pair, and one write per
 * table.
 */
#include "SqliteEmitter.h"

#include "Tokenizer.h"

namespace jet {

namespace {

QString quoteName(const QString &name)
{
    // Tokens never hold ']' in a name, so brackets quote any name safely.
    return u'[' + name + u']';
}

// Single quotes are doubled inside the literal, e.g. O'Brien becomes 'O''Brien'.
QString quoteString(const QString &text)
{
    QString doubled = text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

// Like is left out here because it is emitted as a function call, not as an infix operator.
bool isComparison(const QString &op)
{
    return op == u"=" || op == u"<>" || op == u"<" || op == u">" || op == u"<=" || op == u">=";
}

// These are the nodes whose SQLite result is a truth value of 1 or 0 (or Null), which value() and
// staticType treat as Jet booleans.
bool isCondition(const Expr &e)
{
    if (e.kind == Expr::Not)
        return true;
    return e.kind == Expr::Binary
           && (isComparison(e.text) || e.text == u"Like" || e.text == u"And" || e.text == u"Or");
}

class Emitter
{
public:
    // The plan starts from the parser's parameter count and table list; std::visit picks the
    // emitBody overload for the statement kind, and that overload fills in kind and sql.
    Plan run(const Statement &statement)
    {
        Plan plan;
        plan.parameterCount = statement.parameterCount;
        plan.tables = statement.tables;
        std::visit([&](const auto &body) { emitBody(body, plan); }, statement.body);
        return plan;
    }

private:
    // --- expressions ---------------------------------------------------------------------

    // Jet gives a condition used as a value -1 for true; SQLite gives 1.
    QString value(const Expr &e)
    {
        // A true comparison (a = b) is emitted as (-(a = b)) and yields -1, while false stays 0.
        // Only places whose result is kept or shown use value(); WHERE, ON and HAVING use expr()
        // because only truth matters there.
        return isCondition(e) ? QStringLiteral("(-%1)").arg(expr(e)) : expr(e);
    }

    QString expr(const Expr &e)
    {
        switch (e.kind) {
        case Expr::Column:
            return e.qualifier.isEmpty() ? quoteName(e.text)
                                         : quoteName(e.qualifier) + u'.' + quoteName(e.text);
        case Expr::Number:
            // Number text is passed through exactly as the parser read it.
            return e.text;
        case Expr::String:
            return quoteString(e.text);
        case Expr::Null:
            return QStringLiteral("NULL");
        case Expr::Boolean:
            // Jet's true is -1, so the literals match what value() makes of conditions.
            return e.flag ? QStringLiteral("-1") : QStringLiteral("0");
        case Expr::Parameter:
            // Emitted as ?N with the parser's index, so each parameter occurrence binds its own
            // slot.
            return u'?' + QString::number(e.index);
        case Expr::Negate:
            return QStringLiteral("(-%1)").arg(expr(*e.args[0]));
        case Expr::Not:
            return QStringLiteral("(NOT %1)").arg(expr(*e.args[0]));
        case Expr::Binary:
            return binary(e);
        case Expr::Function:
            return function(e);
        }
        // Reached only for a kind outside this switch.
        return QString();
    }

    QString binary(const Expr &e)
    {
        const Expr &l = *e.args[0];
        const Expr &r = *e.args[1];
        const QString &op = e.text;
        if (op == u"And" || op == u"Or")
            return QStringLiteral("(%1 %2 %3)").arg(expr(l), op.toUpper(), expr(r));
        if (op == u"Like")
            return QStringLiteral("jet_like(%1, %2)").arg(expr(l), expr(r));
        if (op == u"&") {
            // x & "" is Jet's way to write x as text: nothing to join.
            if (r.kind == Expr::String && r.text.isEmpty())
                return text(l);
            // The empty string may stand on either side; either way the other operand alone is
            // emitted as text.
            if (l.kind == Expr::String && l.text.isEmpty())
                return text(r);
            // Otherwise both sides go through text(): Qty & " kg" becomes (CAST(jet_text([Qty]) AS
            // TEXT) || ' kg').
            return QStringLiteral("(%1 || %2)").arg(text(l), text(r));
        }
        if (op == u"/")
            return QStringLiteral("(CAST(%1 AS REAL) / %2)").arg(expr(l), expr(r));
        if (isComparison(op)) {
            // A text column brings its own collation; two computed texts compare under Jet's.
            const bool computedText = l.kind != Expr::Column && r.kind != Expr::Column
                                      && (staticType(l) == ColumnType::String
                                          || staticType(r) == ColumnType::String);
            return QStringLiteral("(%1%2 %3 %4)")
                .arg(expr(l), computedText ? QStringLiteral(" COLLATE JET") : QString(), op, expr(r));
        }
        // +, - and * pass through unchanged.
        return QStringLiteral("(%1 %2 %3)").arg(expr(l), op, expr(r));
    }

    // An operand of & as text, Null read as empty.
    QString text(const Expr &e)
    {
        // A string literal is already text. Anything else goes through value() first, so a
        // condition joins as -1, and then through jet_text and a cast to TEXT.
        if (e.kind == Expr::String)
            return expr(e);
        return QStringLiteral("CAST(jet_text(%1) AS TEXT)").arg(value(e));
    }

    QString function(const Expr &e)
    {
        const QString &name = e.text;
        // Date and Now become calls to custom functions, and IsNull gives Jet's -1 or 0.
        if (name == u"Date")
            return QStringLiteral("jet_date()");
        if (name == u"Now")
            return QStringLiteral("jet_now()");
        if (name == u"IsNull")
            return QStringLiteral("(-(%1 IS NULL))").arg(expr(*e.args[0]));
        // Count(*) was marked through flag by the parser. Past this point every function has
        // exactly one argument and is emitted in lower case through value(), so Sum(a > 0) adds -1
        // for each true row.
        if (name == u"Count" && e.flag)
            return QStringLiteral("count(*)");
        // Trim, LTrim, RTrim (blanks only, as in Jet) and the aggregates map one to one.
        return QStringLiteral("%1(%2)").arg(name.toLower(), value(*e.args[0]));
    }

    // --- statements ----------------------------------------------------------------------

    QString tableRef(const TableRef &t)
    {
        // An alias is emitted with AS, e.g. [Orders] AS [o].
        return t.alias.isEmpty() ? quoteName(t.name) : quoteName(t.name) + " AS " + quoteName(t.alias);
    }

    QString from(const FromClause &f)
    {
        QString out = tableRef(f.first);
        // For a cross join, continue moves on to the next join, so no ON follows the comma; every
        // other kind leaves the switch and gets its table and ON condition.
        for (const Join &j : f.joins) {
            switch (j.kind) {
            case Join::Cross:
                out += QStringLiteral(", ") + tableRef(j.table);
                continue;
            case Join::Inner:
                out += QStringLiteral(" INNER JOIN ");
                break;
            case Join::Left:
                out += QStringLiteral(" LEFT JOIN ");
                break;
            case Join::Right:
                out += QStringLiteral(" RIGHT JOIN ");
                break;
            }
            out += tableRef(j.table) + QStringLiteral(" ON ") + expr(*j.on);
        }
        return out;
    }

    // Gives the real table names, not the aliases, of the tables a column may come from: all of
    // them when the column is unqualified, otherwise those whose refName equals the qualifier,
    // ignoring case.
    static QStringList tablesOf(const FromClause &f, const QString &qualifier)
    {
        QStringList tables;
        auto consider = [&](const TableRef &t) {
            if (qualifier.isEmpty() || t.refName().compare(qualifier, Qt::CaseInsensitive) == 0)
                tables.append(t.name);
        };
        consider(f.first);
        for (const Join &j : f.joins)
            consider(j.table);
        return tables;
    }

    // The type comes from staticType; only Trim, LTrim, RTrim, Min and Max applied to a plain
    // column also name that column and its candidate tables as the source.
    ColumnHint hint(const Expr &e, const FromClause &f)
    {
        ColumnHint h;
        h.type = staticType(e);
        const bool takesArgument = e.kind == Expr::Function
                                   && (e.text.endsWith(u"Trim") || e.text == u"Min" || e.text == u"Max");
        if (takesArgument && e.args[0]->kind == Expr::Column) {
            h.sourceColumn = e.args[0]->text;
            h.sourceTables = tablesOf(f, e.args[0]->qualifier);
        }
        return h;
    }

    void emitBody(const SelectStatement &s, Plan &plan)
    {
        plan.kind = Plan::Query;
        QString out = s.distinct ? QStringLiteral("SELECT DISTINCT ") : QStringLiteral("SELECT ");
        // Any * or T.* means the result columns cannot be paired one to one with items, so the
        // hints are dropped below.
        bool hidden = false;
        // Counts the computed items without an alias: select a, a + 1, Trim(b) gives [a], ([a] +
        // 1) AS [Expr1000], trim([b]) AS [Expr1001].
        int unnamed = 0;
        for (size_t i = 0; i < s.items.size(); ++i) {
            const SelectItem &item = s.items[i];
            if (i > 0)
                out += QStringLiteral(", ");
            if (!item.expr) {
                hidden = true;
                out += item.star.isEmpty() ? QStringLiteral("*") : quoteName(item.star) + QStringLiteral(".*");
                continue;
            }
            out += value(*item.expr);
            // Jet names a computed column without alias Expr1000, Expr1001...
            if (!item.alias.isEmpty())
                out += QStringLiteral(" AS ") + quoteName(item.alias);
            else if (item.expr->kind != Expr::Column)
                out += QStringLiteral(" AS ") + quoteName(QStringLiteral("Expr%1").arg(1000 + unnamed++));
            // One hint per non-star item, in item order.
            plan.hints.push_back(hint(*item.expr, s.from));
        }
        if (hidden)
            plan.hints.clear();
        out += QStringLiteral(" FROM ") + from(s.from);
        if (s.where)
            out += QStringLiteral(" WHERE ") + expr(*s.where);
        if (!s.groupBy.empty()) {
            out += QStringLiteral(" GROUP BY ");
            for (size_t i = 0; i < s.groupBy.size(); ++i)
                out += (i > 0 ? QStringLiteral(", ") : QString()) + expr(*s.groupBy[i]);
        }
        if (s.having)
            out += QStringLiteral(" HAVING ") + expr(*s.having);
        if (!s.orderBy.empty()) {
            out += QStringLiteral(" ORDER BY ");
            for (size_t i = 0; i < s.orderBy.size(); ++i) {
                if (i > 0)
                    out += QStringLiteral(", ");
                // Each term goes through orderTerm for the alias rule and the JET collation.
                out += orderTerm(*s.orderBy[i].expr, s);
                if (s.orderBy[i].descending)
                    out += QStringLiteral(" DESC");
            }
        }
        plan.sql = out.toUtf8();
    }

    // Jet sorts by the source column when an alias repeats its name (Trim(name) AS name ... ORDER
    // BY name sorts by name as stored), while SQLite would take the alias. A unary plus makes
    // SQLite look at the source columns first; it falls back to the alias when no column has the
    // name. Every term sorts under Jet's collation, which leaves numbers in numeric order and
    // still lets SQLite walk the rowid or an index declared with the same collation.
    QString orderTerm(const Expr &e, const SelectStatement &s)
    {
        // Only an unqualified column can name an alias, and star items have no alias and are
        // skipped. For select Trim(name) AS name ... order by name, the term becomes +[name]
        // COLLATE JET.
        if (e.kind == Expr::Column && e.qualifier.isEmpty()) {
            for (const SelectItem &item : s.items) {
                if (item.expr && item.alias.compare(e.text, Qt::CaseInsensitive) == 0)
                    return u'+' + quoteName(e.text) + QStringLiteral(" COLLATE JET");
            }
        }
        return expr(e) + QStringLiteral(" COLLATE JET");
    }

    void emitBody(const InsertStatement &s, Plan &plan)
    {
        plan.kind = Plan::Command;
        // The target is named without an alias; the values go through value(), so a condition is
        // stored as -1.
        QString out = QStringLiteral("INSERT INTO ") + quoteName(s.table.name);
        if (!s.columns.isEmpty()) {
            QStringList names;
            for (const QString &c : s.columns)
                names.append(quoteName(c));
            out += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + u')';
        }
        QStringList values;
        for (const ExprPtr &v : s.values)
            values.append(value(*v));
        out += QStringLiteral(" VALUES (") + values.join(QStringLiteral(", ")) + u')';
        plan.sql = out.toUtf8();
    }

    void emitBody(const DeleteStatement &s, Plan &plan)
    {
        plan.kind = Plan::Command;
        // The table keeps its alias, so the WHERE condition can use it.
        QString out = QStringLiteral("DELETE FROM ") + tableRef(s.table);
        if (s.where)
            out += QStringLiteral(" WHERE ") + expr(*s.where);
        plan.sql = out.toUtf8();
    }

    // Index of the table (0 first, 1 joined) that a qualified column of an update names.
    static int targetSlot(const UpdateStatement &s, const Assignment &a)
    {
        // Slot 1 exists only for an update over a join.
        const TableRef *tables[] = {&s.target.first, s.target.joins.empty() ? nullptr : &s.target.joins[0].table};
        // An unqualified column is accepted only with one table; over a join it has to name its
        // table.
        if (a.qualifier.isEmpty()) {
            if (!tables[1])
                return 0;
            throw SyntaxError(QStringLiteral("Column '%1' needs its table in an update over a join").arg(shownText(a.column)),
                              a.position);
        }
        // Names compare ignoring case; if both tables share a refName, slot 0 wins.
        for (int slot = 0; slot < 2; ++slot) {
            if (tables[slot] && tables[slot]->refName().compare(a.qualifier, Qt::CaseInsensitive) == 0)
                return slot;
        }
        throw SyntaxError(QStringLiteral("Unknown table '%1'").arg(shownText(a.qualifier)), a.position);
    }

    void emitBody(const UpdateStatement &s, Plan &plan)
    {
        // emitSingleUpdate drops qualifiers, so without this pass set x.a = 1 on a single table
        // would go unchecked.
        for (const Assignment &a : s.assignments)
            targetSlot(s, a); // rejects unknown tables before anything else
        if (s.target.joins.empty())
            emitSingleUpdate(s, plan);
        else
            emitJoinedUpdate(s, plan);
    }

    void emitSingleUpdate(const UpdateStatement &s, Plan &plan)
    {
        plan.kind = Plan::Command;
        // Only the column name is emitted; its qualifier has already been checked against the
        // single table.
        QStringList sets;
        for (const Assignment &a : s.assignments)
            sets.append(quoteName(a.column) + QStringLiteral(" = ") + value(*a.value));
        QString out = QStringLiteral("UPDATE ") + tableRef(s.target.first) + QStringLiteral(" SET ")
                      + sets.join(QStringLiteral(", "));
        if (s.where)
            out += QStringLiteral(" WHERE ") + expr(*s.where);
        plan.sql = out.toUtf8();
    }

    // Jet updates a join row by row: each row pair sees what earlier pairs wrote (a goods item on
    // two rows moves twice), and all SET values of a pair are read before the pair is written.
    // So: list the row pairs first, then per pair read the new values, then write each table.
    void emitJoinedUpdate(const UpdateStatement &s, Plan &plan)
    {
        plan.kind = Plan::JoinedUpdate;
        const TableRef &first = s.target.first;
        const Join &join = s.target.joins[0];
        // The rowid of each side, addressed by alias or name, identifies a row pair.
        const QString row0 = quoteName(first.refName()) + QStringLiteral(".rowid");
        const QString row1 = quoteName(join.table.refName()) + QStringLiteral(".rowid");

        QString pairs = QStringLiteral("SELECT %1, %2 FROM %3").arg(row0, row1, from(s.target));
        if (s.where)
            pairs += QStringLiteral(" WHERE ") + expr(*s.where);
        // Ordering by both rowids fixes the sequence in which the pairs are processed.
        pairs += QStringLiteral(" ORDER BY 1, 2");
        plan.sql = pairs.toUtf8();

        QStringList values;
        for (const Assignment &a : s.assignments)
            values.append(value(*a.value));
        // Reads the two rows of one pair through :rz_row0 and :rz_row1 and computes every SET
        // value from their current content; the join's ON condition is not repeated, because the
        // rowids already fix the pair.
        plan.valuesSql = QStringLiteral("SELECT %1 FROM %2, %3 WHERE %4 = :rz_row0 AND %5 = :rz_row1")
                             .arg(values.join(QStringLiteral(", ")), tableRef(first), tableRef(join.table), row0, row1)
                             .toUtf8();

        // Builds one write per table that has assignments: valueColumns lists which result columns
        // of valuesSql feed ?1 to ?n, and the rowid is the last parameter. For A a inner join B b
        // with set a.Qty = a.Qty - 1, b.Qty = b.Qty + 1, a.Flag = 1, slot 0 gets 0 and 2 with
        // UPDATE [A] SET [Qty] = ?1, [Flag] = ?2 WHERE rowid = ?3, and slot 1 gets 1 with UPDATE
        // [B] SET [Qty] = ?1 WHERE rowid = ?2.
        for (int slot = 0; slot < 2; ++slot) {
            Plan::TableWrite write;
            write.rowSlot = slot;
            QStringList sets;
            for (size_t i = 0; i < s.assignments.size(); ++i) {
                if (targetSlot(s, s.assignments[i]) != slot)
                    continue;
                write.valueColumns.push_back(int(i));
                sets.append(quoteName(s.assignments[i].column) + QStringLiteral(" = ?") + QString::number(sets.size() + 1));
            }
            if (sets.isEmpty())
                continue;
            // The write uses the real table name, since its WHERE refers only to rowid and needs
            // no alias.
            const QString &table = slot == 0 ? first.name : join.table.name;
            write.sql = (QStringLiteral("UPDATE ") + quoteName(table) + QStringLiteral(" SET ")
                         + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?")
                         + QString::number(sets.size() + 1))
                            .toUtf8();
            plan.writes.push_back(std::move(write));
        }
    }
};

}

// Gives the type an expression has regardless of the data, or nullopt when the type depends on a
// column, a parameter or Null.
std::optional<ColumnType> staticType(const Expr &e)
{
    switch (e.kind) {
    case Expr::Number:
        // A dot or an exponent makes a Float: 1.5 and 2e3 are Float, while 42 is Integer.
        return e.text.contains(u'.') || e.text.contains(u'e', Qt::CaseInsensitive) ? ColumnType::Float
                                                                                    : ColumnType::Integer;
    case Expr::String:
        return ColumnType::String;
    case Expr::Boolean:
    case Expr::Not:
        return ColumnType::Boolean;
    case Expr::Negate:
        return staticType(*e.args[0]);
    case Expr::Binary: {
        if (isCondition(e))
            return ColumnType::Boolean;
        if (e.text == u"&")
            return ColumnType::String;
        if (e.text == u"/")
            return ColumnType::Float;
        // For arithmetic, a Float on either side gives Float and two Integer sides give Integer; a
        // + 1 with a column a gives nullopt.
        const auto l = staticType(*e.args[0]);
        const auto r = staticType(*e.args[1]);
        if (l == ColumnType::Float || r == ColumnType::Float)
            return ColumnType::Float;
        if (l == ColumnType::Integer && r == ColumnType::Integer)
            return ColumnType::Integer;
        return std::nullopt;
    }
    case Expr::Function:
        if (e.text == u"Date" || e.text == u"Now")
            return ColumnType::DateTime;
        if (e.text.endsWith(u"Trim"))
            return ColumnType::String;
        if (e.text == u"IsNull")
            return ColumnType::Boolean;
        if (e.text == u"Sum" || e.text == u"Avg")
            return ColumnType::Float;
        if (e.text == u"Count")
            return ColumnType::Integer;
        // Min and Max have exactly one argument, and the result takes its type.
        return staticType(*e.args[0]); // Min, Max
    case Expr::Column:
    case Expr::Null:
    case Expr::Parameter:
        break;
    }
    return std::nullopt;
}

Plan emitSqlite(const Statement &statement)
{
    // The Emitter has no state, so one is built per call.
    return Emitter().run(statement);
}

}
