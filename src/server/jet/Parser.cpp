/*
 * Reads one statement of the Jet subset from its token list into a Statement tree by recursive
 * descent, with one member function per grammar rule. The Parser class walks m_tokens with peek
 * and advance and never moves past the last token. statement() chooses the rule from the first
 * keyword, then insists that nothing follows except one optional semicolon. While reading, it
 * numbers each parameter in order of appearance, collects every table it meets in m_tables, and
 * counts expression nesting and tree height against fixed bounds. Every problem is thrown as a
 * SyntaxError carrying a token position.
 */
#include "Parser.h"

#include "Jet.h"
#include "Tokenizer.h"

#include <algorithm>

namespace jet {

namespace {

// Words that end a name list or start a clause, so they can never be an alias without AS.
const QStringView reservedWords[] = {
    u"select", u"distinct", u"from", u"where", u"group", u"having", u"order", u"by", u"asc",
    u"desc", u"inner", u"left", u"right", u"outer", u"join", u"on", u"as", u"and", u"or", u"not",
    u"like", u"insert", u"into", u"values", u"update", u"set", u"delete", u"null", u"true",
    u"false"};

// Only bare identifiers can be reserved, so a bracketed name such as [Order] still reads as a
// name; the check is a linear scan of the word list through isKeyword.
bool isReserved(const Token &t)
{
    if (t.kind != Token::Identifier)
        return false;
    for (QStringView word : reservedWords) {
        if (t.isKeyword(word))
            return true;
    }
    return false;
}

// minArgs and maxArgs are inclusive bounds on the argument count, checked in functionCall once the
// arguments have been read.
struct FunctionInfo
{
    QStringView name;
    int minArgs;
    int maxArgs;
};

// The functions of the dialect that the subset accepts, in their canonical spelling.
const FunctionInfo functions[] = {
    {u"Date", 0, 0}, {u"Now", 0, 0},  {u"Trim", 1, 1}, {u"LTrim", 1, 1},
    {u"RTrim", 1, 1}, {u"IsNull", 1, 1}, {u"Sum", 1, 1},  {u"Count", 1, 1},
    {u"Min", 1, 1},  {u"Max", 1, 1},  {u"Avg", 1, 1},
};

// All state lives in the members below and is consumed by one call to statement(), which moves the
// table list out, so a Parser serves a single statement.
class Parser
{
public:
    explicit Parser(const QString &sql) : m_tokens(tokenize(sql)) {}

    Statement statement()
    {
        Statement result;
        const Token &first = peek();
        if (first.isKeyword(u"select"))
            result.body = select();
        else if (first.isKeyword(u"insert"))
            result.body = insert();
        else if (first.isKeyword(u"update"))
            result.body = update();
        else if (first.isKeyword(u"delete"))
            result.body = remove();
        else if (first.kind == Token::End)
            fail(QStringLiteral("Empty statement"));
        else
            fail(QStringLiteral("'%1' is outside the supported statements (select, insert, update, delete)")
                     .arg(shownText(first.text)));
        // One trailing semicolon is accepted; any token after it gets its own message rather than
        // the generic one below.
        if (peek().isOperator(u";")) {
            advance();
            if (peek().kind != Token::End)
                fail(QStringLiteral("Only one statement per request is allowed"));
        }
        // Catches any token that no rule took: in select a from t x y, x becomes the alias of t,
        // nothing takes y, and the error is Unexpected 'y'.
        if (peek().kind != Token::End)
            fail(QStringLiteral("Unexpected %1").arg(describe(peek())));
        // Each parameter occurrence raised m_parameters once in primary(), so this is both the
        // number of occurrences and the highest index handed out.
        result.parameterCount = m_parameters;
        result.tables = std::move(m_tables);
        return result;
    }

private:
    // --- token helpers -------------------------------------------------------------------

    const Token &peek(int ahead = 0) const
    {
        // Looking past the end yields the last token instead of reading out of range, so lookahead
        // such as peek(2) near the end of the list needs no bounds check by the caller.
        const qsizetype i = std::min<qsizetype>(m_pos + ahead, m_tokens.size() - 1);
        return m_tokens.at(i);
    }
    const Token &advance()
    {
        const Token &t = peek();
        // The position stays on the last token, so further calls keep returning it; the returned
        // reference is the token just consumed, and it stays valid because the list itself never
        // changes.
        if (m_pos < m_tokens.size() - 1)
            ++m_pos;
        return t;
    }
    bool acceptKeyword(QStringView word)
    {
        if (!peek().isKeyword(word))
            return false;
        advance();
        return true;
    }
    bool acceptOperator(QStringView op)
    {
        if (!peek().isOperator(op))
            return false;
        advance();
        return true;
    }
    void expectKeyword(QStringView word)
    {
        // The keyword is shown upper-cased, e.g. FROM expected, found the end of the statement.
        if (!acceptKeyword(word))
            fail(QStringLiteral("%1 expected, found %2").arg(word.toString().toUpper(), describe(peek())));
    }
    void expectOperator(QStringView op)
    {
        if (!acceptOperator(op))
            fail(QStringLiteral("'%1' expected, found %2").arg(op.toString(), describe(peek())));
    }
    static QString describe(const Token &t)
    {
        switch (t.kind) {
        case Token::End:
            return QStringLiteral("the end of the statement");
        case Token::String:
            return QStringLiteral("a string");
        case Token::Parameter:
            return QStringLiteral("':%1'").arg(shownText(t.text));
        case Token::QuotedName:
            return QStringLiteral("'[%1]'").arg(shownText(t.text));
        default:
            return QStringLiteral("'%1'").arg(shownText(t.text));
        }
    }
    [[noreturn]] void fail(const QString &message) const
    {
        // The reported position is that of the current token, which for most callers is the token
        // that did not fit.
        throw SyntaxError(message, peek().position);
    }

    // A table, column or alias name: a bracketed name or an identifier that is not reserved.
    bool atName() const
    {
        return peek().kind == Token::QuotedName
               || (peek().kind == Token::Identifier && !isReserved(peek()));
    }
    QString name(const char *what)
    {
        if (!atName())
            fail(QStringLiteral("%1 expected, found %2").arg(QLatin1String(what), describe(peek())));
        // The check comes before advance, so a failure points at the offending token and not at
        // the one after it.
        return advance().text;
    }
    // [AS] alias; AS is optional, as in Jet.
    QString optionalAlias()
    {
        // After AS a name is required, and a reserved word fails there; without AS only a
        // bracketed name or a non-reserved identifier counts, so in select a from t the word from
        // ends the item instead of becoming an alias.
        if (acceptKeyword(u"as"))
            return name("Alias");
        if (atName())
            return advance().text;
        return QString();
    }

    // One or more items separated by commas.
    template <typename ReadItem>
    void commaList(ReadItem readItem)
    {
        // At least one item is read; a trailing comma makes readItem fail on whatever follows.
        do
            readItem();
        while (acceptOperator(u","));
    }

    // keyword expression, or nothing when the keyword is not next.
    ExprPtr optionalClause(QStringView keyword) { return acceptKeyword(keyword) ? expression() : nullptr; }

    // --- statements ----------------------------------------------------------------------

    SelectStatement select()
    {
        SelectStatement s;
        // Clauses must come in this fixed order; a clause out of order is left unread and later
        // reported by statement() as unexpected.
        expectKeyword(u"select");
        s.distinct = acceptKeyword(u"distinct");
        commaList([&] { s.items.push_back(selectItem()); });
        expectKeyword(u"from");
        s.from = fromClause(true);
        s.where = optionalClause(u"where");
        if (acceptKeyword(u"group")) {
            expectKeyword(u"by");
            commaList([&] { s.groupBy.push_back(expression()); });
        }
        s.having = optionalClause(u"having");
        if (acceptKeyword(u"order")) {
            expectKeyword(u"by");
            commaList([&] {
                OrderItem item;
                item.expr = expression();
                // DESC marks the item descending; otherwise an optional ASC is skipped, so ASC and
                // no keyword give the same item.
                item.descending = acceptKeyword(u"desc");
                if (!item.descending)
                    acceptKeyword(u"asc");
                s.orderBy.push_back(std::move(item));
            });
        }
        return s;
    }

    SelectItem selectItem()
    {
        SelectItem item;
        // A bare * leaves both expr and star empty, which the emitter takes as all columns.
        if (acceptOperator(u"*"))
            return item;
        // Three tokens of lookahead tell T.* apart from a qualified column T.col, which falls
        // through to expression(); star keeps the table or alias name.
        if (atName() && peek(1).isOperator(u".") && peek(2).isOperator(u"*")) {
            item.star = advance().text;
            advance();
            advance();
            return item;
        }
        item.expr = expression();
        item.alias = optionalAlias();
        return item;
    }

    InsertStatement insert()
    {
        InsertStatement s;
        expectKeyword(u"insert");
        expectKeyword(u"into");
        // The position is taken before name() consumes the token, so it points at the table name.
        s.table.position = peek().position;
        s.table.name = name("Table name");
        // The insert target is recorded like every table of a from clause, but it takes no alias.
        m_tables.push_back({s.table.name, s.table.position});
        if (acceptOperator(u"(")) {
            commaList([&] { s.columns.append(name("Column name")); });
            expectOperator(u")");
        }
        expectKeyword(u"values");
        expectOperator(u"(");
        commaList([&] { s.values.push_back(expression()); });
        expectOperator(u")");
        // Counts are compared only when a column list was given; without one, the number of values
        // is not checked here.
        if (!s.columns.isEmpty() && qsizetype(s.values.size()) != s.columns.size())
            fail(QStringLiteral("The number of values differs from the number of columns"));
        return s;
    }

    // update T [alias] set ... | update A a inner join B b on ... set ...
    UpdateStatement update()
    {
        UpdateStatement s;
        expectKeyword(u"update");
        // fromClause(false) allows no parentheses and no commas, and it rejects any join except a
        // single inner one.
        s.target = fromClause(false);
        expectKeyword(u"set");
        commaList([&] {
            Assignment a;
            a.position = peek().position;
            a.column = name("Column name");
            // In set a.Qty = 1, a moves into qualifier and Qty is read as the column; the emitter
            // later resolves the qualifier against the update's tables.
            if (acceptOperator(u".")) {
                a.qualifier = a.column;
                a.column = name("Column name");
            }
            expectOperator(u"=");
            a.value = expression();
            s.assignments.push_back(std::move(a));
        });
        s.where = optionalClause(u"where");
        return s;
    }

    // delete [*] from T [where ...]
    DeleteStatement remove()
    {
        DeleteStatement s;
        expectKeyword(u"delete");
        // delete * from and delete from read the same, because the star is not kept.
        acceptOperator(u"*");
        expectKeyword(u"from");
        s.table = tableRef();
        s.where = optionalClause(u"where");
        return s;
    }

    // --- from clause ---------------------------------------------------------------------

    TableRef tableRef()
    {
        TableRef t;
        t.position = peek().position;
        t.name = name("Table name");
        t.alias = optionalAlias();
        // Tables are recorded in reading order with no check for repeats, so a table named twice
        // appears twice.
        m_tables.push_back({t.name, t.position});
        return t;
    }

    // Jet writes several joins as ((A join B on ..) join C on ..); the nesting is left-deep, so
    // it flattens into a list. An update takes one table or one inner join of two.
    FromClause fromClause(bool forSelect)
    {
        FromClause from;
        int open = 0;
        // Opening parentheses are only counted, never nested into the tree. For ((A inner join B
        // on x) inner join C on y), open reaches 2; the ON expression x stops at the first ),
        // which drops open to 1; the second ) follows the join on y.
        while (forSelect && acceptOperator(u"("))
            ++open;
        from.first = tableRef();
        while (true) {
            // A ) is taken only while one opened here is still open, so a parenthesis that belongs
            // to an enclosing context is left alone.
            if (open > 0 && acceptOperator(u")")) {
                --open;
                continue;
            }
            // A comma between tables is a cross join with no ON condition.
            if (forSelect && acceptOperator(u",")) {
                Join join;
                join.kind = Join::Cross;
                join.table = tableRef();
                from.joins.push_back(std::move(join));
                continue;
            }
            // The position is taken before the join keywords are read, so the update error below
            // points at INNER, LEFT or RIGHT.
            const int position = peek().position;
            Join join;
            if (acceptKeyword(u"inner"))
                join.kind = Join::Inner;
            else if (acceptKeyword(u"left"))
                join.kind = Join::Left;
            else if (acceptKeyword(u"right"))
                join.kind = Join::Right;
            else
                break;
            // OUTER is optional after LEFT or RIGHT; after INNER it is not accepted, so INNER
            // OUTER JOIN fails at expectKeyword.
            if (join.kind != Join::Inner)
                acceptKeyword(u"outer");
            expectKeyword(u"join");
            // For an update only the first join may exist, and it must be inner; the check runs
            // before the joined table is read.
            if (!forSelect && (join.kind != Join::Inner || !from.joins.empty()))
                throw SyntaxError(QStringLiteral("An update takes one table or an inner join of two tables"),
                                  position);
            join.table = tableRef();
            expectKeyword(u"on");
            join.on = expression();
            from.joins.push_back(std::move(join));
        }
        // The tables ran out while a parenthesis was still open.
        if (open > 0)
            fail(QStringLiteral("')' expected, found %1").arg(describe(peek())));
        return from;
    }

    // --- expressions, lowest precedence first --------------------------------------------

    // Nesting and tree height are bounded, so that no statement can exhaust the stack of the
    // parser, the emitter or SQLite's own parser. Real statements stay far below the bounds.
    static constexpr int maxNesting = 100;
    // maxNesting limits nested expression() and prefixed() calls, and maxDepth limits the height
    // of the finished tree. A long flat chain such as a + b + c + ... never recurses deeply, yet
    // it grows the tree by one level per operator, so only maxDepth stops it.
    static constexpr int maxDepth = 200;

    // Raises the nesting count for the lifetime of a scope; the destructor lowers it again, also
    // when a deeper rule throws.
    class NestingGuard
    {
    public:
        explicit NestingGuard(Parser &parser) : m_parser(parser)
        {
            if (++m_parser.m_nesting > maxNesting)
                m_parser.fail(QStringLiteral("Expression nested too deeply"));
        }
        ~NestingGuard() { --m_parser.m_nesting; }
        NestingGuard(const NestingGuard &) = delete;
        NestingGuard &operator=(const NestingGuard &) = delete;

    private:
        Parser &m_parser;
    };

    // Each entry here (a parenthesis, a function argument, a clause condition) counts as one
    // nesting level.
    ExprPtr expression()
    {
        NestingGuard guard(*this);
        return orExpr();
    }

    // Takes the node's children as they are and checks the height of the tree it tops.
    ExprPtr grown(ExprPtr e)
    {
        // A node's depth becomes one more than that of its deepest child; the error names the
        // node's own position, not the current token.
        for (const ExprPtr &arg : e->args)
            e->depth = std::max(e->depth, arg->depth + 1);
        if (e->depth > maxDepth)
            throw SyntaxError(QStringLiteral("Expression too long"), e->position);
        return e;
    }

    ExprPtr binary(QString op, int position, ExprPtr left, ExprPtr right)
    {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Binary;
        e->text = std::move(op);
        e->position = position;
        e->args.push_back(std::move(left));
        e->args.push_back(std::move(right));
        return grown(std::move(e));
    }

    // The operator of ops that the next token is, if any; keywords match in any case.
    const QStringView *nextOperator(std::initializer_list<QStringView> ops) const
    {
        for (const QStringView &op : ops) {
            if (peek().isOperator(op) || peek().isKeyword(op))
                return &op;
        }
        return nullptr;
    }

    // One level of left-associative binary operators over the next tighter level.
    ExprPtr leftAssociative(ExprPtr (Parser::*tighter)(), std::initializer_list<QStringView> ops)
    {
        // Builds the tree leftward: a - b - c reads as (a - b) - c.
        ExprPtr left = (this->*tighter)();
        while (const QStringView *op = nextOperator(ops)) {
            const int position = advance().position;
            left = binary(op->toString(), position, std::move(left), (this->*tighter)());
        }
        return left;
    }

    // A prefix operator (the current token) applied to what the operand rule reads next.
    ExprPtr prefixed(Expr::Kind kind, ExprPtr (Parser::*operand)())
    {
        // A guard is needed because not and unary minus call themselves directly; without it, not
        // not not ... or - - - x would recurse without ever passing through expression().
        NestingGuard guard(*this);
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->position = advance().position;
        e->args.push_back((this->*operand)());
        return grown(std::move(e));
    }

    // Precedence from loosest to tightest: Or, And, Not, comparison, &, + and -, * and /, unary
    // signs, primary.
    ExprPtr orExpr() { return leftAssociative(&Parser::andExpr, {u"Or"}); }
    ExprPtr andExpr() { return leftAssociative(&Parser::notExpr, {u"And"}); }

    // Not binds looser than a comparison: not a = b is not (a = b).
    ExprPtr notExpr()
    {
        if (!peek().isKeyword(u"not"))
            return comparison();
        return prefixed(Expr::Not, &Parser::notExpr);
    }

    // Comparisons do not chain: a = b = c is an error, as in Jet.
    ExprPtr comparison()
    {
        static const std::initializer_list<QStringView> comparisons = {u"=", u"<>", u"<", u">", u"<=", u">=", u"Like"};
        ExprPtr left = concatenation();
        // At most one comparison is read. In a = b = c the second = is left over and reported as
        // unexpected further up.
        if (const QStringView *op = nextOperator(comparisons)) {
            const int position = advance().position;
            return binary(op->toString(), position, std::move(left), concatenation());
        }
        return left;
    }

    ExprPtr concatenation() { return leftAssociative(&Parser::additive, {u"&"}); }
    ExprPtr additive() { return leftAssociative(&Parser::multiplicative, {u"+", u"-"}); }
    ExprPtr multiplicative() { return leftAssociative(&Parser::unary, {u"*", u"/"}); }

    ExprPtr unary()
    {
        // Leading plus signs are dropped, so +5 is the Number 5 and + - x is Negate(x).
        while (acceptOperator(u"+")) {
        }
        if (!peek().isOperator(u"-"))
            return primary();
        // A minus always makes a Negate node, also before a number: -5 is Negate(Number 5), not a
        // negative literal.
        return prefixed(Expr::Negate, &Parser::unary);
    }

    ExprPtr primary()
    {
        auto e = std::make_unique<Expr>();
        const Token &t = peek();
        e->position = t.position;
        if (t.kind == Token::Number) {
            e->kind = Expr::Number;
            e->text = advance().text;
        } else if (t.kind == Token::String) {
            e->kind = Expr::String;
            e->text = advance().text;
        } else if (t.kind == Token::Parameter) {
            e->kind = Expr::Parameter;
            e->text = advance().text;
            // Each occurrence gets the next index even when a name repeats: in a = :x and b = :x
            // the two get indexes 1 and 2.
            e->index = ++m_parameters;
        } else if (t.isKeyword(u"null")) {
            advance();
            e->kind = Expr::Null;
        } else if (t.isKeyword(u"true") || t.isKeyword(u"false")) {
            e->kind = Expr::Boolean;
            e->flag = advance().isKeyword(u"true");
        } else if (acceptOperator(u"(")) {
            // The parenthesised expression replaces e, so parentheses add no node, and the
            // position becomes that of the inner expression.
            e = expression();
            expectOperator(u")");
        } else if (t.kind == Token::Identifier && peek(1).isOperator(u"(")) {
            return functionCall();
        } else if (atName()) {
            e->kind = Expr::Column;
            e->text = advance().text;
            // t.col becomes the column col with the qualifier t; the second name may not be
            // reserved.
            if (acceptOperator(u".")) {
                e->qualifier = e->text;
                e->text = name("Column name");
            }
        } else {
            fail(QStringLiteral("Expression expected, found %1").arg(describe(t)));
        }
        return e;
    }

    ExprPtr functionCall()
    {
        const Token &t = advance();
        const FunctionInfo *info = nullptr;
        // Each entry is matched through isKeyword; the names are distinct, so at most one entry
        // fits.
        for (const FunctionInfo &f : functions) {
            if (t.isKeyword(f.name))
                info = &f;
        }
        if (!info)
            throw SyntaxError(QStringLiteral("Unknown function '%1'").arg(shownText(t.text)), t.position);
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Function;
        // The canonical spelling replaces the user's, e.g. trim(x) is stored as Trim, which is the
        // form SqliteEmitter tests for.
        e->text = info->name.toString();
        e->position = t.position;
        expectOperator(u"(");
        // Only Count accepts *; it sets flag and leaves args empty, while Sum(*) reaches
        // expression() and fails there.
        if (e->text == u"Count" && acceptOperator(u"*")) {
            e->flag = true;
        } else if (!peek().isOperator(u")")) {
            commaList([&] { e->args.push_back(expression()); });
        }
        // Count(*) counts as one argument. For Now(1) the count is 1 against a maxArgs of 0, so
        // the error is raised before the closing ) and names the function's position.
        const int count = e->flag ? 1 : int(e->args.size());
        if (count < info->minArgs || count > info->maxArgs)
            throw SyntaxError(QStringLiteral("Wrong number of arguments for %1").arg(e->text), t.position);
        expectOperator(u")");
        // Function nodes also count toward the height bound.
        return grown(std::move(e));
    }

    QList<Token> m_tokens;
    qsizetype m_pos = 0;
    // Parameter occurrences read so far, which is also the last index handed out.
    int m_parameters = 0;
    // Current number of open NestingGuard scopes.
    int m_nesting = 0;
    // Every table named, in reading order, each with its position.
    std::vector<TableName> m_tables;
};

}

Statement parse(const QString &sql)
{
    // A fresh Parser is built for each call, since a Parser reads only one statement.
    return Parser(sql).statement();
}

}
