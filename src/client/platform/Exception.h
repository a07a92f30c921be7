#pragma once
// The base of every failure the program reports to the user. The command bus catches exactly this
// class: anything else passes through as a programming error.

#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    ~Exception() override = default;

    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }
    // Class name as the user and the crash reporter see it ("EMyAppData", "EConvertError"...).
    virtual const char *ClassName() const { return "Exception"; }

private:
    QString m_message;
    std::string m_utf8;
};

// Declares an exception class `Name` derived from `Base` that only carries its message.
#define RZ_DECLARE_EXCEPTION(Name, Base)                                   \
    class Name : public Base                                               \
    {                                                                      \
    public:                                                                \
        using Base::Base;                                                  \
        const char *ClassName() const override { return #Name; }           \
    }

// A text that does not convert to the wanted type ("'abc' - неверное целое значение").
RZ_DECLARE_EXCEPTION(EConvertError, Exception);
// A per-user setting that cannot be read or written as text.
RZ_DECLARE_EXCEPTION(ERegistryException, Exception);
// A picture file that cannot be read or decoded.
RZ_DECLARE_EXCEPTION(EInvalidGraphic, Exception);

// An object taken as a class it is not of ("as" with the wrong class).
RZ_DECLARE_EXCEPTION(EInvalidCast, Exception);
inline const QString SInvalidCast = QStringLiteral("Недопустимое приведение типа класса");

// A variant that does not convert to the wanted type (Null into a number).
RZ_DECLARE_EXCEPTION(EVariantTypeCastError, Exception);

// Conversions of the class library that fail with EConvertError and its Russian wording.
int StrToInt(const QString &text);
bool StrToBool(const QString &text);
// A variant read as a double, as the class library assigns one: Null (or a text that is no number)
// raises EVariantTypeCastError.
class QVariant;
double VarToDouble(const QVariant &value);
