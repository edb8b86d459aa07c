#include "core/CVirtualMachineProbe.h"
#include "platform/Kernel.h"

namespace {

// The file's text (at most 1 MB), empty when it cannot be read.
std::string ReadText(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string text;
    char block[4096];
    DWORD got = 0;
    while (text.size() < (1u << 20) && ReadFile(file, block, sizeof(block), &got, nullptr) && got > 0)
        text.append(block, got);
    CloseHandle(file);
    return text;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// True when a "flags" line of the processor information lists the word "hypervisor".
bool HasHypervisorFlag(const std::string& cpuinfo)
{
    size_t at = 0;
    while (at < cpuinfo.size()) {
        const size_t end = cpuinfo.find('\n', at);
        const std::string line = cpuinfo.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? cpuinfo.size() : end + 1;
        if (line.rfind("flags", 0) != 0)
            continue;
        const std::string padded = " " + line + " ";
        if (Contains(padded, " hypervisor "))
            return true;
    }
    return false;
}

}  // namespace

CVirtualMachineProbe::CVirtualMachineProbe() = default;

CVirtualMachineProbe::CVirtualMachineProbe(const char* rootIn) : root(rootIn ? rootIn : "")
{
}

void CVirtualMachineProbe::Probe()
{
    const std::string dmi = root + "/sys/class/dmi/id/";
    const std::string vendor = ReadText(dmi + "sys_vendor");
    const std::string product = ReadText(dmi + "product_name");
    const std::string board = ReadText(dmi + "board_vendor");
    const std::string bios = ReadText(dmi + "bios_vendor");
    const std::string cpuinfo = ReadText(root + "/proc/cpuinfo");
    const bool hypervisor = HasHypervisorFlag(cpuinfo);

    isVmware = Contains(vendor, "VMware") || Contains(product, "VMware") || Contains(board, "VMware") ||
               Contains(bios, "VMware");
    // Virtual PC and Hyper-V guests report Microsoft's firmware and "Virtual Machine".
    isVirtualPc = !isVmware && Contains(vendor, "Microsoft Corporation") && Contains(product, "Virtual Machine");
    // Firmware names can be copied onto real machines; with readable processor information
    // the processor must confirm that a hypervisor runs.
    if (!cpuinfo.empty() && !hypervisor) {
        isVmware = false;
        isVirtualPc = false;
    }
}

bool CVirtualMachineProbe::IsVmware()
{
    return isVmware;
}

bool CVirtualMachineProbe::IsVirtualPc()
{
    return isVirtualPc;
}
