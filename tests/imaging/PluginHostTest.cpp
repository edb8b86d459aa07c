// The import plug-in host with small plug-ins built here: which libraries it keeps, which it
// releases, and that it never looks beyond the first 32.
#include "support/DecoderTestSupport.h"

#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageLoader.h"
#include "imaging/CImportPluginManager.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace dectest;

namespace {

// MAGIC and COUNT are left open here and filled in by a -D option for each variant. The list has
// three entries whatever COUNT says: one usable, one with a long extension and one with type 0, so
// the registry test can see which are taken. The folder buffer is static and starts zeroed, so
// copying at most 1023 characters leaves it terminated. loadedFrom exists so that a test can read
// back what load_dll was given.
const char* kPluginSource = R"(
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include <cstdint>
#define EXPORT extern "C" __attribute__((visibility("default")))
EXPORT int32_t getMagic() { return MAGIC; }
EXPORT int32_t getNumSupportedExtensions() { return COUNT; }
EXPORT CObjectList* getSupportedExtensions()
{
    auto* list = new CObjectList();
    list->Add(new CStringObject(".tst"), 77, 0);
    list->Add(new CStringObject(".averylongextension"), 77, 0);
    list->Add(new CStringObject(".zero"), 0, 0);
    return list;
}
EXPORT int32_t isRAWFormat() { return 1; }
EXPORT const char* getVersionString() { return "test plug-in 1.0"; }
static char folder[1024];
EXPORT int32_t load_dll(const char* text) { __builtin_strncpy(folder, text, 1023); return 1; }
EXPORT const char* loadedFrom() { return folder; }
)";

// Builds the plug-in variants once per test program.
class PluginHostTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(HaveTool("c++")) << "a C++ compiler is needed to build the test plug-ins";
        build = ScratchDir("pluginbuild");
        std::ofstream(build + "/plugin.cpp") << kPluginSource;
        // Hidden visibility leaves the functions marked EXPORT open to lookup by name, and -fPIC
        // is needed because the objects end up in a shared library. The single quotes keep a
        // source path with spaces in one piece.
        const std::string flags = "-std=c++20 -fPIC -fvisibility=hidden -I'" TOVIX_SOURCE_DIR "'";
        std::string objects;
        // The core classes are compiled once and then linked into each variant, so a plug-in
        // carries its own copy of them.
        for (const char* name : {"CRootObject", "CStringObject", "CObjectList"}) {
            ASSERT_TRUE(RunTool("c++ " + flags + " -c '" TOVIX_SOURCE_DIR "/core/" + name + ".cpp' -o '" +
                                build + "/" + name + ".o'"));
            objects += " '" + build + "/" + name + ".o'";
        }
        // Returns the tool's result instead of asserting here, because an ASSERT_ inside the
        // lambda would leave the lambda and not the set-up.
        auto variant = [&](const std::string& name, const std::string& defines) {
            return RunTool("c++ " + flags + " -shared " + defines + " '" + build + "/plugin.cpp'" +
                           objects + " -o '" + build + "/" + name + ".so'");
        };
        // The other two variants each differ from "good" in one value: "badmagic" in the last
        // digit of the magic, "noext" in a count of 0. A rejection can therefore be put down to
        // that value.
        ASSERT_TRUE(variant("good", "-DMAGIC=0x64190514 -DCOUNT=3"));
        ASSERT_TRUE(variant("badmagic", "-DMAGIC=0x64190515 -DCOUNT=3"));
        ASSERT_TRUE(variant("noext", "-DMAGIC=0x64190514 -DCOUNT=0"));
    }

    // A program folder whose "importfilter" holds the given variants under the given names.
    std::string ProgramWith(const std::vector<std::pair<std::string, std::string>>& files,
                            const std::string& folder = "program")
    {
        // Each entry becomes a real copy, since the dynamic loader takes one file reached under
        // two names for the same library. copy_file throws if the target exists, so names must be
        // unique within a folder. The returned path ends in a slash, and the tests append to it
        // directly.
        const std::string program = ScratchDir(folder);
        std::filesystem::create_directories(program + "/importfilter");
        for (const auto& [variant, name] : files)
            std::filesystem::copy_file(build + "/" + variant + ".so", program + "/importfilter/" + name);
        return program + "/";
    }

    // Linux lists the files mapped into the process in this text, which is read afresh on each
    // call. The search is for a plain substring, so pass the full absolute path; a bare file name
    // could match another folder's library.
    static bool IsMapped(const std::string& path)
    {
        std::ifstream maps("/proc/self/maps");
        std::stringstream text;
        text << maps.rdbuf();
        return text.str().find(path) != std::string::npos;
    }

    static std::string build;
};
std::string PluginHostTest::build;

TEST_F(PluginHostTest, KeepsPluginsWithTheMagicAndReleasesTheOthers)
{
    // ".hidden.so" is a good build, so nothing but its name can keep it out.
    const std::string program =
        ProgramWith({{"good", "a.so"}, {"badmagic", "b.so"}, {"noext", "c.so"}, {"good", ".hidden.so"}});
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the manager is built.
    std::ofstream(program + "importfilter/notes.txt") << "not a library";
    {
        // The manager lives in its own block so that its destructor has run before the last check
        // below.
        CImportPluginManager manager(program.c_str());
        ASSERT_EQ(manager.Count(), 1);
        EXPECT_TRUE(IsMapped(program + "importfilter/a.so"));
        EXPECT_FALSE(IsMapped(program + "importfilter/b.so"));   // released again
        EXPECT_FALSE(IsMapped(program + "importfilter/c.so"));
        EXPECT_FALSE(IsMapped(program + "importfilter/.hidden.so"));
        // load_dll received the plug-in folder.
        auto loadedFrom = reinterpret_cast<const char* (*)()>(
            reinterpret_cast<void (*)()>(GetProcAddress(manager.Entry(0)->module, "loadedFrom")));
        // The text sits in a static buffer inside the loaded library, so it has to be read while
        // the manager is still alive.
        ASSERT_NE(loadedFrom, nullptr);
        EXPECT_EQ(std::string(loadedFrom()), program + "importfilter/");
        // The plug-in lists type 77 and no type 10.
        EXPECT_EQ(manager.FindByType(77), manager.Entry(0));
        EXPECT_EQ(manager.FindByType(10), nullptr);
    }
    EXPECT_FALSE(IsMapped(program + "importfilter/a.so"));       // unloaded with the manager
}

TEST_F(PluginHostTest, OnlyTheFirstThirtyTwoLibrariesAreTried)
{
    std::vector<std::pair<std::string, std::string>> files;
    // One library more than the limit. The two-digit names make alphabetical and numerical order
    // agree, so p32.so is the last one; without the padding, p10 would sort before p2.
    for (int i = 0; i < 33; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%02d.so", i);
        files.push_back({"good", name});
    }
    const std::string program = ProgramWith(files);
    CImportPluginManager manager(program.c_str());
    EXPECT_EQ(manager.Count(), 32);
    EXPECT_FALSE(IsMapped(program + "importfilter/p32.so"));

    // Rejected libraries count too: with 32 rejected ones first, the 33rd is never tried.
    files.clear();
    for (int i = 0; i < 32; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%02d.so", i);
        files.push_back({"badmagic", name});
    }
    files.push_back({"good", "p32.so"});
    const std::string second = ProgramWith(files, "program2");
    CImportPluginManager other(second.c_str());
    EXPECT_EQ(other.Count(), 0);
}

TEST_F(PluginHostTest, RelativeProgramFolderIsMadeAbsolute)
{
    const std::string program = ProgramWith({{"good", "a.so"}});
    const std::filesystem::path before = std::filesystem::current_path();
    // The path ends in a slash, so the first parent_path only drops that and the second reaches
    // the folder above: /x/program/ gives /x/program, then /x. From there "program/" names the
    // right folder.
    std::filesystem::current_path(std::filesystem::path(program).parent_path().parent_path());
    CImportPluginManager manager("program/");
    // The working directory belongs to the whole process, so it is put back before the checks,
    // which a failed expectation then cannot skip.
    std::filesystem::current_path(before);
    EXPECT_EQ(std::string(manager.GetPluginFolder()), program + "importfilter/");
    EXPECT_EQ(manager.Count(), 1);
}

TEST_F(PluginHostTest, MissingOrEmptyFolderGivesNoPlugins)
{
    const std::string program = ScratchDir("program") + "/";
    CImportPluginManager none(program.c_str());
    EXPECT_EQ(none.Count(), 0);
    // The folder is created only after the first manager was built, so the two managers cover a
    // missing folder and an empty one.
    std::filesystem::create_directories(program + "importfilter");
    CImportPluginManager empty(program.c_str());
    EXPECT_EQ(empty.Count(), 0);
}

TEST_F(PluginHostTest, RegistryFilesPluginExtensionsFirstAndLoaderFindsThePlugin)
{
    const std::string program = ProgramWith({{"good", "a.so"}});
    CStringObject version("");
    CFileTypeRegistry registry(program.c_str(), &version, 1);
    EXPECT_STREQ(version.CStr(), "test plug-in 1.0");
    // ".tst" with its type; the long extension and the one with value 0 are left out.
    ASSERT_EQ(registry.Count(), 11);
    EXPECT_STREQ(registry.Entry(0)->extension, ".tst");
    EXPECT_EQ(registry.Entry(0)->plugin, 1);
    EXPECT_EQ(registry.Entry(1)->plugin, 0);
    // The extension was registered in lower case, so this match depends on ignoring case.
    EXPECT_EQ(registry.TypeForFileName("X.TST"), 77);
    CImageLoader loader(&registry);
    EXPECT_TRUE(loader.CreateDecoder(77));
    // The plug-in has no openImage: opening fails cleanly.
    int32_t w = 0, h = 0;
    EXPECT_FALSE(loader.Open((program + "x.tst").c_str(), &w, &h));
    // A fresh loader, so the decoder made for type 77 cannot influence the answer for 78.
    CImageLoader other(&registry);
    EXPECT_FALSE(other.CreateDecoder(78));
}

} // namespace
