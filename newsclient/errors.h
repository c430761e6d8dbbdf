#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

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

// A reply code outside the set a command accepts, or a reply line that is not a reply.
class EIdReplyRFCError : public EIdException
{
public:
    EIdReplyRFCError(int code, const std::string& replyText)
        : EIdException(replyText), m_code(code), m_replyText(replyText)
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
