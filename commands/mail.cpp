/*
 * Composes a MIME message and hands the mail to a desktop program. Send checks the attachments,
 * composes the whole message, then tries xdg-email with the separate fields; only if that fails
 * does it write the composed text to a draft file and open it with xdg-open. Recipient lines are
 * parsed by the same function on both routes, so they are classed alike. Each way out of Send sets
 * MapiResult, and fMessageFile is filled only when a draft was opened.
 */
#include "commands/mail.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/sysinfo.h"
#include "shell/services/app_paths.h"
#include "shell/services/program_arguments.h"

extern char** environ;

namespace {

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone must leave here, because substr would throw when given npos as its
    // start.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Only the text is raised to upper case, so the prefix must be passed in capitals.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Control characters count as not plain, so a line break in a subject gets encoded instead of
// ending the header line early.
bool IsPlainAscii(const std::string& text) {
    for (const unsigned char c : text)
        if (c >= 0x80 || c < 0x20) return false;
    return true;
}

// A header value: ASCII as it is, anything else as an RFC 2047 encoded word.
std::string HeaderText(const std::string& text) {
    if (IsPlainAscii(text)) return text;
    // Base64Lines ends its lines with CRLF, which would split the header, so the breaks are taken
    // out. "é" becomes "=?UTF-8?B?w6k=?=".
    std::string encoded = Base64Lines(text);
    std::erase(encoded, '\r');
    std::erase(encoded, '\n');
    return "=?UTF-8?B?" + encoded + "?=";
}

std::string JoinAddresses(const std::vector<TMailRecipient>& recipients, TRecipientClass kind) {
    std::string out;
    for (const TMailRecipient& r : recipients)
        if (r.Class == kind && !r.Address.empty()) out += (out.empty() ? "" : ", ") + HeaderText(r.Address);
    return out;
}

// Runs the program found on PATH and waits; its exit code, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& args) {
    // The pointers borrow the strings in args, which outlive the call; the list must end with a
    // null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait, which is then repeated; any other error counts as a failed
    // run. A program ended by a signal also yields -1, since it has no exit code.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadWholeFile(const std::string& path) {
    try {
        return ReadRegularFile(path, std::numeric_limits<int64_t>::max());
    } catch (const EInOutError&) {
        // Thrown again with the path in the text, so the message names the attachment; Send turns
        // it into MAPI_E_ATTACHMENT_OPEN_FAILURE.
        throw EInOutError("Cannot read attachment \"" + path + "\"");
    }
}

}  // namespace

// "  bcc:  x " gives Bcc and "x". A bare "cc:" gives an empty address, which both JoinAddresses
// and Send skip.
TMailRecipient ParseRecipientLine(const std::string& line) {
    const std::string text = Trim(line);
    if (StartsWithNoCase(text, "BCC:")) return {TRecipientClass::Bcc, Trim(text.substr(4))};
    if (StartsWithNoCase(text, "CC:")) return {TRecipientClass::Cc, Trim(text.substr(3))};
    return {TRecipientClass::To, text};
}

std::string Base64Lines(const std::string& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int32_t column = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t b0 = static_cast<unsigned char>(bytes[i]);
        const uint32_t b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const uint32_t b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        // Three bytes form a 24-bit number that is cut into four 6-bit digits, with missing bytes
        // counted as 0 and their digits written as "=". The single byte "A" (0x41) gives 0x410000,
        // digits 16 and 16, hence "QQ==".
        const uint32_t v = b0 << 16 | b1 << 8 | b2;
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
        if ((column += 4) == 76) {
            out += "\r\n";
            column = 0;
        }
    }
    // 57 bytes fill a line exactly and have already ended it above, so only a partly filled line
    // is closed here. Empty input stays empty.
    if (column) out += "\r\n";
    return out;
}

std::string TMAPIMail::ComposeMessage() const {
    std::vector<TMailRecipient> recipients;
    for (const std::string& line : Recipients) recipients.push_back(ParseRecipientLine(line));
    std::mt19937_64 random{std::random_device{}()};
    // The underscore is no base64 digit, so this boundary cannot turn up inside the encoded parts.
    const std::string boundary = "=_zarvo_" + std::to_string(random());

    std::string m;
    if (!SenderAddress.empty())
        m += "From: " + HeaderText(SenderName.empty() ? SenderAddress : SenderName) + " <" + SenderAddress + ">\r\n";
    for (const auto& [name, kind] : {std::pair{"To", TRecipientClass::To}, {"Cc", TRecipientClass::Cc},
                                     {"Bcc", TRecipientClass::Bcc}})
        if (const std::string list = JoinAddresses(recipients, kind); !list.empty()) m += std::string(name) + ": " + list + "\r\n";
    m += "Subject: " + HeaderText(Subject) + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "X-Unsent: 1\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    // Encoded text ends in CRLF or is empty after the header's blank line; either way the next
    // boundary starts on a line of its own, as MIME requires.
    m += Base64Lines(Body);
    for (const std::string& path : Attachments) {
        const std::string name = std::filesystem::path(path).filename().string();
        m += "--" + boundary + "\r\n";
        m += "Content-Type: application/octet-stream; name=\"" + HeaderText(name) + "\"\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment; filename=\"" + HeaderText(name) + "\"\r\n\r\n";
        m += Base64Lines(ReadWholeFile(path));
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

bool TMAPIMail::Send() {
    std::error_code ec;
    // Cleared first, so that a failed send does not report the draft of an earlier one.
    fMessageFile.clear();
    for (const std::string& path : Attachments)
        if (!std::filesystem::is_regular_file(path, ec)) {
            MapiResult = MAPI_E_ATTACHMENT_NOT_FOUND;
            return false;
        }
    // Composed before any program starts: an unreadable attachment stops the send here, and the
    // text is ready if the draft is needed.
    std::string message;
    try {
        message = ComposeMessage();
    } catch (const EInOutError&) {
        MapiResult = MAPI_E_ATTACHMENT_OPEN_FAILURE;
        return false;
    }

    std::vector<std::string> args{"xdg-email", "--utf8"};
    std::vector<std::string> to;
    for (const std::string& line : Recipients) {
        const TMailRecipient r = ParseRecipientLine(line);
        if (r.Address.empty()) continue;
        if (r.Class == TRecipientClass::Cc) args.insert(args.end(), {"--cc", r.Address});
        else if (r.Class == TRecipientClass::Bcc) args.insert(args.end(), {"--bcc", r.Address});
        else to.push_back(r.Address);
    }
    if (!Subject.empty()) args.insert(args.end(), {"--subject", Subject});
    if (!Body.empty()) args.insert(args.end(), {"--body", Body});
    for (const std::string& path : Attachments) args.insert(args.end(), {"--attach", ProgramFileArgument(path)});
    // Each address as the value of an option: one beginning with "-" is not an option then.
    for (const std::string& address : to) args.insert(args.end(), {"--to", address});
    if (RunProgram(args) == 0) {
        MapiResult = SUCCESS_SUCCESS;
        return true;
    }

    // No xdg-email: the composed message is opened instead. The mail program reads it after
    // the hand-over, so it stays, but in the editor's work folder, which goes at exit: a
    // copy of the user's picture is never left in a shared temporary folder.
    std::string folder = DraftFolder.empty() ? WorkDir : DraftFolder;
    if (folder.empty()) folder = SystemTempFolder();
    if (folder.back() != '/') folder += '/';
    std::string pattern = folder + "zarvo-mail-XXXXXX.eml";
    // The 4 is the length of ".eml", which must stay at the end. The call replaces the X
    // characters in place, so pattern holds the real path from here on.
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) {
        MapiResult = MAPI_E_FAILURE;
        return false;
    }
    const bool written = ::write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size());
    ::close(fd);
    // A short write counts as a failure, and the && then keeps a truncated message from being
    // opened.
    if (written && RunProgram({"xdg-open", ProgramFileArgument(pattern)}) == 0) {
        fMessageFile = pattern;
        MapiResult = SUCCESS_SUCCESS;
        return true;
    }
    // Reached when the draft was not written in full or not opened. Passing ec keeps a failed
    // removal from throwing, so the result code is still set.
    std::filesystem::remove(pattern, ec);
    MapiResult = MAPI_E_FAILURE;
    return false;
}
