// The one judgement of gpg's status lines over any output: no task is taken as done, and no
// signature as good, without the status lines that say so, whatever else the output holds.
#include "gpg/gpg_command.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

namespace {

// The status lines' keywords, read independently of the parser.
struct Said
{
    QList<QByteArray> keywords;
    bool has(const char* keyword) const { return keywords.contains(QByteArray(keyword)); }
};

Said said(const QByteArray& status)
{
    Said out;
    for (QByteArray line : status.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.startsWith("[GNUPG:] "))
            continue;
        out.keywords.append(line.mid(9).split(' ').value(0));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte chooses whether the input is the status output or the diagnostics.
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    vl::GpgResult result;
    result.process.end = vl::ProcessResult::End::Exited;
    result.process.exitCode = data[0] & 1;
    if (data[0] & 2)
        result.process.output = QString::fromLatin1(rest);
    else
        result.process.statusOutput = rest;
    result.status = vl::parseGpgStatus(result.process.statusOutput);
    const Said s = said(result.process.statusOutput);

    const bool decrypted =
        s.has("DECRYPTION_OKAY") && !s.has("BADMDC") && !s.has("DECRYPTION_FAILED");
    using vl::GpgOutcome;
    using vl::GpgTask;
    if (vl::judgeRun(result, GpgTask::Decrypt) == GpgOutcome::Succeeded && !decrypted)
        __builtin_trap();
    if (vl::judgeRun(result, GpgTask::Sign) == GpgOutcome::Succeeded && !s.has("SIG_CREATED"))
        __builtin_trap();
    if (vl::judgeRun(result, GpgTask::Encrypt) == GpgOutcome::Succeeded && !s.has("END_ENCRYPTION"))
        __builtin_trap();
    if (vl::judgeRun(result, GpgTask::SignEncrypt) == GpgOutcome::Succeeded &&
        !(s.has("SIG_CREATED") && s.has("END_ENCRYPTION")))
        __builtin_trap();
    if (vl::judgeRun(result, GpgTask::Decrypt) == GpgOutcome::PassphraseRefused && decrypted)
        __builtin_trap();

    const vl::SignatureVerdict verdict = vl::judgeSignatures(result);
    if (verdict == vl::SignatureVerdict::Good &&
        (!s.has("GOODSIG") || !s.has("VALIDSIG") || s.has("BADSIG") || s.has("ERRSIG") ||
         s.has("ERROR")))
        __builtin_trap();
    if (verdict == vl::SignatureVerdict::Bad && !s.has("BADSIG"))
        __builtin_trap();
    // What the diagnostics say never makes a signature good or bad.
    vl::GpgResult quiet = result;
    quiet.process.output.clear();
    const vl::SignatureVerdict withoutWords = vl::judgeSignatures(quiet);
    if ((verdict == vl::SignatureVerdict::Good) != (withoutWords == vl::SignatureVerdict::Good) ||
        (verdict == vl::SignatureVerdict::Bad) != (withoutWords == vl::SignatureVerdict::Bad))
        __builtin_trap();
    return 0;
}
