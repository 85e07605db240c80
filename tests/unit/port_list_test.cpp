// The port list: the system's ports read from a sysfs-like tree and from a
// recorded SERIALCOMM key, and how they join the eight mapped items.
#include "comc/form1_text.h"
#include "fixture_dir.h"
#include "serial/posix/sysfs_ports.h"
#include "serial/serialcomm_ports.h"
#include "serial/unit_port.h"

#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

namespace serial {

bool operator==(const SystemPort& a, const SystemPort& b) {
    return a.name == b.name && a.device == b.device && a.description == b.description;
}

void PrintTo(const SystemPort& port, std::ostream* out) {
    *out << port.name << " " << port.device << " \"" << port.description << '"';
}

} // namespace serial

namespace {

namespace fs = std::filesystem;

// A system as sysfs shows it: a USB serial adapter, a second one whose USB
// device names nothing (only its by-id link does), a USB-ACM device, a
// platform UART, a legacy port with a UART and one without, a virtual
// console and the pty multiplexer.
class SysfsFixture {
public:
    SysfsFixture() {
        const std::string usb = "sys/devices/pci0000:00/0000:00:14.0/usb1";
        Dir(usb + "/1-1/1-1:1.0/ttyUSB0");
        Attr(usb + "/1-1/idVendor", "10c4");
        Attr(usb + "/1-1/idProduct", "ea60\n");
        Attr(usb + "/1-1/serial", "0001\n");
        Attr(usb + "/1-1/product", "CP2102 USB to UART Bridge Controller\n");
        Attr(usb + "/1-1/manufacturer", "Silicon Labs\n");
        Tty("ttyUSB0", usb + "/1-1/1-1:1.0/ttyUSB0");

        Dir(usb + "/1-3/1-3:1.0/ttyUSB10");
        Attr(usb + "/1-3/idVendor", "0403");
        Tty("ttyUSB10", usb + "/1-3/1-3:1.0/ttyUSB10");
        Dir("dev/serial/by-id");
        fs::create_symlink("../../ttyUSB10",
                           dir.Path("dev/serial/by-id/usb-FTDI_FT232R_A9XYZ-if00-port0"));

        Dir(usb + "/1-2/1-2:1.0");
        Attr(usb + "/1-2/idVendor", "2e8a");
        Attr(usb + "/1-2/idProduct", "000a");
        Attr(usb + "/1-2/product", "Pico");
        Attr(usb + "/1-2/manufacturer", "Raspberry Pi");
        Tty("ttyACM0", usb + "/1-2/1-2:1.0");

        Dir("sys/devices/platform/fe201000.serial");
        Tty("ttyAMA0", "sys/devices/platform/fe201000.serial");

        Dir("sys/devices/pnp0/00:01");
        Dir("sys/devices/platform/serial8250");
        Tty("ttyS0", "sys/devices/pnp0/00:01", "4");
        Tty("ttyS2", "sys/devices/platform/serial8250", "0");
        Tty("ttyS10", "sys/devices/pnp0/00:01", "4");

        Dir("sys/class/tty/tty0");
        Dir("sys/class/tty/ptmx");
    }

    FixtureDir dir;

private:
    void Dir(const std::string& path) { fs::create_directories(dir.Path(path)); }
    void Attr(const std::string& path, const std::string& text) { dir.Write(path, text); }
    void Tty(const std::string& name, const std::string& device, const std::string& type = "") {
        const std::string tty = "sys/class/tty/" + name;
        Dir(tty);
        fs::create_directory_symlink(dir.Path(device), dir.Path(tty + "/device"));
        if (!type.empty()) {
            Attr(tty + "/type", type + "\n");
        }
    }
};

TEST(SysfsPortsTest, ListsRealDevicesWithWhatIsKnownOfThem) {
    const SysfsFixture fixture;
    const std::vector<serial::SystemPort> expected = {
        {"ttyACM0", "/dev/ttyACM0", "Pico - Raspberry Pi"},
        {"ttyAMA0", "/dev/ttyAMA0", ""},
        {"ttyS0", "/dev/ttyS0", ""},
        {"ttyS10", "/dev/ttyS10", ""},
        {"ttyUSB0", "/dev/ttyUSB0", "CP2102 USB to UART Bridge Controller - Silicon Labs"},
        {"ttyUSB10", "/dev/ttyUSB10", "usb-FTDI_FT232R_A9XYZ-if00-port0"},
    };
    EXPECT_EQ(serial::ListSysfsPorts(fixture.dir.Path("")), expected);
}

TEST(SysfsPortsTest, AUsbAdapterIsKnownByItsIdsAndSerialNumberOrItsSocket) {
    const SysfsFixture fixture;
    const std::pair<const char*, const char*> cases[] = {
        {"ttyUSB0", "10c4:ea60 serial 0001"},
        {"ttyACM0", "2e8a:000a at 1-2"}, // no serial number: the socket it is in
        {"ttyAMA0", ""},                 // not on USB: only its name tells it
        {"ttyS0", ""},
        {"tty0", ""},
        {"ttyUSB7", ""}, // not there at all
    };
    for (const auto& [name, identity] : cases) {
        EXPECT_EQ(serial::SysfsUsbIdentity(fixture.dir.Path(""), name), identity) << name;
    }
}

TEST(SysfsPortsTest, MissingTreeListsNothing) {
    const FixtureDir empty;
    EXPECT_TRUE(serial::ListSysfsPorts(empty.Path("")).empty());
}

TEST(SysfsPortsTest, ThisMachine) {
    // Whatever this machine has: each once, each a tty sysfs knows.
    const auto ports = serial::ListSysfsPorts("/");
    std::set<std::string> names;
    for (const auto& port : ports) {
        EXPECT_TRUE(names.insert(port.name).second) << port.name;
        EXPECT_EQ(port.device, "/dev/" + port.name);
        EXPECT_TRUE(fs::exists("/sys/class/tty/" + port.name + "/device")) << port.name;
    }
    EXPECT_EQ(serial::ListSystemPorts(), ports);
}

TEST(SerialCommTest, RecordedKey) {
    // As a system with a motherboard port, two USB adapters and a
    // Bluetooth link records it; names of the values are the drivers'.
    const std::vector<serial::SerialCommValue> key = {
        {"\\Device\\Serial0", "COM1"},   {"\\Device\\Silabser0", "COM12"},
        {"\\Device\\BthModem0", "COM4"}, {"\\Device\\VCP0", "com3 "},
        {"\\Device\\Twice", "COM12"},    {"\\Device\\Empty", ""},
        {"\\Device\\Odd", "..\\x"},
    };
    const serial::FriendlyNames friendly = {
        {"COM12", "Silicon Labs CP210x USB to UART Bridge (COM12)"},
        {"COM3", "USB Serial Port (COM3)"},
    };
    const std::vector<serial::SystemPort> expected = {
        {"COM1", "\\\\.\\COM1", ""},
        {"com3", "\\\\.\\com3", "USB Serial Port (COM3)"},
        {"COM4", "\\\\.\\COM4", ""},
        {"COM12", "\\\\.\\COM12", "Silicon Labs CP210x USB to UART Bridge (COM12)"},
    };
    EXPECT_EQ(serial::PortsFromSerialComm(key, friendly), expected);
    EXPECT_TRUE(serial::PortsFromSerialComm({}, {}).empty());
}

TEST(PortItemsTest, SystemPortsFollowTheEightUnlessOneOfThemOpensIt) {
    const FixtureDir dir;
    const std::string mapped = dir.Write("adapter", "");
    const auto mapping = [&](const std::string& item, const std::string& fallback) {
        return item == "COM2" ? mapped : fallback;
    };
    const std::vector<serial::SystemPort> system = {
        {"ttyUSB0", mapped, "CP2102 - Silicon Labs"},
        {"ttyUSB1", dir.Path("other"), "FT232R - FTDI"},
        // Named like an item that opens something else: it goes by its device.
        {"COM2", dir.Path("com2"), ""},
    };
    const auto items = serial::ListPortItems(mapping, system);
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[9].text, dir.Path("com2"));
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(items[n].text, "COM" + std::to_string(n + 1));
    }
    EXPECT_EQ(items[0].device, "/dev/ttyS0");
    EXPECT_EQ(items[1].device, mapped);
    EXPECT_EQ(items[1].description, "CP2102 - Silicon Labs");
    EXPECT_TRUE(items[1].present);
    EXPECT_EQ(items[8].text, "ttyUSB1");
    EXPECT_EQ(items[8].device, dir.Path("other"));
    EXPECT_EQ(form1::DroppedText(items[8]), "ttyUSB1  " + dir.Path("other") + "  FT232R - FTDI");
    // Without a UART behind it (or without the node) a legacy port is absent.
    EXPECT_FALSE(items[7].present);
    EXPECT_EQ(form1::DroppedText(items[7]), "COM8  /dev/ttyS7  （不存在）");
}

TEST(PortItemsTest, FixedItemsAreFoundWithoutRegardToCaseAndNothingElseIs) {
    const serial::PortMapping mapping = [](const std::string& item, const std::string& fallback) {
        return item == "COM3" ? std::string("/dev/ttyUSB7") : fallback;
    };
    const std::map<std::string, std::string> cases = {{"COM3", "/dev/ttyUSB7"},
                                                      {"com3", "/dev/ttyUSB7"},
                                                      {"Com1", serial::DefaultDeviceName("COM1")},
                                                      {"COM8", serial::DefaultDeviceName("COM8")},
                                                      {"COM9", ""},
                                                      {"COM", ""},
                                                      {"COM10", ""},
                                                      {"ttyUSB0", ""},
                                                      {"/dev/ttyUSB0", ""},
                                                      {"", ""}};
    for (const auto& [name, device] : cases) {
        EXPECT_EQ(serial::FixedItemDevice(mapping, name), device) << name;
    }
}

} // namespace
