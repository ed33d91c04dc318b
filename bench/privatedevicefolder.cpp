/*
 * Gives the calling process its own mount namespace with a fresh tmpfs on /dev that holds a fixed
 * list of character device nodes, plus loop block devices up to a requested total. The node list
 * is built once and shared by all three functions: enterPrivateDeviceFolder creates the nodes, and
 * the two counters report how many there are and how many are serial ports. Call it in a child
 * before exec, since only that process and its descendants see the new /dev.
 */
#include "privatedevicefolder.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

namespace {
struct Node
{
    std::string name;
    unsigned major;
    unsigned minor;
    bool serialPort;
};

// The majors and minors are the kernel's own for these names; nothing opens the nodes.
constexpr unsigned MemMajor = 1;
constexpr unsigned LoopMajor = 7;
constexpr unsigned TtyMajor = 4;
constexpr unsigned TtyAuxMajor = 5;
constexpr unsigned FirstSerialMinor = 64;
constexpr unsigned AcmMajor = 166;
constexpr unsigned UsbSerialMajor = 188;
constexpr unsigned RfcommMajor = 216;
constexpr int VirtualConsoles = 64;
constexpr int SerialPorts = 24;

const std::vector<Node> &nodes()
{
    // Built on the first call and kept: 12 fixed entries, 64 virtual consoles and 24 ttyS ports
    // make 100 nodes, 27 of them serial ports.
    static const std::vector<Node> list = [] {
        std::vector<Node> n = {
            { "null", MemMajor, 3, false },         { "zero", MemMajor, 5, false },
            { "full", MemMajor, 7, false },         { "random", MemMajor, 8, false },
            { "urandom", MemMajor, 9, false },      { "kmsg", MemMajor, 11, false },
            { "tty", TtyAuxMajor, 0, false },       { "console", TtyAuxMajor, 1, false },
            { "ptmx", TtyAuxMajor, 2, false },      { "ttyACM0", AcmMajor, 0, true },
            { "ttyUSB0", UsbSerialMajor, 0, true }, { "rfcomm0", RfcommMajor, 0, true },
        };
        for (int i = 0; i < VirtualConsoles; ++i)
            n.push_back({ "tty" + std::to_string(i), TtyMajor, unsigned(i), false });
        for (int i = 0; i < SerialPorts; ++i)
            n.push_back({ "ttyS" + std::to_string(i), TtyMajor, FirstSerialMinor + i, true });
        return n;
    }();
    return list;
}
} // namespace

bool enterPrivateDeviceFolder(int nodeCount)
{
    // Fails without the privilege to create a mount namespace; errno is left from the failing call
    // for the caller to report.
    if (unshare(CLONE_NEWNS) != 0)
        return false;
    // Private propagation, so that the tmpfs never shows in the machine's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    // The tmpfs hides the real /dev only within this namespace.
    if (mount("bench-dev", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755") != 0)
        return false;
    constexpr mode_t NodeMode = S_IFCHR | 0666;
    for (const Node &node : nodes()) {
        const std::string path = "/dev/" + node.name;
        if (mknod(path.c_str(), NodeMode, makedev(node.major, node.minor)) != 0)
            return false;
    }
    // Beyond a typical desktop: loop devices, as a machine with many mounted images has them.
    constexpr mode_t LoopMode = S_IFBLK | 0660;
    // Zero or negative when nodeCount is at most the fixed list, and then no loop devices are
    // made; 10,000 gives 9,900 of them, loop0 to loop9899.
    const int loops = nodeCount - privateDeviceNodeCount();
    for (int i = 0; i < loops; ++i) {
        const std::string path = "/dev/loop" + std::to_string(i);
        if (mknod(path.c_str(), LoopMode, makedev(LoopMajor, unsigned(i))) != 0)
            return false;
    }
    return true;
}

int privateDeviceNodeCount()
{
    return int(nodes().size());
}

int privateSerialPortCount()
{
    int count = 0;
    for (const Node &node : nodes())
        count += node.serialPort ? 1 : 0;
    return count;
}
