// The mail: recipient prefixes, the composed MIME message as python3's email package reads
// it, and the hand-over to a fake xdg-email (first on PATH) with xdg-open as the fallback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/mail.h"
#include "platform/sysinfo.h"
#include "shell/services/program_arguments.h"
#include "effects_test_util.h"
#include "tests/scoped_value.h"

namespace {

namespace fs = std::filesystem;

// Exercises recipient parsing, message composing and sending with shell scripts in place of the
// desktop's mail tools. The fixture puts its own bin folder first on PATH, and each fake tool
// writes the arguments it got to a file named after it, so a test can read what Send passed and
// tell from a missing file that a tool never ran. The exit code given to a fake decides the path:
// success of xdg-email ends the sending, failure leads to a draft file handed to xdg-open. Drafts
// are counted by name before and after to find any left behind.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Collects standard output only and ignores the exit status. If the pipe cannot be opened the
// result is empty, so the caller's comparison fails.
std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The composed drafts in a folder.
int Drafts(const std::string& folder) {
    int count = 0;
    // With the error code, a folder that cannot be opened counts as holding no drafts instead of
    // throwing.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("zarvo-mail-", 0) == 0) ++count;
    return count;
}

TEST(MailRecipients, PrefixesChooseToCcAndBcc) {
    const TMailRecipient anna = ParseRecipientLine("Anna");
    const TMailRecipient bert = ParseRecipientLine("cc:Bert");
    // The prefix matches in any case, and blanks around the address are dropped.
    const TMailRecipient carl = ParseRecipientLine("BCC: Carl ");
    EXPECT_EQ(anna.Class, TRecipientClass::To);
    EXPECT_EQ(anna.Address, "Anna");
    EXPECT_EQ(bert.Class, TRecipientClass::Cc);
    EXPECT_EQ(bert.Address, "Bert");
    EXPECT_EQ(carl.Class, TRecipientClass::Bcc);
    EXPECT_EQ(carl.Address, "Carl");
    EXPECT_EQ(ParseRecipientLine("Cc:").Address, "");
}

class Mail : public ::testing::Test {
protected:
    void SetUp() override {
        bin = folder / "bin";
        fs::create_directories(bin);
        // A string must not be built from a null pointer, so an unset PATH is kept as empty text.
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The old PATH stays behind the fake folder, since the tests still need the real python3
        // and the fakes use the system's shell.
        setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
        attachment = folder / "photo.jpg";
        // The explicit length of 14 keeps the zero byte and what follows it; without it the text
        // would end after two bytes. Binary content shows whether the attachment survives
        // encoding.
        std::ofstream(attachment, std::ios::binary) << std::string("\xFF\xD8\x00\x01 binary \xFF\xD9", 14);
        // The dash is not ASCII, so the subject also tests how the header is encoded.
        mail.Subject = "Holiday – pictures";
        mail.Body = "Here they are.\nBye";
        mail.Recipients = {"anna@example.org", "cc:bert@example.org", "BCC:carl@example.org"};
        mail.Attachments = {attachment};
        mail.SenderName = "Zoe";
        mail.SenderAddress = "zoe@example.org";
    }
    // The environment belongs to the whole process, so later tests would otherwise search a
    // deleted folder.
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }
    // A fake tool that records its arguments, one a line, and exits with code.
    void FakeTool(const std::string& name, int32_t code) {
        const std::string path = bin + "/" + name;
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it is made executable and run. An argument containing a line break fills several
        // lines of the record.
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << folder / name
                            << ".args'\nexit " << code << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }

    TTestFolder folder;
    std::string bin, savedPath, attachment;
    TMAPIMail mail;
};

TEST_F(Mail, TheComposedMessageReadsBackWithItsHeadersBodyAndAttachment) {
    const std::string eml = folder / "m.eml";
    std::ofstream(eml, std::ios::binary) << mail.ComposeMessage();
    // The default policy makes Python decode the headers and parts. The body's line breaks are
    // printed as bars to keep it on one line, and the attachment is compared as bytes inside the
    // script.
    const std::string script =
        "import email, email.policy, sys\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
        "print(m['From']); print(m['To']); print(m['Cc']); print(m['Bcc']); print(m['Subject'])\n"
        "parts = list(m.iter_parts())\n"
        "print(parts[0].get_content().replace('\\n', '|'))\n"
        "print(parts[1].get_filename()); print(parts[1].get_content() == open(sys.argv[2], 'rb').read())\n";
    std::ofstream(folder / "read.py") << script;
    const std::string out = CommandOutput("python3 " + folder / "read.py" + " " + eml + " " + attachment);
    EXPECT_EQ(out,
              "Zoe <zoe@example.org>\nanna@example.org\nbert@example.org\ncarl@example.org\nHoliday – pictures\n"
              "Here they are.|Bye\nphoto.jpg\nTrue\n");
}

TEST_F(Mail, SendHandsTheMessageToXdgEmail) {
    FakeTool("xdg-email", 0);
    FakeTool("xdg-open", 0);
    // Counted against what was there before: the temporary folder is shared with other programs.
    const int before = Drafts(SystemTempFolder());
    ASSERT_TRUE(mail.Send());
    EXPECT_EQ(mail.MapiResult, SUCCESS_SUCCESS);
    // The body takes two lines here although it is a single argument.
    EXPECT_EQ(ReadText(folder / "xdg-email.args"),
              "--utf8\n--cc\nbert@example.org\n--bcc\ncarl@example.org\n--subject\nHoliday – pictures\n--body\n"
              "Here they are.\nBye\n--attach\n" + attachment + "\n--to\nanna@example.org\n");
    EXPECT_FALSE(fs::exists(folder / "xdg-open.args"));
    // xdg-email composes its own mail: no draft with the picture in it is left anywhere.
    EXPECT_EQ(mail.MessageFile(), "");
    EXPECT_EQ(Drafts(SystemTempFolder()), before);
}

TEST_F(Mail, NamesAndAddressesBeginningWithADashAreNoOptions) {
    FakeTool("xdg-email", 0);
    // The file has to exist, because a missing attachment ends Send with an error of its own.
    std::ofstream(folder / "-o.jpg") << "x";
    mail.Recipients = {"-anna@example.org", "cc:--help"};
    mail.Subject = "--version";
    mail.Attachments = {"-o.jpg"};
    bool sent = false;
    {
        // The present folder is captured before the next line changes it, and restored when the
        // block ends.
        const zt_test::TOnExit back([before = fs::current_path()] { fs::current_path(before); });
        fs::current_path(folder / "");
        sent = mail.Send();
    }
    ASSERT_TRUE(sent);
    // Addresses and subject keep their dash because each follows its option as a value, while the
    // attachment becomes an absolute path. Without a Bcc recipient there is no --bcc.
    EXPECT_EQ(ReadText(folder / "xdg-email.args"), "--utf8\n--cc\n--help\n--subject\n--version\n--body\nHere they are.\nBye\n"
                                                   "--attach\n" + folder / "-o.jpg" + "\n--to\n-anna@example.org\n");
}

TEST(ProgramFileArgument, FilesBecomeAbsoluteAndAddressesStay) {
    const std::string here = fs::current_path().string();
    struct Case {
        std::string in, out;
    };
    // A scheme before the colon marks an address, but one letter, as in c:-x, or a leading digit,
    // as in 1a:-x, still means a file. Absolute paths are also normalised, and empty text stays
    // empty.
    const Case cases[] = {{"-n.png", here + "/-n.png"},
                          {"--help", here + "/--help"},
                          {"a b;c.png", here + "/a b;c.png"},
                          {"/p/./-x.png", "/p/-x.png"},
                          {"https://example.org/-a", "https://example.org/-a"},
                          {"mailto:-a@example.org", "mailto:-a@example.org"},
                          {"c:-x", here + "/c:-x"},
                          {"1a:-x", here + "/1a:-x"},
                          {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(ProgramFileArgument(c.in), c.out) << c.in;
}

TEST_F(Mail, WithoutXdgEmailTheComposedFileIsOpenedFromTheDraftFolder) {
    // Any exit code but 0 should do here; 3 makes Send fall back to xdg-open.
    FakeTool("xdg-email", 3);
    FakeTool("xdg-open", 0);
    const int before = Drafts(SystemTempFolder());
    mail.DraftFolder = folder / "work";
    fs::create_directories(mail.DraftFolder);
    ASSERT_TRUE(mail.Send());
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(mail.MessageFile().rfind(folder / "work/zarvo-mail-", 0), 0u) << mail.MessageFile();
    EXPECT_EQ(ReadText(folder / "xdg-open.args"), mail.MessageFile() + "\n");
    EXPECT_NE(ReadText(mail.MessageFile()).find("filename=\"photo.jpg\""), std::string::npos);
    EXPECT_EQ(Drafts(SystemTempFolder()), before);
}

TEST_F(Mail, FailuresGiveTheirResultCodesAndLeaveNoDraft) {
    FakeTool("xdg-email", 4);
    FakeTool("xdg-open", 4);
    const int before = Drafts(SystemTempFolder());
    // The test folder itself takes the draft, so a leftover would be counted there.
    mail.DraftFolder = folder / "";
    EXPECT_FALSE(mail.Send());
    EXPECT_EQ(mail.MapiResult, MAPI_E_FAILURE);
    // The draft that nobody opened goes, from the draft folder and from the temporary folder.
    EXPECT_EQ(Drafts(folder / ""), 0);
    EXPECT_EQ(Drafts(SystemTempFolder()), before);
    // Both fakes would still exit with 4, so the different code shows that the missing file is
    // reported as such and not as a failed tool.
    mail.Attachments = {folder / "gone.jpg"};
    EXPECT_FALSE(mail.Send());
    EXPECT_EQ(mail.MapiResult, MAPI_E_ATTACHMENT_NOT_FOUND);
}

}  // namespace
