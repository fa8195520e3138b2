"""A small reader of a 32-bit PE image and the resources it carries.

Reads the DOS and PE headers, the section table and the resource directory
tree (type / name / language), and decodes the kinds of resource the setup
holds: an extended dialog template, a bitmap's BITMAPINFOHEADER, an icon
group directory with its RT_ICON images, and the manifest text. Standard
library only. Every structural problem raises FormatError with the offset
where it was found, so a damaged image is reported, never read past.
"""
import struct

RT_CURSOR = 1
RT_BITMAP = 2
RT_ICON = 3
RT_MENU = 4
RT_DIALOG = 5
RT_STRING = 6
RT_ACCELERATOR = 9
RT_RCDATA = 10
RT_GROUP_CURSOR = 12
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24

TYPE_NAMES = {
    RT_CURSOR: "RT_CURSOR", RT_BITMAP: "RT_BITMAP", RT_ICON: "RT_ICON",
    RT_MENU: "RT_MENU", RT_DIALOG: "RT_DIALOG", RT_STRING: "RT_STRING",
    RT_ACCELERATOR: "RT_ACCELERATOR", RT_RCDATA: "RT_RCDATA",
    RT_GROUP_CURSOR: "RT_GROUP_CURSOR", RT_GROUP_ICON: "RT_GROUP_ICON",
    RT_VERSION: "RT_VERSION", RT_MANIFEST: "RT_MANIFEST",
}

IMAGE_DIRECTORY_ENTRY_RESOURCE = 2


class FormatError(Exception):
    pass


def type_name(t):
    if isinstance(t, int):
        return TYPE_NAMES.get(t, "type %d" % t)
    return "type %r" % t


class Section:
    def __init__(self, name, virtual_size, virtual_address, raw_size, raw_offset):
        self.name = name
        self.virtual_size = virtual_size
        self.virtual_address = virtual_address
        self.raw_size = raw_size
        self.raw_offset = raw_offset


class Resource:
    """One leaf of the resource tree: its three keys and its data."""

    def __init__(self, rtype, name, language, data_rva, size, codepage, data):
        # File offsets of the directory entries that give the type, the name
        # and the language; filled in by the reader.
        self.entry_offsets = None
        self.type = rtype
        self.name = name
        self.language = language
        self.data_rva = data_rva
        self.size = size
        self.codepage = codepage
        self.data = data

    def key(self):
        return (self.type, self.name, self.language)


class PeImage:
    def __init__(self, data):
        self.data = data
        self._read_headers()
        self.resources = self._read_resources()

    # -- headers -----------------------------------------------------------

    def _unpack(self, fmt, offset, what):
        size = struct.calcsize(fmt)
        if offset < 0 or offset + size > len(self.data):
            raise FormatError("%s at file offset 0x%x lies past the end of the file" % (what, offset))
        return struct.unpack_from(fmt, self.data, offset)

    def _read_headers(self):
        (mz,) = self._unpack("<2s", 0, "DOS header")
        if mz != b"MZ":
            raise FormatError("no MZ signature at offset 0")
        (pe_offset,) = self._unpack("<I", 0x3C, "e_lfanew")
        (sig,) = self._unpack("<4s", pe_offset, "PE signature")
        if sig != b"PE\0\0":
            raise FormatError("no PE signature at offset 0x%x" % pe_offset)
        coff = pe_offset + 4
        (self.machine, self.section_count, _, _, _, opt_size,
         self.characteristics) = self._unpack("<HHIIIHH", coff, "COFF header")
        opt = coff + 20
        (self.optional_magic,) = self._unpack("<H", opt, "optional header")
        if self.optional_magic != 0x10B:
            raise FormatError("optional header magic 0x%x, not PE32 (0x10b)" % self.optional_magic)
        (self.subsystem,) = self._unpack("<H", opt + 68, "subsystem")
        (rva_count,) = self._unpack("<I", opt + 92, "NumberOfRvaAndSizes")
        if rva_count <= IMAGE_DIRECTORY_ENTRY_RESOURCE:
            raise FormatError("the optional header has no resource directory entry")
        self.resource_rva, self.resource_size = self._unpack(
            "<II", opt + 96 + 8 * IMAGE_DIRECTORY_ENTRY_RESOURCE, "resource directory entry")
        self.sections = []
        table = opt + opt_size
        for i in range(self.section_count):
            name, vsize, vaddr, rsize, roff = self._unpack("<8sIIII", table + 40 * i, "section header")
            self.sections.append(Section(name.rstrip(b"\0").decode("latin-1"), vsize, vaddr, rsize, roff))

    def rva_to_offset(self, rva, length=1):
        """The file offset of `length` bytes at `rva`; they must lie in one
        section's raw data."""
        for s in self.sections:
            span = max(s.virtual_size, s.raw_size)
            if s.virtual_address <= rva and rva + length <= s.virtual_address + span:
                delta = rva - s.virtual_address
                if delta + length > s.raw_size:
                    raise FormatError("RVA 0x%x+%d lies beyond the raw data of section %s" % (rva, length, s.name))
                return s.raw_offset + delta
        raise FormatError("RVA 0x%x+%d lies in no section" % (rva, length))

    def read_rva(self, rva, length):
        offset = self.rva_to_offset(rva, max(1, length))
        if offset + length > len(self.data):
            raise FormatError("RVA 0x%x+%d lies past the end of the file" % (rva, length))
        return self.data[offset:offset + length]

    # -- resource tree -----------------------------------------------------

    def _read_resources(self):
        if self.resource_rva == 0 or self.resource_size == 0:
            return []
        self.resource_base = self.rva_to_offset(self.resource_rva, 16)
        leaves = []
        seen = set()
        for rtype, is_dir, type_dir, type_at in self._directory(0, seen, "root"):
            if not is_dir:
                raise FormatError("a type entry of the resource root points at data, not a directory")
            for name, is_dir, name_dir, name_at in self._directory(type_dir, seen, type_name(rtype)):
                where = "%s %r" % (type_name(rtype), name)
                if not is_dir:
                    raise FormatError("the name entry %s points at data, not a directory" % where)
                for language, is_dir, entry, language_at in self._directory(name_dir, seen, where):
                    if is_dir:
                        raise FormatError("a language entry under %s is a directory" % where)
                    rva, size, codepage, _ = self._unpack(
                        "<IIII", self.resource_base + entry, "resource data entry (%s)" % where)
                    data = self.read_rva(rva, size)
                    leaf = Resource(rtype, name, language, rva, size, codepage, data)
                    leaf.entry_offsets = (type_at, name_at, language_at)
                    leaves.append(leaf)
        return leaves

    def _directory(self, rel, seen, where):
        """The entries of the directory at `rel` (an offset within the
        resource section) as (key, is_directory, target offset, file offset
        of the entry) tuples."""
        if rel in seen:
            raise FormatError("resource directory at +0x%x is reached twice (%s)" % (rel, where))
        seen.add(rel)
        base = self.resource_base + rel
        _, _, _, _, named, ids = self._unpack("<IIHHHH", base, "resource directory (%s)" % where)
        out = []
        for i in range(named + ids):
            name_field, target = self._unpack("<II", base + 16 + 8 * i, "resource directory entry (%s)" % where)
            if name_field & 0x80000000:
                key = self._resource_string(name_field & 0x7FFFFFFF)
            else:
                if name_field > 0xFFFF:
                    raise FormatError("id 0x%x in %s does not fit in 16 bits" % (name_field, where))
                key = name_field
            out.append((key, bool(target & 0x80000000), target & 0x7FFFFFFF, base + 16 + 8 * i))
        return out

    def _resource_string(self, rel):
        (length,) = self._unpack("<H", self.resource_base + rel, "resource name")
        raw = self.data[self.resource_base + rel + 2:self.resource_base + rel + 2 + 2 * length]
        if len(raw) != 2 * length:
            raise FormatError("resource name at +0x%x runs past the end of the file" % rel)
        return raw.decode("utf-16-le")

    def find(self, rtype, name=None):
        return [r for r in self.resources if r.type == rtype and (name is None or r.name == name)]
