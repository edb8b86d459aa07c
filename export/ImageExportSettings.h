// What one run of the image export is told (read from the export dialog's fields once, at the
// start of the run) and what it reports back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ImageExportSettings
{
    // Index into the format table: 0 none selected (written as BMP), 1 JPEG, 2 PSD,
    // 3 JPEG 2000, 4 BMP.
    static constexpr int32_t kFormatCount = 5;
    // Profile value: 0 sRGB, 1 Adobe RGB (1998), 2 ProPhoto RGB.
    static constexpr int32_t kProfileCount = 3;

    std::string folder;            // ends in '/' once the run has started
    int32_t nameMode = 0;          // 0 source file name, 1 template plus running number
    std::string nameTemplate;
    int32_t startNumber = 1;
    int32_t format = 1;
    int32_t profile = 0;
    int32_t boxWidth = 800;
    int32_t boxHeight = 800;
    int32_t quality = 75;
    bool writeMetadata = false;
    bool band = false;
    std::string bandText;
    // An existing file of the same name is replaced only when this is set (the dialog sets
    // it); otherwise the new file gets a free name ("IMG_1_2.jpg").
    bool replaceExisting = false;
    // Pictures worked on at once; 0 uses every processor.
    int32_t threads = 0;
};

struct ImageExportResult
{
    int32_t written = 0;
    std::vector<std::string> writtenFiles;   // full paths, in list order
    std::vector<std::string> failedFiles;    // the sources that could not be exported, in list order
    // The sources not exported because their target would have replaced a source of the run
    // (the picture itself or a hard link to it), in list order.
    std::vector<std::string> refusedFiles;
    bool stopped = false;
    // Pictures failed and the target folder's disk had no room left after the run.
    bool diskFull = false;
};
