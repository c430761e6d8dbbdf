/*
 * Brings up the news-server connection at start-up and turns failures into text for the user.
 * IdNNTP1StartRetrieveRtn splits the login, runs the retry loop through hooks that call the host,
 * and selects the group only once a connection is open. The functions taking a TIdNNTP do one
 * client step each: they catch standard exceptions and give back false with a description, so
 * callers branch on results. NewsLogin carries the password between these steps and wipes it when
 * it goes.
 */
#include "news/news_connection.h"

#include "errors.h"
#include "news/stunnel_tunnel.h"
#include "nntp.h"
#include "pause.h"
#include "secure_memory.h"
#include "termination.h"

#include <exception>
#include <string>

namespace vl {

Q_LOGGING_CATEGORY(lcConnection, "vesperline.connection", QtWarningMsg)

namespace {

// Without a configured login the client sends an empty one, which the server refuses with its
// own words ("501 Syntax error"): they alone do not tell the user what to do.
QString describe(const TIdNNTP& nntp, const std::exception& e)
{
    QString text = describeNewsError(e);
    // Both conditions matter: with a user name set, a refusal concerns the login that was entered,
    // and the hint to enter one would mislead.
    if (nntp.LoginAsked() && nntp.Username().empty())
        text += QStringLiteral("  ") + QLatin1String(kLoginAskedText);
    return text;
}

} // namespace

QString describeNewsError(const std::exception& e)
{
    // The pointer form of dynamic_cast gives null for other exceptions instead of throwing. A
    // reply with code 501 and text "Syntax error" becomes "501 Syntax error".
    if (const auto* reply = dynamic_cast<const EIdReplyRFCError*>(&e))
        return QString::number(reply->ReplyCode()) + QLatin1Char(' ') +
               QString::fromStdString(reply->ReplyText());
    return QString::fromStdString(e.what());
}

bool connectNewsServer(TIdNNTP& nntp, const QString& host, int port, const NewsLogin& login,
                       QString* error)
{
    nntp.SetHost(host.toStdString());
    nntp.SetPort(static_cast<std::uint16_t>(port));
    nntp.SetUsername(login.user().toStdString());
    // This plain copy is outside the reach of NewsLogin's destructor, so it is wiped here as soon
    // as the client has been given it.
    std::string password = login.password().toStdString();
    nntp.SetPassword(password);
    wipe(password);
    try {
        nntp.NntpConnect();
    } catch (const std::exception& e) {
        qCInfo(lcConnection) << "connection attempt failed:" << describeNewsError(e);
        if (error)
            *error = describe(nntp, e);
        return false;
    }
    // A connect that returns without an exception is not yet taken as success; the client's own
    // state decides.
    const bool open = nntp.NntpIsConnected();
    qCInfo(lcConnection) << (open ? "connected to" : "not connected to") << host << port;
    if (!open && error)
        *error = QStringLiteral("Not Connected");
    return open;
}

bool selectNewsGroup(TIdNNTP& nntp, const QString& group, qint64& groupHigh, QString& error)
{
    try {
        nntp.NntpSelectGroup(group.toStdString());
    } catch (const std::exception& e) {
        error = describe(nntp, e);
        qCInfo(lcConnection) << "group" << group << "not selected:" << error;
        return false;
    }
    // Read only after the group was selected; on failure groupHigh keeps the caller's value.
    groupHigh = nntp.GroupHigh();
    return true;
}

bool disconnectNewsServer(TIdNNTP& nntp, QString* error)
{
    try {
        nntp.NntpDisconnect();
    } catch (const std::exception& e) {
        if (error)
            *error = describeNewsError(e);
        return false;
    }
    return true;
}

NewsLogin NewsLogin::fromUserPass(const QString& userPass)
{
    constexpr qsizetype kMaxPassword = 10000;
    NewsLogin login;
    // "joe:a:b" gives user "joe" and password "a:b". For ":pw" the colon is at 0, so the user
    // stays empty and the password is "pw". Without a colon the index is -1, and mid starts at 0.
    const qsizetype colon = userPass.indexOf(QLatin1Char(':'));
    if (colon > 0)
        login.user_ = userPass.left(colon);
    login.password_ = userPass.mid(colon + 1, kMaxPassword);
    return login;
}

NewsLogin::NewsLogin(NewsLogin&& other) noexcept
    : user_(std::move(other.user_)), password_(std::move(other.password_))
{
}

NewsLogin& NewsLogin::operator=(NewsLogin&& other) noexcept
{
    // Without this test, assigning a value to itself would wipe the very password it should keep.
    if (this != &other) {
        wipe(password_);
        user_ = std::move(other.user_);
        password_ = std::move(other.password_);
    }
    return *this;
}

NewsLogin::~NewsLogin()
{
    wipe(password_);
}

ConnectOutcome connectWithRetries(int delayMs, const ConnectRetryHooks& hooks)
{
    // failures is the number the current attempt has if it fails. The question comes before the
    // limit check, so the sixth failure still asks: "No" gives Declined, "Yes" gives GaveUp.
    for (int failures = 1;; ++failures) {
        pause(delayMs);
        // A pause cut short by the request to end is no cue to connect.
        if (terminationRequested())
            return ConnectOutcome::Declined;
        if (hooks.attempt())
            return ConnectOutcome::Connected;
        if (!hooks.askTryAgain())
            return ConnectOutcome::Declined;
        if (failures >= kMaxConnectAttempts)
            return ConnectOutcome::GaveUp;
    }
}

namespace {

void failStartup(ConnectionHost& host)
{
    host.TempDisableBtns(false, true);
    host.hideStatus();
    host.setStartupFailed();
}

} // namespace

namespace {

// The text, then what the attempt ran into and what the tunnel's log tells, each in a paragraph
// of its own.
QString withReasons(QString text, const QString& lastError, const QString& stunnelReason)
{
    // An empty reason adds nothing, not even the paragraph break, so with both empty the text is
    // returned unchanged.
    if (!lastError.isEmpty())
        text += QStringLiteral("\r\r") + QLatin1String(kLastAttemptText) + lastError;
    if (!stunnelReason.isEmpty())
        text += QStringLiteral("\r\r") + stunnelReason;
    return text;
}

} // namespace

QString connectionFailedNotice(const QString& lastError, const QString& stunnelReason)
{
    return withReasons(QLatin1String(kConnectionFailedText), lastError, stunnelReason);
}

QString connectionRetryQuestion(const QString& lastError, const QString& stunnelReason)
{
    return withReasons(QLatin1String(kConnectionRetryText), lastError, stunnelReason);
}

bool IdNNTP1StartRetrieveRtn(ConnectionHost& host, const ConnectionSettings& settings)
{
    const NewsLogin login =
        settings.useLogin ? NewsLogin::fromUserPass(settings.userPass) : NewsLogin();

    host.showStatus(QStringLiteral("Connecting..."), false);
    QString lastError;
    // Called afresh for each question and for the final notice, so each reads the log as it stands
    // then.
    const auto stunnelReason = [&settings] {
        return settings.stunnelLogFile.isEmpty() ? QString()
                                                 : stunnelFailureReason(settings.stunnelLogFile);
    };
    const ConnectOutcome outcome = connectWithRetries(
        settings.stunnelDelayMs,
        {[&] {
             // Cleared first, so that a question never shows the reason of an earlier attempt. The
             // last attempt's text survives the loop for the GaveUp notice.
             lastError.clear();
             return host.connectToServer(settings.host, settings.port, login, lastError);
         },
         [&] { return host.askYesNo(connectionRetryQuestion(lastError, stunnelReason())); }});

    switch (outcome) {
    case ConnectOutcome::Declined:
        failStartup(host);
        return false;
    case ConnectOutcome::GaveUp:
        pause(3000);
        host.hideStatus();
        host.notice(connectionFailedNotice(lastError, stunnelReason()));
        failStartup(host);
        return false;
    case ConnectOutcome::Connected:
        break;
    }

    QString error;
    // Group selection is tried once, outside the retry loop.
    if (!host.ShowServerHigh(error)) {
        // A refused group leaves the client without a server number to work from: the start-up
        // ends as failed, with the server's reason.
        host.hideStatus();
        host.notice(QStringLiteral("The news group could not be selected on the server.  ") +
                    error);
        failStartup(host);
        return false;
    }
    host.showStatus(QStringLiteral("Connected to server!"), true);
    host.workAreaJoinsTabOrder();
    pause(1000);
    host.hideStatus();
    return true;
}

} // namespace vl
