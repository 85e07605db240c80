"""The headers, sections, imports and resources of a Windows executable (PE)."""

import struct

MACHINE_I386 = 0x014C
MACHINE_AMD64 = 0x8664
SUBSYSTEM_WINDOWS_GUI = 2
SUBSYSTEM_WINDOWS_CUI = 3
# The processors the Windows build makes: (name, machine, is PE32+).
ARCHES = (("i686", MACHINE_I386, False), ("x86_64", MACHINE_AMD64, True))
RT_ICON, RT_GROUP_ICON = 3, 14


def read_headers(path):
    """(machine, subsystem, is PE32+) of the executable at `path`."""
    pe = PeFile(path)
    return pe.machine, pe.subsystem, pe.pe32plus


def check_console_programs(test, path_of, dlls):
    """`test` asserts that path_of(arch) is, for each processor, a console
    program of that processor importing the DLLs `dlls` and no others."""
    for arch, machine, pe32plus in ARCHES:
        with test.subTest(arch=arch):
            path = path_of(arch)
            test.assertEqual(read_headers(path), (machine, SUBSYSTEM_WINDOWS_CUI, pe32plus))
            test.assertEqual(set(PeFile(path).imports()), dlls)


class PeFile:
    """One executable, read whole. Raises ValueError on what is not one."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = data = f.read()
        if data[:2] != b"MZ":
            raise ValueError(f"{path} is not an executable")
        self.header = pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path} has no PE header")
        self.machine, section_count, _, _, _, optional_size, _ = struct.unpack_from(
            "<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.pe32plus = struct.unpack_from("<H", data, optional)[0] == 0x20B
        (self.os_version, self.image_version, self.subsystem_version) = (
            struct.unpack_from("<HH", data, optional + 40),
            struct.unpack_from("<HH", data, optional + 44),
            struct.unpack_from("<HH", data, optional + 48))
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        directories = optional + (112 if self.pe32plus else 96)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i)
                            for i in range(16)]
        table = optional + optional_size
        self.sections = []
        for i in range(section_count):
            name, virtual_size, address, raw_size, raw_offset = struct.unpack_from(
                "<8sIIII", data, table + 40 * i)
            self.sections.append({
                "name": self._section_name(name), "virtual_size": virtual_size,
                "address": address, "raw_size": raw_size, "raw_offset": raw_offset})

    def _section_name(self, name):
        """A name of more than 8 bytes stands in the symbol table's string
        table as "/offset", as the GNU linker writes debug section names."""
        name = name.rstrip(b"\0").decode("ascii", "replace")
        if not name.startswith("/"):
            return name
        symbols, count = struct.unpack_from("<II", self.data, self.header + 12)
        strings = symbols + 18 * count
        start = strings + int(name[1:])
        return self.data[start:self.data.index(b"\0", start)].decode("ascii", "replace")

    def offset(self, rva):
        for s in self.sections:
            if s["address"] <= rva < s["address"] + max(s["virtual_size"], s["raw_size"]):
                return s["raw_offset"] + rva - s["address"]
        raise ValueError(f"{self.path}: address {rva:#x} is in no section")

    def _c_string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        """{DLL name in lower case: set of imported names ("#n" by ordinal)}."""
        rva, _ = self.directories[1]
        found = {}
        if rva == 0:
            return found
        entry_format, ordinal_flag = ("<Q", 1 << 63) if self.pe32plus else ("<I", 1 << 31)
        entry_size = struct.calcsize(entry_format)
        descriptor = self.offset(rva)
        while True:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, descriptor)
            if name == 0:
                return found
            names = found.setdefault(self._c_string(name).lower(), set())
            entry = self.offset(lookup or thunks)
            while True:
                value = struct.unpack_from(entry_format, self.data, entry)[0]
                if value == 0:
                    break
                names.add(f"#{value & 0xFFFF}" if value & ordinal_flag
                          else self._c_string((value & 0x7FFFFFFF) + 2))
                entry += entry_size
            descriptor += 20

    def resources(self):
        """{(type, name): data} of the first language of every resource;
        names and types are numbers or upper-case strings."""
        rva, _ = self.directories[2]
        found = {}
        if rva == 0:
            return found
        base = self.offset(rva)

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                if key & 0x80000000:
                    at = base + (key & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, at)[0]
                    key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                yield key, target

        for kind, names in entries(0):
            for name, languages in entries(names & 0x7FFFFFFF):
                _, leaf = next(entries(languages & 0x7FFFFFFF))
                data_rva, size = struct.unpack_from("<II", self.data, base + leaf)
                start = self.offset(data_rva)
                found[(kind, name)] = self.data[start:start + size]
        return found

    def icon_group(self, name):
        """[(width, height, bit count, image bytes)] of the icon group `name`."""
        resources = self.resources()
        group = resources[(RT_GROUP_ICON, name)]
        _, _, count = struct.unpack_from("<HHH", group, 0)
        icons = []
        for i in range(count):
            width, height, _, _, _, bits, _, icon_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * i)
            icons.append((width or 256, height or 256, bits, resources[(RT_ICON, icon_id)]))
        return icons
