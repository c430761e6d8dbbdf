#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vl {

// Every error of the news-server client derives from this.
class EIdException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A command without a connection.
class EIdNotConnected : public EIdException
{
public:
    EIdNotConnected() : EIdException("Not Connected") {}
};

// A command argument that would end the command line early (CR or LF); nothing is sent.
class EIdInvalidArgument : public EIdException
{
public:
    using EIdException::EIdException;
};

// The transport failed: no connection could be made, it broke, it was closed by the peer, or the
// peer fell silent for longer than the time limit. The connection is unusable afterwards.
class EIdSocketError : public EIdException
{
public:
    EIdSocketError(int errorCode, const std::string& message)
        : EIdException(message), m_errorCode(errorCode)
    {
    }
    // The errno value behind the failure, 0 when there is none (a close, a bad address).
    int ErrorCode() const { return m_errorCode; }

private:
    int m_errorCode;
};

// The peer closed the connection in the middle of a reply or a list.
class EIdConnClosedGracefully : public EIdSocketError
{
public:
    EIdConnClosedGracefully() : EIdSocketError(0, "Connection Closed Gracefully.") {}
};

// The connect or a read did not complete within its time limit.
class EIdTimeout : public EIdSocketError
{
public:
    explicit EIdTimeout(const std::string& message) : EIdSocketError(ETIMEDOUT, message) {}
};

// The wait for the server was abandoned because the caller asked for it (the program is ending).
class EIdAborted : public EIdSocketError
{
public:
    EIdAborted()
        : EIdSocketError(ECANCELED, "The news-server conversation was abandoned: the program "
                                    "is ending.")
    {
    }
};

// A list that holds more than its command can answer: the server never ends it, so the
// connection is closed.
class EIdListTooLong : public EIdException
{
public:
    using EIdException::EIdException;
};

// What of a server's text goes into an error message: at most maxBytes of it, every byte that
// is not printable ASCII shown as "?", and "..." where it was cut. A server can send lines of
// megabytes and control characters, which must not reach a message box whole.
std::string quotedPiece(std::string_view text, std::size_t maxBytes = 120);

// A reply code outside the set a command accepts, or a reply line that is not a reply. The reply
// text is kept as a short, cleaned piece (quotedPiece).
class EIdReplyRFCError : public EIdException
{
public:
    EIdReplyRFCError(int code, std::string_view replyText)
        : EIdException(quotedPiece(replyText)), m_code(code), m_replyText(what())
    {
    }
    int ReplyCode() const { return m_code; }
    const std::string& ReplyText() const { return m_replyText; }

private:
    int m_code;
    std::string m_replyText;
};

// The server's greeting refused the connection (502).
class EIdNNTPConnectionRefused : public EIdReplyRFCError
{
public:
    EIdNNTPConnectionRefused()
        : EIdReplyRFCError(502, "Connection explicitly refused by NNTP server.")
    {
    }
};

} // namespace vl
