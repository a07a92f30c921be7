#pragma once
// Splits a Jet statement into tokens. Every token keeps the 1-based character position where it
// starts, so that the parser can name the place of a syntax error.

#include <QList>
#include <QString>

namespace jet {

struct Token
{
    enum Kind {
        Identifier,  // plain name or keyword; keywords are recognised by the parser
        QuotedName,  // [bracketed name]: never a keyword
        String,      // '...' or "..." with the quote doubled inside
        Number,
        Parameter,   // :name; text holds the name without the colon
        Operator,    // = <> < > <= >= ( ) , . * + - / & ;
        End
    };
    Kind kind = End;
    QString text;
    int position = 0;

    bool isOperator(QStringView op) const { return kind == Operator && text == op; }
    bool isKeyword(QStringView word) const
    {
        return kind == Identifier && text.compare(word, Qt::CaseInsensitive) == 0;
    }
};

// A name or literal as a message quotes it: a statement may hold one of megabytes, and the message
// has to stay short.
QString shownText(const QString &text);

// Throws SyntaxError on a character outside the dialect or an unterminated literal or name.
// The last token is always End, positioned just past the text.
QList<Token> tokenize(const QString &sql);

}
