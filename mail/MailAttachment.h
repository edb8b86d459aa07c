// One image ready to be mailed: the JPEG made for the mail and the catalogue's stored
// thumbnail that the sent-mail history keeps. Owned by an owning CPtrList (plain delete: the
// buffers are freed by their users first).
#pragma once

#include <cstdint>

struct MailAttachment {
    uint8_t* data = nullptr;     // JPEG bytes (delete[]); replaced by their Base64 text while the body is built
    char path[280] = {};         // full path of the image file; names the attachment
    int32_t encoding = 0;        // the image-load job's encoding code
    int32_t width = 0;
    int32_t height = 0;
    int32_t length = 0;          // bytes at data
    uint8_t* thumbnailData = nullptr;  // stored thumbnail (delete[]), or null
    int32_t thumbnailEncoding = 0;
    int32_t thumbnailWidth = 0;
    int32_t thumbnailHeight = 0;
    int32_t thumbnailLength = 0;
};
