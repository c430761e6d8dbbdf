/*
 * Checks how the text of a param.txt is split into lines and read by separate passes: the main
 * settings, the keys to remove, and the GnuPG home and path keys. Most tests turn a short text
 * into lines, hand them to one reader and compare what it returns or leaves in a fresh
 * ParamSettings. The readers differ in how they treat letter case, leading blanks, comment marks
 * and repeated lines, and the case tables record those differences key by key. Tests that expand
 * "./" rely on the process-wide program folder, which has to be set before a reader runs. The last
 * test applies the same readers to the param.txt template in the source tree.
 */
#include "startup/param_file.h"
#include "startup/program_folder.h"
#include "test_paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace vl {
namespace {

// Goes through splitParamText, so the tables can hold raw text with its \r\n or missing line end
// and the readers still get lines as the splitter makes them. QByteArray stops at the first NUL,
// which is why a case text cannot contain one.
QStringList lines(const char* text)
{
    return splitParamText(QByteArray(text));
}

struct SwitchCase
{
    // Becomes part of the test name. GoogleTest accepts letters, digits and underscores there and
    // needs the names to differ within one instantiation.
    const char* name;
    const char* text;
    // A pointer to member lets one test body check whichever switch the row names.
    bool ParamSettings::*field;
    bool expected;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// SwitchCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParamSwitches : public ::testing::TestWithParam<SwitchCase>
{
};

TEST_P(ParamSwitches, FollowTheirComparisonRule)
{
    const SwitchCase& c = GetParam();
    ParamSettings settings;
    // The callback answers whether a file exists. No text in this table has an externalexe line,
    // so its answer plays no part here.
    readMainSettings(lines(c.text), settings, [](const QString&) { return false; });
    EXPECT_EQ(settings.*c.field, c.expected) << c.text;
}

// Two rules are told apart by capitals: "  LogFile=1 \t" is trimmed and lowered to "logfile=1" and
// turns its switch on, while "SaveReceived=1" is trimmed but not lowered and stays off. In both
// groups the whole line has to match, so "logfile=1 # on" does not count. A row for a new switch
// belongs in the group whose comparison its reader uses.
INSTANTIATE_TEST_SUITE_P(
    Rules, ParamSwitches,
    ::testing::Values(
        // lower-cased and trimmed
        SwitchCase{"LowerExact", "logfile=1\n", &ParamSettings::LogFileOn, true},
        SwitchCase{"LowerCapitalsAndBlanks", "  LogFile=1 \t\n", &ParamSettings::LogFileOn, true},
        SwitchCase{"LowerTrailingComment", "logfile=1 # on\n", &ParamSettings::LogFileOn, false},
        SwitchCase{"LowerHashComment", "#logfile=1\n", &ParamSettings::LogFileOn, false},
        SwitchCase{"LowerSemicolonComment", ";logfile=1\n", &ParamSettings::LogFileOn, false},
        SwitchCase{"LowerOtherValue", "logfile=0\n", &ParamSettings::LogFileOn, false},
        SwitchCase{"CenterMouse", "CENTERMOUSE=1\n", &ParamSettings::CenterMouseOn, true},
        SwitchCase{"SaveSent", " SaveSent=1\n", &ParamSettings::SaveSentOn, true},
        // trimmed, case-sensitive
        SwitchCase{"TrimmedCapital", "SaveReceived=1\n", &ParamSettings::SaveReceivedOn, false},
        SwitchCase{"TrimmedBlanks", "  savereceived=1  \n", &ParamSettings::SaveReceivedOn, true},
        SwitchCase{"TrimmedCrLf", "savereceived=1\r\n", &ParamSettings::SaveReceivedOn, true},
        SwitchCase{"TestSwitch", "testswitch=1", &ParamSettings::TestSwitchOn, true},
        SwitchCase{"PostVerifyCapital", "PostVerify=1", &ParamSettings::PostVerifyOn, false},
        SwitchCase{"MailVerify", "\tmailverify=1", &ParamSettings::MailVerifyOn, true},
        // a later line never turns a switch off again
        SwitchCase{"NeverOff", "logfile=1\nlogfile=0\n", &ParamSettings::LogFileOn, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct DelayCase
{
    const char* name;
    const char* text;
    // The delay after the default and the limits have been applied, not the number as written in
    // the line.
    std::int32_t expected;
};

void PrintTo(const DelayCase& c, std::ostream* os)
{
    *os << c.name;
}

class StunnelDelay : public ::testing::TestWithParam<DelayCase>
{
};

// The digits of the line are gathered and other characters skipped, so "12 000" gives 12000 and
// "4500ms" gives 4500. The result is then kept between 1000 and the largest 32-bit value.
TEST_P(StunnelDelay, ReadsAllDigitsOfTheLine)
{
    ParamSettings settings;
    readMainSettings(lines(GetParam().text), settings, [](const QString&) { return false; });
    EXPECT_EQ(settings.StunnelDelayMs, GetParam().expected);
}

// A missing key and a key without digits differ: the first leaves the default of 3000, the second
// counts as zero and is raised to 1000. 2147483648 is one more than an int32 can hold and must
// stop at 2147483647 instead of wrapping to a negative delay. The key must start the line in lower
// case, so " stunneldelay=5000" leaves 3000.
INSTANTIATE_TEST_SUITE_P(
    Values, StunnelDelay,
    ::testing::Values(DelayCase{"Absent", "logfile=1\n", 3000},
                      DelayCase{"Plain", "stunneldelay=4500\n", 4500},
                      DelayCase{"BelowMinimum", "stunneldelay=500\n", 1000},
                      DelayCase{"Zero", "stunneldelay=0\n", 1000},
                      DelayCase{"NoDigit", "stunneldelay=\n", 1000},
                      DelayCase{"FollowedByText", "stunneldelay=4500ms\n", 4500},
                      DelayCase{"DigitGroups", "stunneldelay=12 000\r\n", 12000},
                      DelayCase{"Overflow", "stunneldelay=99999999999\n",
                                std::numeric_limits<std::int32_t>::max()},
                      DelayCase{"JustAboveLargest", "stunneldelay=2147483648\n",
                                std::numeric_limits<std::int32_t>::max()},
                      DelayCase{"Largest", "stunneldelay=2147483647\n", 2147483647},
                      DelayCase{"LastLineWins", "stunneldelay=5000\nstunneldelay=7000\n", 7000},
                      DelayCase{"KeyNotAtStart", " stunneldelay=5000\n", 3000},
                      DelayCase{"KeyCapitals", "StunnelDelay=5000\n", 3000}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColourCase
{
    const char* name;
    const char* text;
    // Empty means that no line chose a colour, which is a different outcome from color=0, whose
    // value is 0xFFFFFF.
    std::optional<std::uint32_t> expected;
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name;
}

class BackgroundColour : public ::testing::TestWithParam<ColourCase>
{
};

TEST_P(BackgroundColour, LastLineWins)
{
    ParamSettings settings;
    // The colour comes back in the pass result and not in ParamSettings, so a caller that drops
    // the return value loses it.
    const MainPassResult result =
        readMainSettings(lines(GetParam().text), settings, [](const QString&) { return false; });
    EXPECT_EQ(result.BackgroundBgr, GetParam().expected);
}

// "color=2" followed by "color=0" ends at 0xFFFFFF: zero is a choice of its own and replaces the
// earlier one, unlike logfile=0, which leaves its switch on. The line is trimmed but its case is
// kept, so " color=1 " counts and "Color=1" does not. A number without a colour, such as 3, leaves
// the result empty.
INSTANTIATE_TEST_SUITE_P(Lines, BackgroundColour,
                         ::testing::Values(ColourCase{"None", "logfile=1\n", std::nullopt},
                                           ColourCase{"White", "color=0\n", 0xFFFFFF},
                                           ColourCase{"Cream", " color=1 \n", 0xF0FBFF},
                                           ColourCase{"OneThenTwo", "color=1\ncolor=2\n", 0xFFE5E2},
                                           ColourCase{"TwoThenZero", "color=2\ncolor=0\n",
                                                      0xFFFFFF},
                                           ColourCase{"Capitals", "Color=1\n", std::nullopt},
                                           ColourCase{"Commented", ";color=1\n", std::nullopt},
                                           ColourCase{"Unknown", "color=3\n", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParamDisplayNym, IsAWholeLineCaseSensitiveSwitch)
{
    for (const auto& [text, expected] :
         {std::pair{"displaynym=1\n", true}, std::pair{"  displaynym=1\r\n", true},
          std::pair{"DisplayNym=1\n", false}, std::pair{"#displaynym=1\n", false}}) {
        // Made anew for each text, so that nothing read from one line can carry over to the next.
        ParamSettings settings;
        EXPECT_EQ(readMainSettings(lines(text), settings, [](const QString&) { return false; })
                      .DisplayNym,
                  expected)
            << text;
    }
}

struct RemoveKeyCase
{
    const char* name;
    const char* text;
    // An empty string stands for no names read. QString treats null and empty as equal in a
    // comparison, so the reader may return either.
    const char* expected;
};

void PrintTo(const RemoveKeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class RemoveKey : public ::testing::TestWithParam<RemoveKeyCase>
{
};

// This pass needs no ParamSettings: it takes the lines and returns the names as one string,
// leaving the commas in it for the caller to split.
TEST_P(RemoveKey, HasItsOwnPass)
{
    EXPECT_EQ(readRemoveKeyNames(lines(GetParam().text)), QString::fromUtf8(GetParam().expected));
}

// The text "#removekey=" anywhere, even in the middle of another line, voids the whole pass, so an
// active "removekey=Bob" above it yields nothing. A value keeps its own blanks, as " Bob " shows,
// but one made of blanks alone counts as empty. An empty later line does not erase an earlier
// name, whereas a later line with a name replaces it.
INSTANTIATE_TEST_SUITE_P(
    Lines, RemoveKey,
    ::testing::Values(
        RemoveKeyCase{"Plain", "removekey=Bob, 1234ABCD\n", "Bob, 1234ABCD"},
        RemoveKeyCase{"ValueAsWritten", "removekey= Bob \r\n", " Bob "},
        RemoveKeyCase{"HashAnywhereSkipsThePass", "removekey=Bob\n#removekey=Alice\n", ""},
        RemoveKeyCase{"HashInsideALine", "removekey=Bob\nnote: #removekey= is off\n", ""},
        RemoveKeyCase{"LeadingSemicolon", ";removekey=Bob\n", ""},
        RemoveKeyCase{"LeadingBlank", " removekey=Bob\n", ""},
        RemoveKeyCase{"Capitals", "RemoveKey=Bob\n", ""},
        RemoveKeyCase{"OnlyBlanksAfterKey", "removekey=   \n", ""},
        RemoveKeyCase{"LastLineWins", "removekey=Bob\nremovekey=Carol\n", "Carol"},
        RemoveKeyCase{"EmptyLaterLineKeepsEarlier", "removekey=Bob\nremovekey=\n", "Bob"}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit applies to the value without its key: 1200 characters are cut to 1000, where counting
// the ten of "removekey=" would leave 990. The table above is registered as Lines/RemoveKey, so
// this plain suite can share the name without mixing two fixtures in one suite.
TEST(RemoveKey, KeepsAtMostAThousandCharacters)
{
    const QByteArray text = "removekey=" + QByteArray(1200, 'x') + "\n";
    EXPECT_EQ(readRemoveKeyNames(splitParamText(text)).size(), 1000);
}

// Points the program folder at a temporary directory for each test. The setting is global and is
// not put back afterwards, so a test outside this fixture that depends on the folder has to set it
// itself.
class ProgramFolderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an
        // unusable folder.
        ASSERT_TRUE(dir.isValid());
        setProgramFolder(dir.path());
    }
    // Asks programFolder() again instead of using dir.path(), so that expected paths have the same
    // form as the ones the readers build.
    QString p() const { return programFolder(); }
    QTemporaryDir dir;
};

TEST_F(ProgramFolderFixture, ExpandDotPathReplacesTheFirstDotSlashOnly)
{
    EXPECT_EQ(ExpandDotPath(QStringLiteral("./tools/otp")), p() + QStringLiteral("tools/otp"));
    // The two characters "./" are swapped for the folder wherever they first occur, not just at
    // the start, and the second "./" is left alone.
    EXPECT_EQ(ExpandDotPath(QStringLiteral("x/./a/./b")), QStringLiteral("x/") + p() + "a/./b");
    EXPECT_EQ(ExpandDotPath(QStringLiteral("/usr/bin/otp")), QStringLiteral("/usr/bin/otp"));
    EXPECT_EQ(ExpandDotPath(QString()), QString());
}

TEST_F(ProgramFolderFixture, ExternalExeIsTakenOnlyWhenTheFileExists)
{
    const QString present = p() + QStringLiteral("otp");
    // Compares with the expanded path, so "./otp" is accepted only if the reader expands it before
    // it asks. No file needs to be created in the folder.
    const auto exists = [&](const QString& path) { return path == present; };
    struct Case
    {
        const char* text;
        QString expected;
    } cases[] = {
        {"externalexe=./otp\n", present},
        {"EXTERNALEXE=./otp\n", present},
        {"externalexe=./missing\n", QString()},
        {"externalexe=./otp\nexternalexe=./missing\n", present},
        {"#externalexe=./otp\n", QString()},
        {";externalexe=./otp\n", QString()},
    };
    for (const Case& c : cases) {
        ParamSettings settings;
        readMainSettings(lines(c.text), settings, exists);
        EXPECT_EQ(settings.ExternalExePath, c.expected) << c.text;
    }
}

TEST_F(ProgramFolderFixture, GnupgHomeCountsOnlyWithUserDefinedPaths)
{
    const QStringList text = lines("gnupghome=./GnuPG\r\n");
    // With user-defined paths switched off the line is ignored, and the caller gets no arguments
    // to add.
    EXPECT_TRUE(readGpgHomeDirOpt(text, false).isEmpty());
    // Option and folder are two separate list entries, and the \r of the line end must not become
    // part of the path.
    EXPECT_EQ(readGpgHomeDirOpt(text, true),
              (QStringList{QStringLiteral("--homedir"), p() + QStringLiteral("GnuPG")}));
}

TEST_F(ProgramFolderFixture, GnupgHomeLines)
{
    const QString home = QStringLiteral("--homedir");
    struct Case
    {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"GnuPGHome=/srv/keys\n", {home, QStringLiteral("/srv/keys")}},
        {"  gnupghome=/srv/keys\n", {home, QStringLiteral("/srv/keys")}},
        {"#gnupghome=/srv/keys\n", {}},
        {";gnupghome=/srv/keys\n", {home, QStringLiteral("/srv/keys")}},
        {"gnupghome=/a\ngnupghome=/b\n", {home, QStringLiteral("/b")}},
        {"gnupghome=\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readGpgHomeDirOpt(lines(c.text), true), c.expected) << c.text;
}

TEST_F(ProgramFolderFixture, GnupgPathKeysAreReadAtTheFirstCharacter)
{
    // The five literals join into one text. The commented pubkeyringpath line does not stop the
    // active one below it, unlike the removekey pass. Of the two seckeyringpath lines one is
    // indented and one has capitals, so neither counts and the path stays empty.
    const GpgPathKeys keys = readGpgPathKeys(lines("gnupgpath=./GnuPG/gpg\r\n"
                                                   "#pubkeyringpath=/old/pubring.gpg\n"
                                                   "pubkeyringpath=./GnuPG/pubring.kbx\n"
                                                   " seckeyringpath=/ignored\n"
                                                   "SecKeyringPath=/ignored\n"));
    EXPECT_EQ(keys.GpgExePath, p() + QStringLiteral("GnuPG/gpg"));
    EXPECT_EQ(keys.PubKeyringPath, p() + QStringLiteral("GnuPG/pubring.kbx"));
    EXPECT_TRUE(keys.SecKeyringPath.isEmpty());
}

TEST(ParamText, LineEndsAndBlankLines)
{
    // A blank line in the middle is kept as an empty entry, and a last line without a line end
    // still counts. \r\n and a bare \n may be mixed in one text.
    EXPECT_EQ(
        splitParamText("a\r\nb\n\r\nc"),
        (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("c")}));
    EXPECT_TRUE(splitParamText(QByteArray()).isEmpty());
    // Control characters and blanks are cut from both ends, while the blank between x and y stays.
    EXPECT_EQ(trimControl(QStringLiteral("\x01\t x y \x1f")), QStringLiteral("x y"));
    // Only ASCII letters are lowered.
    EXPECT_EQ(lowerAscii(QStringLiteral("ÄBC")), QStringLiteral("Äbc"));
}

TEST(ParamText, UnknownKeysAndBlankLinesChangeNothing)
{
    ParamSettings settings;
    // "logfile=1extra" begins like a valid switch but must not turn it on, because the whole line
    // is compared. The callback says that any file exists, so an empty ExternalExePath can only
    // mean that no line set one.
    const MainPassResult result = readMainSettings(lines("\n   \r\nunknown=1\nlogfile=1extra\n"),
                                                   settings, [](const QString&) { return true; });
    EXPECT_FALSE(settings.LogFileOn);
    EXPECT_TRUE(settings.ExternalExePath.isEmpty());
    EXPECT_EQ(settings.StunnelDelayMs, 3000);
    EXPECT_FALSE(result.DisplayNym);
    EXPECT_FALSE(result.BackgroundBgr);
}

// The nym server's two settings: the key at the first character, the value trimmed, the last
// line winning; a commented or indented line does not count.
TEST(ParamMainPass, NymServerSettings)
{
    ParamSettings settings;
    // The line with capitals stands last on purpose for the rule: a reader that ignored case would
    // let wrong.case replace nym.example.net.
    readMainSettings(splitParamText("nymserverdomain=first.example\r\n"
                                    "nymserverdomain= nym.example.net \r\n"
                                    "# nymconfigaddress=ignored@x\r\n"
                                    " nymconfigaddress=indented@x\r\n"
                                    "nymconfigaddress=config@nym.example.net\r\n"
                                    "NymServerDomain=wrong.case\r\n"),
                     settings, [](const QString&) { return false; });
    EXPECT_EQ(settings.NymServerDomain, QStringLiteral("nym.example.net"));
    EXPECT_EQ(settings.NymConfigAddress, QStringLiteral("config@nym.example.net"));
}

} // namespace
} // namespace vl

namespace vl {
namespace {

// The param.txt shipped in the program folder: every switch off, and the GnuPG paths pointing
// into the program's own GnuPG folder once user-defined paths are ticked.
TEST(ShippedParamFile, SwitchesOffAndGnupgPathsIntoTheProgramFolder)
{
    // The expected paths are compared as text, so /opt/vl does not have to exist. It remains the
    // program folder for code that runs later in the same process.
    setProgramFolder(QStringLiteral("/opt/vl"));
    // VL_SOURCE_DIR has to be a string literal, because it is joined to the rest of the path at
    // compile time.
    QFile file(QStringLiteral(VL_SOURCE_DIR "/dist/template/param.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = splitParamText(file.readAll());

    ParamSettings settings;
    GpgOptions gpg;
    // Here too any file is said to exist, so an active externalexe line in the template would show
    // up as a path below.
    const MainPassResult result =
        readMainSettings(lines, settings, [](const QString&) { return true; });
    EXPECT_FALSE(settings.LogFileOn || settings.CenterMouseOn || settings.SaveSentOn ||
                 settings.SaveReceivedOn || settings.TestSwitchOn || settings.PostVerifyOn ||
                 settings.MailVerifyOn || result.DisplayNym);
    EXPECT_FALSE(result.BackgroundBgr);
    EXPECT_TRUE(settings.ExternalExePath.isEmpty());
    EXPECT_EQ(settings.StunnelDelayMs, 3000);
    EXPECT_EQ(settings.NymServerDomain, QStringLiteral("lorvik.example"));
    EXPECT_EQ(settings.NymConfigAddress, QStringLiteral("config@lorvik.example"));
    EXPECT_TRUE(readRemoveKeyNames(lines).isEmpty());
    EXPECT_TRUE(readGpgHomeDirOpt(lines, false).isEmpty());
    // The same lines give nothing or the home folder depending on the flag alone, so the template
    // can keep its gnupghome line active without affecting users who have not ticked their own
    // paths.
    EXPECT_EQ(readGpgHomeDirOpt(lines, true),
              (QStringList{QStringLiteral("--homedir"), QStringLiteral("/opt/vl/GnuPG")}));
    const GpgPathKeys keys = readGpgPathKeys(lines);
    EXPECT_EQ(keys.GpgExePath, QStringLiteral("/opt/vl/GnuPG/gpg"));
    EXPECT_EQ(keys.PubKeyringPath, QStringLiteral("/opt/vl/GnuPG/pubring.kbx"));
    EXPECT_EQ(keys.SecKeyringPath, QStringLiteral("/opt/vl/GnuPG/secring.gpg"));
}

} // namespace
} // namespace vl
