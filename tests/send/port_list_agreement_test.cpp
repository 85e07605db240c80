// comc-send --list and the panel's dropped list say the same of every port
// item: both show what ListPortItems found, on a system recorded as sysfs
// shows it, with legacy ports that have a UART behind them and ones that
// do not.
#include "comc/form1_text.h"
#include "host/posix/sysfs.h"
#include "send/output.h"
#include "serial/posix/sysfs_ports.h"
#include "serial/unit_port.h"
#include "tests/unit/fixture_dir.h"

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// ttyS0 with a UART, ttyS2 registered by the 8250 driver without one (its
// node is there all the same), ttyS1 with no node, and a USB adapter.
class LegacyPortsFixture {
public:
    LegacyPortsFixture() {
        Legacy("ttyS0", 64, "4");
        Legacy("ttyS2", 66, "0");
        const std::string usb = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";
        fs::create_directories(dir.Path(usb + "/1-1:1.0/ttyUSB0"));
        dir.Write(usb + "/idVendor", "10c4\n");
        dir.Write(usb + "/product", "CP2102\n");
        dir.Write(usb + "/manufacturer", "Silicon Labs\n");
        Tty("ttyUSB0", usb + "/1-1:1.0/ttyUSB0");
        Node("ttyUSB0", makedev(188, 0));
    }

    std::string Root() const { return dir.Path(""); }
    bool nodesMade = true;

private:
    FixtureDir dir;

    void Tty(const std::string& name, const std::string& device) {
        fs::create_directories(dir.Path("sys/class/tty/" + name));
        fs::create_directory_symlink(dir.Path(device),
                                     dir.Path("sys/class/tty/" + name + "/device"));
    }
    void Node(const std::string& name, dev_t number) {
        fs::create_directories(dir.Path("dev"));
        nodesMade =
            nodesMade && mknod(dir.Path("dev/" + name).c_str(), S_IFCHR | 0600, number) == 0;
    }
    void Legacy(const std::string& name, unsigned minor, const std::string& type) {
        fs::create_directories(dir.Path("sys/devices/platform/serial8250"));
        Tty(name, "sys/devices/platform/serial8250");
        dir.Write("sys/class/tty/" + name + "/type", type + "\n");
        Node(name, makedev(4, minor));
    }
};

struct Shown {
    std::string text;
    std::string device;
    bool present;
    std::string description;
};

TEST(PortListAgreementTest, ListAndPanelAgreeOnEveryItem) {
    const LegacyPortsFixture fixture;
    if (!fixture.nodesMade) {
        GTEST_SKIP() << "device nodes need CAP_MKNOD";
    }
    const std::string root = fixture.Root();
    const serial::PortMapping mapping = [](const std::string& item, const std::string& fallback) {
        return item == "COM2" ? std::string("/dev/ttyUSB0") : fallback;
    };
    const std::vector<serial::PortItem> items = serial::ListPortItems(
        mapping, serial::ListSysfsPorts(root),
        [&root](const std::string& device) { return host::DevicePresentUnder(root, device); });

    const std::vector<Shown> expected = {
        {"COM1", "/dev/ttyS0", true, ""},  {"COM2", "/dev/ttyUSB0", true, "CP2102 - Silicon Labs"},
        {"COM3", "/dev/ttyS2", false, ""}, // a node, but no UART behind it
        {"COM4", "/dev/ttyS3", false, ""}, {"COM5", "/dev/ttyS4", false, ""},
        {"COM6", "/dev/ttyS5", false, ""}, {"COM7", "/dev/ttyS6", false, ""},
        {"COM8", "/dev/ttyS7", false, ""},
    };
    ASSERT_EQ(items.size(), expected.size());

    std::istringstream listed(
        send::ListText("comc.ini", true, send::KeyCaptions{}, macro::Book{}, items));
    std::string line;
    while (std::getline(listed, line) && line != "ports:") {
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Shown& want = expected[i];
        SCOPED_TRACE(want.text);
        EXPECT_EQ(items[i].text, want.text);
        EXPECT_EQ(items[i].device, want.device);
        EXPECT_EQ(items[i].present, want.present);

        // The panel's dropped list.
        const std::string dropped = form1::DroppedText(items[i]);
        EXPECT_EQ(dropped, want.text + "  " + want.device +
                               (!want.present              ? "  （不存在）"
                                : want.description.empty() ? ""
                                                           : "  " + want.description));
        // comc-send --list: item, device, presence, then the description.
        ASSERT_TRUE(std::getline(listed, line));
        std::istringstream fields(line);
        Shown shown;
        std::string presence;
        fields >> shown.text >> shown.device >> presence >> std::ws;
        std::getline(fields, shown.description);
        EXPECT_EQ(shown.text, want.text);
        EXPECT_EQ(shown.device, want.device);
        EXPECT_EQ(presence, want.present ? "present" : "absent");
        EXPECT_EQ(shown.description, want.description);
    }
}

} // namespace
