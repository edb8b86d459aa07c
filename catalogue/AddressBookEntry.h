// Records of the address book and of the sent-mail history, as the catalogue lists them for
// the e-mail dialog. Each is made with new, zero-filled, and owned by the list it is added to.
#pragma once

#include <cstdint>

// One recipient. Texts longer than their field are cut (always terminated).
struct AddressBookEntry
{
    int64_t id;
    char firstName[512];
    char lastName[512];
    char email[512];          // lower case
    uint8_t hasPicture;       // width and height of the stored picture are at least 1
    uint8_t selected;
    int32_t mailsSent;
    int32_t imagesSent;
};

// One image of a sent mail; the picture is loaded on demand (new[], freed with the mail by
// the history list's owner).
struct SentImageNode
{
    int64_t id;
    int32_t width;
    int32_t height;
    int32_t algo;
    uint8_t* picture;
    int32_t pictureSize;
    SentImageNode* next;
};

// One mail of the history: the sent_images rows of one recipient that share one time stamp.
struct SentMailEntry
{
    int64_t reserved;
    int32_t imageCount;
    uint8_t flag;
    char date[128];           // as stored
    char displayDate[128];    // "dd.mm.yyyy hh:mm"
    char email[513];
    char subject[513];
    char comment[1025];
    SentImageNode* images;    // first image, null when none
};

// Frees the mail's image chain with the pictures it loaded.
inline void FreeSentImages(SentMailEntry* mail)
{
    if (!mail)
        return;
    for (SentImageNode* node = mail->images; node;) {
        SentImageNode* next = node->next;
        delete[] node->picture;
        delete node;
        node = next;
    }
    mail->images = nullptr;
}
