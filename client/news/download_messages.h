#pragma once

#include "article_pipeline.h"
#include "message.h"
#include "news/check_messages.h"
#include "news/downloaded_messages.h"
#include "news/message_log.h"
#include "news/paint_throttle.h"

#include <QLatin1String>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

class TIdNNTP;

// The news server as the download uses it.
class DownloadServer
{
public:
    enum class Article
    {
        Fetched, // msg holds the article
        Missing, // the server no longer has it (423, or 430 for the number); msg is empty
        Failed   // connection lost, time limit, refused: the reason is in error
    };
    using BlockHandler = CheckServer::BlockHandler;
    using NumberSource = ArticlePipeline::NumberSource;

    virtual ~DownloadServer() = default;
    // Selects the newsgroup, brings the local watermark into range and shows both labels.
    virtual bool ShowServerHigh(QString& error) = 0;
    virtual std::int64_t serverHigh() const = 0;
    // Hands the overview lines of first..last to onBlock as they arrive, exactly as received.
    virtual CheckServer::Overview overview(std::int64_t first, std::int64_t last,
                                           const BlockHandler& onBlock, QString& error) = 0;
    // The article requests: their numbers are taken from source, in order, as they are sent;
    // nextArticle gives the replies in the same order.
    virtual void startArticles(NumberSource source) = 0;
    virtual Article nextArticle(TIdMessage& msg, QString& error) = 0;
    // Drops the replies still on their way, so that the connection is in step for the next run.
    virtual void stopArticles() = 0;
};

// The download's server over the main window's news-server client: the group selection with
// the watermark rule is the connection's own, handed in; the articles come through a pipeline.
class NntpDownloadServer : public DownloadServer
{
public:
    NntpDownloadServer(TIdNNTP& nntp, NntpCheckServer::GroupSelection showServerHigh,
                       std::size_t window = ArticlePipeline::kDefaultWindow);
    ~NntpDownloadServer() override;

    bool ShowServerHigh(QString& error) override;
    std::int64_t serverHigh() const override;
    CheckServer::Overview overview(std::int64_t first, std::int64_t last,
                                   const BlockHandler& onBlock, QString& error) override;
    void startArticles(NumberSource source) override;
    Article nextArticle(TIdMessage& msg, QString& error) override;
    void stopArticles() override;

private:
    TIdNNTP& nntp_;
    NntpCheckServer check_;
    std::size_t window_;
    std::unique_ptr<ArticlePipeline> pipeline_;
};

// What the download shows and changes in the main window, beyond what a check does. The
// caption calls of CheckView name the download button's caption here.
class DownloadView : public CheckView
{
public:
    virtual QString runCaption() const = 0;

    // Column "Msg#" of the first message row is not empty.
    virtual bool gridHoldsMessages() const = 0;
    // The modal box, kind 2, "Yes" and "No"; true for "Yes".
    virtual bool askYesNo(const QString& text) = 0;
    // Every message row and the work area emptied, no row unread, the grid back to its title
    // row and one empty row; window messages processed.
    virtual void clearGrid() = 0;
    // A new message row at the end (the empty row follows it), marked unread, the grid's
    // selection cleared. Painted at the next repaintGrid.
    virtual void addGridRow(std::int64_t number, QLatin1String subject, QLatin1String date) = 0;
    virtual void repaintGrid() = 0;
    virtual void setGridEnabled(bool enabled) = 0;

    // Reads and clears the cancel request of a click on the progress bar.
    virtual bool takeCancelRequest() = 0;
    // Before a trial decryption: the Params panel closed without the restart question, the
    // buttons left as the running download has them.
    virtual void closeParamsPanel() = 0;
    // The all-messages passphrase emptied and "Decrypt only" unticked (its handler runs).
    virtual void endDecryptOnly() = 0;
};

// Read when a download starts.
struct DownloadSettings
{
    std::int64_t maxMsgLen = 0; // "Max msgs len"; 0 or below: no limit
    bool decryptOnly = false;   // "Decrypt only": the trial decides instead of the subject
    bool logFileOn = false;     // "logfile=1"
    QString logPath;
    bool saveReceivedOn = false; // "savereceived=1"
    QString receivedPath;
};

struct DownloadResult
{
    bool completed = false; // false: declined, cancelled or ended by a failure (shown)
    bool declined = false;  // "No" to the re-download question
    bool nothingNew = false;
    bool canceled = false;
    int found = 0;
    std::int64_t watermark = 0; // the local watermark at the end
};

// The trial decryption of an article's body: true when it decrypts; error set when the trial
// itself could not be made (a file that cannot be written), which ends the download.
using BodyTrial = std::function<bool(const TIdMessage& article, QString& error)>;

// "Download Messages": walks the overview of the range since the watermark, fetches every
// article the length limit lets through (whatever its subject, in order, pipelined), and turns
// each article addressed to the user into a grid row whose body the store keeps.
//
// What was examined is examined: a cancel puts the watermark back to where the run started; a
// failure part-way (connection lost, time limit, a file that cannot be written) leaves it at the
// last article fully examined, keeps what was found and records it, and shows a notice.
class DownloadMessages
{
public:
    DownloadMessages(DownloadServer& server, DownloadView& view, DownloadedMessages& store,
                     SubjectTest isForUser, BodyTrial trial, Clock clock,
                     PaintThrottle::Clock paintClock = std::chrono::steady_clock::now);

    DownloadResult Run(const DownloadSettings& settings);

    // One line of the overview as received (tab-separated fields): the walk of the overview.
    // The server's overview feeds it line by line, so no line needs to outlive this call.
    void overviewLine(std::string_view line);

private:
    struct PlannedLine
    {
        enum class Kind : std::uint8_t
        {
            Fetch,
            OverLimit,
            NoNumber,
        };
        std::int64_t number = 0;
        std::int64_t lines = 0; // over the limit: the lines value, for the log
        std::uint32_t detail = kNoDetail;
        Kind kind = Kind::Fetch;
        bool hSubLength = false; // a subject of 48 characters
        bool matched = false;    // outside decrypt-only mode: the subject is the user's hSub
        static constexpr std::uint32_t kNoDetail = 0xffffffff;
    };
    // Subject and date, kept only for the lines that may become rows.
    struct LineDetail
    {
        std::string subject;
        std::string date;
    };

    std::optional<std::int64_t> nextNumberToFetch();
    DownloadResult examine();
    DownloadResult cancel();
    DownloadResult fail(const QString& reason);
    DownloadResult complete();
    // Appends the run's records to the received-messages file; false with error.
    bool saveReceived(QString& error);
    void saveLog();
    void restoreCaption();

    DownloadServer& server_;
    DownloadView& view_;
    DownloadedMessages& store_;
    SubjectTest isForUser_;
    BodyTrial trial_;
    Clock clock_;
    PaintThrottle::Clock paintClock_;

    // Per run.
    DownloadSettings settings_;
    QString caption_;
    std::int64_t savedWatermark_ = 0;
    std::int64_t serverHigh_ = 0;
    std::int64_t lastExamined_ = 0;
    MessageLog log_;
    bool logLoaded_ = false;
    bool receivedSaved_ = false;
    int found_ = 0;
    std::vector<PlannedLine> plan_;
    std::vector<LineDetail> details_;
    bool planEnded_ = false;
    std::size_t fetchCursor_ = 0;
    TIdMessage article_;
};

inline constexpr char kDownloadCaption[] = "Download Messages";
inline constexpr char kDownloadingCaption[] = "Downloading...";
inline constexpr char kRedownloadQuestion[] =
    "All messages in previously downloaded message list will be removed upon re-downloading.  "
    "To download those messages again, make a note of the top Msg#, subtract 1, and place it "
    "into the 'High WM' box in Params.  Click 'Yes' to continue.";
inline constexpr char kNoMessagesFoundText[] = "No messages found on server";
inline constexpr char kMessagesFoundText[] = "Messages found on server";
inline constexpr char kDownloadCanceledText[] = "Download canceled";
inline constexpr char kTooLargeNoticePrefix[] =
    "A Message header for your hSub was detected but the message body was larger than the 'Max "
    "msgs len', so the message was skipped.  Message begins with: ";
inline constexpr char kDownloadFailedPrefix[] = "Download Messages failed: ";

} // namespace vl
