// The registry key, the administrator check and the virtual-machine probe.
#include "core/CAdminCheck.h"
#include "core/CRegistryKey.h"
#include "core/CVirtualMachineProbe.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Checks three services against their surroundings: settings written through one key object and
// read back through another, the administrator answer against the platform call, and the
// virtual-machine probe against made-up system files. Both fixtures build a scratch folder named
// after the process id, so test processes running at the same time do not share one, and remove it
// after each test. The registry tests reach their folder through XDG_CONFIG_HOME, while the probe
// tests pass theirs to the constructor as the root. The last test probes the real system instead.
class RegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = fs::temp_directory_path() / ("tovix-regkey-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(config);
        // Must be set before a test makes its first key; the final 1 replaces a value already in
        // the environment.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override
    {
        fs::remove_all(config);
        unsetenv("XDG_CONFIG_HOME");
    }
    fs::path config;
};

TEST_F(RegistryKeyTest, ValuesRoundTripAndMissingOnesKeepTheDefault)
{
    CRegistryKey key("Software\\Tovix");
    const int32_t fallback = 17;
    int32_t number = 0;
    // A missing value returns false yet still fills the output from the default, so number goes
    // from 0 to 17.
    EXPECT_FALSE(key.ReadInt("width", &number, &fallback));
    EXPECT_EQ(number, 17);

    const int32_t width = -640;
    const bool flag = true;
    ASSERT_TRUE(key.WriteInt("width", &width));
    ASSERT_TRUE(key.WriteBool("maximised", &flag));
    ASSERT_TRUE(key.WriteString("folder", "/home/ü/photos", -1));
    // The last argument is the number of bytes to store: 3 keeps "abc", while -1 above stores the
    // whole string.
    ASSERT_TRUE(key.WriteString("cut", "abcdef", 3));
    const RegistryRect placement{10, 20, 800, -600};
    ASSERT_TRUE(key.WriteRect("placement", placement));

    // A second object with different letter case must find the same values, so neither key paths
    // nor value names depend on case.
    CRegistryKey again("software\\tovix");
    EXPECT_TRUE(again.ReadInt("WIDTH", &number, &fallback));
    EXPECT_EQ(number, -640);
    bool read = false;
    EXPECT_TRUE(again.ReadBool("maximised", &read, nullptr));
    EXPECT_TRUE(read);
    char text[64];
    EXPECT_TRUE(again.ReadString("folder", text, "none", sizeof(text)));
    EXPECT_STREQ(text, "/home/ü/photos");
    EXPECT_TRUE(again.ReadString("cut", text, "none", sizeof(text)));
    EXPECT_STREQ(text, "abc");
    // Four bytes hold three characters and the terminator, and a shortened read still counts as
    // found.
    char tiny[4];
    EXPECT_TRUE(again.ReadString("folder", tiny, "none", sizeof(tiny)));
    EXPECT_STREQ(tiny, "/ho") << "cut to the buffer, never past it";
    EXPECT_FALSE(again.ReadString("absent", text, "none", sizeof(text)));
    EXPECT_STREQ(text, "none");
    RegistryRect rect{};
    EXPECT_TRUE(again.ReadRect("placement", &rect, RegistryRect{0, 0, 0, 0}));
    EXPECT_EQ(rect.right, 800);
    EXPECT_EQ(rect.bottom, -600);

    // Three of four numbers parse: left, top and right become 1, 2 and 3, bottom takes 44 from the
    // default, and the result is false.
    ASSERT_TRUE(key.WriteString("partial", "1 2 3", -1));
    EXPECT_FALSE(again.ReadRect("partial", &rect, RegistryRect{9, 9, 9, 44}));
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.right, 3);
    EXPECT_EQ(rect.bottom, 44);
    EXPECT_FALSE(CRegistryKey("Software\\Nobody").ReadBool("x", &read, nullptr));
}

TEST(AdminCheck, AnswersFromTheEffectiveUser)
{
    CAdminCheck check;
    EXPECT_EQ(check.IsUserAdmin(), IsUserAnAdmin() != FALSE);
}

// Gives each test an empty root holding the folders the probe files go in; they must exist first
// because Write creates files but no directories.
class VirtualMachineProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("tovix-vmprobe-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root);
        fs::create_directories(root / "sys/class/dmi/id");
        fs::create_directories(root / "proc");
    }
    void TearDown() override { fs::remove_all(root); }
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // probe reads it, and an earlier case's text is replaced.
    void Write(const std::string& name, const std::string& text) { std::ofstream(root / name) << text; }
    fs::path root;
};

TEST_F(VirtualMachineProbeTest, FirmwareNamesConfirmedByTheHypervisorFlag)
{
    struct Case {
        const char* vendor;
        const char* product;
        const char* flags;
        bool vmware, virtualPc;
    };
    // A match needs vendor, product and the hypervisor flag together: the Surface row fails on
    // product alone, the VMware7,1 row on the missing flag.
    const Case cases[] = {
        {"VMware, Inc.\n", "VMware Virtual Platform\n", "fpu vme hypervisor lm\n", true, false},
        {"Microsoft Corporation\n", "Virtual Machine\n", "fpu hypervisor\n", false, true},
        {"Microsoft Corporation\n", "Surface Book\n", "fpu hypervisor\n", false, false},
        {"QEMU\n", "Standard PC\n", "fpu hypervisor\n", false, false},
        {"VMware, Inc.\n", "VMware7,1\n", "fpu vme lm\n", false, false},  // no hypervisor: a real machine
        {"Dell Inc.\n", "OptiPlex\n", "fpu vme lm\n", false, false},
    };
    for (const Case& c : cases) {
        Write("sys/class/dmi/id/sys_vendor", c.vendor);
        Write("sys/class/dmi/id/product_name", c.product);
        Write("proc/cpuinfo", std::string("processor\t: 0\nflags\t\t: ") + c.flags);
        // A new object for each case, so no earlier result can satisfy the check before Probe.
        CVirtualMachineProbe probe(root.c_str());
        EXPECT_FALSE(probe.IsVmware()) << "false until probed";
        probe.Probe();
        EXPECT_EQ(probe.IsVmware(), c.vmware) << c.vendor << c.product;
        EXPECT_EQ(probe.IsVirtualPc(), c.virtualPc) << c.vendor << c.product;
    }
}

TEST_F(VirtualMachineProbeTest, TheRealSystemCanBeProbedWithoutPrivileges)
{
    CVirtualMachineProbe probe;
    probe.Probe();  // reads files only; must not fault on this machine whatever it is
    // Both may be false, as on a physical machine, but never both true.
    EXPECT_FALSE(probe.IsVmware() && probe.IsVirtualPc());
}

}  // namespace
