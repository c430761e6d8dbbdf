#pragma once

#include <QLoggingCategory>
#include <QString>
#include <exception>
#include <functional>

namespace vl {

class TIdNNTP;

// Diagnostics of the connection (never a credential): off unless QT_LOGGING_RULES turns on
// "vesperline.connection.info".
Q_DECLARE_LOGGING_CATEGORY(lcConnection)

// The news-server login taken from the "user:password" field: the user name ends at the first
// ":", the password is at most 10000 characters after it (the whole text when there is no ":").
// The password is a secret: it is wiped when the value is dropped.
class NewsLogin
{
public:
    static NewsLogin fromUserPass(const QString& userPass);

    NewsLogin() = default;
    NewsLogin(const NewsLogin&) = delete;
    NewsLogin& operator=(const NewsLogin&) = delete;
    NewsLogin(NewsLogin&& other) noexcept;
    NewsLogin& operator=(NewsLogin&& other) noexcept;
    ~NewsLogin();

    const QString& user() const { return user_; }
    const QString& password() const { return password_; }

private:
    QString user_;
    QString password_;
};

inline constexpr int kMaxConnectAttempts = 6;

enum class ConnectOutcome
{
    Connected,
    Declined, // "No" to the retry question: the start-up ends without a further box
    GaveUp,   // the sixth failure answered "Yes"
};

struct ConnectRetryHooks
{
    // One connection attempt; true when the connection is open afterwards. An attempt that
    // returns without an open connection counts as failed, so the loop always ends.
    std::function<bool()> attempt;
    // "C*Connection failed - try again?" with the reasons; true for "Yes".
    std::function<bool()> askTryAgain;
};

// Pauses delayMs before every attempt (the tunnel may still be starting), asks after every failed
// one, and stops after the sixth failure whatever the answer. Once the program is asked to end it
// makes no further attempt and answers as a "No" would.
ConnectOutcome connectWithRetries(int delayMs, const ConnectRetryHooks& hooks);

// What the connection step needs from the main window and the news-server client.
class ConnectionHost
{
public:
    virtual ~ConnectionHost() = default;

    // Sets the server and login and makes one connection attempt; true when connected. Every
    // error is caught inside and described in error.
    virtual bool connectToServer(const QString& host, int port, const NewsLogin& login,
                                 QString& error) = 0;
    // Selects the newsgroup, applies the watermark rule and updates both labels; false with the
    // reason in error when the server refuses the group or the connection is lost.
    virtual bool ShowServerHigh(QString& error) = 0;

    // The status panel, red for work and failures, navy for success; hideStatus also sets it back
    // to red with the progress bar ready for the next progress display.
    virtual void showStatus(const QString& text, bool success) = 0;
    virtual void hideStatus() = 0;
    // A modal box with one button.
    virtual void notice(const QString& text) = 0;
    // A modal box with the captions "Yes" and "No"; true for "Yes".
    virtual bool askYesNo(const QString& text) = 0;
    virtual void TempDisableBtns(bool keepPanel, bool disable) = 0;
    virtual void setStartupFailed() = 0;
    // The work area rejoins the Tab order once the client is connected.
    virtual void workAreaJoinsTabOrder() = 0;
};

struct ConnectionSettings
{
    QString host;
    int port = 0;
    bool useLogin = false;
    QString userPass; // "user:password"; only read when useLogin
    int stunnelDelayMs = 3000;
    // The tunnel's log, when a tunnel was started: a connection given up names its reason.
    QString stunnelLogFile;
};

// The one connection of a run, made at the first activation. True when connected and the group
// selected; otherwise the start-up has failed (setStartupFailed was called, buttons disabled).
bool IdNNTP1StartRetrieveRtn(ConnectionHost& host, const ConnectionSettings& settings);

// One connection attempt of the news-server client: host, port and login set (both cleared
// without a login), then the connect; true when the connection is open. Every error is caught
// and described in error; when the server asked for a login that is not configured, the
// description says so and where to enter one.
bool connectNewsServer(TIdNNTP& nntp, const QString& host, int port, const NewsLogin& login,
                       QString* error = nullptr);

// Selects the group; true with the server's highest number in groupHigh, false with the reason
// in error (a refused group, a lost connection, a login asked for and not configured).
bool selectNewsGroup(TIdNNTP& nntp, const QString& group, qint64& groupHigh, QString& error);

// QUIT when connected, then the connection is closed; a failure is described in error.
bool disconnectNewsServer(TIdNNTP& nntp, QString* error = nullptr);

// What went wrong with the news server: a refused command as its reply code and the (cleaned)
// text the server sent with it, any other failure as its message.
QString describeNewsError(const std::exception& e);

// The notice of a connection given up after the last attempt: the designed text, then what that
// attempt ran into and what the tunnel's log tells, each in a paragraph of its own.
QString connectionFailedNotice(const QString& lastError, const QString& stunnelReason);
// The question after a failed attempt, with the same reasons: "No" ends the start-up without a
// further box, so the question itself must say why.
QString connectionRetryQuestion(const QString& lastError, const QString& stunnelReason);

inline constexpr char kConnectionFailedText[] =
    "Connection failed!  Check your stunnel parameters or site not available.";
inline constexpr char kConnectionRetryText[] = "C*Connection failed - try again?";
inline constexpr char kLastAttemptText[] = "The last attempt ended with: ";
inline constexpr char kLoginAskedText[] =
    "The server asks for a login: tick 'Retrieve host username:password' in Params and enter "
    "the user name and the password there, joined by a colon.";

} // namespace vl
