// Opens the catalogue's import and compaction dialogs in answer to their bus messages, the
// way the application opens every dialog (construct, make current, bus listener, preferences,
// modal run on template 2000, off the bus, delete), and shows the alert of a failed import:
//   133  asks for a folder in the folder browser, then imports it (reduced dialog);
//   134  imports the folder the message carries (its object: a CStringObject, taken over),
//        reduced dialog; a folder that does not exist gets an alert instead;
//   155  the same with the full dialog (options and preset);
//   216  reads the listed images again (its object: a CPtrList of CImageRecord, taken over);
//   158  the compaction dialog.
// The application calls Open from its bus handler (or registers the factory as a listener).
#pragma once

#include "core/CRootObject.h"

class CImportHost;
class CStringObject;

class CImportDialogFactory : public CRootObject
{
public:
    explicit CImportDialogFactory(CImportHost* host) : host(host) {}

    // True when the code is one of the five (the object is then this factory's).
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord object) override;
    // The result of the last import dialog (0 when none ran).
    int32_t LastResult() const { return lastResult; }

private:
    void RunImport(CStringObject* folder, bool reduced, void* imageList, bool showResult);

    CImportHost* host;
    int32_t lastResult = 0;
};
