/*
 * Drives one download run over an NNTP connection and adapts that connection to the interface the
 * run uses. Run settles the range of article numbers, then the overview lines are turned into
 * plan_, and examine walks plan_ in order while a pipeline requests the same articles ahead of it.
 * Both sides read plan_ through separate positions, so the plan must stay unchanged once articles
 * are being fetched. A run that gets as far as the overview ends in complete, cancel or fail,
 * which differ mainly in the watermark they leave behind.
 */
#include "news/download_messages.h"

#include "errors.h"
#include "news/hsub.h"
#include "news/news_connection.h"
#include "news/overview_line.h"
#include "nntp.h"
#include "pause.h"

namespace vl {
namespace {

// How many characters of the subject the too-large notice quotes before its three dots.
constexpr qsizetype kNoticeSubjectLength = 7;
constexpr int kStartSteps = 100;

// The result only points at the text and owns nothing, so the text must outlive it. Strings in
// details_ qualify, because examine adds none.
QLatin1String latin1(std::string_view text)
{
    return QLatin1String(text.data(), qsizetype(text.size()));
}

} // namespace

// -- the server over the news-server client

NntpDownloadServer::NntpDownloadServer(TIdNNTP& nntp,
                                       NntpCheckServer::GroupSelection showServerHigh,
                                       std::size_t window)
    : nntp_(nntp), check_(nntp, std::move(showServerHigh)), window_(window)
{
}

NntpDownloadServer::~NntpDownloadServer()
{
    stopArticles();
}

bool NntpDownloadServer::ShowServerHigh(QString& error)
{
    return check_.ShowServerHigh(error);
}

std::int64_t NntpDownloadServer::serverHigh() const
{
    return check_.serverHigh();
}

CheckServer::Overview NntpDownloadServer::overview(std::int64_t first, std::int64_t last,
                                                   const BlockHandler& onBlock, QString& error)
{
    // Streamed: each line is walked as it arrives, so no list of the range is ever held.
    return check_.overview(first, last, onBlock, error);
}

void NntpDownloadServer::startArticles(NumberSource source)
{
    // An earlier pipeline works on the same connection, so its outstanding replies have to be
    // dropped before a new one starts sending.
    stopArticles();
    pipeline_ = std::make_unique<ArticlePipeline>(nntp_, std::move(source), window_);
}

// Needs a preceding startArticles, since pipeline_ is used without a test. Standard exceptions
// from the pipeline become Failed with a text in error. Asking for more articles than the source
// gave numbers for also ends as Failed.
DownloadServer::Article NntpDownloadServer::nextArticle(TIdMessage& msg, QString& error)
{
    std::int64_t number = 0;
    try {
        switch (pipeline_->Next(msg, number)) {
        case ArticlePipeline::Reply::Article:
            return Article::Fetched;
        case ArticlePipeline::Reply::NoSuchArticle:
            return Article::Missing;
        case ArticlePipeline::Reply::End:
            error = QStringLiteral("no article was requested.");
            return Article::Failed;
        }
    } catch (const std::exception& e) {
        error = describeNewsError(e);
    }
    return Article::Failed;
}

void NntpDownloadServer::stopArticles()
{
    // The test for null makes repeated calls harmless: examine, cancel, fail, startArticles and
    // the destructor can each call this without knowing whether a pipeline exists.
    if (pipeline_)
        pipeline_->Abandon();
    pipeline_.reset();
}

// -- the download

DownloadMessages::DownloadMessages(DownloadServer& server, DownloadView& view,
                                   DownloadedMessages& store, SubjectTest isForUser,
                                   BodyTrial trial, Clock clock, PaintThrottle::Clock paintClock)
    : server_(server), view_(view), store_(store), isForUser_(std::move(isForUser)),
      trial_(std::move(trial)), clock_(std::move(clock)), paintClock_(std::move(paintClock))
{
}

DownloadResult DownloadMessages::Run(const DownloadSettings& settings)
{
    settings_ = settings;
    // While this is false, fail leaves the watermark and both files alone.
    logLoaded_ = false;
    receivedSaved_ = false;
    found_ = 0;
    plan_.clear();
    details_.clear();
    planEnded_ = false;
    fetchCursor_ = 0;

    QString error;
    if (!server_.ShowServerHigh(error))
        return fail(error);
    serverHigh_ = server_.serverHigh();
    // Read before the button text is replaced, because restoreCaption and the log lines need the
    // caption as it was at the click.
    caption_ = view_.runCaption();
    view_.setCheckCaption(QString::fromLatin1(kDownloadingCaption));

    if (view_.gridHoldsMessages()) {
        if (!view_.askYesNo(QString::fromLatin1(kRedownloadQuestion))) {
            restoreCaption();
            DownloadResult result;
            result.declined = true;
            result.watermark = view_.watermark();
            return result;
        }
        view_.clearGrid();
    }
    view_.showServerHigh(serverHigh_);

    savedWatermark_ = view_.watermark();
    lastExamined_ = savedWatermark_;
    // With watermark 500 and server high 500 the range would start at 501 and be empty, so the run
    // ends here without touching the log.
    if (savedWatermark_ == serverHigh_) {
        showNothingNew(view_, QString::fromLatin1(kNoMessagesFoundText));
        restoreCaption();
        DownloadResult result;
        result.completed = true;
        result.nothingNew = true;
        result.watermark = savedWatermark_;
        return result;
    }

    view_.saveRunStart(savedWatermark_, serverHigh_);
    // Without "logfile=1" the run's lines are dropped, so the file is not even read.
    if (settings_.logFileOn && !log_.load(settings_.logPath, error))
        return fail(error);
    if (!settings_.logFileOn)
        log_ = MessageLog();
    // From here on fail writes lastExamined_ as the watermark. Until a line has been examined that
    // still equals savedWatermark_, so an early failure skips nothing.
    logLoaded_ = true;
    log_.append(logline::downloadPressed(clock_(), caption_));
    log_.append(logline::watermark(serverHigh_, savedWatermark_));

    store_.clear();
    view_.showProgress(0, kStartSteps);
    view_.showProgressLabel(QString::fromLatin1(kRetrievingHeaders));
    view_.processEvents();

    // The watermark names the last number already dealt with: 1200 with a server high of 1250
    // gives the range 1201 to 1250.
    const std::int64_t first = savedWatermark_ + 1;
    switch (server_.overview(
        first, serverHigh_,
        [this](LineBlock& lines) {
            for (std::size_t i = 0; i < lines.size(); ++i)
                overviewLine(lines.line(i));
        },
        error)) {
    // An empty plan is no error: examine's loop does not run, and complete still moves the
    // watermark up to serverHigh_.
    case CheckServer::Overview::Lines:
    case CheckServer::Overview::NoArticles:
        break;
    case CheckServer::Overview::Failed:
        return fail(error);
    }

    view_.showProgress(0, progressMaximum(articlesAfter(savedWatermark_, serverHigh_)));
    view_.setGridEnabled(false);
    return examine();
}

// Adds one plan entry per line and decides as much as the overview alone allows, so that examine
// needs no second parse. The text is copied only for lines that may need it later.
void DownloadMessages::overviewLine(std::string_view text)
{
    // Nothing after a line without a number is examined.
    if (planEnded_)
        return;
    const OverviewLine line = parseOverviewLine(text);
    PlannedLine planned;
    if (!line.number) {
        // The entry goes into the plan instead of failing at once, so the lines before it are
        // still examined and the failure comes at its place in the order.
        planned.kind = PlannedLine::Kind::NoNumber;
        planEnded_ = true;
        plan_.push_back(planned);
        return;
    }
    planned.number = *line.number;
    planned.hSubLength = line.subject.size() == kHSubLength;
    const bool overLimit = exceedsLengthLimit(line, settings_.maxMsgLen);
    if (overLimit) {
        planned.kind = PlannedLine::Kind::OverLimit;
        // Relies on exceedsLengthLimit being true only for a line that has a lines value.
        planned.lines = *line.lines;
    }
    // The hSub test needs only the subject, so it is made here, once per line. In decrypt-only
    // mode the body decides, and an article over the limit has no body to try.
    bool keep = false;
    if (!settings_.decryptOnly) {
        planned.matched = planned.hSubLength && isForUser_(line.subject);
        // A matching line over the limit keeps its details too, because the notice and the log
        // entry quote its subject.
        keep = planned.matched;
    } else {
        keep = planned.hSubLength && !overLimit;
    }
    if (keep) {
        // The index is taken before the push: with three details stored it is 3, the place the new
        // one gets. Lines not kept retain kNoDetail.
        planned.detail = std::uint32_t(details_.size());
        details_.push_back({std::string(line.subject), std::string(line.date)});
    }
    plan_.push_back(planned);
}

// The pipeline's source of numbers. A plan of Fetch 10, OverLimit 11, Fetch 12 yields 10, then 12,
// then nothing. Examine must therefore take exactly one reply per Fetch entry and none for the
// others, or replies and plan entries fall out of step.
std::optional<std::int64_t> DownloadMessages::nextNumberToFetch()
{
    while (fetchCursor_ < plan_.size()) {
        const PlannedLine& line = plan_[fetchCursor_++];
        if (line.kind == PlannedLine::Kind::NoNumber) {
            // Moving the cursor to the end makes later calls return nothing as well, so no article
            // after the bad line is requested.
            fetchCursor_ = plan_.size();
            break;
        }
        if (line.kind == PlannedLine::Kind::Fetch)
            return line.number;
    }
    return std::nullopt;
}

DownloadResult DownloadMessages::examine()
{
    server_.startArticles([this] { return nextNumberToFetch(); });
    PaintThrottle throttle(PaintThrottle::kDefaultInterval, paintClock_);
    bool rowsToPaint = false;
    QString error;
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        // Tested before the line is touched, so a cancel never leaves an article half handled.
        if (view_.takeCancelRequest())
            return cancel();
        const PlannedLine& line = plan_[i];
        // The last line is painted whatever the throttle says, so the progress bar does not stop
        // short of it.
        if (throttle.due() || i + 1 == plan_.size()) {
            view_.setProgress(progressValue(i));
            if (line.kind != PlannedLine::Kind::NoNumber)
                view_.showProgressLabel(QString::number(line.number));
            if (rowsToPaint)
                view_.repaintGrid();
            rowsToPaint = false;
            view_.processEvents();
        }
        // Null for lines that were not kept. The uses below are covered: matched implies kept, and
        // in decrypt-only mode a Fetch line with a subject of the right length is kept as well.
        const LineDetail* detail =
            line.detail == PlannedLine::kNoDetail ? nullptr : &details_[line.detail];

        switch (line.kind) {
        case PlannedLine::Kind::NoNumber:
            return fail(QStringLiteral("the server sent an overview line without an article "
                                       "number."));
        case PlannedLine::Kind::OverLimit:
            if (line.matched) {
                view_.notice(QLatin1String(kTooLargeNoticePrefix) +
                             latin1(detail->subject).left(kNoticeSubjectLength) +
                             QStringLiteral("..."));
                log_.append(logline::downloadTooLarge(line.number, detail->subject, line.lines));
            }
            // Counts as examined without a call to nextArticle, since this number was never
            // requested.
            lastExamined_ = line.number;
            continue;
        case PlannedLine::Kind::Fetch:
            break;
        }

        const DownloadServer::Article reply = server_.nextArticle(article_, error);
        // Returns before lastExamined_ moves. If 503 fails after 502 was examined, the watermark
        // becomes 502 and the next run starts with 503.
        if (reply == DownloadServer::Article::Failed)
            return fail(error);
        bool accepted = false;
        // A missing article, or one whose subject has another length, is passed over but still
        // counts as examined.
        if (line.hSubLength && reply == DownloadServer::Article::Fetched) {
            if (settings_.decryptOnly) {
                view_.closeParamsPanel();
                // Without a trial function nothing is accepted. False with an empty error just
                // means this body is not the user's; a text in error ends the run.
                accepted = trial_ && trial_(article_, error);
                if (!error.isEmpty())
                    return fail(error);
            } else {
                accepted = line.matched;
            }
        }
        if (accepted) {
            ++found_;
            view_.addGridRow(line.number, latin1(detail->subject), latin1(detail->date));
            rowsToPaint = true;
            // Row and record are added together, which keeps grid row 1 at the store's first
            // record, the mapping messageText depends on.
            store_.append(line.number, article_);
            log_.append(logline::match(line.number, detail->subject, detail->date));
        }
        lastExamined_ = line.number;
    }
    server_.stopArticles();
    // Rows added since the last paint inside the loop, including one from the final line, are
    // still unpainted here.
    if (rowsToPaint)
        view_.repaintGrid();
    return complete();
}

DownloadResult DownloadMessages::complete()
{
    // Comes before the watermark is moved, so if the file cannot be written, fail sets the
    // watermark to lastExamined_ instead.
    if (settings_.saveReceivedOn) {
        QString error;
        if (!saveReceived(error))
            return fail(error);
    }
    // Uses serverHigh_ and not lastExamined_, so numbers without an overview line are passed too:
    // with a high of 510 and a last line of 507, the next run starts at 511.
    view_.setWatermark(serverHigh_);
    view_.endDecryptOnly();
    view_.hideProgress();
    if (found_ > 0) {
        view_.showStatus(QString::fromLatin1(kMessagesFoundText), true);
        log_.append(std::string_view(logline::kMessagesFound));
    } else {
        view_.showStatus(QString::fromLatin1(kNoMessagesFoundText), false);
        log_.append(std::string_view(logline::kNoMessagesFound));
    }
    view_.processEvents();
    pause(3000);
    view_.hideStatus();
    log_.append(logline::downloadEnded(clock_(), caption_));
    log_.append(std::string_view());
    saveLog();
    restoreCaption();
    view_.setGridEnabled(true);

    DownloadResult result;
    result.completed = true;
    result.found = found_;
    result.watermark = serverHigh_;
    return result;
}

// Puts the watermark back, so the next run covers the same range again. Rows and records found so
// far stay, but they are not written to the received-messages file.
DownloadResult DownloadMessages::cancel()
{
    server_.stopArticles();
    view_.setWatermark(savedWatermark_);
    log_.append(logline::downloadCanceled(clock_()));
    log_.append(std::string_view());
    saveLog();
    view_.hideProgress();
    view_.showStatus(QString::fromLatin1(kDownloadCanceledText), true);
    view_.processEvents();
    pause(3000);
    view_.hideStatus();
    restoreCaption();
    view_.setGridEnabled(true);

    DownloadResult result;
    result.canceled = true;
    result.found = found_;
    result.watermark = savedWatermark_;
    return result;
}

DownloadResult DownloadMessages::fail(const QString& reason)
{
    server_.stopArticles();
    // Collects the reason and any errors from saving, so the user gets one notice; the log
    // receives the reason alone.
    QString told = reason;
    DownloadResult result;
    result.found = found_;
    result.watermark = view_.watermark();
    if (logLoaded_) {
        // Everything up to the last article examined has been seen: the next run goes on from
        // there, and what this one found is recorded as a completed run records it.
        result.watermark = lastExamined_;
        view_.setWatermark(lastExamined_);
        QString error;
        // receivedSaved_ stops a second attempt when the failure being reported is that of
        // saveReceived itself, called from complete. With no records the file is left alone,
        // whereas a completed run writes its date line regardless.
        if (settings_.saveReceivedOn && store_.size() > 0 && !receivedSaved_ &&
            !saveReceived(error))
            told += QStringLiteral("\r") + error;
        log_.append(logline::downloadFailed(clock_(), reason));
        log_.append(std::string_view());
        if (settings_.logFileOn && !log_.save(error))
            told += QStringLiteral("\r") + error;
    }
    view_.hideProgress();
    view_.hideStatus();
    view_.notice(QLatin1String(kDownloadFailedPrefix) + told);
    if (!caption_.isEmpty())
        restoreCaption();
    view_.setGridEnabled(true);
    return result;
}

bool DownloadMessages::saveReceived(QString& error)
{
    // Set before the attempt, so a failed one counts as well and is not repeated by fail.
    receivedSaved_ = true;
    MessageLog received;
    // The existing lines are loaded first and saved again with the new ones after them; if loading
    // fails, no save is tried.
    if (!received.load(settings_.receivedPath, error))
        return false;
    received.append(logline::receivedDate(clock_()));
    for (const QByteArray& line : store_.receivedLines())
        received.append(line);
    return received.save(error);
}

// A log that cannot be saved leads to a notice but does not change the result of a completed or
// cancelled run.
void DownloadMessages::saveLog()
{
    QString error;
    if (settings_.logFileOn && !log_.save(error))
        view_.notice(error);
}

void DownloadMessages::restoreCaption()
{
    view_.setCheckCaption(caption_.isEmpty() ? QString::fromLatin1(kDownloadCaption) : caption_);
}

} // namespace vl
