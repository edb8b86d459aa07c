// The e-mail dialog's send job: the marked images as sRGB JPEGs to every marked address, one
// message each, recorded in the addresses' counters and the sent-mail history.
#include "mail/UDialogEmailRecipients.h"

#include "catalogue/AddressBookEntry.h"
#include "ui/host/CImportHost.h"
#include "core/CBoundedCounter.h"
#include "core/CFileOps.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageDecoder.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageRecord.h"
#include "mail/CMailPassword.h"
#include "mail/CSmtpMailer.h"
#include "mail/MailAttachment.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "mail/MailStatus.h"
#include "mail/UDialogEmailAccounts.h"
#include "ui/UControlHelpers.h"
#include "ui/ULabel.h"
#include "ui/UProgressBar.h"
#include "ui/USlider.h"

#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Runs one send job: SendImages reads the sizes and the account, MakeAttachments encodes each
// usable image once, and a single multipart body then goes to the selected addresses in turn.
// After a successful message the address is deselected and its counters and history rows are
// written, provided a connection can be opened. The progress bar starts from 0 twice, once for
// encoding and once for mailing. The attachments stay alive until the last history row is written
// and are then released by FreeAttachments.
constexpr const char* kUnset = "?";

// Frees what the attachments still hold, then the records (the list's plain delete).
void FreeAttachments(CPtrList* list)
{
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->Count(); ++i) {
        auto* entry = static_cast<MailAttachment*>(list->GetAt(i));
        if (entry == nullptr) continue;
        delete[] entry->data;
        entry->data = nullptr;
        delete[] entry->thumbnailData;
        entry->thumbnailData = nullptr;
    }
    delete list;
}

}  // namespace

// Fills the slots in the order host, user, password, sender, which SendImages relies on. A missing
// value is passed on as kUnset, and the result tells whether the four make a complete account.
bool UDialogEmailRecipients::ReadMailSettings(std::string settings[4])
{
    CPrefsStore* prefs = GetPrefs();
    settings[0] = prefs ? prefs->GetString(UDialogEmailAccounts::kHostKey, kUnset) : kUnset;
    settings[1] = prefs ? prefs->GetString(UDialogEmailAccounts::kUserKey, kUnset) : kUnset;
    settings[2] = CMailPassword::Load(prefs, kUnset);
    settings[3] = prefs ? prefs->GetString(UDialogEmailAccounts::kSenderKey, kUnset) : kUnset;
    return CSmtpMailer::IsAccountComplete(settings[0], settings[1], settings[2], settings[3]);
}

// images must not be null; SendImages checks that first. An image is left out if it has no name,
// its file size is not above 0 or it cannot be encoded, so the list can be shorter than images or
// empty. The caller releases it with FreeAttachments.
CPtrList* UDialogEmailRecipients::MakeAttachments(int32_t width, int32_t height, int32_t quality)
{
    CFileTypeRegistry* registry = application != nullptr ? application->GetFileTypeRegistry() : nullptr;
    CMainCatalog* catalogue = Catalogue();
    auto* attachments = new CPtrList(true);
    const int32_t n = images->Count();
    for (int32_t i = 0; i < n; ++i) {
        if (progressBar) {
            // i is the number of images already handled, so with n = 3 the bar shows 0, 33 and 66.
            // n cannot be 0 inside the loop.
            progressBar->GetCounter()->Set(std::min(100, i * 100 / n));
            progressBar->Invalidate(false);
        }
        auto* record = static_cast<CImageRecord*>(images->GetAt(i));
        if (record == nullptr || record->filename[0] == 0) continue;
        if (CFileOps(new CStringObject(record->filename)).GetSize64() <= 0) continue;

        CImageLoadJob job(registry, width, height, new CStringObject(record->filename), quality);
        // Every picture goes out in sRGB: from its embedded profile, or taken as sRGB.
        ColorTransformSpec colour;
        colour.enabled = 1;
        int32_t profileLength = 0;
        std::unique_ptr<uint8_t[]> profile(job.GetEmbeddedIccProfile(&profileLength));
        if (profile && profileLength > 0)
            colour.inputProfile = cmsOpenProfileFromMem(profile.get(), static_cast<cmsUInt32Number>(profileLength));
        // Little CMS makes its own copy when it opens a profile from memory for reading, so the
        // bytes can go now.
        profile.reset();
        // Null here means either no embedded profile or one that could not be opened; both are
        // treated as sRGB.
        if (colour.inputProfile == nullptr) colour.inputProfile = cmsCreate_sRGBProfile();
        colour.outputProfile = cmsCreate_sRGBProfile();
        int32_t encoding = 0, fittedWidth = 0, fittedHeight = 0, length = 0;
        // The mask keeps the rotation within 0 to 3, so 5 becomes 1.
        uint8_t* data = job.Run(&encoding, &fittedWidth, &fittedHeight, &length, nullptr, false, &colour,
                                record->rotation & 3, nullptr);
        // Both profiles must stay open until Run has finished, since it gets them through colour.
        cmsCloseProfile(colour.inputProfile);
        cmsCloseProfile(colour.outputProfile);
        if (data == nullptr || length <= 0) {
            // Covers a buffer with no usable length as well as null, for which delete[] does
            // nothing.
            delete[] data;
            continue;
        }
        auto* entry = new MailAttachment;
        entry->data = data;
        entry->encoding = encoding;
        entry->width = fittedWidth;
        entry->height = fittedHeight;
        entry->length = length;
        std::snprintf(entry->path, sizeof(entry->path), "%s", record->filename);
        if (catalogue != nullptr) {
            CScopedConnection connection(catalogue);
            if (connection)
                entry->thumbnailData =
                    record->sourceKind == 1
                        ? catalogue->LoadVirtualThumbnail(record->CatalogKey(), connection.get(), &entry->thumbnailLength,
                                                          &entry->thumbnailWidth, &entry->thumbnailHeight,
                                                          &entry->thumbnailEncoding)
                        : catalogue->LoadThumbnail(record->fileId, connection.get(), &entry->thumbnailLength,
                                                   &entry->thumbnailWidth, &entry->thumbnailHeight,
                                                   &entry->thumbnailEncoding);
            // Keeps length and pointer in step. The picture is still mailed, but SendImages writes
            // no history row for it.
            if (entry->thumbnailData == nullptr) entry->thumbnailLength = 0;
        }
        attachments->Add(entry);
    }
    return attachments;
}

// Returns -1 for an incomplete account or a missing catalogue and 0 otherwise, even after a failed
// mail: the outcome is told only by the status label. Without images it returns 0 and leaves the
// label alone.
int UDialogEmailRecipients::SendImages()
{
    // strtol gives 0 for an empty or non-numeric field, which is raised to 32; 1600 stays as it is
    // and 5000 is cut to 2048.
    const int32_t width = Clamp(static_cast<int32_t>(std::strtol(FieldText(kWidthField).c_str(), nullptr, 10)), 32, 2048);
    const int32_t height = Clamp(static_cast<int32_t>(std::strtol(FieldText(kHeightField).c_str(), nullptr, 10)), 32, 2048);
    const int32_t quality = Clamp(qualitySlider ? qualitySlider->GetValue() : 80, 5, 100);
    auto* status = dynamic_cast<ULabel*>(FindControl(kStatusLabel));
    char text[2048];

    std::string settings[4];
    if (!ReadMailSettings(settings)) {
        std::snprintf(text, sizeof(text), "Status:\n%s", ui::LanguageText(1111));
        SetLabel(status, text);
        return -1;
    }
    if (images == nullptr || images->Count() < 1) return 0;
    CMainCatalog* catalogue = Catalogue();
    if (catalogue == nullptr) return -1;

    CPtrList* attachments = MakeAttachments(width, height, quality);
    const int32_t attachmentCount = attachments->Count();
    int result = 0;
    bool tried = false;
    if (attachmentCount > 0) {
        attachments->SetIndexed(true);
        attachments->BuildIndex();
        CSmtpMailer mailer;
        CPtrList recipients(true);
        {
            // The block closes this connection before mailing starts, so it is not held open
            // during the transfers.
            CScopedConnection connection(catalogue);
            if (connection) catalogue->ListSelectedAddresses(connection.get(), &recipients);
        }
        const int32_t m = recipients.Count();
        if (m > 0) {
            mailer.SetServer(settings[0].c_str());
            mailer.SetUser(settings[1].c_str());
            mailer.SetPassword(settings[2].c_str());
            mailer.SetSender(settings[3].c_str());
            if (!authorityFile.empty()) mailer.SetAuthorityFile(authorityFile.c_str());
            // The subject is cut to 511 bytes and the message to 10999. Their replacements for
            // empty fields go into the history rows too, so the history shows what was mailed.
            std::string subject = FieldText(kSubjectField).substr(0, 511);
            if (subject.empty()) subject = "No Subject";
            mailer.SetSubject(subject.c_str());
            std::string message = FieldText(kTextField).substr(0, 10999);
            if (message.empty()) message = "No text";
            int32_t length = 0;
            // Send must get the same boundary, because a MIME reader splits the parts at the
            // boundary named in the header.
            std::unique_ptr<char[]> body(mailer.BuildMultipartBody(attachments, &length, message.c_str(), kBoundary));
            // Without a body (no picture could be encoded) nothing is mailed.
            if (body) {
                mailer.SetBody(body.get(), length);
                body.reset();
                for (int32_t j = 0; j < m; ++j) {
                    if (progressBar) {
                        progressBar->GetCounter()->Set(std::min(100, j * 100 / m));
                        progressBar->Invalidate(false);
                    }
                    auto* recipient = static_cast<AddressBookEntry*>(recipients.GetAt(j));
                    mailer.SetRecipient(recipient->email);
                    tried = true;
                    result = mailer.Send(kBoundary);
                    if (result != 0) {
                        std::fprintf(stderr, "tovix: mail to %s failed (%d): %s\n", recipient->email, result,
                                     mailer.LastError().c_str());
                        // The first failure ends the run: the addresses after it are not tried and
                        // stay selected, and result keeps the code for the status label.
                        break;
                    }
                    CScopedConnection connection(catalogue, true);
                    if (!connection) continue;
                    // Reached only after a successful send, so an address whose mail failed stays
                    // selected and its counters do not move.
                    catalogue->SetAddressSelected(connection.get(), recipient->id, 0);
                    catalogue->IncrementEmailsSent(connection.get(), recipient->id);
                    // Counts every attachment, while the loop below skips those without a
                    // thumbnail: with 5 pictures, one of them lacking a thumbnail, the counter
                    // rises by 5 and 4 rows are added.
                    catalogue->AddImagesSent(connection.get(), recipient->id, attachmentCount);
                    // One time stamp for all rows of this mail, whatever second each is written in.
                    std::unique_ptr<CStringObject> stamp(catalogue->NowText(true));
                    for (int32_t k = 0; k < attachmentCount; ++k) {
                        auto* entry = static_cast<MailAttachment*>(attachments->GetAt(k));
                        if (entry->thumbnailData == nullptr || entry->thumbnailLength <= 0) continue;
                        catalogue->AddSentImageAt(connection.get(), stamp ? stamp->CStr() : "", entry->thumbnailData,
                                                  entry->thumbnailEncoding, entry->thumbnailWidth,
                                                  entry->thumbnailHeight, entry->thumbnailLength, recipient->id,
                                                  new CStringObject(subject.c_str()), new CStringObject(message.c_str()),
                                                  new CStringObject(recipient->email));
                    }
                }
            }
        }
    }
    FreeAttachments(attachments);
    // tried is also true after a failed send, whose code then picks the text. It is false only if
    // no message was attempted.
    if (tried) {
        ShowSendStatus(result);
    } else {
        // A run that sent nothing says why.
        std::snprintf(text, sizeof(text), "Status:\n%s", ui::LanguageText(attachmentCount == 0 ? 1150 : 1151));
        // The first text stands for no attachment at all, the second for attachments that had no
        // recipient or no body.
        SetLabel(status, text);
    }
    if (progressBar) {
        progressBar->GetCounter()->Set(0);
        progressBar->Invalidate(false);
    }
    return 0;
}

// A code for which StatusTextId gives 0 leaves the label unchanged. The return value is 0 either
// way and says nothing about the mail.
int UDialogEmailRecipients::ShowSendStatus(int code)
{
    const int32_t textId = mail::StatusTextId(code);
    if (textId == 0) return 0;
    char text[2048];
    std::snprintf(text, sizeof(text), "Status (%d):\n%s", code, ui::LanguageText(textId));
    SetLabel(dynamic_cast<ULabel*>(FindControl(kStatusLabel)), text);
    return 0;
}
