/*
 * Opens the news connection at start-up: splits the stored login, tries to connect until it
 * succeeds, the user declines or the attempts run out, then has the host select the group.
 * IdNNTP1StartRetrieveRtn drives these steps through ConnectionHost and answers true only when
 * both connection and group selection succeeded; every failure ends in failStartup. The login
 * lives in that function's frame, and its destructor wipes the password on each way out.
 */
#include "news_connection.h"

#include "pause.h"
#include "secure_memory.h"

namespace vl {

// Splits at the first colon, so the password may hold colons itself: "ann:x:y" gives user "ann"
// and password "x:y". Without a colon indexOf gives -1, mid starts at 0 and the whole text is the
// password.
NewsLogin NewsLogin::fromUserPass(const QString& userPass)
{
    constexpr qsizetype kMaxPassword = 10000;
    NewsLogin login;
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
    // Self-assignment would wipe the password it is meant to keep. The old password is wiped
    // before the move lets go of its buffer.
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
    // Failure number kMaxConnectAttempts still asks; a yes to that question gives GaveUp, not
    // another attempt.
    for (int failures = 1;; ++failures) {
        pause(delayMs);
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

bool IdNNTP1StartRetrieveRtn(ConnectionHost& host, const ConnectionSettings& settings)
{
    const NewsLogin login =
        settings.useLogin ? NewsLogin::fromUserPass(settings.userPass) : NewsLogin();

    host.showStatus(QStringLiteral("Connecting..."), false);
    const ConnectOutcome outcome = connectWithRetries(
        settings.stunnelDelayMs,
        {[&] { return host.connectToServer(settings.host, settings.port, login); },
         [&] { return host.askYesNo(QStringLiteral("C*Connection failed - try again?")); }});

    switch (outcome) {
    case ConnectOutcome::Declined:
        failStartup(host);
        return false;
    case ConnectOutcome::GaveUp:
        pause(3000);
        host.hideStatus();
        host.notice(QString::fromLatin1(kConnectionFailedText));
        failStartup(host);
        return false;
    case ConnectOutcome::Connected:
        break;
    }

    QString error;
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
