#pragma once
// A message that does not follow the protocol: a frame that is too large or not a CBOR map, a value
// of a type the wire does not carry, a request or reply with a missing or mistyped key.

#include <QString>
#include <stdexcept>

namespace protocol {

class ProtocolError : public std::runtime_error
{
public:
    explicit ProtocolError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The start of a text that a message quotes, cut to `limit` characters ending in "..." when longer: a
// request may carry megabytes, and a reply quoting all of it could pass the frame limit.
QString excerpt(const QString &text, qsizetype limit = 80);

}
