// The e-mail dialog "dialogemailrecipients": the address book (page 0), the edit page of one
// address (800), the send page (1600, mode 2) and the sent-mail history of an address (2400),
// side by side on a sliding panel. Mode 0 keeps the address book, mode 1 takes the first
// marked image as an address picture, mode 2 mails the marked images to the marked addresses.
//
// Its worker thread runs from construction to destruction and takes its commands from the
// worker state: 2 LDIF import, 3 refresh the address list, 4 store a chosen picture, 5 send,
// 6 load the images of a sent mail; 1 idles; 0 ends the loop. A handler sets `busy` and then
// the state; the worker sets the state back to 1, runs the command and clears `busy`.
#pragma once

#include "import/ImportDialogParts.h"
#include "imaging/CJpegBlobDecoder.h"
#include "ui/UDialog.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CImportHost;
class CMainCatalog;
class CNamedMutex;
class CPtrList;
class UButton;
class UCheckBox;
class UImageView;
class ULabel;
class UListView;
class UMultiImageView;
class UPanel;
class UProgressBar;
class UScrollBar;
class USlider;
class UTextView;
struct AddressBookEntry;
struct SentMailEntry;

class UDialogEmailRecipients : public UDialog
{
public:
    // Control ids (and the codes of their notifications).
    static constexpr int32_t kSurface = 13544;
    static constexpr int32_t kPanel = 13545;
    static constexpr int32_t kHistoryMenuDelete = 1400;
    static constexpr int32_t kAddressList = 13549;
    static constexpr int32_t kHistoryList = 13550;
    static constexpr int32_t kHeader = 13551;
    static constexpr int32_t kLdifButton = 13552;
    static constexpr int32_t kHistoryButton = 13553;
    static constexpr int32_t kHistoryBackButton = 13554;
    static constexpr int32_t kSearchButton = 13555;
    static constexpr int32_t kCloseButton = 13556;
    static constexpr int32_t kProgressBar = 13557;
    static constexpr int32_t kBackButton = 13558;
    static constexpr int32_t kSaveButton = 13559;
    static constexpr int32_t kChoosePictureButton = 13560;
    static constexpr int32_t kRemovePictureButton = 13561;
    static constexpr int32_t kEditButton = 13562;
    static constexpr int32_t kNewButton = 13563;
    static constexpr int32_t kDeleteButton = 13564;
    static constexpr int32_t kSelectedOnlyBox = 13565;
    static constexpr int32_t kSelectedOnlyLabel = 13566;
    static constexpr int32_t kSubjectField = 13567;
    static constexpr int32_t kTextField = 13568;
    static constexpr int32_t kSubjectLabel = 13569;
    static constexpr int32_t kTextLabel = 13570;
    static constexpr int32_t kSendButton = 13571;
    static constexpr int32_t kNextButton = 13572;
    static constexpr int32_t kPictureView = 13573;
    static constexpr int32_t kMailsSentLabel = 13574;
    static constexpr int32_t kHistoryText = 13575;
    static constexpr int32_t kHistoryScrollBar = 13576;
    static constexpr int32_t kHistoryImages = 13577;
    static constexpr int32_t kImagesSentLabel = 13578;
    static constexpr int32_t kFirstNameField = 13579;
    static constexpr int32_t kLastNameField = 13580;
    static constexpr int32_t kEmailField = 13581;
    static constexpr int32_t kSearchField = 13582;
    static constexpr int32_t kFirstNameLabel = 13583;
    static constexpr int32_t kLastNameLabel = 13584;
    static constexpr int32_t kEmailLabel = 13585;
    static constexpr int32_t kSizeLabel = 13586;
    static constexpr int32_t kQualityLabel = 13587;
    static constexpr int32_t kWidthField = 13588;
    static constexpr int32_t kHeightField = 13589;
    static constexpr int32_t kQualitySlider = 13590;
    static constexpr int32_t kRecipientsLabel = 13591;
    static constexpr int32_t kImagesLabel = 13592;
    static constexpr int32_t kStatusLabel = 13593;

    // Page offsets.
    static constexpr int32_t kAddressPage = 0;
    static constexpr int32_t kEditPage = 800;
    static constexpr int32_t kSendPage = 1600;
    static constexpr int32_t kHistoryPage = 2400;

    // Worker states.
    enum WorkerState : int32_t {
        kStop = 0,
        kIdle = 1,
        kImportLdif = 2,
        kRefresh = 3,
        kStorePicture = 4,
        kSend = 5,
        kLoadMail = 6,
    };

    static constexpr const char* kBoundary = "----_NextPart_fjgkM7JmGd83kslejMH73hdjfnbkH3";

    UDialogEmailRecipients(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogEmailRecipients() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    int32_t OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnInitDialog(HWND hwnd) override;

    // The image list (a CPtrList of CImageRecord, owned from now on; null in mode 0) and the mode.
    virtual void SetImageList(CPtrList* images, int32_t mode);

    void ShowPage(int32_t offset);
    void EnableButtons(bool on);
    void SaveSettings();
    DWORD RunCommands();

    // Address book and LDIF import.
    void SetupAddressList(HWND parent);
    void RefreshAddressList();
    // Asks for a file, then ImportLdifFile. The result of the last address added (0), 1 when
    // nothing was added; count = addresses read.
    int ImportLdif(int32_t* count);
    int ImportLdifFile(const char* path, int32_t* count);
    void StoreSelectedFlag(AddressBookEntry* entry);
    void SetAllSelected(int32_t flag);
    int32_t CountSelected();
    int32_t GetMarkedCount();
    int DeleteAddresses(bool all);

    // Sending.
    int SendImages();
    int ShowSendStatus(int code);
    static int32_t Clamp(int32_t value, int32_t low, int32_t high);

    // History.
    int RefreshHistory(int64_t addressId);
    int32_t LoadSentImages(SentMailEntry* mail);
    // Frees the loaded picture of every image of the mail; the images themselves stay, so
    // LoadSentImages can load them again.
    static void FreeSentImageData(SentMailEntry* mail);
    void LoadCurrentMail();
    void ClearHistoryImages();
    void DeleteCurrentMail(SentMailEntry* mail);

    // Edit page.
    void EditSelectedAddress();
    void ClearEditFields();
    int SaveAddress();
    void TakePictureFromImage();
    void ChoosePicture();
    // The picture file as a JPEG fitted into 128 x 128 (delete[]), or null.
    uint8_t* LoadPictureFile(int32_t* length, int32_t* width, int32_t* height, int32_t* algo);
    int RemovePicture(int64_t addressId);
    uint8_t* LoadAddressPicture(int64_t addressId, int32_t* length, int32_t* width, int32_t* height, int32_t* algo);
    // Worker state 4 for a given file (the chooser's answer).
    void StoreChosenPicture();

    // For the dialog's owner and the tests.
    UControl* FindControl(int32_t id) const;
    bool IsBusy() const { return busy.load(); }
    int32_t GetMode() const { return mode; }
    int32_t GetAddressCount() const { return addressCount; }
    AddressBookEntry* GetSelectedEntry() const { return selectedEntry; }
    void SetSelectedEntry(AddressBookEntry* entry) { selectedEntry = entry; }
    int64_t GetEditedAddressId() const { return editedAddressId; }
    void SetPicturePath(const char* path);
    // The mailer's limits for the tests (certificate authorities, time-out).
    void SetMailAuthorityFile(const char* path) { authorityFile = path != nullptr ? path : ""; }
    // Starts a worker command as the buttons do (busy, then the state).
    void StartCommand(int32_t state);

private:
    UButton* AddBottomButton(int32_t id, int32_t x, int32_t width, int32_t text);
    ULabel* AddPageLabel(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const char* text);
    UTextView* AddPageField(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t limit,
                            DWORD style);
    void Register(UControl* control);
    void SetVisible(UControl* control, bool on);
    void SlideTo(int32_t offset, int32_t message);
    void UpdateNextButton();
    void ShowSendPage();
    void SetHeaderText();
    void ShowPicture(const uint8_t* data, int32_t length, int32_t width, int32_t height, int32_t algo);
    void SetLabel(ULabel* label, const char* text);
    // The page's counters of mails and images sent to the address.
    void ShowSentCounts(int32_t mails, int32_t images);
    std::string FieldText(int32_t id) const;
    void SetFieldText(int32_t id, const char* text);
    void EndCommand();
    // Greys or ungreys the buttons and repaints them: the worker changes their look while the
    // dialog shows, and a look changed without a repaint stays on the screen.
    void SetButtonsGreyed(std::initializer_list<int32_t> ids, bool on);
    CMainCatalog* Catalogue();
    // Sending: the four settings, the attachments of the image list, the recipients.
    bool ReadMailSettings(std::string settings[4]);
    CPtrList* MakeAttachments(int32_t width, int32_t height, int32_t quality);

    importui::DialogWorker worker{[this] { return RunCommands(); }};
    CJpegBlobDecoder historyDecoder;
    CImportHost* application;
    CPtrList* images = nullptr;
    int32_t mode = 0;
    AddressBookEntry* selectedEntry = nullptr;
    int64_t editedAddressId = 0;
    char editTexts[3][512] = {};
    std::atomic<bool> busy{false};
    std::atomic<int32_t> workerState{kIdle};
    char filter[512] = {};
    int32_t addressCount = 0;
    char picturePath[1024] = {};
    int32_t pictureFromImage = 0;
    // A picture chosen for an address that has no row yet: stored once the row exists.
    std::unique_ptr<uint8_t[]> pendingPicture;
    int32_t pendingPictureLength = 0, pendingPictureWidth = 0, pendingPictureHeight = 0, pendingPictureAlgo = 0;
    SentMailEntry* currentMail = nullptr;
    SentMailEntry* pendingMail = nullptr;
    CPtrList* historyImages = nullptr;  // shown by (and owned by) the history image view
    std::unique_ptr<CNamedMutex> historyMutex;
    std::string authorityFile;

    std::map<int32_t, UControl*> controls;
    UPanel* panel = nullptr;
    HWND pages = nullptr;  // the panel's inner window
    UListView* addressList = nullptr;
    bool addressColumnKept[3] = {};   // the person's own width is stored for the column
    UListView* historyList = nullptr;
    UImageView* pictureView = nullptr;
    UMultiImageView* historyView = nullptr;
    UProgressBar* progressBar = nullptr;
    USlider* qualitySlider = nullptr;
    UCheckBox* selectedOnlyBox = nullptr;
};
