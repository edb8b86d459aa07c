// Finds out whether the program runs inside a VMware or a Microsoft (Virtual PC, Hyper-V)
// virtual machine, from what the system reports: the firmware's vendor and product names
// (/sys/class/dmi/id) and the processor's hypervisor flag (/proc/cpuinfo). No privileged
// instruction is ever run.
#pragma once

#include <string>

class CVirtualMachineProbe
{
public:
    CVirtualMachineProbe();
    // Reads the system files below `root` instead of "/" (tests give a folder of their own).
    explicit CVirtualMachineProbe(const char* root);
    virtual ~CVirtualMachineProbe() = default;
    virtual void Probe();
    virtual bool IsVmware();
    virtual bool IsVirtualPc();

protected:
    bool isVmware = false;
    bool isVirtualPc = false;

private:
    std::string root;
};
