#pragma once

#include "line_block.h"
#include "news/message_log.h"
#include "news/paint_throttle.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// The news server as the check uses it.
class CheckServer
{
public:
    enum class Overview
    {
        Lines,      // the lines were appended (maybe none)
        NoArticles, // the server has no article left in the range (423)
        Failed      // connection lost, time limit, refused: the reason is in error
    };

    // Overview lines as received (TcpConnection::BlockHandler): the handler may keep the block
    // by swapping it with another.
    using BlockHandler = std::function<void(LineBlock& lines)>;

    virtual ~CheckServer() = default;
    // Selects the newsgroup, brings the local watermark into range and shows both labels.
    virtual bool ShowServerHigh(QString& error) = 0;
    virtual std::int64_t serverHigh() const = 0;
    // Hands the overview lines of first..last to onBlock as they arrive, exactly as received.
    // After Failed, the lines handed over were all that arrived whole.
    virtual Overview overview(std::int64_t first, std::int64_t last, const BlockHandler& onBlock,
                              QString& error) = 0;
};

class TIdNNTP;

// The check's server over the main window's news-server client. The group selection with the
// watermark rule is the connection's own, handed in.
class NntpCheckServer : public CheckServer
{
public:
    using GroupSelection = std::function<bool(QString& error)>;

    NntpCheckServer(TIdNNTP& nntp, GroupSelection showServerHigh);

    bool ShowServerHigh(QString& error) override;
    std::int64_t serverHigh() const override;
    Overview overview(std::int64_t first, std::int64_t last, const BlockHandler& onBlock,
                      QString& error) override;

private:
    TIdNNTP& nntp_;
    GroupSelection showServerHigh_;
};

// What the check shows and changes in the main window.
class CheckView
{
public:
    virtual ~CheckView() = default;

    virtual void setCheckCaption(const QString& caption) = 0;
    // "SvrHigh: " and the number, repainted.
    virtual void showServerHigh(std::int64_t serverHigh) = 0;

    // "High WM".
    virtual std::int64_t watermark() const = 0;
    // "High WM" and the "Last WM: " label.
    virtual void setWatermark(std::int64_t watermark) = 0;
    // The hidden copies of the range a run started with.
    virtual void saveRunStart(std::int64_t watermark, std::int64_t serverHigh) = 0;

    // The status panel, red, with its progress bar at value of maximum; shown and repainted.
    virtual void showProgress(int value, int maximum) = 0;
    virtual void setProgress(int value) = 0;
    // The label over the bar, centred and repainted.
    virtual void showProgressLabel(const QString& text) = 0;
    // Hides the bar and its label.
    virtual void hideProgress() = 0;
    virtual void clearStatusText() = 0;
    // A state text: bar hidden, red or (success) navy, shown and repainted.
    virtual void showStatus(const QString& text, bool success) = 0;
    // Done: the panel and the label hidden, red again, its bar ready for the next run.
    virtual void hideStatus() = 0;

    // Each line becomes a new last line of the work area.
    virtual void appendWorkAreaLines(const QStringList& lines) = 0;
    // The modal box with one button.
    virtual void notice(const QString& text) = 0;
    virtual void processEvents() = 0;
};

// Read when a check starts.
struct CheckSettings
{
    std::int64_t maxMsgLen = 0;           // "Max msgs len"; 0 or below: no limit
    bool resetWatermarkIfNothing = false; // "Reset WM after 'Check' / nothing found"
    bool logFileOn = false;               // "logfile=1"
    QString logPath;
};

struct CheckResult
{
    bool completed = false; // false: ended early by a failure, which was shown
    bool nothingNew = false;
    int found = 0;
    bool skippedMatch = false;
};

// The hSub test of one trimmed subject.
using SubjectTest = std::function<bool(std::string_view subject)>;

// "Check for Messages": lists in the work area the numbers of the articles since the watermark
// whose subject is the user's hSub, from one overview request; fetches no article. Each overview
// line is tested as it arrives, so the check holds only its matches and its log lines however
// long the range is, and its work runs while the rest of the overview is still on its way.
// isForUser runs on worker threads, several at once (HSubMatcher::matches is safe for that).
class CheckForMessages
{
public:
    CheckForMessages(CheckServer& server, CheckView& view, SubjectTest isForUser, Clock clock,
                     PaintThrottle::Clock paintClock = PaintThrottle::coarseNow);

    CheckResult CheckHeadersOnly(const CheckSettings& settings);

private:
    class Scan;
    CheckResult fail(const QString& reason);

    CheckServer& server_;
    CheckView& view_;
    SubjectTest isForUser_;
    Clock clock_;
    PaintThrottle::Clock paintClock_;
};

// The progress bar's maximum for a range of articles and its value at a line index, within int.
int progressMaximum(std::int64_t articles);
int progressValue(std::size_t index);
// The number of articles from the one after the watermark to the highest, 0 when there are
// none; saturated, never overflowing, whatever the two numbers are.
std::int64_t articlesAfter(std::int64_t watermark, std::int64_t serverHigh);

// The nothing-new display that ends a check or a download whose range is empty: the bar runs
// through once, then text stands in red for 3000 ms.
void showNothingNew(CheckView& view, const QString& text);

inline constexpr char kCheckCaption[] = "Check for Messages";
inline constexpr char kCheckingCaption[] = "Checking...";
inline constexpr char kNoHeadersFound[] = "No headers found on server";
inline constexpr char kHeadersFoundSuffix[] = " Headers found on server";
inline constexpr char kRetrievingHeaders[] = "Retrieving headers...";
inline constexpr char kSkippedBodySuffix[] = " - Message skipped, body too large!";
inline constexpr char kSkippedMatchNotice[] =
    "One or more message headers for your hSub was detected but the message body was larger "
    "than the 'Max msgs len' and was not retrieved.";
inline constexpr char kCheckFailedPrefix[] = "Check for Messages failed: ";

} // namespace vl
