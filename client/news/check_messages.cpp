#include "news/check_messages.h"

#include "errors.h"
#include "news/hsub.h"
#include "news/news_connection.h"
#include "news/overview_line.h"
#include "news/overview_line_workers.h"
#include "nntp.h"
#include "pause.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace vl {
namespace {

constexpr int kNothingNewSteps = 100;

constexpr int kNoArticlesInRange = 423;

} // namespace

int progressMaximum(std::int64_t articles)
{
    return int(std::clamp<std::int64_t>(articles, 0, std::numeric_limits<int>::max()));
}

int progressValue(std::size_t index)
{
    return int(std::min<std::size_t>(index, std::size_t(std::numeric_limits<int>::max())));
}

std::int64_t articlesAfter(std::int64_t watermark, std::int64_t serverHigh)
{
    std::int64_t count = 0;
    if (watermark >= serverHigh)
        return 0;
    if (__builtin_sub_overflow(serverHigh, watermark, &count))
        return std::numeric_limits<std::int64_t>::max();
    return count;
}

// The overview lines of one check, taken a block at a time as they arrive. The reader only
// counts the lines and queues the block; worker threads (OverviewLineWorkers) parse each line as
// far as they must and run the hSub test while the next lines are read, and what they found
// comes back in article order. What the window shows (progress, work-area lines) goes out at
// most about 30 times a second.
class CheckForMessages::Scan
{
public:
    Scan(CheckForMessages& check, const CheckSettings& settings, MessageLog& log,
         std::int64_t articles)
        : check_(check), view_(check.view_), settings_(settings), log_(log),
          maximum_(progressMaximum(articles)),
          throttle_(PaintThrottle::kDefaultInterval, check.paintClock_),
          workers_([this](std::string_view line) { return examine(line); },
                   [this](std::string_view line, OverviewLineWorkers::Outcome outcome) {
                       decided(line, outcome);
                   })
    {
    }

    void lines(LineBlock& block)
    {
        // After a line without a number the rest of the list is only read to its end, so that
        // the conversation stays in step.
        if (badLine_ || block.empty())
            return;
        showBar();
        // Only the newest line is read here; one without a number fails on the workers.
        const std::optional<std::int64_t> newest =
            parseOverviewNumberAndSubject(block.back()).number;
        if (newest)
            lastNumber_ = *newest;
        if (throttle_.due() && newest)
            paint(index_ + block.size() - 1, *newest);
        index_ += block.size();
        workers_.queue(block);
    }

    // The list has ended (or broken off): every line's outcome is in, the last line is shown and
    // every match is in the work area. False after a line without a number.
    bool finish(bool listComplete)
    {
        workers_.collectAll();
        if (listComplete)
            showBar();
        if (listComplete && !badLine_ && index_ > 0)
            paint(index_ - 1, lastNumber_);
        flushWorkArea();
        return !badLine_;
    }

    CheckResult result;

private:
    enum Kind
    {
        Nothing,
        NoNumber,
        ForUser
    };

    // On the worker: the number and subject; the rest of the line only for a subject that is
    // tested and matches. A subject of 48 characters is tested; one of another length only when
    // its line is over the length limit (and then whatever its length).
    OverviewLineWorkers::Outcome examine(std::string_view text) const
    {
        const OverviewLine head = parseOverviewNumberAndSubject(text);
        if (!head.number)
            return {0, NoNumber};
        bool tested = head.subject.size() == kHSubLength;
        if (!tested && settings_.maxMsgLen > 0)
            tested = exceedsLengthLimit(parseOverviewLine(text), settings_.maxMsgLen);
        return {*head.number, tested && check_.isForUser_(head.subject) ? ForUser : Nothing};
    }

    // Back on the reader's thread, in article order: the lines without a number and the
    // matches.
    void decided(std::string_view text, OverviewLineWorkers::Outcome outcome)
    {
        if (badLine_)
            return;
        if (outcome.kind == NoNumber) {
            badLine_ = true;
            return;
        }
        const OverviewLine line = parseOverviewLine(text);
        const std::int64_t number = outcome.number;
        if (exceedsLengthLimit(line, settings_.maxMsgLen)) {
            result.skippedMatch = true;
            workAreaLines_.append(QString::number(number) + QLatin1String(kSkippedBodySuffix));
            log_.append(logline::checkTooLarge(number, line.subject, *line.lines));
        } else if (line.subject.size() == kHSubLength) {
            workAreaLines_.append(QString::number(number));
            log_.append(logline::match(number, line.subject, line.date));
            ++result.found;
        }
    }

    // The bar over the whole range, shown once the list starts to arrive.
    void showBar()
    {
        if (barShown_)
            return;
        barShown_ = true;
        view_.showProgress(0, maximum_);
        view_.processEvents();
    }

    void paint(std::size_t index, std::int64_t number)
    {
        workers_.collectReady();
        view_.setProgress(progressValue(index));
        view_.showProgressLabel(QString::number(number));
        flushWorkArea();
        view_.processEvents();
    }

    void flushWorkArea()
    {
        if (workAreaLines_.isEmpty())
            return;
        view_.appendWorkAreaLines(workAreaLines_);
        workAreaLines_.clear();
    }

    CheckForMessages& check_;
    CheckView& view_;
    const CheckSettings& settings_;
    MessageLog& log_;
    int maximum_;
    PaintThrottle throttle_;
    QStringList workAreaLines_;
    std::size_t index_ = 0;       // lines queued
    std::int64_t lastNumber_ = 0; // of the last line queued
    bool barShown_ = false;
    bool badLine_ = false;
    // Last: its threads stop before the rest goes.
    OverviewLineWorkers workers_;
};

NntpCheckServer::NntpCheckServer(TIdNNTP& nntp, GroupSelection showServerHigh)
    : nntp_(nntp), showServerHigh_(std::move(showServerHigh))
{
}

bool NntpCheckServer::ShowServerHigh(QString& error)
{
    return showServerHigh_(error);
}

std::int64_t NntpCheckServer::serverHigh() const
{
    return nntp_.GroupHigh();
}

CheckServer::Overview NntpCheckServer::overview(std::int64_t first, std::int64_t last,
                                                const BlockHandler& onBlock, QString& error)
{
    try {
        nntp_.NntpForEachOverviewBlock(first, last, onBlock);
        return Overview::Lines;
    } catch (const EIdReplyRFCError& e) {
        if (e.ReplyCode() == kNoArticlesInRange)
            return Overview::NoArticles;
        error = describeNewsError(e);
    } catch (const std::exception& e) {
        error = describeNewsError(e);
    }
    return Overview::Failed;
}

CheckForMessages::CheckForMessages(CheckServer& server, CheckView& view, SubjectTest isForUser,
                                   Clock clock, PaintThrottle::Clock paintClock)
    : server_(server), view_(view), isForUser_(std::move(isForUser)), clock_(std::move(clock)),
      paintClock_(std::move(paintClock))
{
}

CheckResult CheckForMessages::CheckHeadersOnly(const CheckSettings& settings)
{
    QString error;
    if (!server_.ShowServerHigh(error))
        return fail(error);
    const std::int64_t serverHigh = server_.serverHigh();
    view_.setCheckCaption(QString::fromLatin1(kCheckingCaption));
    view_.showServerHigh(serverHigh);

    const std::int64_t watermark = view_.watermark();
    if (watermark == serverHigh) {
        showNothingNew(view_, QString::fromLatin1(kNoHeadersFound));
        view_.setCheckCaption(QString::fromLatin1(kCheckCaption));
        CheckResult result;
        result.completed = true;
        result.nothingNew = true;
        return result;
    }

    view_.saveRunStart(watermark, serverHigh);
    // Without "logfile=1" the run's lines are dropped, so the file is not even read.
    MessageLog log;
    if (settings.logFileOn && !log.load(settings.logPath, error))
        return fail(error);
    log.append(logline::checkPressed(clock_()));
    log.append(logline::watermark(serverHigh, watermark));

    view_.showProgress(0, kNothingNewSteps);
    view_.showProgressLabel(QString::fromLatin1(kRetrievingHeaders));
    view_.processEvents();

    const std::int64_t articles = articlesAfter(watermark, serverHigh);
    const std::int64_t first =
        watermark < std::numeric_limits<std::int64_t>::max() ? watermark + 1 : watermark;
    Scan scan(*this, settings, log, articles);
    const CheckServer::Overview overview = server_.overview(
        first, serverHigh, [&scan](LineBlock& lines) { scan.lines(lines); }, error);
    const bool complete = overview != CheckServer::Overview::Failed;
    if (!scan.finish(complete))
        return fail(QStringLiteral("the server sent an overview line without an article number."));
    if (!complete)
        return fail(error);
    CheckResult result = scan.result;
    view_.hideProgress();

    if (result.found > 0) {
        view_.showStatus(QString::number(result.found) + QLatin1String(kHeadersFoundSuffix), true);
    } else {
        view_.showStatus(QString::fromLatin1(kNoHeadersFound), false);
        if (settings.resetWatermarkIfNothing)
            view_.setWatermark(serverHigh);
    }
    view_.processEvents();
    pause(3000);
    view_.hideStatus();

    log.append(logline::checkEnded(clock_()));
    log.append(std::string_view());
    // The matches are in the work area already; a log that cannot be written is told, and the
    // check still ends as usual.
    if (settings.logFileOn && !log.save(error))
        view_.notice(error);

    if (result.skippedMatch)
        view_.notice(QString::fromLatin1(kSkippedMatchNotice));
    view_.setCheckCaption(QString::fromLatin1(kCheckCaption));
    result.completed = true;
    return result;
}

void showNothingNew(CheckView& view, const QString& text)
{
    view.showProgress(0, kNothingNewSteps);
    for (int step = 0; step <= kNothingNewSteps; ++step) {
        view.setProgress(step);
        pause(3);
    }
    view.clearStatusText();
    view.setProgress(kNothingNewSteps);
    pause(1000);
    view.hideProgress();
    view.showStatus(text, false);
    view.processEvents();
    pause(3000);
    view.hideStatus();
}

CheckResult CheckForMessages::fail(const QString& reason)
{
    view_.hideProgress();
    view_.hideStatus();
    view_.notice(QLatin1String(kCheckFailedPrefix) + reason);
    view_.setCheckCaption(QString::fromLatin1(kCheckCaption));
    return {};
}

} // namespace vl
