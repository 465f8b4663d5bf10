// Sends one e-mail with attachments through the desktop's mail program: the message is
// composed as a MIME file (".eml", attachments in base64) and handed to xdg-email with its
// recipients, subject, body and attachments; when xdg-email cannot take it, the composed
// file is opened with xdg-open instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/object.h"

// The result codes of a send.
enum : int32_t {
    SUCCESS_SUCCESS = 0,
    MAPI_USER_ABORT = 1,
    MAPI_E_FAILURE = 2,
    MAPI_E_ATTACHMENT_NOT_FOUND = 11,
    MAPI_E_ATTACHMENT_OPEN_FAILURE = 12,
    MAPI_E_UNKNOWN_RECIPIENT = 14,
};

enum class TRecipientClass : uint8_t { To, Cc, Bcc };

struct TMailRecipient {
    TRecipientClass Class = TRecipientClass::To;
    std::string Address;
};

// A recipient line: "CC:" or "BCC:" at its start (any case) makes a copy or blind-copy
// recipient and is removed, with the blanks around the rest.
TMailRecipient ParseRecipientLine(const std::string& line);
// RFC 4648 base64, in lines of 76 characters ending in CRLF.
std::string Base64Lines(const std::string& bytes);

class TMAPIMail : public TObject {
public:
    explicit TMAPIMail(TObject* owner = nullptr) : fOwner(owner) {}

    std::string Subject;
    std::string Body;
    std::vector<std::string> Recipients;
    std::vector<std::string> Attachments;
    bool EditDialog = true;
    std::string SenderName;
    std::string SenderAddress;
    int32_t MapiResult = SUCCESS_SUCCESS;
    // Where the composed message is written when it has to be opened without xdg-email:
    // empty means the editor's work folder (the temporary folder when there is none).
    std::string DraftFolder;

    // True when the mail program took the message; the result code is kept in MapiResult.
    bool Send();
    // The composed message; throws EInOutError naming an attachment that cannot be read.
    std::string ComposeMessage() const;
    // Where the last Send wrote the composed message for the mail program to open; empty
    // when xdg-email took the mail (it leaves no draft) or nothing was sent.
    const std::string& MessageFile() const { return fMessageFile; }

private:
    TObject* fOwner;
    std::string fMessageFile;
};
