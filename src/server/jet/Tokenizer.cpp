/*
 * Turns a statement's text into tokens in one left-to-right pass. run skips white space, and next
 * picks a scanner by the first character: name, number, bracketed name, quoted literal, parameter
 * or operator. Each scanner advances the shared position m_pos past what it read and returns a
 * token with its 1-based start. Any character none of them accepts, and any malformed or
 * unterminated piece, throws SyntaxError with the place it starts, so a caller gets either the
 * whole list ending in End or an exception. shownText only shortens a text for such messages.
 */
#include "Tokenizer.h"

#include "Jet.h"

namespace jet {

namespace {

// Any alphabet's letters count, so a name can be Cyrillic; a digit may follow but not start a
// name, which lets next send a leading digit to number.
bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

class Scanner
{
public:
    explicit Scanner(const QString &sql) : m_sql(sql) {}

    // The End token sits at size + 1, one past the last character in 1-based terms, so an error
    // found at the end of the text still has a position to name.
    QList<Token> run()
    {
        QList<Token> tokens;
        while (true) {
            while (m_pos < m_sql.size() && m_sql.at(m_pos).isSpace())
                ++m_pos;
            if (m_pos >= m_sql.size())
                break;
            tokens.append(next());
        }
        tokens.append(Token{Token::End, QString(), int(m_sql.size()) + 1});
        return tokens;
    }

private:
    // Past the end this gives a null QChar, which is no digit, letter, quote or name character, so
    // the scanners can look one or two characters ahead without bounds checks.
    QChar at(qsizetype i) const { return i < m_sql.size() ? m_sql.at(i) : QChar(); }

    // Called only with m_pos on a non-space character inside the text. A dot followed by a digit
    // starts a number, as in .5, while a lone dot falls through to op as the qualifier separator.
    Token next()
    {
        const int start = int(m_pos);
        const QChar c = m_sql.at(m_pos);
        if (isNameStart(c)) {
            while (m_pos < m_sql.size() && isNameChar(m_sql.at(m_pos)))
                ++m_pos;
            return Token{Token::Identifier, m_sql.mid(start, m_pos - start), start + 1};
        }
        if (c.isDigit() || (c == u'.' && at(m_pos + 1).isDigit()))
            return number(start);
        if (c == u'[')
            return bracketed(start);
        if (c == u'\'' || c == u'"')
            return quoted(start, c);
        if (c == u':')
            return parameter(start);
        return op(start);
    }

    // The exponent is taken only when a digit follows e or its sign. Example: 12.5e-3 is one
    // number; in 1e the e is left behind and then refused as a name start, and 12abc throws
    // Malformed number at the position of 1.
    Token number(int start)
    {
        while (at(m_pos).isDigit())
            ++m_pos;
        if (at(m_pos) == u'.') {
            ++m_pos;
            while (at(m_pos).isDigit())
                ++m_pos;
        }
        if ((at(m_pos) == u'e' || at(m_pos) == u'E')
            && (at(m_pos + 1).isDigit()
                || ((at(m_pos + 1) == u'+' || at(m_pos + 1) == u'-') && at(m_pos + 2).isDigit()))) {
            // Skips the e and either the sign or the first digit; the loop takes the remaining
            // digits.
            m_pos += 2;
            while (at(m_pos).isDigit())
                ++m_pos;
        }
        if (isNameStart(at(m_pos)))
            throw SyntaxError(QStringLiteral("Malformed number"), start + 1);
        return Token{Token::Number, m_sql.mid(start, m_pos - start), start + 1};
    }

    // The name runs to the first ], so a bracketed name cannot hold ]; its text is kept as
    // written, inner spaces included, but one of only spaces is refused.
    Token bracketed(int start)
    {
        const qsizetype close = m_sql.indexOf(u']', start + 1);
        if (close < 0)
            throw SyntaxError(QStringLiteral("Unterminated bracketed name"), start + 1);
        const QString name = m_sql.mid(start + 1, close - start - 1);
        if (name.contains(QChar(0)))
            throw SyntaxError(QStringLiteral("Null character in a name"), start + 1);
        if (name.trimmed().isEmpty())
            throw SyntaxError(QStringLiteral("Empty bracketed name"), start + 1);
        m_pos = close + 1;
        return Token{Token::QuotedName, name, start + 1};
    }

    // A quote inside the literal is written twice.
    Token quoted(int start, QChar quote)
    {
        // Either quote character opens a literal and only the same one closes it, so the other
        // kind is plain text inside. Example: 'O''Neil' gives O'Neil.
        QString text;
        ++m_pos;
        while (true) {
            if (m_pos >= m_sql.size())
                throw SyntaxError(QStringLiteral("Unterminated string literal"), start + 1);
            const QChar c = m_sql.at(m_pos++);
            if (c == QChar(0)) // SQLite would end the statement there
                throw SyntaxError(QStringLiteral("Null character in a string literal"), int(m_pos));
            if (c != quote) {
                text.append(c);
            } else if (at(m_pos) == quote) {
                text.append(c);
                ++m_pos;
            } else {
                break;
            }
        }
        return Token{Token::String, text, start + 1};
    }

    // The name may start with a digit, as in :1, since only isNameChar is required; the text drops
    // the colon while the position points at it.
    Token parameter(int start)
    {
        ++m_pos;
        if (!isNameChar(at(m_pos)))
            throw SyntaxError(QStringLiteral("Parameter name expected after ':'"), start + 1);
        while (isNameChar(at(m_pos)))
            ++m_pos;
        return Token{Token::Parameter, m_sql.mid(start + 1, m_pos - start - 1), start + 1};
    }

    // Two-character operators are tried first, so a<>b yields one <> rather than < then >.
    Token op(int start)
    {
        static const QStringView twoChar[] = {u"<>", u"<=", u">="};
        for (QStringView candidate : twoChar) {
            if (QStringView(m_sql).mid(start, 2) == candidate) {
                m_pos += 2;
                return Token{Token::Operator, candidate.toString(), start + 1};
            }
        }
        const QChar c = m_sql.at(start);
        if (QStringView(u"=<>(),.*+-/&;").contains(c)) {
            ++m_pos;
            return Token{Token::Operator, QString(c), start + 1};
        }
        throw SyntaxError(QStringLiteral("Unexpected character '%1'").arg(c), start + 1);
    }

    const QString &m_sql;
    qsizetype m_pos = 0;
};

}

// Up to 60 characters are shown whole; a longer text is cut to 57 characters plus ..., 60 in all.
QString shownText(const QString &text)
{
    constexpr qsizetype Limit = 60;
    if (text.size() <= Limit)
        return text;
    // Index 56 is the last character kept; when it opens a surrogate pair the cut moves one back,
    // giving 56 characters plus ....
    const qsizetype cut = text.at(Limit - 4).isHighSurrogate() ? Limit - 4 : Limit - 3; // never half a character
    return text.left(cut) + QStringLiteral("...");
}

QList<Token> tokenize(const QString &sql)
{
    return Scanner(sql).run();
}

}
